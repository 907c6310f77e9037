// The index a frame-exact cut works from: one pass over an MPEG-1 system stream (ISO/IEC
// 11172-1), plain or in the raw sectors of a Video CD track, that records where the packets of the
// first video and the first audio stream lie, and, inside their elementary streams, every
// sequence header, group of pictures, picture (ISO/IEC 11172-2) and audio frame (ISO/IEC 11172-3).
// Elementary stream bytes are read back through the packet list, so nothing but the index is kept
// in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One packet's payload: where it lies in the file and in its elementary stream.
struct EsPiece {
    int64_t esOffset; // offset of the payload's first byte in the elementary stream
    int64_t fileOffset; // offset of that byte in the file
    int32_t length;
    bool hasPts;
    int64_t pts; // 90 kHz, 33 bits
};

// A picture of the video elementary stream, in coded order. Its bytes run from its picture start
// code to the next picture, group or sequence start code (its slices included).
struct EsPicture {
    int64_t start, end; // elementary stream offsets
    int temporalReference;
    int codingType; // 1 I, 2 P, 3 B, 4 D
    int64_t display; // display index in the whole stream: the group's first + temporal_reference
    int gop; // index of its group in EsVideo::gops
};

// A group of pictures: its header's bytes (up to the first picture) and its pictures.
struct EsGop {
    int64_t headerStart,
        headerEnd; // the group header; a sequence header right before it is not included
    int64_t sequenceHeaderStart; // a sequence header repeated right before the group, or -1
    bool closed, brokenLink;
    int span; // the span of the packs it was found in (ExactSource::spans)
    int firstPicture, pictureCount; // in EsVideo::pictures
    int64_t firstDisplay; // display index of its first picture shown
};

// What the sequence header says (ISO/IEC 11172-2, 2.4.3.2).
struct SequenceInfo {
    int width = 0, height = 0;
    int aspectCode = 0, rateCode = 0;
    int bitRate400 = 0; // bit_rate in units of 400 bit/s; 0x3FFFF variable
    int vbvBufferSize = 0; // in units of 16384 bits
    std::vector<uint8_t> bytes; // the whole first sequence header with its matrices
};

struct EsVideo {
    SequenceInfo sequence;
    std::vector<EsGop> gops;
    std::vector<EsPicture> pictures; // coded order
    int64_t pictureCount = 0; // pictures in display order (all groups)
    bool hasBPictures = false;
};

// An MPEG audio frame (ISO/IEC 11172-3, 2.4.2.3); start -1 for a frame outside the spans read.
struct EsAudioFrame {
    int64_t start;
    int32_t length;
};

struct EsAudio {
    std::vector<EsAudioFrame> frames;
    int sampleRate = 0;
    int samplesPerFrame = 0; // 384 for Layer I, else 1152
    int bitRate = 0; // bit/s of the first frame
};

struct ExactSource {
    std::string path;
    FILE* file = nullptr;
    bool cdxa = false; // raw 2352-byte sectors behind a RIFF/CDXA header
    int64_t cdxaDataOffset = 0; // file offset of the first sector
    int64_t fileBytes = 0;
    int32_t muxRateBytes = 0; // from the first pack header (mux_rate x 50)
    int32_t packBytes = 0; // distance of the first two pack headers, 0 when unknown
    uint8_t videoId = 0, audioId = 0; // stream ids, 0 when absent
    std::vector<EsPiece> videoPieces, audioPieces;
    int64_t videoEsBytes = 0, audioEsBytes = 0;
    // The index covers spans of the packs (logical bytes, see below), each from a pack header:
    // the whole stream (complete), or its head, its tail and what the clips need. Display
    // indices and audio frame numbers inside a later span come from its time stamps (the
    // picture and frame periods counted from the stream's first stamps, as a decoder device
    // counts frames); the elementary stream offsets run on from span to span.
    bool complete = false;
    std::vector<std::pair<int64_t, int64_t>> spans;
    std::vector<int64_t> videoSpanStarts, audioSpanStarts; // elementary stream offsets
    EsVideo video;
    EsAudio audio;
    bool hasVideoPts = false, hasAudioPts = false;
    int64_t firstVideoPts = 0; // presentation time of display index 0 (90 kHz)
    int64_t firstAudioPts = 0; // presentation time of audio frame 0
    // Video CD sector templates: the first sector's 24-byte head (its address included) and the
    // subheaders seen on sectors that carry video, audio and neither.
    uint8_t sectorHead[24] = {};
    uint8_t videoSubheader[8] = {}, audioSubheader[8] = {}, emptySubheader[8] = {};
    uint8_t cdxaHeader[44] = {};
    // Reading: the file is read with pread into a few blocks kept from one read to the next (the
    // index and the cut read forward, video and audio near each other), so the memory read into
    // stays the same whatever the file's size. A read that comes short of the size the file had
    // when it was opened (it shrank, or the device failed) stops the reads: readFailure then
    // says where, and every later read fails.
    struct ReadBlock {
        int64_t start = -1, length = 0;
        uint64_t lastUse = 0;
        std::vector<uint8_t> bytes;
    };
    std::vector<ReadBlock> blocks;
    uint64_t readClock = 0;
    size_t recentBlock = 0; // the block read last
    std::string readFailure;
    std::vector<uint8_t> sectorScratch;
    int64_t logicalBytes = 0; // bytes of the packs (a Video CD track's without its sectors)
};

// Opens and indexes a file. False with a sentence in error when it is no MPEG-1 system stream
// or Video CD track, or holds neither video nor stamped audio (videoId is 0 for a stream of audio
// alone).
bool openExactSource(const std::string& path, ExactSource& source, std::string& error);
// The same for a file already open for reading, which the source then owns (closed also on
// failure); name is what the source is called in messages.
bool openExactSource(FILE* file, const std::string& name, ExactSource& source, std::string& error);
void closeExactSource(ExactSource& source);
// Makes the index cover what a cut of the clips reads: the groups of pictures around each clip's
// pictures and the audio frames beside them, found by their time stamps (the whole stream when
// the stamps do not agree with the pictures counted). False with a sentence in error when the
// stream no longer indexes.
bool coverExactClips(
    ExactSource& source, const std::vector<std::pair<int64_t, int64_t>>& clips, std::string& error);

// Reads elementary stream bytes [start, end) of the video (or audio) stream; false on a read
// failure (source.readFailure then says what failed) or a range outside the stream.
bool readVideoEs(ExactSource& source, int64_t start, int64_t end, std::vector<uint8_t>& out);
bool readAudioEs(ExactSource& source, int64_t start, int64_t end, std::vector<uint8_t>& out);
// The same appended to out (left as it was on failure), or into end - start bytes at out.
bool appendVideoEs(ExactSource& source, int64_t start, int64_t end, std::vector<uint8_t>& out);
bool readVideoEsInto(ExactSource& source, int64_t start, int64_t end, uint8_t* out);

// Picture period and audio frame period in 90 kHz ticks, 0 when unknown.
double picturePeriodTicks(const SequenceInfo& sequence);
double audioFramePeriodTicks(const EsAudio& audio);
// Frame rate of picture_rate code (ISO/IEC 11172-2, table 2-D.4) as numerator/denominator.
bool pictureRateOf(int rateCode, int& numerator, int& denominator);
// The group that shows display index n, or -1.
int gopOfDisplay(const EsVideo& video, int64_t display);
