// A clip's blocks: where the clip begins in the input, how it starts on a GOP and on an audio
// frame, what each of its blocks carries into the output kinds, and where the clip before's held
// tail blocks go among its first blocks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unistd.h>
#include <vector>

#include "cutter/engine_parts.h"
#include "cutter/held_back.h"
#include "cutter/picture_scan.h"
#include "cutter/stream_constants.h"
#include "cutter/stream_engine.h"
#include "cutter/video_cd_sectors.h"

namespace {

// How far before a clip's start its pack header is looked for.
constexpr int64_t packSearchBack = 8 * 1024 * 1024;
constexpr int searchStep = 64 * 1024;

// The offset of the last MPEG-1 pack header that starts at or before `at`, within
// packSearchBack bytes, or -1.
int64_t packHeaderBefore(CutterContext& cx, FILE* input, int64_t at)
{
    uint8_t* b = cx.reader.scratch;
    for (int64_t end = at + mpeg1PackHeaderSize; end > 0 && at - end < packSearchBack;
         end -= searchStep - mpeg1PackHeaderSize) {
        int64_t from = std::max<int64_t>(0, end - searchStep);
        int n = int(end - from);
        if (fseeko(input, from, SEEK_SET) != 0)
            return -1;
        int got = int(fread(b, 1, size_t(n), input));
        for (int p = std::min(got, n) - mpeg1PackHeaderSize; p >= 0; p--) {
            if (b[p] == 0 && b[p + 1] == 0 && b[p + 2] == 1 && b[p + 3] == packStartCode
                && from + p <= at && isMpeg1PackHeader(b + p, got - p))
                return from + p;
        }
        if (from == 0)
            break;
    }
    return -1;
}

// Whether an output time lies before the output's start: up to ten seconds before zero, where
// the stamps wrap.
bool beforeOutputStart(uint32_t t)
{
    return 0u - t <= 10u * 90000;
}

// Keeps the written audio packet for the clip's end, which reads how far its frames reach when
// it needs to know.
void noteAudioPacket(DemuxState& d, const PacketHeader& h)
{
    if (h.ptsAt >= 0) {
        d.reachPacket = d.lastAudioPacket;
        d.reachPending = true;
    }
}

// A clip's audio starts with its first frame that begins no earlier than `from` (output clock;
// its packet's PTS moved to that frame): after a join, where the clip before's audio ended, so
// that the audio neither overlaps nor leaves a gap of a frame or more; and never mostly before
// the clip's first picture, whose audio the input may carry behind that picture's GOP. Earlier
// packets become padding, and their block is dropped when nothing else in it is audio or video.
void startAudioFrom(CutterContext& cx, FILE* out, uint8_t* b, const PacketHeader& h, uint32_t from)
{
    DemuxState& d = *cx.demux;
    forgetAvPackets(d); // the packet is changed whichever way
    int starts[maxAudioFramesPerPacket];
    int n = findAudioFrames(b, h, starts, maxAudioFramesPerPacket, d.audioKind);
    bool markersOk = false;
    uint32_t pts = readTimeStamp(b + h.ptsAt, &markersOk);
    int i = 0;
    while (
        i < n && int32_t(pts + uint32_t(std::lround(i * d.audioFrameTicks)) - from) < -1)
        i++;
    if (!markersOk || i == n) {
        padOutPacket(b, h);
        if (holdsAvPacket(b, d.packSize, h.end))
            emitClipBlock(cx, out, b);
        return;
    }
    d.audioStarted = true;
    d.audioFrames++;
    uint8_t prefix = h.dtsAt >= 0 ? ptsBeforeDtsPrefix : ptsAlonePrefix;
    writeTimeStamp(b + h.ptsAt, pts + uint32_t(std::lround(i * d.audioFrameTicks)), prefix);
    d.lastAudioPacket = recordOf(d, h);
    shortenPacketFront(b, h, starts[i] - h.payloadStart);
    emitClipBlock(cx, out, b);
    d.lastAudioPacket.outOffset = d.lastEmitOffset;
    noteAudioPacket(d, h);
}

// How many bytes of a clip's audio the audio kind holds at most while it waits for the video.
constexpr int64_t maxHeldAudio = 1024 * 1024;

// The audio elementary output: whole frames only, chained by their own lengths from the clip's
// first frame; the frame the clip's end cuts short stays held back and is dropped. In a stream
// with video each clip's audio is the audio of its pictures, as in the system stream: frames
// mostly before the clip's first picture shown go, and a frame is written once the clip's video
// is known to reach its middle (finishAudioFrames writes or drops the rest at the clip's end).
// `release` writes what is due without new bytes.
void feedAudioFrames(CutterContext& cx, FILE* out, const uint8_t* bytes, int n)
{
    DemuxState& d = *cx.demux;
    appendHeldBack(cx, bytes, n);
    uint8_t* held = *cx.workBuffer;
    int64_t at = 0;
    bool timed = !d.videoAbsent && d.heldFrameTimeKnown && d.audioFrameTicks > 0;
    while (!cx.failed && d.heldBackLength - at >= 4) {
        int length;
        double ticks;
        if (!parseAudioFrameHeader(held + at, &length, &ticks)) {
            at++; // lost: look for the next frame header
            timed = false;
            d.heldFrameTimeKnown = false;
            continue;
        }
        if (d.heldBackLength - at < length)
            break;
        if (timed) {
            uint32_t middle = d.heldFrameTime + uint32_t(std::lround(d.audioFrameTicks / 2));
            bool early = d.audioFromKnown && int32_t(middle - d.audioFrom) < 0;
            bool due = d.audioReleaseKnown && int32_t(middle - d.audioRelease) <= 0;
            if (!early && !due && d.heldBackLength - at <= maxHeldAudio)
                break; // waits for the video
            d.heldFrameTime += uint32_t(std::lround(d.audioFrameTicks));
            if (early) {
                at += length;
                continue;
            }
        }
        writeChecked(cx, out, held + at, length);
        d.audioFrames++;
        at += length;
    }
    if (at > 0) {
        std::memmove(held, held + at, size_t(d.heldBackLength - at));
        d.heldBackLength -= at;
    }
}

} // namespace

void finishAudioFrames(CutterContext& cx, FILE* out)
{
    DemuxState& d = *cx.demux;
    // The clip's video ends before its last GOP (a clip of one GOP, whose video ends inside it,
    // keeps its audio to its end byte, as do frames whose times are not known).
    if (d.gopsInClip < 2 || !d.audioReleaseKnown) {
        d.audioReleaseKnown = false;
        d.heldFrameTimeKnown = false;
    }
    feedAudioFrames(cx, out, nullptr, 0);
    d.heldBackLength = 0;
}

