// A system stream multiplexer (ISO/IEC 11172-1) for the frame-exact cut: it interleaves the video
// pictures and audio frames it is given into packs of one size, each pack holding one packet,
// delivering each stream's bytes so that its decoder buffer neither overflows nor runs dry, and,
// for a Video CD track, wraps every pack in a raw CD-ROM XA Form 2 sector with its EDC.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

// An access unit: a coded picture (with the headers before it) or an audio frame.
struct MuxUnit {
    std::vector<uint8_t> bytes;
    int64_t pts, dts; // 90 kHz; dts == pts for audio and B pictures
    // A video unit's rest: bytes [tailFrom, tailTo) of the source's video elementary stream,
    // read (MuxSettings::readTail) only as they are packed.
    int64_t tailFrom = 0, tailTo = 0;
    size_t size() const { return bytes.size() + size_t(tailTo - tailFrom); }
};

struct MuxSettings {
    int packBytes = 2048; // bytes of one pack (without the sector around it)
    int32_t muxRateBytes = 0; // bytes per second the packs are delivered at (Video CD: of sectors)
    bool fixedRate
        = false; // every pack one period after the one before (Video CD), else clocks jump
    bool sectors = false; // raw 2352-byte sectors behind a RIFF/CDXA header
    uint8_t sectorHead[24] = {}; // the first sector's sync, address and subheader
    uint8_t videoSubheader[8] = {}, audioSubheader[8] = {}, emptySubheader[8] = {};
    bool hasVideo = true, hasAudio = false;
    uint8_t videoId = 0xE0, audioId = 0xC0;
    int videoBufferBytes = 46 * 1024, audioBufferBytes = 4 * 1024;
    int64_t expectedBytes = 0; // about the output's size, reserved on the disk; 0 unknown
    // Reads video elementary stream bytes [from, to) into out, for the units' tails; false
    // when they cannot be read.
    bool (*readTail)(void* user, int64_t from, int64_t to, uint8_t* out) = nullptr;
    void* readTailUser = nullptr;
};

struct MuxStream {
    std::deque<MuxUnit> units; // queued, the first one partly sent
    size_t sentOfFirst = 0; // bytes of units.front() already in packets
    int64_t queuedBytes = 0;
    bool finished = false;
    // Decoder buffer model: bytes delivered and the removal times (dts) of delivered units.
    std::deque<std::pair<int64_t, int64_t>> inBuffer; // (dts, bytes) of units with bytes delivered
    int64_t occupancy = 0;
    int bufferBytes = 0;
    uint8_t id = 0;
};

struct MuxWriter; // the thread that writes the output's buffers

struct Muxer {
    MuxSettings settings;
    FILE* out = nullptr;
    int64_t bytesWritten = 0;
    int64_t packs = 0;
    int64_t scr = 0; // the clock of the next pack
    double packTicks = 0;
    MuxStream video, audio;
    bool systemHeaderWritten = false;
    bool failed = false; // a short write
    bool readFailed = false; // a unit's tail could not be read (zeros were sent instead)
    int64_t lateUnits = 0; // units whose last byte arrived after their decoding time
    int64_t overflows = 0; // packets that did not fit their decoder buffer
    uint32_t sectorAddress = 0; // logical sector number of the next sector
    std::vector<uint8_t> staging; // output not yet written
    size_t staged = 0;
    bool stagedSectors = false; // the bytes staged are whole sectors (their EDC still to store)
    std::shared_ptr<MuxWriter> writer;
    bool reserved = false; // room for the output was reserved on the disk
};

// Starts the output (the RIFF/CDXA header for sectors). The first pack's clock is 0.
void muxBegin(Muxer& m, FILE* out, const MuxSettings& settings);
void muxVideo(Muxer& m, MuxUnit unit);
void muxAudio(Muxer& m, MuxUnit unit);
// Writes packs while every stream not finished has queued bytes; with all streams finished,
// writes everything queued.
void muxPump(Muxer& m);
// The bytes of a video unit queued next, to be decoded at dts, that the packs can deliver before
// that time after the units queued (at most the decoder buffer's size). Writes nothing.
int64_t muxVideoDeliverableBefore(const Muxer& m, int64_t dts);
// Marks both streams finished, writes what is queued, the end code and the RIFF sizes.
void muxEnd(Muxer& m);
