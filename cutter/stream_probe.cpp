// What the input is: a Video CD track, an MPEG-1 system stream (ISO/IEC 11172-1) and which of
// audio and video it carries, or something else, which is refused with what was found.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "cutter/engine_parts.h"
#include "cutter/stream_constants.h"
#include "cutter/stream_engine.h"
#include "cutter/video_cd_sectors.h"

namespace {

// How far the probe looks: for the first pack header, and for the streams carried.
constexpr int firstPackSearch = 64 * 1024;
constexpr int64_t streamSearch = 4 * 1024 * 1024;

int muxRateBytesOf(const uint8_t* pack)
{
    return (((pack[9] & 0x7F) << 15) | (pack[10] << 7) | (pack[11] >> 1)) * 50;
}

// What the bytes at a file's start are when they are no MPEG-1 system stream.
const char* describeForeign(const uint8_t* b, int n)
{
    auto is = [&](int at, const char* text) {
        int length = int(std::strlen(text));
        return at + length <= n && std::memcmp(b + at, text, size_t(length)) == 0;
    };
    if (n == 0)
        return "an empty file";
    if (b[0] == 0x47 && (n < 189 || b[188] == 0x47))
        return "an MPEG transport stream";
    if (is(4, "ftyp") || is(4, "moov") || is(4, "mdat") || is(4, "wide"))
        return "an MP4 or QuickTime movie";
    if (is(0, "RIFF") && is(8, "AVI "))
        return "an AVI movie";
    if (is(0, "RIFF") && is(8, "CDXA"))
        return "a RIFF/CDXA file without Video CD sectors";
    if (is(0, "\x1A\x45\xDF\xA3"))
        return "a Matroska or WebM movie";
    if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == sequenceHeaderCode)
        return "an MPEG video stream without a system layer";
    if (is(0, "ID3") || (n >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0))
        return "an MPEG audio stream without a system layer";
    return "no MPEG-1 pack header";
}

// The streams the first blocks' packets belong to, the bounds of a system header among them
// (ISO/IEC 11172-1, 2.4.3.2: audio_bound, video_bound), and the payload of the first audio
// packets (up to audioSample bytes), which tells the kind of the audio frames.
struct StreamsSeen {
    static constexpr int audioSample = 16 * 1024;
    bool audio = false, video = false;
    int audioBound = -1, videoBound = -1;
    uint64_t others = 0; // as DemuxState::otherStreams
    std::vector<uint8_t> audioBytes;

    // The block's packets, walked by their lengths from `at`.
    void note(const uint8_t* b, int size, int at)
    {
        while (at + packetHeaderBytes <= size) {
            int length = elementLength(b + at, size - at);
            if (length <= 0)
                return;
            uint8_t code = b[at + 3];
            PacketHeader h;
            if (code == audioStream0Code) {
                audio = true;
                if (int(audioBytes.size()) < audioSample && parsePacketHeader(b, size, at, &h))
                    audioBytes.insert(audioBytes.end(), b + h.payloadStart,
                        b + h.payloadStart
                            + std::min(h.payloadLength, audioSample - int(audioBytes.size())));
            } else if (code == videoStream0Code) {
                video = true;
            } else if (code == systemHeaderCode && length >= 12 && audioBound < 0) {
                audioBound = b[at + 9] >> 2;
                videoBound = b[at + 10] & 0x1F;
            } else if (code >= audioStream0Code && code <= 0xEF) {
                others |= uint64_t(1) << (code - audioStream0Code);
            } else if (code == 0xBD || code == 0xBF) {
                others |= uint64_t(1) << (code == 0xBD ? 48 : 49);
            }
            at += length;
        }
    }
};

// The highest rate two successive pack headers among the first ones show: the bytes between
// them over the clock ticks between them.
struct PackRate {
    int64_t fastest = 0;
    int pairs = 0;
    bool seen = false;
    int64_t offset = 0;
    uint32_t scr = 0;

    void note(const StreamReader& r)
    {
        if (!r.packKnown || (seen && r.packOffset == offset))
            return;
        uint32_t now = readTimeStamp(r.pack + 4, nullptr);
        int32_t ticks = int32_t(now - scr);
        // A clock that runs backwards or stalls for a second or more tells no rate.
        if (seen && r.packOffset > offset && ticks > 0 && ticks < 90000) {
            fastest = std::max(fastest, (r.packOffset - offset) * 90000 / ticks);
            pairs++;
        }
        seen = true;
        offset = r.packOffset;
        scr = now;
    }
    bool enough() const { return pairs >= 32; }
};

} // namespace

const char* describeNonFile(FILE* input)
{
    struct stat st = {};
    if (fstat(fileno(input), &st) != 0 || S_ISREG(st.st_mode))
        return nullptr;
    if (S_ISFIFO(st.st_mode))
        return "a pipe";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    if (S_ISDIR(st.st_mode))
        return "a directory";
    return "a device";
}

void refuseInput(CutterContext& cx, const char* found)
{
    if (!cx.hooks.message)
        return;
    char text[1200];
    std::snprintf(text, sizeof text,
        "%s is not an MPEG-1 system stream or a Video CD track: found %s.",
        cx.inputName ? cx.inputName : "The file", found);
    cx.hooks.message(text, "error");
}