namespace {

// The video's next GOP at input time `start` (the audio kind of a stream with video): the clip's
// audio up to there is due.
void releaseAudioTo(CutterContext& cx, FILE* out, bool known, uint32_t start)
{
    DemuxState& d = *cx.demux;
    d.audioReleaseKnown = known;
    d.audioRelease = start;
    if (known && d.audioStarted && cx.outputKind == OutputKind::mp3)
        feedAudioFrames(cx, out, nullptr, 0);
}

// How many frames an audio packet in front of a clip's first GOP holds at least for its frames to
// begin the clip's audio (a muxer that sends small packets of audio late, as VLC does, may send
// those behind it after their time: they would not follow it).
constexpr int leadAudioFrames = 3;

// Keeps a stamped audio packet that comes before the clip's first GOP (any other forgets the
// one kept: its frames would not be the ones just before the clip's audio).
void holdLeadAudio(CutterContext& cx, const uint8_t* b, const PacketHeader& h)
{
    DemuxState& d = *cx.demux;
    bool markersOk = false;
    uint32_t pts = h.ptsAt >= 0 ? readTimeStamp(b + h.ptsAt, &markersOk) : 0;
    cx.leadAudioHeld = markersOk;
    if (!markersOk)
        return;
    cx.leadAudioBlock.assign(b, b + d.packSize);
    cx.leadAudioBlock.resize(size_t(d.packSize) + ioBlockSlack, 0);
    cx.leadAudioPacket = h;
    cx.leadAudioPts = pts - (d.blockScr - d.blockInputScr); // the block's rebase taken back
    cx.leadAudioScr = d.blockInputScr;
}

// Right behind the clip's first GOP, when its audio has not begun: the kept packet before the GOP
// begins it if more than a frame and a half of its frames lie after the clip's audio start
// (`from` as processAudioPacket reckons it), as in a stream whose audio packets hold many frames,
// where the first packet behind the GOP begins well after the clip's first pictures. In the
// system stream it goes alone in its block, its stamps and clock moved by the clip's clock
// offset, its frames before `from` left out (startAudioFrom); the output's schedule and the
// late-block rules place it.
void startAudioWithLead(CutterContext& cx, FILE* out)
{
    DemuxState& d = *cx.demux;
    cx.leadAudioHeld = false;
    uint8_t* b = cx.leadAudioBlock.data();
    const int size = int(cx.leadAudioBlock.size()) - ioBlockSlack;
    const PacketHeader h = cx.leadAudioPacket;
    // The frame period, from the packet's first frame when no audio of the job set it yet; it
    // is the job's once the packet begins the clip's audio.
    double ticks = d.audioFrameTicks;
    int length;
    int sync = firstAudioFrame(b, h, true, d.audioKind);
    if (ticks <= 0 && !(sync >= 0 && parseAudioFrameHeader(b + sync, &length, &ticks)))
        return;
    const int32_t frameAndHalf = int32_t(std::lround(1.5 * ticks));
    int starts[maxAudioFramesPerPacket];
    int n = findAudioFrames(b, h, starts, maxAudioFramesPerPacket, d.audioKind);
    if (n < leadAudioFrames || sync < 0)
        return;
    const uint32_t frames = uint32_t(std::lround(n * ticks));
    if (cx.outputKind == OutputKind::mp3) {
        // The audio kind: the frames from the kept packet's first on, in the input's clock;
        // feedAudioFrames leaves out those before the clip's first picture shown.
        if (!d.audioFromKnown || int32_t(cx.leadAudioPts + frames - d.audioFrom) <= frameAndHalf)
            return;
        d.audioFrameTicks = ticks;
        d.audioStarted = true;
        d.heldBackLength = 0;
        d.heldFrameTimeKnown = firstAudioFrame(b, h, false, d.audioKind) == sync;
        d.heldFrameTime = cx.leadAudioPts;
        feedAudioFrames(cx, out, b + sync, h.end - sync);
        return;
    }
    const bool joined = d.joinAudioKnown && d.audioFrameTicks > 0;
    if (!joined && !d.clipShownKnown)
        return;
    const uint32_t half = uint32_t(std::lround(ticks / 2));
    const uint32_t videoStart = (joined ? d.clipGopShown : d.clipFirstShown) - half;
    uint32_t from = joined ? d.joinAudioEnd : videoStart;
    if (joined && d.clipShownKnown && int32_t(videoStart - from) > 0)
        from = videoStart;
    // Not joined: frames whose time the input's clock had passed, or before the output's start,
    // do not open the clip's audio.
    if (!joined
        && (int32_t(cx.leadAudioPts - cx.leadAudioScr) < 0
            || beforeOutputStart(cx.leadAudioPts + d.clockOffset)))
        return;
    uint32_t pts = cx.leadAudioPts + d.clockOffset;
    if (int32_t(pts + frames - from) <= frameAndHalf)
        return;
    d.audioFrameTicks = ticks;
    forEachAvPacketFrom(b, size, findAvPacket(b, 0, size - 7), [&](int p, const PacketHeader& o) {
        if (p != h.pos)
            padOutPacket(b, o);
        return false;
    });
    writeTimeStamp(b + h.ptsAt, pts, h.dtsAt >= 0 ? ptsBeforeDtsPrefix : ptsAlonePrefix);
    const int packSize = d.packSize;
    const uint32_t blockScr = d.blockScr, blockInputScr = d.blockInputScr;
    const bool blockHasClock = d.blockHasClock;
    forgetAvPackets(d);
    d.packSize = size;
    d.blockHasClock = hasPackHeader(d, b, size);
    d.blockInputScr = cx.leadAudioScr;
    d.blockScr = cx.leadAudioScr + d.clockOffset;
    if (d.blockHasClock)
        writeTimeStamp(b + d.sectorHeaderSize + 4, d.blockScr, scrPrefix);
    startAudioFrom(cx, out, b, h, from);
    d.packSize = packSize;
    d.blockScr = blockScr;
    d.blockInputScr = blockInputScr;
    d.blockHasClock = blockHasClock;
}

void processAudioPacket(CutterContext& cx, FILE* out, uint8_t* b, const PacketHeader& h)
{
    DemuxState& d = *cx.demux;
    bool mp3 = cx.outputKind == OutputKind::mp3;
    if (d.audioStarted) {
        if (mp3)
            feedAudioFrames(cx, out, b + h.payloadStart, h.payloadLength);
    } else {
        if (d.audioFrameTicks <= 0) {
            // The frame period, from the first frame the job's audio shows (also before the
            // clip's video: the walk past the clip's end looks for its late audio by it).
            int sync = firstAudioFrame(b, h, true, d.audioKind);
            int length;
            double ticks;
            if (sync >= 0 && parseAudioFrameHeader(b + sync, &length, &ticks))
                d.audioFrameTicks = ticks;
        }
        if (!d.videoStarted) {
            if (cx.outputKind != OutputKind::m1v && !d.videoAbsent)
                holdLeadAudio(cx, b, h);
            return; // audio before the clip's video is dropped (or kept, above, for a while)
        }
        // The clip's audio starts where its first picture's display does, less half a frame
        // (its first frame mostly shown with it), and after a join no earlier than the clip
        // before's audio ended.
        bool videoStartKnown = d.clipShownKnown && d.audioFrameTicks > 0;
        uint32_t half = uint32_t(std::lround(d.audioFrameTicks / 2));
        bool joined = d.joinAudioKnown && d.audioFrameTicks > 0;
        uint32_t videoStart = (joined ? d.clipGopShown : d.clipFirstShown) - half;
        if (cx.outputKind == OutputKind::mpg && (joined || videoStartKnown) && h.ptsAt >= 0
            && !d.videoAbsent) {
            bool markersOk = false;
            uint32_t pts = readTimeStamp(b + h.ptsAt, &markersOk);
            // Not joined: a frame whose time the input's clock has passed (a muxer that sends
            // audio late) or that lies before the output's start does not open the clip's audio.
            if (!joined && markersOk && d.blockHasClock
                && (int32_t(pts - d.blockScr) < 0 || beforeOutputStart(pts))) {
                forgetAvPackets(d);
                padOutPacket(b, h);
                if (holdsAvPacket(b, d.packSize, h.end))
                    emitClipBlock(cx, out, b);
                return;
            }
            uint32_t from = joined ? d.joinAudioEnd : videoStart;
            if (joined && videoStartKnown && int32_t(videoStart - from) > 0)
                from = videoStart; // the clip's video starts later than the join
            startAudioFrom(cx, out, b, h, from);
            return;
        }
        // The clip's audio starts on a frame whose header and length chain hold, and whose time
        // has neither passed by the input's clock when its block arrives nor lies before the
        // output's start (up to ten seconds before zero, where the stamps would wrap): a muxer
        // that sends audio late (VLC's) puts such frames behind the clip's first GOP.
        // A packet without a stamp gives its frames no time to be judged by: the audio starts
        // with a stamped one.
        int sync = firstAudioFrame(b, h, true, d.audioKind);
        if (cx.outputKind == OutputKind::mpg && !d.videoAbsent && h.ptsAt < 0)
            sync = -1;
        if (sync >= 0 && cx.outputKind == OutputKind::mpg && d.blockHasClock && h.ptsAt >= 0) {
            bool markersOk = false;
            uint32_t pts = readTimeStamp(b + h.ptsAt, &markersOk);
            if (markersOk && (int32_t(pts - d.blockScr) < 0 || beforeOutputStart(pts)))
                sync = -1;
        }
        if (sync >= 0) {
            d.audioStarted = true;
            if (!mp3)
                d.audioFrames++;
            if (mp3) {
                d.heldBackLength = 0;
                // The packet's PTS is the time of the first frame that begins in it.
                bool markersOk = false;
                uint32_t pts = h.ptsAt >= 0 ? readTimeStamp(b + h.ptsAt, &markersOk) : 0;
                d.heldFrameTimeKnown = markersOk && firstAudioFrame(b, h, false, d.audioKind) == sync;
                d.heldFrameTime = pts - (d.blockScr - d.blockInputScr);
                feedAudioFrames(cx, out, b + sync, h.end - sync);
            }
            d.lastAudioPacket = recordOf(d, h);
            forgetAvPackets(d);
            shortenPacketFront(b, h, sync - h.payloadStart);
            emitClipBlock(cx, out, b);
            d.lastAudioPacket.outOffset = d.lastEmitOffset;
            noteAudioPacket(d, h);
            return;
        }
        if (d.videoAbsent)
            return; // an audio-only clip starts with its first frame
        // No frame is known to begin here (its follower lies beyond a short packet) or its time
        // has passed: the bytes would open the clip's audio inside a frame or late, so the
        // packet becomes padding.
        forgetAvPackets(d);
        padOutPacket(b, h);
        if (holdsAvPacket(b, d.packSize, 0))
            emitClipBlock(cx, out, b);
        return;
    }
    d.lastAudioPacket = recordOf(d, h);
    emitClipBlock(cx, out, b);
    d.lastAudioPacket.outOffset = d.lastEmitOffset;
    if (cx.outputKind == OutputKind::mpg)
        noteAudioPacket(d, h);
}

// What a video packet before the clip's first GOP holds of access units (ISO/IEC 11172-1, 2.1:
// a picture's unit begins with the sequence header in front of it, if any), up to that GOP.
struct LeadIn {
    int pictures = 0; // picture start codes
    int picturesBeforeUnit = 0; // of those, the ones before the first unit that begins here
    bool unitFound = false; // a unit begins in the packet: the packet's stamps are its
    bool unitOpen = false; // that unit began with a header and its picture has not started yet
    bool unitBegunAtEnd = false; // the next picture's unit has begun at the packet's end
};

LeadIn scanLeadIn(const DemuxState& d, const uint8_t* b, const PacketHeader& h)
{
    LeadIn lead;
    bool unitBegun = d.unitBegun;
    for (int p = findStartCodePrefix(b, h.payloadStart, h.end - 4); p >= 0;
         p = findStartCodePrefix(b, p + 3, h.end - 4)) {
        uint8_t code = b[p + 3];
        if (code == groupStartCode)
            break;
        if (code == sequenceHeaderCode && !unitBegun) {
            unitBegun = true;
            lead.unitOpen = !lead.unitFound;
            lead.unitFound = true;
        } else if (code == 0x00) {
            lead.pictures++;
            if (!lead.unitFound && unitBegun)
                lead.picturesBeforeUnit++; // its unit began in a packet before
            else
                lead.unitFound = true;
            lead.unitOpen = false;
            unitBegun = false;
        }
    }
    lead.unitBegunAtEnd = unitBegun;
    return lead;
}

// Notes what the lead-in packet tells of the next picture's stamps, in the input's clock (the
// block's stamps are already moved by its offset).
void noteLeadIn(DemuxState& d, const uint8_t* b, const PacketHeader& h, const LeadIn& lead)
{
    d.unitBegun = lead.unitBegunAtEnd;
    uint32_t shift = d.blockScr - d.blockInputScr;
    bool ptsOk = false, dtsOk = true;
    uint32_t pts = h.ptsAt >= 0 ? readTimeStamp(b + h.ptsAt, &ptsOk) - shift : 0;
    uint32_t dts = h.dtsAt >= 0 ? readTimeStamp(b + h.dtsAt, &dtsOk) - shift : pts;
    if (lead.unitFound && ptsOk && dtsOk) {
        d.leadStampsKnown = lead.unitOpen;
        d.leadPts = pts;
        d.leadDts = dts;
        int after = lead.unitOpen ? 0 : lead.pictures - lead.picturesBeforeUnit;
        d.leadDecode = dts + uint32_t(std::lround(after * d.pictureTicks));
        d.leadDecodeKnown = after == 0 || d.pictureTicks > 0;
        return;
    }
    if (lead.unitFound)
        d.leadStampsKnown = false; // a unit without stamps of its own
    if (d.leadDecodeKnown)
        d.leadDecode += uint32_t(std::lround(lead.pictures * d.pictureTicks));
}


// A start code whose first bytes end the video packet scanned before (d.videoCarry) and whose
// last ones begin this packet's payload: its code byte, and in *split how many of its bytes lay
// in the packet before; -1 when none.
int splitStartCode(const DemuxState& d, const uint8_t* b, const PacketHeader& h, int* split)
{
    int c = d.videoCarryLength;
    // The prefix's bytes in the packet before end with 00 or (all three there) 01.
    if (c <= 0 || h.payloadLength <= 0 || d.videoCarry[c - 1] > 1)
        return -1;
    // At most three bytes of each: taken one by one (a call to copy them costs more), the
    // payload's only as far as it goes.
    uint8_t joined[6];
    std::memcpy(joined, d.videoCarry, sizeof d.videoCarry);
    int n = std::min(3, h.payloadLength);
    const uint8_t* payload = b + h.payloadStart;
    joined[c] = payload[0];
    joined[c + 1] = n > 1 ? payload[1] : 0;
    joined[c + 2] = n > 2 ? payload[2] : 0;
    for (int j = std::max(0, c - 3); j < c && j + 3 < c + n; j++) {
        if (joined[j] == 0 && joined[j + 1] == 0 && joined[j + 2] == 1) {
            *split = c - j;
            return joined[j + 3];
        }
    }
    return -1;
}

// Keeps the last payload bytes of the video packet just scanned, for a start code that goes on
// in the next one.
void carryVideoTail(DemuxState& d, const uint8_t* tail, int n)
{
    if (n == 3) { // most payloads: a copy of fixed size, which takes no call
        std::memcpy(d.videoCarry, tail, 3);
        d.videoCarryLength = 3;
        return;
    }
    if (n < 3 && d.videoCarryLength > 0) { // a short payload: the bytes before it go on too
        int keep = std::min(d.videoCarryLength, 3 - n);
        std::memmove(d.videoCarry, d.videoCarry + d.videoCarryLength - keep, size_t(keep));
        std::memcpy(d.videoCarry + keep, tail, size_t(n));
        d.videoCarryLength = keep + n;
        return;
    }
    std::memcpy(d.videoCarry, tail, size_t(n));
    d.videoCarryLength = n;
}

// Up to maxBlockSize input bytes from the reader's position on, within the clip's limit: the
// window's own when it holds them, else read into the reader's scratch buffer; *n says how many.
// Null when there are none, or no descriptor to read them by.
const uint8_t* clipBytesAhead(StreamReader& r, int* n)
{
    if (!r.input || !r.scratch)
        return nullptr;
    int64_t from = readerOffset(r);
    *n = int(std::min<int64_t>(maxBlockSize, r.limit - from));
    int fd = fileno(r.input);
    if (*n <= 0 || fd < 0)
        return nullptr;
    if (const uint8_t* s = readerAhead(r, *n))
        return s;
    ssize_t got = pread(fd, r.scratch, size_t(*n), off_t(from));
    if (got <= 0)
        return nullptr;
    *n = int(got);
    return r.scratch;
}

// How many bytes at the end of video packet h begin a GOP start code that the next video packet
// the clip scans completes (the first audio or video packet of a later block), 0 when none; and
// that packet's decoding time stamp (its PTS when it has no DTS), when it has one.
int gopCodeGoesOn(CutterContext& cx, const uint8_t* b, const PacketHeader& h, bool* nextStamped,
    uint32_t* nextDts)
{
    const DemuxState& d = *cx.demux;
    StreamReader& r = cx.reader;
    int tail = 0; // the longest end of the payload that begins 00 00 01
    const uint8_t* e = b + h.end;
    if (h.payloadLength >= 3 && e[-3] == 0 && e[-2] == 0 && e[-1] == 1)
        tail = 3;
    else if (h.payloadLength >= 2 && e[-2] == 0 && e[-1] == 0)
        tail = 2;
    else if (h.payloadLength >= 1 && e[-1] == 0)
        tail = 1;
    int n = 0;
    const uint8_t* s = tail > 0 ? clipBytesAhead(r, &n) : nullptr;
    if (!s)
        return 0;
    PacketHeader v {};
    bool found = false;
    if (d.sectorHeaderSize != 0) {
        for (int p = 0; p + rawSectorSize <= n && !found; p += rawSectorSize) {
            int at = findAvPacket(s + p, d.sectorHeaderSize, rawSectorSize - 7);
            if (at < 0 || s[p + at + 3] != videoStream0Code)
                continue;
            if (!parsePacketHeader(s + p, rawSectorSize, at, &v))
                return 0;
            v.pos += p;
            v.end += p;
            v.payloadStart += p;
            v.ptsAt = v.ptsAt >= 0 ? v.ptsAt + p : -1;
            v.dtsAt = v.dtsAt >= 0 ? v.dtsAt + p : -1;
            found = true;
        }
    } else {
        // A pack no longer than a sector is one block, whose first audio or video packet alone
        // is scanned; the packets of a longer pack are blocks of their own.
        bool blockDecided = false, wholePack = false;
        for (int p = 0; p + packetHeaderBytes <= n && !found;) {
            int length = elementLength(s + p, n - p);
            if (length <= 0)
                return 0;
            if (s[p + 3] == packStartCode) {
                blockDecided = false;
                int q = p + length;
                while (q - p <= maxPackSize && q + packetHeaderBytes <= n) {
                    int next = elementLength(s + q, n - q);
                    if (next <= 0 || s[q + 3] == packStartCode || s[q + 3] == 0xB9)
                        break;
                    q += next;
                }
                wholePack = q - p <= maxPackSize;
            }
            if (s[p + 3] == audioStream0Code)
                blockDecided = wholePack;
            if (s[p + 3] == videoStream0Code) {
                if (blockDecided || !parsePacketHeader(s, n, p, &v))
                    return 0; // a packet the clip passes unscanned
                found = true;
            }
            p += length;
        }
    }
    if (!found || v.payloadLength < 4 - tail)
        return 0;
    uint8_t code[4] = { 0, 0, 1, groupStartCode };
    for (int k = tail; k >= 1; k--) {
        if (std::memcmp(e - k, code, size_t(k)) == 0
            && std::memcmp(s + v.payloadStart, code + k, size_t(4 - k)) == 0) {
            bool ptsOk = false, dtsOk = true;
            uint32_t pts = v.ptsAt >= 0 ? readTimeStamp(s + v.ptsAt, &ptsOk) : 0;
            uint32_t dts = v.dtsAt >= 0 ? readTimeStamp(s + v.dtsAt, &dtsOk) : pts;
            *nextStamped = ptsOk && dtsOk;
            *nextDts = dts;
            return k;
        }
    }
    return 0;
}

bool gopTimesAhead(CutterContext& cx, const uint8_t* b, const PacketHeader& h, int gop,
    uint32_t* start, uint32_t* decode);

// The temporal_reference of the first picture behind the GOP at block offset gop of video packet
// h, whose start code lies wholly in the packet, when that picture's header does not: from the
// payload of the next video packet (later in the block, else the first of the input's bytes
// ahead within the clip); -1 when the two do not hold it.
int gopReferenceAhead(CutterContext& cx, const uint8_t* b, const PacketHeader& h, int gop)
{
    const DemuxState& d = *cx.demux;
    if (gop < h.payloadStart || gop + 4 > h.end || gopFirstReference(b, h, gop) >= 0)
        return -1;
    PictureScan scan;
    int reference = -1;
    auto seen = [&](const PictureSeen& p) {
        if (!p.gop && p.index == 0 && reference < 0)
            reference = p.temporalReference;
    };
    scan.feed(b + gop, h.end - gop, seen);
    if (reference >= 0 || scan.stopped)
        return -1; // its packet holds it after all
    auto next = [&](const uint8_t* s, const PacketHeader& v) {
        scan.feed(s + v.payloadStart, v.payloadLength, seen);
        return reference;
    };
    PacketHeader v;
    int last = d.packSize - 7;
    for (int p = findAvPacket(b, h.end, last); p >= 0; p = findAvPacket(b, v.end, last)) {
        if (!parsePacketHeader(b, d.packSize, p, &v))
            return -1;
        if (b[p + 3] == videoStream0Code)
            return next(b, v);
    }
    int n = 0;
    const uint8_t* s = clipBytesAhead(cx.reader, &n);
    if (!s)
        return -1;
    if (d.sectorHeaderSize != 0) {
        for (int q = 0; q + rawSectorSize <= n; q += rawSectorSize) {
            const uint8_t* sector = s + q;
            int end = rawSectorSize - 7;
            for (int p = findAvPacket(sector, d.sectorHeaderSize, end); p >= 0;
                 p = findAvPacket(sector, v.end, end)) {
                if (!parsePacketHeader(sector, rawSectorSize, p, &v))
                    return -1;
                if (sector[p + 3] == videoStream0Code)
                    return next(sector, v);
            }
        }
        return -1;
    }
    for (int p = 0; p + packetHeaderBytes <= n;) {
        int length = elementLength(s + p, n - p);
        if (length <= 0)
            return -1;
        if (s[p + 3] == videoStream0Code)
            return parsePacketHeader(s, n, p, &v) ? next(s, v) : -1;
        p += length;
    }
    return -1;
}

// Notes when the clip's first GOP, at block offset gop of video packet h, and its first picture
// shown are displayed (the stamps of the GOP's first picture, when known, are pts), from the
// pictures behind it when its own packet does not tell.
void noteClipShown(CutterContext& cx, const uint8_t* b, const PacketHeader& h, int gop,
    bool stampsKnown, uint32_t pts)
{
    DemuxState& d = *cx.demux;
    int reference = gopReference(d, b, h, gop);
    int flags = gop + gopFlagsByte;
    bool open = flags < h.end && !(b[flags] & closedGopMask);
    d.clipShownKnown = false;
    if (reference < 0 || d.pictureTicks <= 0)
        return;
    uint32_t before = uint32_t(std::lround(reference * d.pictureTicks));
    uint32_t start, decode;
    if (stampsKnown) {
        d.clipGopShown = pts - before;
    } else if (cx.outputKind != OutputKind::m1v && gopTimesAhead(cx, b, h, gop, &start, &decode)) {
        d.clipGopShown = start + (d.blockScr - d.blockInputScr);
    } else {
        return;
    }
    d.clipFirstShown = open ? d.clipGopShown + before : d.clipGopShown;
    d.clipShownKnown = true;
    // The audio kind: the first clip's audio starts with its first picture shown, a later
    // clip's with its first GOP, as the system stream's joined clips do.
    d.audioFromKnown = true;
    d.audioFrom = (d.audioFrames > 0 ? d.clipGopShown : d.clipFirstShown)
        - (d.blockScr - d.blockInputScr);
}

void processVideoPacket(CutterContext& cx, FILE* out, uint8_t* b, const PacketHeader& h)
{
    DemuxState& d = *cx.demux;
    bool m1v = cx.outputKind == OutputKind::m1v;
    // The flags byte of the clip's first GOP header, when the packet before ended inside it.
    if (d.gopFlagsPending >= 0 && d.videoStarted) {
        int flags = h.payloadStart + d.gopFlagsPending;
        if (flags < h.end && !(b[flags] & closedGopMask)) {
            forgetAvPackets(d);
            b[flags] |= brokenLinkMask;
        }
        d.gopFlagsPending = flags < h.end ? -1 : d.gopFlagsPending - h.payloadLength;
    }
    // A start code begun in the video packet before (muxers cut the video at any byte) counts
    // in this one: a GOP start that splitGop bytes of the packet before hold, or a picture.
    int split = 0;
    int splitCode = d.videoStarted ? splitStartCode(d, b, h, &split) : -1;
    int splitGop = splitCode == groupStartCode ? split : 0;
    bool splitPicture = splitCode == 0x00;
    // The payload's last bytes, as read, for the next packet's scan.
    // (Copies of fixed size where they can be, which take no call.)
    uint8_t carried[3];
    int carriedLength = std::min(3, h.payloadLength);
    if (carriedLength == 3)
        std::memcpy(carried, b + h.end - 3, 3);
    else
        std::memcpy(carried, b + h.end - carriedLength, size_t(carriedLength));
    const int carryBefore = d.videoCarryLength;
    uint8_t carryBytes[3];
    std::memcpy(carryBytes, d.videoCarry, sizeof carryBytes);
    // A GOP or picture start code that lies wholly in the payload.
    int gop = -1, pictures = 0, firstPicture = -1, gops = 0, all = 0, afterGop = 0;
    bool pictureBeforeGop = false;
    if (splitGop > 0)
        gops++;
    if (splitPicture) {
        pictures++;
        all++;
    }
    for (int p = findEitherStartCode(b, h.payloadStart, h.end - 4, groupStartCode, 0x00); p >= 0;
         p = findEitherStartCode(b, p + 3, h.end - 4, groupStartCode, 0x00)) {
        if (b[p + 3] == groupStartCode) {
            gops++;
            if (gop < 0)
                gop = p;
        } else if (b[p + 3] == 0x00) {
            pictureBeforeGop = pictureBeforeGop || (gop < 0 && splitGop == 0);
            if (gop >= 0 || d.videoStarted)
                pictures++;
            if (firstPicture < 0)
                firstPicture = p;
            all++;
            afterGop += gop >= 0 || splitGop > 0;
        }
    }
    // The reordering delay from a picture inside a GOP whose stamps are its own (the first that
    // begins in the packet, before any GOP): shown temporal_reference periods after the GOP's
    // start, decoded as many periods after the GOP's first picture as pictures came before it.
    if (pictureBeforeGop && d.gopIndexKnown && h.ptsAt >= 0 && firstPicture + 6 <= h.end
        && d.pictureTicks > 0) {
        bool ptsOk = false, dtsOk = true;
        uint32_t pts = readTimeStamp(b + h.ptsAt, &ptsOk);
        uint32_t dts = h.dtsAt >= 0 ? readTimeStamp(b + h.dtsAt, &dtsOk) : pts;
        int reference = (b[firstPicture + 4] << 2) | (b[firstPicture + 5] >> 6);
        if (ptsOk && dtsOk)
            noteReorder(d, pts - dts + uint32_t(std::lround(d.gopPictures * d.pictureTicks)),
                reference);
    }
    // Pictures begun since the latest video stamp, whose picture is the first that begins in
    // its packet (rebaseBlock noted the stamp).
    if (h.ptsAt >= 0)
        d.picturesSinceStamp = all - (splitPicture ? 1 : 0);
    else
        d.picturesSinceStamp += all;
    // Pictures of the latest GOP so far, in decoding order.
    if (gops == 1) {
        d.gopPictures = afterGop;
        d.gopIndexKnown = true;
    } else if (gops > 1) {
        d.gopIndexKnown = false;
    } else {
        d.gopPictures += all;
    }
    // The reordering delay of the pictures that open a GOP, from a packet whose stamps are theirs
    // (not when the first picture's unit began in a packet before the clip's first GOP's).
    bool stampsTheGop = !pictureBeforeGop && !(d.unitBegun && !d.videoStarted);
    if (gop >= 0 && stampsTheGop && h.ptsAt >= 0 && h.dtsAt >= 0) {
        bool ptsOk = false, dtsOk = false;
        uint32_t reorder = readTimeStamp(b + h.ptsAt, &ptsOk) - readTimeStamp(b + h.dtsAt, &dtsOk);
        if (ptsOk && dtsOk)
            noteReorder(d, reorder, gopReference(d, b, h, gop));
    }
    // Likewise when the GOP's start code began in the packet before (the clip's first GOP, or
    // one split across the two): this packet's stamps are its first picture's.
    bool gopJustBefore = splitGop > 0 || d.gopBeganBefore;
    d.gopBeganBefore = false;
    if (gopJustBefore && !splitPicture && h.ptsAt >= 0 && h.dtsAt >= 0) {
        bool ptsOk = false, dtsOk = false;
        uint32_t reorder = readTimeStamp(b + h.ptsAt, &ptsOk) - readTimeStamp(b + h.dtsAt, &dtsOk);
        if (ptsOk && dtsOk)
            noteReorder(d, reorder, gopFirstReference(b, h, h.payloadStart - 3));
    }
    // The clip's first GOP may begin at the end of this packet, its start code going on in the
    // next video packet: the clip then starts with this packet, shortened to the code's bytes.
    bool nextStamped = false;
    uint32_t nextDts = 0;
    int goesOn = 0;
    if (!d.videoStarted && gop < 0) {
        goesOn = gopCodeGoesOn(cx, b, h, &nextStamped, &nextDts);
        if (goesOn > 0) {
            gop = h.end - goesOn;
            gops = 1;
            carriedLength = 0; // the next packet's first bytes end this GOP's start code
            d.gopBeganBefore = true;
        }
    }
    if (gop >= 0 || (splitGop > 0 && d.videoStarted))
        d.gopsInClip++;
    const bool startsHere = !d.videoStarted;
    if (!d.videoStarted) {
        if (gop < 0) {
            noteLeadIn(d, b, h, scanLeadIn(d, b, h));
            carryVideoTail(d, carried, carriedLength);
            return;
        }
        // ISO/IEC 11172-2, 2.4.3.4: the B-pictures after the first I-picture of an open GOP
        // cannot be decoded without the GOP before it, which the clip does not have.
        int flags = gop + gopFlagsByte;
        if (flags < h.end && !(b[flags] & closedGopMask)) {
            forgetAvPackets(d);
            b[flags] |= brokenLinkMask;
        }
        else if (flags >= h.end)
            d.gopFlagsPending = flags - h.end;
        d.videoStarted = true;
        d.clipsWithPictures++;
        // The stamps of a unit that began in a packet before are the GOP's first picture's.
        if (!stampsTheGop && d.unitBegun && d.leadStampsKnown)
            noteReorder(d, d.leadPts - d.leadDts, gopReference(d, b, h, gop));
        // A sequence header in front of the GOP that is not the one the output's video has in
        // effect (streams joined end to end) starts the clip with it.
        int from = gop, headerLength = 0;
        int header = d.outputSequenceLength > 0 ? sequenceHeaderInFront(b, h, gop, &headerLength)
                                                : -1;
        if (header >= 0 && !isOutputSequence(d, b + header, headerLength)) {
            noteOutputSequence(d, b + header, headerLength);
            from = header;
        }
        if (m1v) {
            writeHeldBack(cx, out);
            replaceHeldBack(cx, b + from, h.end - from);
        }
        // The packet's stamps belong to the first access unit that begins in it (ISO/IEC
        // 11172-1, 2.4.3.3). When that is not the GOP's first picture's, the picture gets its
        // own (gopPictureStamps), moved by the clock offset every other stamp of the clip is
        // moved by; failing those, the stamps go.
        // The GOP's display start and first decoding time stay known for the clip's end, also
        // when its packet has no room for the stamps.
        uint32_t pts = 0, decode = 0;
        bool timesKnown
            = gopPictureStamps(d, b, h, gop, d.blockScr - d.blockInputScr, &pts, &decode);
        d.clipGopTimesKnown = timesKnown && gopStartFrom(d, b, h, gop, pts, &d.clipGopDisplay);
        d.clipGopDecode = decode;
        noteClipShown(cx, b, h, gop, timesKnown, pts);
        // A packet that holds only the start code's first bytes gives no stamps that the next
        // video packet's own would not follow.
        bool stampsAhead = goesOn > 0 && nextStamped;
        if (stampsAhead && stampsTheGop && h.ptsAt >= 0) {
            bool ok = false;
            uint32_t own = readTimeStamp(b + (h.dtsAt >= 0 ? h.dtsAt : h.ptsAt), &ok);
            stampsAhead = !ok || int32_t(nextDts - own) <= 0;
        }
        if (stampsAhead)
            stampsTheGop = false;
        // A GOP packet without stamps gets its first picture's times as the clip's clock and
        // audio reckon them (those the packets before it tell, failing those those of the
        // pictures behind it): else that picture is shown right after the clip before's last,
        // apart from its audio, whenever the clip starts later than the join.
        uint32_t start = 0, aheadDecode = 0;
        int reference = gopReference(d, b, h, gop);
        bool ahead = !timesKnown && !stampsAhead && h.ptsAt < 0 && reference >= 0
            && cx.outputKind == OutputKind::mpg && gopTimesAhead(cx, b, h, gop, &start, &aheadDecode);
        if (ahead) {
            uint32_t shift = d.blockScr - d.blockInputScr;
            pts = start + shift + uint32_t(std::lround(reference * d.pictureTicks));
            decode = aheadDecode + shift;
        }
        forgetAvPackets(d);
        // Times before the output's start (an input whose packets arrive after their decoding
        // time) are none.
        bool restamped = (!stampsTheGop || ahead || h.ptsAt < 0) && (timesKnown || ahead)
            && !stampsAhead && !beforeOutputStart(decode)
            && restampPacketFront(b, h, from - h.payloadStart, pts, decode);
        if (!restamped) {
            if (!stampsTheGop)
                dropPacketStamps(b, h);
            shortenPacketFront(b, h, from - h.payloadStart);
        }
        d.unitBegun = false;
    } else {
        if (splitGop > 0) {
            // The GOP begins in the video packet before: the clip's video may end there.
            if (m1v) {
                d.heldBackLength -= std::min<int64_t>(d.heldBackLength, splitGop);
                writeHeldBack(cx, out);
                replaceHeldBack(cx, carryBytes + carryBefore - splitGop, splitGop);
                if (gop < 0)
                    appendHeldBack(cx, b + h.payloadStart, h.payloadLength);
            }
            d.lastGopPacket = d.lastVideoPacket;
            d.lastGopSplit = splitGop;
            // Its display start and first decoding time, from this packet's stamps: those of
            // the first picture whose start code begins in it, the GOP's first.
            int at = h.payloadStart - splitGop;
            uint32_t display = 0;
            d.lastGopTimesKnown = cx.outputKind == OutputKind::mpg
                && gopDisplayTime(d, b, h, at, &display)
                && gopDecodeTime(d, b, h, at, &d.lastGopDecode);
            d.lastGopDisplay = display;
        }
    }
    if (!m1v && !startsHere && (gop >= 0 || splitGop > 0)) {
        // The GOP's display start: from the packet's stamps when they are its first picture's,
        // else from its first picture's decoding time and the stream's reordering delay.
        int at = gop >= 0 ? gop : h.payloadStart - splitGop;
        uint32_t start = 0, decode = 0;
        bool known = gopDisplayTime(d, b, h, at, &start);
        if (!known)
            known = gopDecodeTime(d, b, h, at, &decode) && gopStartFromDecode(d, decode, &start);
        releaseAudioTo(cx, out, known, start - (d.blockScr - d.blockInputScr));
    }
    if (!startsHere && gop >= 0) {
        int headerLength = 0;
        int header = sequenceHeaderInFront(b, h, gop, &headerLength);
        if (header >= 0)
            noteOutputSequence(d, b + header, headerLength);
        if (m1v) {
            writeHeldBack(cx, out);
            writeChecked(cx, out, b + h.payloadStart, gop - h.payloadStart);
            replaceHeldBack(cx, b + gop, h.end - gop);
        }
        d.lastGopPacket = recordOf(d, h);
        d.lastGopSplit = 0;
        d.lastGopTimesKnown = false;
        // When the packet's stamps are not the GOP's first picture's (it has none, or they are
        // those of a picture before the GOP), that picture is decoded after the pictures before
        // it and shown the stream's reordering delay later.
        bool estimate = h.ptsAt < 0 || pictureBeforeGop;
        if (estimate && cx.outputKind == OutputKind::mpg && d.pictureTicks > 0
            && d.reorderTicks > 0) {
            bool decodeKnown = h.ptsAt >= 0 && gopDecodeTime(d, b, h, gop, &d.lastGopDecode);
            if (!decodeKnown && h.ptsAt < 0 && d.videoDecodeKnown) {
                int before = 0;
                for (int p = findStartCode(b, h.payloadStart, gop - 1, 0x00); p >= 0;
                     p = findStartCode(b, p + 1, gop - 1, 0x00))
                    before++;
                d.lastGopDecode
                    = d.videoDecodeEnd + uint32_t(std::lround(before * d.pictureTicks));
                decodeKnown = true;
            }
            d.lastGopTimesKnown
                = decodeKnown && gopStartFromDecode(d, d.lastGopDecode, &d.lastGopDisplay);
        }
    } else if (m1v && splitGop == 0 && !startsHere) {
        appendHeldBack(cx, b + h.payloadStart, h.payloadLength);
    }
    emitClipBlock(cx, out, b);
    d.lastVideoPacket = recordOf(d, h);
    d.lastVideoPacket.outOffset = d.lastEmitOffset;
    carryVideoTail(d, carried, carriedLength);
    // The stamps belong to the packet's first picture; each further one is decoded a picture
    // period later. A picture whose start code began in the packet before is not the one the
    // stamps belong to.
    if (cx.outputKind == OutputKind::mpg && d.pictureTicks > 0 && pictures > 0) {
        bool markersOk = false;
        uint32_t t
            = h.ptsAt >= 0 ? readTimeStamp(b + (h.dtsAt >= 0 ? h.dtsAt : h.ptsAt), &markersOk) : 0;
        int counted = pictures - (markersOk && splitPicture ? 1 : 0);
        uint32_t span = uint32_t(std::lround(counted * d.pictureTicks));
        if (markersOk && counted == 0) {
            // no picture begins in the packet: its stamps tell nothing more
        } else if (markersOk) {
            d.videoDecodeEnd = t + span;
            d.videoDecodeKnown = true;
        } else if (d.videoDecodeKnown) {
            d.videoDecodeEnd += span;
        }
    }
    // The records name the offset the block was written at, behind any tail blocks put first.
    if (gop >= 0 && d.lastGopPacket.pos == h.pos)
        d.lastGopPacket.outOffset = d.lastEmitOffset;
}

// The display start and the first picture's decoding time, in the input's clock, of the clip's
// first GOP at block offset gop of video packet h, when neither its packet nor those before it
// carry its stamps: from the first video packet of the GOP behind it that does, read ahead in
// the input within the clip (ISO/IEC 11172-1, 2.4.3.3: a packet's stamps are those of the first
// picture that begins in it; ISO/IEC 11172-2: temporal_reference counts the pictures shown before
// it in its GOP, and pictures are decoded one period apart).
bool gopTimesAhead(CutterContext& cx, const uint8_t* b, const PacketHeader& h, int gop,
    uint32_t* start, uint32_t* decode)
{
    const DemuxState& d = *cx.demux;
    StreamReader& r = cx.reader;
    int n = 0;
    const uint8_t* s = d.pictureTicks > 0 ? clipBytesAhead(r, &n) : nullptr;
    if (!s)
        return false;
    PictureScan scan;
    int64_t packetStart = 0; // stream offset of the payload being fed
    bool firstFound = false;
    PictureSeen first {};
    auto seen = [&](const PictureSeen& p) {
        if (!p.gop && !firstFound && p.at >= packetStart) {
            first = p;
            firstFound = true;
        }
    };
    scan.feed(b + gop, h.end - gop, seen);
    for (int p = 0; p + packetHeaderBytes <= n && !scan.stopped;) {
        int length = elementLength(s + p, n - p);
        if (length <= 0)
            break;
        PacketHeader v;
        if (s[p + 3] == videoStream0Code && parsePacketHeader(s, n, p, &v)) {
            packetStart = scan.fed;
            firstFound = false;
            scan.feed(s + v.payloadStart, v.payloadLength, seen);
            bool ptsOk = false, dtsOk = true;
            uint32_t pts = v.ptsAt >= 0 ? readTimeStamp(s + v.ptsAt, &ptsOk) : 0;
            uint32_t dts = v.dtsAt >= 0 ? readTimeStamp(s + v.dtsAt, &dtsOk) : pts;
            if (ptsOk && dtsOk && firstFound) {
                *start = pts - uint32_t(std::lround(first.temporalReference * d.pictureTicks));
                *decode = dts - uint32_t(std::lround(first.index * d.pictureTicks));
                return true;
            }
        }
        p += length;
    }
    return false;
}

} // namespace

