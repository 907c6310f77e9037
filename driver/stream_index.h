// An index of a movie file built without decoding: for MPEG-1 system streams (plain or in a RIFF/
// CDXA file of raw Video CD sectors) the pictures and groups of pictures with the file offsets of
// their packs, the nominal rates from the headers; for FLI/FLC the figures of the FLIC header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class MovieContainer { unknown, mpegSystem, mpegVideo, cdxaSectors, flic };

// One group of pictures, in stream order.
struct GopEntry {
    int64_t packOffset; // file offset of the pack (raw sector for CDXA) where the group begins
    int64_t firstFrame; // display index of the group's first picture
    int64_t frameCount;
};

struct StreamIndex {
    MovieContainer container = MovieContainer::unknown;
    int width = 0, height = 0;
    double framesPerSecond = 0; // from the sequence header's frame_rate_code or the FLIC speed
    int64_t frameCount = 0; // pictures in the stream
    int64_t fileBytes = 0;
    int64_t videoBitRate = 0; // bit/s, from bit_rate x 400; 0 when variable or unknown
    int64_t audioBitRate = 0; // bit/s, from the first MPEG audio frame header
    int64_t systemBitRate = 0; // bit/s, from the first pack's mux_rate x 50 x 8
    int64_t cdxaDataOffset = 0; // offset of the first raw sector in a CDXA file
    std::vector<GopEntry> gops;
    std::vector<int64_t> keyFrames; // display indices of the I-pictures, ascending
    int64_t maxGopFrames = 0;
};

constexpr int64_t cdxaSectorBytes = 2352;
constexpr int64_t cdxaSectorHeaderBytes = 24; // sync, header and subheader before the pack
constexpr int64_t cdxaPayloadBytes = 2324;

// Builds the index of bytes in memory piece by piece, so that a caller can answer from the part
// already scanned: for every display frame below the pictures counted so far the group that holds
// it, its first frame and its pack offset are final; later pieces only add pictures and groups.
// Pieces end between packets or sectors (anywhere in a bare video stream); the index does not
// depend on how the bytes are divided. data must outlive the scanner.
class StreamScanner {
public:
    StreamScanner(const uint8_t* data, size_t size);
    ~StreamScanner();
    StreamScanner(const StreamScanner&) = delete;
    StreamScanner& operator=(const StreamScanner&) = delete;

    // Scans on for about pieceBytes more bytes; returns done().
    bool scan(size_t pieceBytes);
    bool done() const { return done_; }
    // Bytes of the data scanned so far.
    size_t position() const { return position_; }
    // False once it is clear that the data is no stream this index knows.
    bool recognised() const { return index_.container != MovieContainer::unknown; }
    // The index so far; complete (key frames sorted, counts final) once done() holds. While
    // scanning, frameCount counts the pictures seen so far.
    const StreamIndex& index() const { return index_; }

private:
    struct State;
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    bool done_ = false;
    StreamIndex index_;
    std::unique_ptr<State> state_;
};

// Builds the index of a file's bytes in one go. Returns false when the data is not a
// stream this index knows (the index then says MovieContainer::unknown).
bool indexMovieBytes(const uint8_t* data, size_t size, StreamIndex& index);
// Same for a file on disk (read in pieces, bounded by the file's size).
bool indexMovieFile(const std::string& path, StreamIndex& index);

// The byte position of display frame n: the pack offset of the group that holds it; 0 when the
// index has no groups.
int64_t bytePositionOfFrame(const StreamIndex& index, int64_t frame);
// The display frame of the group that starts at or before byte offset; used to seek in bytes.
int64_t frameOfBytePosition(const StreamIndex& index, int64_t offset);
// The n-th key frame after frame (n >= 1), or the last key frame when there are fewer; frame itself
// when the index knows no key frames.
int64_t keyFrameAfter(const StreamIndex& index, int64_t frame, int64_t n);