bool probeStream(CutterContext& cx, FILE* input)
{
    DemuxState& d = *cx.demux;
    StreamReader& r = cx.reader;
    // Clips are read by their byte positions, and the input is read more than once.
    if (const char* what = describeNonFile(input)) {
        if (cx.hooks.message) {
            char text[1200];
            std::snprintf(text, sizeof text,
                "%s is not a regular file but %s: clips are cut from a file, by their byte "
                "positions.",
                cx.inputName ? cx.inputName : "The input", what);
            cx.hooks.message(text, "error");
        }
        return false;
    }
    if (!openReader(r, input)) {
        refuseInput(cx, "too little memory to read it");
        return false;
    }
    seekReader(r, 0, INT64_MAX);
    int n = fillReader(r, firstPackSearch);
    const uint8_t* b = readerAt(r);
    int sync = findSectorSync(b, std::min(maxPackSize - sectorSyncBytes, n - sectorSyncBytes + 1));
    r.sectors = sync >= 0;
    int start = 0;
    if (r.sectors) {
        advanceReader(r, sync);
        d.packSize = rawSectorSize;
        d.sectorHeaderSize = rawSectorHeaderSize;
    } else {
        int last = std::min(n, firstPackSearch) - 5;
        int pack = findStartCode(b, 0, last, packStartCode);
        if (pack < 0) {
            refuseInput(cx, describeForeign(b, n));
            return false;
        }
        if ((b[pack + 4] & 0xC0) == 0x40) {
            refuseInput(cx, "an MPEG-2 program stream");
            return false;
        }
        if (!isMpeg1PackHeader(b + pack, n - pack)) {
            refuseInput(cx, "a damaged pack header");
            return false;
        }
        start = pack;
        advanceReader(r, pack);
        d.packSize = 0;
        d.sectorHeaderSize = 0;
    }
    // Walk the first blocks: the mux rate of the first pack, and the streams carried.
    bool rate = false;
    StreamsSeen seen;
    PackRate packRate;
    for (int size = 0; readerOffset(r) - start < streamSearch;) {
        uint8_t* block = nextBlock(r, &size);
        if (!block)
            break;
        int at = r.sectors ? rawSectorHeaderSize : 0;
        if (!isMpeg1PackHeader(block + at, size - at))
            continue;
        if (!rate) {
            d.muxRateBytes = muxRateBytesOf(block + at);
            rate = true;
        }
        if (!r.sectors)
            packRate.note(r);
        seen.note(block, size, at + mpeg1PackHeaderSize);
        if (seen.audio && seen.video && packRate.enough()
            && int(seen.audioBytes.size()) >= StreamsSeen::audioSample)
            break;
    }
    // Bytes arrive at the mux rate (ISO/IEC 11172-1, 2.4.4.2), so no two packs lie further apart
    // than their clocks allow; a field that says less (a muxer that writes a running estimate)
    // gives way to what the packs show, so that the output's packs are not spaced wider apart
    // than the input's and its clock never overtakes the stamps.
    if (packRate.fastest > d.muxRateBytes)
        d.muxRateBytes = int32_t(std::min<int64_t>(packRate.fastest, INT32_MAX / 2) / 50 * 50 + 50);
    if (!rate) {
        refuseInput(cx, r.sectors ? "Video CD sectors without MPEG-1 packs" : "no whole MPEG-1 pack");
        return false;
    }
    // The output keeps the first audio and the first video stream (0xC0, 0xE0); a stream that
    // has only others is refused, as its cut would silently leave them out.
    char found[200];
    for (int video = 0; video < 2; video++) {
        int code = video ? videoStream0Code : audioStream0Code;
        uint64_t kind = video ? uint64_t(0xFFFE) << 32 : uint64_t(0xFFFFFFFE);
        if ((video ? seen.video : seen.audio) || !(seen.others & kind))
            continue;
        std::snprintf(found, sizeof found,
            "an MPEG-1 system stream whose %s is stream 0x%02X, not 0x%02X: only %s stream 0x%02X "
            "can be cut",
            video ? "video" : "audio", audioStream0Code + std::countr_zero(seen.others & kind),
            code, video ? "video" : "audio", code);
        refuseInput(cx, found);
        return false;
    }
    d.otherStreams = seen.others;
    d.audioKind = chainedAudioKind(seen.audioBytes.data(), int(seen.audioBytes.size()));
    // The system header's bounds count streams the first megabytes may not reach.
    d.videoAbsent = !seen.video && seen.videoBound <= 0;
    d.audioAbsent = !seen.audio && seen.audioBound <= 0;
    if (d.videoAbsent && d.audioAbsent) {
        refuseInput(cx, "an MPEG-1 system stream without audio or video");
        return false;
    }
    if (cx.outputKind == OutputKind::m1v && d.videoAbsent) {
        refuseInput(cx, "an MPEG-1 system stream without video, so no video stream can be cut");
        return false;
    }
    if (cx.outputKind == OutputKind::mp3 && d.audioAbsent) {
        refuseInput(cx, "an MPEG-1 system stream without audio, so no audio stream can be cut");
        return false;
    }
    return true;
}