namespace {

// How many of a clip's video blocks an audio block may be put in front of.
constexpr int maxBlocksPassed = 32;
// How many audio blocks without a stamp, among the video blocks it passes, may go along with it.
constexpr int maxBlocksCarried = 4;
// How many records of written blocks are looked at for them.
constexpr int64_t maxRecordsLookedAt = 1024;

// The earliest decoding time of the block's audio and video packets, false when none has a stamp.
bool earliestDecode(
    const DemuxState& d, const uint8_t* b, int size, uint32_t scr, uint32_t* due)
{
    bool found = false;
    forEachAvPacket(d, b, size, [&](int, const PacketHeader& h) {
        bool markersOk = false;
        if (h.ptsAt >= 0) {
            uint32_t t = readTimeStamp(b + (h.dtsAt >= 0 ? h.dtsAt : h.ptsAt), &markersOk);
            if (markersOk && (!found || int32_t(t - scr) < int32_t(*due - scr))) {
                *due = t;
                found = true;
            }
        }
        return false;
    });
    return found;
}

// Whether the block carries an audio packet (or a video packet, for stream code 0xE0), its
// packets walked by their lengths.
bool holdsPacketOf(const DemuxState& d, const uint8_t* b, int size, uint8_t code)
{
    const NotedPackets* n = notedFor(d, b, size);
    if (n && (code == audioStream0Code || code == videoStream0Code))
        return code == audioStream0Code ? n->audio : n->video;
    return forEachAvPacket(d, b, size, [&](int p, const PacketHeader&) { return b[p + 3] == code; });
}

// An audio block (no video packet in it) that the output's rate lets out only at or after its
// decoding time (a joined clip whose blocks lag behind its schedule, behind the clip before's
// last blocks, while the input delivers its audio just ahead of its time) goes in front of as
// few of the clip's video blocks written last as bring it in time, when they can wait: each of
// those still arrives before its own decoding time (ISO/IEC 11172-1, 2.4.6: the decoder's
// buffers are never starved). The audio blocks without a stamp (the rest of a frame begun
// earlier) written just before it or among the video blocks it passes go along in front of it,
// so that the audio keeps its order. No time stamp changes, so the join stays as seamless as it
// was. `scr` is the clock the block would get at the output's end. Returns the offset the block
// was written at, or -1 when it is left to be written at the end as it is.
int64_t putAudioAheadOfVideo(
    CutterContext& cx, FILE* output, uint8_t* block, int size, uint32_t scr)
{
    DemuxState& d = *cx.demux;
    uint32_t due;
    if (!hasPackHeader(d, block, size) || !d.scrWritten || d.muxRateBytes <= 0
        || !earliestDecode(d, block, size, scr, &due) || int32_t(due - scr) > 0
        || holdsPacketOf(d, block, size, videoStream0Code))
        return -1;
    struct Passed {
        int64_t offset;
        int size;
        uint32_t scr;
    };
    std::vector<Passed> passed; // the video blocks passed, latest first
    std::vector<Passed> carried; // the unstamped audio blocks going along, latest first
    int64_t end = d.bytesWritten;
    int64_t oldest = d.recentCount > recentBlockCount ? d.recentCount - recentBlockCount : 0;
    oldest = std::max(oldest, d.recentCount - maxRecordsLookedAt);
    int64_t insertAt = -1;
    uint32_t firstScr = 0; // the clock of the first block written at insertAt
    // The records from the latest back; those of blocks that a rewind left behind (at or past
    // the place reached) are passed over.
    int64_t k = d.recentCount - 1;
    while (k > oldest && int(passed.size()) < maxBlocksPassed) {
        const DemuxState::RecentBlock& e = d.recent[k % recentBlockCount];
        k--;
        if (e.offset >= end)
            continue;
        int64_t j = k;
        while (j >= oldest && d.recent[j % recentBlockCount].offset >= e.offset)
            j--;
        if (j < oldest || e.offset < d.clipStartOffset || end - e.offset > maxBlockSize)
            break;
        int blockSize = int(end - e.offset);
        const uint8_t* m = cx.reader.scratch;
        if (readOutputBlock(cx, output, e.offset, blockSize) != blockSize
            || !hasPackHeader(d, m, blockSize)
            || (d.sectorHeaderSize != 0 ? blockSize != rawSectorSize
                                        : packBlockLength(m, blockSize) != blockSize))
            break;
        if (holdsPacketOf(d, m, blockSize, audioStream0Code)) {
            uint32_t stamped;
            if (int(carried.size()) >= maxBlocksCarried
                || earliestDecode(d, m, blockSize, e.scr, &stamped)
                || holdsPacketOf(d, m, blockSize, videoStream0Code))
                break;
            carried.push_back({ e.offset, blockSize, e.scr });
            end = e.offset;
            continue;
        }
        passed.push_back({ e.offset, blockSize, e.scr });
        end = e.offset;
        // The audio blocks, each after the one before at the output's rate.
        uint32_t first = d.recent[j % recentBlockCount].scr
            + transferTicks(d, carried.empty() ? size : carried.back().size);
        uint32_t last = first;
        for (size_t c = carried.size(); c-- > 0;)
            last += transferTicks(d, c > 0 ? carried[c - 1].size : size);
        if (int32_t(due - last) > 0) {
            insertAt = e.offset;
            firstScr = first;
            break;
        }
    }
    if (insertAt < 0 || cx.failed)
        return -1;
    // What goes in at insertAt: the carried audio blocks, the block, then the video blocks
    // passed, in their order, each after the one before at the output's rate.
    struct Moved {
        int64_t from; // its output offset before, or -1 for the block
        int size;
        uint32_t scr;
    };
    std::vector<Moved> order;
    uint32_t paced = firstScr;
    for (auto c = carried.rbegin(); c != carried.rend(); ++c) {
        order.push_back({ c->offset, c->size, paced });
        paced += transferTicks(d, (c + 1 != carried.rend() ? (c + 1)->size : size));
    }
    const uint32_t audioScr = paced;
    order.push_back({ -1, size, audioScr });
    int64_t span = d.bytesWritten - insertAt;
    std::vector<uint8_t> moved(static_cast<size_t>(span));
    for (auto c = carried.rbegin(); c != carried.rend(); ++c) {
        if (readOutputBlock(cx, output, c->offset, c->size) != c->size)
            return -1;
        std::memcpy(moved.data() + (c->offset - insertAt), cx.reader.scratch, size_t(c->size));
    }
    for (auto p = passed.rbegin(); p != passed.rend(); ++p) {
        uint8_t* m = moved.data() + (p->offset - insertAt);
        if (readOutputBlock(cx, output, p->offset, p->size) != p->size)
            return -1;
        std::memcpy(m, cx.reader.scratch, size_t(p->size));
        paced += transferTicks(d, p->size);
        paced = int32_t(p->scr - paced) > 0 ? p->scr : paced;
        uint32_t videoDue;
        if (earliestDecode(d, m, p->size, paced, &videoDue) && int32_t(videoDue - paced) <= 0)
            return -1;
        order.push_back({ p->offset, p->size, paced });
    }
    if (!seekOutput(cx, output, insertAt)) {
        cx.failed = true;
        return -1;
    }
    // New records, in the order now written; the old ones lie at or past insertAt and are
    // passed over as left behind. The packets recorded for the clip's end move with their
    // blocks.
    forgetAvPackets(d); // the block is sealed and written
    int64_t at = insertAt, blockAt = insertAt;
    PacketRecord* records[]
        = { &d.lastGopPacket, &d.lastVideoPacket, &d.lastAudioPacket, &d.reachPacket };
    bool remapped[std::size(records)] = {};
    for (const Moved& o : order) {
        uint8_t* m = o.from < 0 ? block : moved.data() + (o.from - insertAt);
        writeTimeStamp(m + d.sectorHeaderSize + 4, o.scr, scrPrefix);
        sealIfSector(d, m, o.size);
        writeChecked(cx, output, m, o.size);
        d.recent[d.recentCount % recentBlockCount] = { at, o.scr, 0 };
        d.recentCount++;
        if (o.from < 0)
            blockAt = at;
        for (size_t r = 0; r < std::size(records); r++)
            if (o.from >= 0 && !remapped[r] && records[r]->outOffset == o.from) {
                records[r]->outOffset = at;
                remapped[r] = true;
            }
        at += o.size;
    }
    d.lastScr = order.back().scr;
    d.bytesWritten += size;
    return cx.failed ? -1 : blockAt;
}

// How much faster than the output's rate the packs before a late one may deliver their bytes,
// and how many of them may do so.
constexpr int raisedRateFactor = 2;
constexpr int maxBlocksPulled = 64;

// Raises the rate_bound of the output's first system header (ISO/IEC 11172-1, 2.4.3.2: not
// less than any pack's mux_rate) to `rate` (in units of 50 bytes per second) when it is lower.
void raiseRateBound(CutterContext& cx, FILE* output, uint32_t rate)
{
    DemuxState& d = *cx.demux;
    int size = readOutputBlock(cx, output, 0);
    uint8_t* b = cx.reader.scratch;
    if (size <= 0 || !hasPackHeader(d, b, size))
        return;
    for (int p = mpeg1PackHeaderSize, length; p + 9 <= size; p += length) {
        length = elementLength(b + p, size - p);
        if (length <= 0)
            return;
        if (b[p + 3] != systemHeaderCode)
            continue;
        uint32_t bound = uint32_t((b[p + 6] & 0x7F) << 15 | b[p + 7] << 7 | b[p + 8] >> 1);
        if (bound >= rate)
            return;
        b[p + 6] = uint8_t(0x80 | (rate >> 15 & 0x7F));
        b[p + 7] = uint8_t(rate >> 7);
        b[p + 8] = uint8_t((rate & 0x7F) << 1 | 1);
        writeBlockBack(cx, output, 0, b, size);
        return;
    }
}

// A block of a plain system stream (not Video CD sectors, whose rate is that of the disc) that
// the output's rate lets out only at or after the decoding time of one of its packets (a joined
// clip whose blocks lag behind its schedule, where the input delivers its packets only just
// ahead of their time), while the clip's blocks written last lag behind their own clocks: those
// go out sooner, each up to twice as fast as the output's rate (the mux_rate field of each pack
// whose bytes must arrive faster says so, ISO/IEC 11172-1, 2.4.3.2, and the system header's
// rate_bound follows), so that the block arrives before its decoding time, and wholly at the
// output's rate where the blocks before it leave room. No block goes out before its own clock
// (the decoder's buffers fill no sooner than the input's did), no time stamp changes, and no
// block before the clip's start (or the clip before's tail blocks it writes again) is touched.
// Nothing changes when the block would be late even so. `wanted` is the block's own clock,
// *scr the clock it would get; on success *scr is the new one, written into the block.
bool pullIntoTime(CutterContext& cx, FILE* output, uint8_t* block, int size, uint32_t wanted,
    uint32_t* scr)
{
    DemuxState& d = *cx.demux;
    uint32_t due;
    // A block that goes at its own clock has nothing to be pulled back to (when it is late
    // even so, the input sent it late).
    if (int32_t(*scr - wanted) <= 0 || cx.outputKind != OutputKind::mpg
        || d.sectorHeaderSize != 0 || !d.scrWritten
        || d.muxRateBytes <= 0 || !hasPackHeader(d, block, size)
        || !earliestDecode(d, block, size, *scr, &due) || int32_t(due - *scr) > 0
        || int32_t(due - wanted) <= 0)
        return false;
    const int64_t fast = int64_t(d.muxRateBytes) * raisedRateFactor;
    auto fastTicks = [&](int n) { return uint32_t((int64_t(n) * 90000 + fast - 1) / fast); };
    uint32_t target = due - transferTicks(d, size);
    if (int32_t(target - wanted) < 0)
        target = wanted;
    struct Pulled {
        int64_t record;
        int64_t offset;
        int size;
        uint32_t scr; // as written
        uint32_t floor; // its own clock
        uint32_t now; // as it is to be
    };
    std::vector<Pulled> chain; // the blocks written last, latest first
    int64_t end = d.bytesWritten;
    int64_t oldest = d.recentCount > recentBlockCount ? d.recentCount - recentBlockCount : 0;
    uint32_t next = target;
    bool reached = false;
    for (int64_t k = d.recentCount - 1; k >= oldest && int(chain.size()) < maxBlocksPulled;
         k--) {
        const DemuxState::RecentBlock& e = d.recent[k % recentBlockCount];
        if (e.offset >= end)
            continue; // left behind by a rewind
        if (e.offset < d.clipStartOffset || end - e.offset > maxBlockSize)
            break;
        int blockSize = int(end - e.offset);
        const uint8_t* m = cx.reader.scratch;
        if (readOutputBlock(cx, output, e.offset, blockSize) != blockSize
            || !hasPackHeader(d, m, blockSize) || packBlockLength(m, blockSize) != blockSize)
            break;
        uint32_t want = next - fastTicks(blockSize);
        reached = int32_t(e.scr - want) <= 0;
        uint32_t floor = e.scr - e.lag;
        uint32_t now = reached ? e.scr : int32_t(want - floor) < 0 ? floor : want;
        chain.push_back({ k, e.offset, blockSize, e.scr, floor, now });
        end = e.offset;
        if (reached)
            break;
        next = now;
    }
    if (chain.empty() || cx.failed)
        return false;
    // The earliest block keeps its clock (the block before it was not looked at); each later
    // one comes no sooner than the one before it lets it.
    chain.back().now = chain.back().scr;
    for (size_t i = chain.size() - 1; i-- > 0;) {
        uint32_t earliest = chain[i + 1].now + fastTicks(chain[i + 1].size);
        if (int32_t(chain[i].now - earliest) < 0)
            chain[i].now = earliest;
    }
    uint32_t pulled = chain.front().now + fastTicks(chain.front().size);
    if (int32_t(pulled - target) < 0)
        pulled = target;
    if (int32_t(due - pulled) <= 0)
        return false; // no sooner than its decoding time even so: left as it is
    uint32_t highest = 0;
    for (size_t i = chain.size(); i-- > 0;) {
        Pulled& c = chain[i];
        uint32_t after = i > 0 ? chain[i - 1].now : pulled;
        if (readOutputBlock(cx, output, c.offset, c.size) != c.size)
            return false;
        uint8_t* m = cx.reader.scratch;
        uint32_t rate = uint32_t((m[9] & 0x7F) << 15 | m[10] << 7 | m[11] >> 1);
        uint32_t ticks = after - c.now;
        uint32_t needed
            = ticks > 0 ? uint32_t((int64_t(c.size) * 90000 / 50 + ticks - 1) / ticks) : rate;
        if (c.now == c.scr && needed <= rate)
            continue;
        if (needed > rate) {
            rate = needed;
            m[9] = uint8_t(0x80 | (rate >> 15 & 0x7F));
            m[10] = uint8_t(rate >> 7);
            m[11] = uint8_t((rate & 0x7F) << 1 | 1);
            highest = std::max(highest, rate);
        }
        writeTimeStamp(m + 4, c.now, scrPrefix);
        writeBlockBack(cx, output, c.offset, m, c.size);
        d.recent[c.record % recentBlockCount].scr = c.now;
        d.recent[c.record % recentBlockCount].lag = c.now - c.floor;
    }
    if (highest > 0)
        raiseRateBound(cx, output, highest);
    if (!seekOutput(cx, output, d.bytesWritten)) {
        cx.failed = true;
        return false;
    }
    d.lastScr = chain.front().now;
    *scr = pulled;
    writeTimeStamp(block + 4, pulled, scrPrefix);
    return !cx.failed;
}

} // namespace

void rewindToTail(CutterContext& cx, FILE* output)
{
    DemuxState& d = *cx.demux;
    d.tailPending = false;
    d.bytesWritten = d.tailOffset;
    d.clipStartOffset = d.tailOffset;
    d.lastScr = d.tailLastScr;
    if (!seekOutput(cx, output, d.tailOffset))
        cx.failed = true;
}

void writeTailBlocks(CutterContext& cx, FILE* output, uint32_t until, TailBlocks which)
{
    DemuxState& d = *cx.demux;
    while (!cx.failed && d.tailRead < d.heldBackLength) {
        uint8_t* t = *cx.workBuffer + d.tailRead;
        int64_t left = d.heldBackLength - d.tailRead;
        int size = d.sectorHeaderSize != 0
            ? rawSectorSize
            : packBlockLength(t, int(std::min<int64_t>(left, maxBlockSize)));
        if (size <= 0 || size > left) {
            d.tailRead = d.heldBackLength;
            break;
        }
        bool clock = hasPackHeader(d, t, size);
        uint32_t wanted = clock ? readTimeStamp(t + d.sectorHeaderSize + 4, nullptr)
                                : d.lastScr + transferTicks(d, size);
        // A block is due once the output's clock reaches its own (the clip's block at `until`
        // goes out no earlier than the output's rate lets it, behind a clip before whose blocks
        // lag). One that must go before the clip's audio goes at the output's clock when its own
        // is later: waiting for it would hold back every block of the clip behind it.
        uint32_t now = scheduledScr(d, until, d.packSize);
        const uint32_t own = wanted;
        if (which != TailBlocks::all && int32_t(wanted - now) > 0) {
            if (which == TailBlocks::due)
                break;
            wanted = now;
        }
        uint32_t scr = scheduledScr(d, wanted, size);
        if (clock && putAudioAheadOfVideo(cx, output, t, size, scr) >= 0) {
            d.tailRead += size;
            continue;
        }
        if (clock && !pullIntoTime(cx, output, t, size, own, &scr))
            writeTimeStamp(t + d.sectorHeaderSize + 4, scr, scrPrefix);
        sealIfSector(d, t, size);
        writeChecked(cx, output, t, size);
        uint32_t lag = clock && int32_t(scr - own) > 0 ? scr - own : 0;
        d.recent[d.recentCount % recentBlockCount] = { d.bytesWritten, scr, lag };
        d.recentCount++;
        d.bytesWritten += size;
        d.lastScr = scr;
        d.scrWritten = true;
        d.tailRead += size;
    }
    if (d.tailRead >= d.heldBackLength) {
        d.heldBackLength = 0;
        d.tailRead = 0;
    }
}

// Emits a block of a clip; its clock fixes the clip's clock offset. In the mpg kind the clip
// before's tail blocks go first as far as their clocks are due, and all of them before this
// clip's first audio, so that each stream's packets stay in order.
void emitClipBlock(CutterContext& cx, FILE* output, uint8_t* block)
{
    DemuxState& d = *cx.demux;
    if (d.emitDeferred) {
        d.emitWanted = true;
        d.lastEmitOffset = pendingEmitOffset;
        return;
    }
    if (cx.outputKind == OutputKind::mpg && !cx.failed) {
        if (d.tailPending)
            rewindToTail(cx, output);
        if (d.heldBackLength > 0) {
            bool audio = holdsPacketOf(d, block, d.packSize, audioStream0Code);
            uint32_t wanted
                = d.blockHasClock ? d.blockScr : d.lastScr + transferTicks(d, d.packSize);
            writeTailBlocks(cx, output, wanted, audio ? TailBlocks::beforeAudio : TailBlocks::due);
        }
        const uint32_t own = d.blockScr;
        if (d.blockHasClock) {
            d.blockScr = scheduledScr(d, d.blockScr, d.packSize);
            writeTimeStamp(block + d.sectorHeaderSize + 4, d.blockScr, scrPrefix);
        }
        int64_t at;
        if (d.blockHasClock && d.heldBackLength == 0 && holdsPacketOf(d, block, d.packSize, audioStream0Code)
            && (at = putAudioAheadOfVideo(cx, output, block, d.packSize, d.blockScr)) >= 0) {
            d.blockScr = readTimeStamp(block + d.sectorHeaderSize + 4, nullptr);
            d.lastEmitOffset = at;
            d.clockLocked = true;
            return;
        }
        if (d.blockHasClock) {
            if (int32_t(d.blockScr - own) > 0) // else it goes at its own clock already
                pullIntoTime(cx, output, block, d.packSize, own, &d.blockScr);
            d.blockLag = int32_t(d.blockScr - own) > 0 ? d.blockScr - own : 0;
        }
    }
    emitBlock(cx, output, block);
    if (cx.outputKind == OutputKind::mpg && !cx.failed && d.blockHasClock)
        d.clockLocked = true;
}

void beginClip(CutterContext& cx, FILE* input, int64_t startByte, int64_t endByte)
{
    DemuxState& d = *cx.demux;
    StreamReader& r = cx.reader;
    if (cx.outputKind == OutputKind::mpg) {
        if (!cx.clipUndo)
            cx.clipUndo = new ClipUndo;
        cx.clipUndo->state = d;
        cx.clipUndo->tail.assign(*cx.workBuffer, *cx.workBuffer + d.heldBackLength);
    }
    d.audioStarted = false;
    d.videoStarted = d.videoAbsent; // without video the clip starts with its first audio frame
    d.sectorHeaderSize = 0;
    d.clipStartOffset = d.bytesWritten;
    d.clockLocked = false;
    d.inputStampKnown[0] = d.inputStampKnown[1] = false;
    d.gopsInClip = 0;
    d.videoCarryLength = 0;
    d.lastGopSplit = 0;
    d.gopBeganBefore = false;
    d.gopFlagsPending = -1;
    d.clipGopTimesKnown = false;
    d.gopIndexKnown = false;
    d.unitBegun = false;
    d.leadStampsKnown = false;
    d.leadDecodeKnown = false;
    d.clipVideoPtsKnown = false;
    d.clipAudioPtsKnown = false;
    d.lateAudioRunOn = false;
    d.clipShownKnown = false;
    d.heldFrameTimeKnown = false;
    d.audioReleaseKnown = false;
    d.audioFromKnown = false;
    cx.leadAudioHeld = false;
    if (!openReader(r, input))
        return;
    startByte = std::max<int64_t>(startByte, 0);
    r.clipStart = startByte;
    seekReader(r, startByte, endByte);
    // A sector of a Video CD track begins within a sector's length of any byte. Those bytes
    // alone are read for it: the walk may start up to a pack before them.
    const int probe = rawSectorSize + sectorSyncBytes;
    const int fd = fileno(input);
    int sync = -1;
    if (fd >= 0) {
        ssize_t got = pread(fd, r.scratch, size_t(probe), off_t(startByte));
        int n = got > 0 ? int(got) : 0;
        sync = findSectorSync(r.scratch, std::min(rawSectorSize, n - sectorSyncBytes + 1));
    } else {
        int n = fillReader(r, probe);
        sync = findSectorSync(readerAt(r), std::min(rawSectorSize, n - sectorSyncBytes + 1));
    }
    r.sectors = sync >= 0;
    if (r.sectors) {
        if (fd >= 0)
            seekReader(r, startByte + sync, endByte);
        else
            advanceReader(r, sync);
        d.sectorHeaderSize = rawSectorHeaderSize;
        return;
    }
    // The walk starts at the pack the clip's first byte belongs to, so that its packets are
    // found by their lengths; the clip's blocks are those that begin from startByte on.
    int64_t pack = packHeaderBefore(cx, input, startByte);
    if (pack >= 0)
        seekReader(r, pack, endByte);
}

namespace {

// How far past a clip's end its late audio is looked for.
constexpr int64_t lateAudioRunOnBytes = 1024 * 1024;

// Whether the block holds an audio packet, and the presentation time of its first stamped one
// (*stamped false when none has a stamp).
bool blockAudio(const uint8_t* b, int size, bool* stamped, uint32_t* pts)
{
    bool audio = false;
    *stamped = false;
    forEachAvPacket(b, size, [&](int p, const PacketHeader& h) {
        if (b[p + 3] != audioStream0Code)
            return false;
        audio = true;
        bool markersOk = false;
        if (h.ptsAt >= 0)
            *pts = readTimeStamp(b + h.ptsAt, &markersOk);
        *stamped = markersOk;
        return markersOk;
    });
    return audio;
}

// Notes the latest presentation times of the block's video and audio packets (input clock).
void noteLatestPts(DemuxState& d, const uint8_t* b, int size)
{
    forEachAvPacket(d, b, size, [&](int p, const PacketHeader& h) {
        bool markersOk = false;
        if (h.ptsAt >= 0) {
            uint32_t pts = readTimeStamp(b + h.ptsAt, &markersOk);
            bool video = b[p + 3] == videoStream0Code;
            bool& known = video ? d.clipVideoPtsKnown : d.clipAudioPtsKnown;
            uint32_t& latest = video ? d.clipVideoPtsMax : d.clipAudioPtsMax;
            if (markersOk && (!known || int32_t(pts - latest) > 0)) {
                latest = pts;
                known = true;
            }
        }
        return false;
    });
}

} // namespace

// Past the clip's end byte (mpg and mp3 kinds, a stream with video and audio), the walk goes on for the
// clip's audio that the input carries behind its video (muxers send audio up to two seconds
// after the video of the same time: ffmpeg's some 0.8 s, VLC's up to 1.9 s), up to
// lateAudioRunOnBytes: blocks that hold audio stamped after the clip's latest audio and before
// its latest video time come, their video packets padded out, as do the unstamped audio blocks
// between them; blocks without audio are passed over, and the walk stops at the first audio
// stamped otherwise (the next clip's time, or a clock that steps). The clip's end trims that
// audio where its video ends; the next clip's audio starts behind it.
uint8_t* readClipBlock(CutterContext& cx, FILE*)
{
    StreamReader& r = cx.reader;
    DemuxState& d = *cx.demux;
    for (;;) {
        forgetAvPackets(d);
        int size = 0;
        uint8_t* b = nextBlock(r, &size);
        bool kindRunsOn = (cx.outputKind == OutputKind::mpg && d.clockLocked)
            || cx.outputKind == OutputKind::mp3;
        if (!b && !d.lateAudioRunOn && kindRunsOn && !d.videoAbsent && d.videoStarted
            && d.audioFrameTicks > 0 && d.clipVideoPtsKnown && !cx.failed) {
            d.lateAudioRunOn = true;
            r.limit += lateAudioRunOnBytes;
            b = nextBlock(r, &size);
        }
        if (!b)
            return nullptr;
        if (r.blockOffset < r.clipStart)
            continue;
        d.packSize = size;
        if (d.lateAudioRunOn) {
            bool stamped;
            uint32_t pts = 0;
            if (!blockAudio(b, size, &stamped, &pts) || (!stamped && !d.clipAudioPtsKnown))
                continue;
            if (stamped && d.clipAudioPtsKnown && int32_t(pts - d.clipAudioPtsMax) <= 0) {
                r.limit = r.blockOffset;
                return nullptr;
            }
            // The first block stamped at or past the video's end (the display start of the
            // clip's last GOP, before which its video ends; in a clip of one GOP its latest
            // picture) still comes, for the bytes of the frame before that its packet may begin
            // with; the walk ends behind it.
            uint32_t videoEnd = d.audioReleaseKnown && d.gopsInClip > 1 ? d.audioRelease
                                                                        : d.clipVideoPtsMax;
            if (stamped && int32_t(pts - videoEnd) >= 0)
                r.limit = r.blockOffset + size;
            padOutVideoPackets(b, size);
            d.videoCarryLength = 0;
            // The block leaves its place: its clock is that of its own place (the audio buffer
            // fills as the input's does), but never later than a frame before its audio's time,
            // which a muxer that sends audio late puts it behind. The blocks passed over take the
            // input clock forward by up to the lag: the clip's clock offset stays as it is.
            if (hasPackHeader(d, b, size)) {
                uint8_t* clock = b + d.sectorHeaderSize + 4;
                uint32_t scr = readTimeStamp(clock, nullptr);
                uint32_t due = pts - uint32_t(std::lround(d.audioFrameTicks));
                if (stamped && int32_t(scr - due) > 0) {
                    scr = due;
                    writeTimeStamp(clock, scr, scrPrefix);
                }
                d.blockInputScr = scr;
            }
            if (stamped) {
                d.clipAudioPtsMax = pts;
                d.clipAudioPtsKnown = true;
            }
            return b;
        }
        noteAvPackets(d, b, size);
        noteLatestPts(d, b, size);
        return b;
    }
}

namespace {

// One block of the clip, from its first audio or video packet on.
void processClipBlock(CutterContext& cx, FILE* output, uint8_t* b)
{
    if (cx.failed)
        return;
    DemuxState& d = *cx.demux;
    // A clip's first GOP whose first picture's header lies in the next video packet (known for
    // this block alone: the reader's buffers hold other blocks later).
    d.clipGopReferenceAt = nullptr;
    struct ForgetReference {
        DemuxState& d;
        ~ForgetReference() { d.clipGopReferenceAt = nullptr; }
    } forgetReference { d };
    if (!d.videoAbsent && !d.videoStarted) {
        PacketHeader h;
        int first = findAvPacket(b, 0, d.packSize - 7);
        if (first >= 0 && b[first + 3] == videoStream0Code
            && parsePacketHeader(b, d.packSize, first, &h)) {
            int gop = findStartCode(b, h.payloadStart, h.end - 4, groupStartCode);
            int reference = gop >= 0 ? gopReferenceAhead(cx, b, h, gop) : -1;
            if (reference >= 0) {
                d.clipGopReferenceAt = b + gop;
                d.clipGopReference = reference;
            }
        }
    }
    if (cx.outputKind == OutputKind::mpg && !d.videoAbsent && !d.videoStarted) {
        if (d.joinVideoKnown)
            startJoinedClock(d, b);
        else if (d.videoDecodeKnown)
            startClockAfterVideo(d, b);
        // A first GOP whose stamps nothing before it tells: from the pictures behind it.
        PacketHeader h;
        int first = findAvPacket(b, 0, d.packSize - 7);
        uint32_t start, decode;
        if (!d.clockLocked && (d.joinVideoKnown || d.videoDecodeKnown) && first >= 0
            && b[first + 3] == videoStream0Code && hasPackHeader(d, b, d.packSize)
            && parsePacketHeader(b, d.packSize, first, &h)) {
            int gop = findStartCode(b, h.payloadStart, h.end - 4, groupStartCode);
            if (gop >= 0 && gopTimesAhead(cx, b, h, gop, &start, &decode))
                startClockAtGop(d, b, start, decode);
        }
    }
    if (cx.outputKind == OutputKind::mpg && d.videoAbsent && !d.audioStarted && d.joinAudioKnown)
        startJoinedAudioClock(d, b);
    rebaseBlock(d, b);
    if (!notedFor(d, b, d.packSize))
        noteAvPackets(d, b, d.packSize);
    const NotedPackets* noted = notedFor(d, b, d.packSize);
    // Only the block's first audio or video packet decides; later packets pass unchanged.
    PacketHeader h;
    int first = noted ? noted->firstCode : findAvPacket(b, 0, d.packSize - 7);
    bool parsed = noted ? noted->count > 0 && noted->headers[0].pos == first
                        : parsePacketHeader(b, d.packSize, first, &h);
    if (first < 0 || !parsed) {
        if (d.videoStarted && (!d.videoAbsent || d.audioStarted))
            emitClipBlock(cx, output, b);
        return;
    }
    // Each audio and video packet in turn, the block's first deciding where the clip starts; a
    // packet not wanted in the output becomes padding, and the block is written after the last
    // when one of them wants it and it still holds one.
    int last = d.packSize - 7;
    d.emitDeferred = true;
    d.emitWanted = false;
    bool wanted = false;
    std::vector<PacketHeader> unwanted;
    // The packets as noted while the block stays as it was, else walked anew from the one in
    // hand (the noted ones are then forgotten).
    int k = 0;
    for (int p = first; p >= 0 && !cx.failed;) {
        if (noted) {
            h = noted->headers[k];
        } else if (p != first && !parsePacketHeader(b, d.packSize, p, &h)) {
            p = findAvPacket(b, p + 1, last);
            continue;
        }
        int next = h.end; // as read: a packet shortened at its front leaves padding behind it
        if (p != first && !d.videoStarted)
            break; // the caller takes the block again from this packet
        d.emitWanted = false;
        if (b[p + 3] == audioStream0Code)
            processAudioPacket(cx, output, b, h);
        else if (d.videoAbsent)
            emitClipBlock(cx, output, b); // a stray video packet in an audio stream passes
        else
            processVideoPacket(cx, output, b, h);
        if (d.emitWanted)
            wanted = true;
        else if (b[p + 3] == audioStream0Code || b[p + 3] == videoStream0Code)
            unwanted.push_back(h);
        noted = noted ? notedFor(d, b, d.packSize) : nullptr;
        if (noted)
            p = ++k < noted->count ? noted->headers[k].pos : -1;
        else
            p = findAvPacket(b, next, last);
    }
    d.emitDeferred = false;
    // Records that name the block's offset, which is known once it is written (only the
    // packets above name it so).
    bool named = d.lastAudioPacket.outOffset == pendingEmitOffset
        || d.reachPacket.outOffset == pendingEmitOffset
        || d.lastVideoPacket.outOffset == pendingEmitOffset
        || d.lastGopPacket.outOffset == pendingEmitOffset;
    if (!named && !wanted)
        return;
    if (!unwanted.empty())
        forgetAvPackets(d);
    for (const PacketHeader& u : unwanted)
        padOutPacket(b, u);
    const NotedPackets* n = notedFor(d, b, d.packSize);
    if (!named && !(n ? n->firstCode >= 0 : holdsAvPacket(b, d.packSize, 0)))
        return;
    emitClipBlock(cx, output, b);
    if (!named)
        return;
    auto written = [&](PacketRecord& r) {
        if (r.outOffset == pendingEmitOffset)
            r.outOffset = d.lastEmitOffset;
    };
    written(d.lastAudioPacket);
    written(d.reachPacket);
    written(d.lastVideoPacket);
    written(d.lastGopPacket);
}

} // namespace

// Before the clip's first GOP, a block whose first audio or video packet does not start the clip
// is taken again with that packet made padding (audio before the clip's video goes, and video
// before its first GOP is only its lead-in), so that a GOP in a later packet of the block starts
// the clip.
void processClipPack(CutterContext& cx, FILE* output, uint8_t* b)
{
    DemuxState& d = *cx.demux;
    if (d.otherStreams) {
        forgetAvPackets(d);
        padOutOtherStreams(d, b, d.packSize);
    }
    std::vector<uint8_t> original;
    for (;;) {
        bool before = !d.videoAbsent && !d.videoStarted;
        int first = before ? findAvPacket(b, 0, d.packSize - 7) : -1;
        PacketHeader h;
        bool again = before && first >= 0 && parsePacketHeader(b, d.packSize, first, &h)
            && holdsAvPacket(b, d.packSize, h.end);
        if (again)
            original.assign(b, b + d.packSize);
        processClipBlock(cx, output, b);
        forgetAvPackets(d);
        if (cx.leadAudioHeld && d.videoStarted && !d.audioStarted && !cx.failed)
            startAudioWithLead(cx, output);
        if (!again || cx.failed || d.videoStarted)
            return;
        std::memcpy(b, original.data(), original.size());
        padOutPacket(b, h);
    }
}
