// The output clock of the clip cutter: each block's system clock reference and the time stamps
// of its packets (ISO/IEC 11172-1, 2.4.3.2, 2.4.4.2), and where a joined clip's clock begins.
#include <cmath>
#include <cstdlib>

#include "cutter/engine_parts.h"
#include "cutter/stream_constants.h"

namespace {

// The decoding time (its PTS when it has no DTS) of the packet h, in the clock its stamps are in.
bool packetDecodeStamp(const uint8_t* b, const PacketHeader& h, uint32_t* t)
{
    if (h.ptsAt < 0)
        return false;
    bool markersOk = false;
    *t = readTimeStamp(b + (h.dtsAt >= 0 ? h.dtsAt : h.ptsAt), &markersOk);
    return markersOk;
}

// The time, in the input's clock, at which the content that the stream (0 audio, 1 video) carried
// since its latest stamp ends: pictures one period apart, a stream of one audio bit rate its
// payload bytes at that rate. False when not known.
bool contentTime(const DemuxState& d, int stream, uint32_t* time)
{
    if (stream == 1) {
        if (d.pictureTicks <= 0)
            return false;
        *time = d.inputStamp[1] + uint32_t(std::lround(d.picturesSinceStamp * d.pictureTicks));
        return true;
    }
    if (!d.audioKind.header)
        return false;
    uint32_t bits = d.audioKind.header;
    const uint8_t header[4]
        = { 0xFF, uint8_t(bits >> 16), uint8_t((bits >> 8) & 0xFC), uint8_t(bits & 0xCF) };
    int length;
    double ticks;
    if (!parseAudioFrameHeader(header, &length, &ticks))
        return false;
    *time = d.inputStamp[0] + uint32_t(std::llround(double(d.audioBytesSinceStamp) * ticks / length));
    return true;
}

// Whether a step of the input clock by `step` ticks at block b is a new clock (a stream joined
// from two recordings) rather than the muxer's own unevenness: the block's first stamped video
// packet (failing that, audio packet) of a stream the clip has a stamp of already moved at least
// half as far from it, and lies away from where the content since that stamp puts it. A stamp
// of a stream the clip has none of yet is held against the other stream's content, as far apart
// as muxers put audio and the video of its time. A block without such a stamp tells nothing
// against the clock.
bool stampsFollowStep(const DemuxState& d, const uint8_t* b, int64_t step)
{
    bool found[2] = {};
    uint32_t stamp[2] = {};
    int last = d.packSize - 7;
    for (int p = findAvPacket(b, 0, last); p >= 0;) {
        PacketHeader h;
        if (!parsePacketHeader(b, d.packSize, p, &h)) {
            p = findAvPacket(b, p + 1, last);
            continue;
        }
        int stream = b[p + 3] == videoStream0Code ? 1 : 0;
        uint32_t t;
        if (!found[stream] && packetDecodeStamp(b, h, &t)) {
            found[stream] = true;
            stamp[stream] = t;
        }
        p = findAvPacket(b, h.end, last);
    }
    uint32_t expected;
    int stream = found[1] && d.inputStampKnown[1] ? 1 : 0;
    if (!found[stream] || !d.inputStampKnown[stream]) {
        for (int s = 1; s >= 0; s--) {
            if (found[s] && !d.inputStampKnown[s] && d.inputStampKnown[1 - s]
                && contentTime(d, 1 - s, &expected))
                return std::llabs(int32_t(stamp[s] - expected)) > maxAudioVideoSpread;
        }
        return true;
    }
    int64_t moved = int32_t(stamp[stream] - d.inputStamp[stream]);
    if (2 * std::llabs(moved) < std::llabs(step))
        return false;
    // Pictures are one period apart, audio bytes go at the stream's bit rate.
    return !(contentTime(d, stream, &expected)
        && std::llabs(int32_t(stamp[stream] - expected)) <= maxLockedClockStep / 4);
}

} // namespace

// Gives the block its output clock; false when the block holds no pack header where one belongs
// (its bytes are then left alone).
//
// Unlocked (the head, and a clip until its first block is written), the clock is that of the
// output position, (bytesWritten + 9) x 90000 / muxRateBytes, but never less than one block's
// transfer time after the clock written last. Locked, it is the input clock plus the clip's fixed
// offset: streams whose clock does not grow in step with their position (a muxer that leaves
// gaps, or states a wrong mux rate) keep every stamp's distance to every other, and audio stays
// in sync with video. A step of the input clock by more than a second either way unlocks it.
bool rebaseClock(DemuxState& d, uint8_t* b, uint32_t* newScr, uint32_t* oldScr)
{
    d.blockHasClock = false;
    if (!hasPackHeader(d, b, d.packSize))
        return false;
    int at = d.sectorHeaderSize;
    uint32_t input = readTimeStamp(b + at + 4, nullptr);
    if (d.clockLocked) {
        int64_t step = int32_t(input - d.blockInputScr);
        // A step back of less than that is the muxer's own jitter (VLC's clock runs up to a
        // few tenths of a second backwards from one pack to the next while its stamps run on):
        // the stamps keep their offset, and the output's clock stays above the clock written
        // before (emitClipBlock). So is a larger step that the stamps do not follow (VLC's clock
        // also runs over a second ahead of them at times).
        if ((step < -maxLockedClockStep || step > maxLockedClockStep)
            && stampsFollowStep(d, b, step))
            d.clockLocked = false;
    }
    uint32_t scr;
    if (d.clockLocked) {
        scr = input + d.clockOffset;
    } else {
        scr = rebasedScr(d.bytesWritten, d.muxRateBytes);
        if (d.scrWritten && d.muxRateBytes > 0) {
            uint32_t floor = d.lastScr + transferTicks(d, d.packSize);
            if (int32_t(scr - floor) < 0)
                scr = floor;
        }
        d.clockOffset = scr - input;
    }
    // The field's bytes 0, 2 and 4 are never 0 once written (their marker bits), so no start
    // code can take in a byte it changes when none was 0 before; a packet whose start code lies
    // before the pack header (in a sector's header) may read the field as its own.
    const uint8_t* field = b + at + 4;
    const NotedPackets* noted = notedFor(d, b, d.packSize);
    if (noted && (!field[0] || !field[2] || !field[4] || (noted->firstCode >= 0 && noted->firstCode < at)))
        forgetAvPackets(d);
    writeTimeStamp(b + at + 4, scr, scrPrefix);
    d.blockScr = scr;
    d.blockInputScr = input;
    d.blockHasClock = true;
    *newScr = scr;
    *oldScr = input;
    return true;
}

// Rebases the clock and the PTS and DTS of every audio and video packet of the block, walking
// from packet to packet so that payload bytes are never taken for a header. A block without a
// pack header (an empty sector) moves its stamps with the clock of the block before it.
void rebaseBlock(DemuxState& d, uint8_t* b)
{
    uint32_t newScr = d.blockScr, oldScr = d.blockInputScr;
    rebaseClock(d, b, &newScr, &oldScr);
    // The stamps are rewritten with their prefixes: the walk reads the same packets after.
    forEachAvPacket(d, b, d.packSize, [&](int p, const PacketHeader& h) {
        int stream = b[p + 3] == videoStream0Code ? 1 : 0;
        uint32_t t;
        if (packetDecodeStamp(b, h, &t)) {
            d.inputStamp[stream] = t;
            d.inputStampKnown[stream] = true;
            if (stream == 0)
                d.audioBytesSinceStamp = 0;
        }
        if (stream == 0)
            d.audioBytesSinceStamp += h.payloadLength;
        rebasePacketStamps(b, h, newScr, oldScr);
        return false;
    });
}

int gopFirstReference(const uint8_t* b, const PacketHeader& h, int gop)
{
    int picture = findStartCode(b, gop + 4, h.end - 6, 0x00);
    return picture < 0 ? -1 : (b[picture + 4] << 2) | (b[picture + 5] >> 6);
}

int gopReference(const DemuxState& d, const uint8_t* b, const PacketHeader& h, int gop)
{
    int reference = gopFirstReference(b, h, gop);
    if (reference < 0 && d.clipGopReferenceAt && d.clipGopReferenceAt == b + gop)
        reference = d.clipGopReference;
    return reference;
}

uint32_t reorderOf(const DemuxState& d, int temporalReference)
{
    return d.reorderTicks + uint32_t(std::lround(temporalReference * d.pictureTicks));
}

void noteReorder(DemuxState& d, uint32_t ptsLessDts, int temporalReference)
{
    if (temporalReference < 0)
        return;
    int64_t base = int64_t(int32_t(ptsLessDts)) - std::lround(temporalReference * d.pictureTicks);
    if (base > 0 && base < 90000)
        d.reorderTicks = uint32_t(base);
}

bool gopStartFrom(const DemuxState& d, const uint8_t* b, const PacketHeader& h, int gop,
    uint32_t pts, uint32_t* time)
{
    int temporalReference = gopReference(d, b, h, gop);
    if (temporalReference < 0 || d.pictureTicks <= 0)
        return false;
    *time = pts - uint32_t(std::lround(temporalReference * d.pictureTicks));
    return true;
}

bool gopStartFromDecode(const DemuxState& d, uint32_t decode, uint32_t* time)
{
    if (d.reorderTicks <= 0 || d.pictureTicks <= 0)
        return false;
    *time = decode + d.reorderTicks;
    return true;
}

// The packet's PTS belongs to the I-picture that follows the GOP header when no picture starts in
// the packet before the GOP. False when the stamps do not tell.
bool gopDisplayTime(
    const DemuxState& d, const uint8_t* b, const PacketHeader& h, int gop, uint32_t* time)
{
    if (h.ptsAt < 0 || d.pictureTicks <= 0)
        return false;
    if (findStartCode(b, h.payloadStart, gop - 1, 0x00) >= 0)
        return false;
    bool markersOk = false;
    uint32_t pts = readTimeStamp(b + h.ptsAt, &markersOk);
    return markersOk && gopStartFrom(d, b, h, gop, pts, time);
}

bool gopPictureStamps(const DemuxState& d, const uint8_t* b, const PacketHeader& h, int gop,
    uint32_t leadShift, uint32_t* pts, uint32_t* dts)
{
    int before = 0;
    for (int p = findStartCode(b, h.payloadStart, gop - 1, 0x00); p >= 0;
         p = findStartCode(b, p + 1, gop - 1, 0x00))
        before++;
    bool ptsOk = false, dtsOk = true;
    uint32_t packetPts = h.ptsAt >= 0 ? readTimeStamp(b + h.ptsAt, &ptsOk) : 0;
    uint32_t packetDts = h.dtsAt >= 0 ? readTimeStamp(b + h.dtsAt, &dtsOk) : packetPts;
    uint32_t first; // the decoding time of the packet's first picture
    if (!d.unitBegun && ptsOk && dtsOk) {
        if (before == 0) {
            *pts = packetPts; // the GOP's first picture's unit begins here, and first
            *dts = packetDts;
            return true;
        }
        first = packetDts; // the stamps are those of the first picture before the GOP
    } else if (before == 0 && d.unitBegun && d.leadStampsKnown) {
        // The unit began with a header in a packet before this one, which holds its stamps;
        // this packet's own, if any, belong to a later picture.
        *pts = d.leadPts + leadShift;
        *dts = d.leadDts + leadShift;
        return true;
    } else if (d.leadDecodeKnown) {
        first = d.leadDecode + leadShift;
    } else {
        return false;
    }
    // Estimated: decoded the pictures before it later, shown the stream's reordering delay after.
    int temporalReference = gopReference(d, b, h, gop);
    if (d.reorderTicks <= 0 || d.pictureTicks <= 0 || temporalReference < 0)
        return false;
    *dts = first + uint32_t(std::lround(before * d.pictureTicks));
    *pts = *dts + reorderOf(d, temporalReference);
    return true;
}

namespace {

// Locks the clip's clock so that the input time `start` becomes the output time `joined`.
// Should the clock then lag behind the clip's own schedule by more than half of the time by
// which the input delivers that moment ahead of its display, the clip starts later by the
// excess, so that the decoder's buffer is never starved (ISO/IEC 11172-1, 2.4.6). A clip whose
// first picture (decoded at input time `decode`, when decodeKnown) would then be decoded before
// the decoding time the pictures before reached starts later by the difference: the pictures
// of a GOP may wait longer for their display than those of the GOP before did.
void lockJoinedClock(DemuxState& d, const uint8_t* b, uint32_t start, uint32_t joined,
    bool decodeKnown = false, uint32_t decode = 0)
{
    uint32_t input = readTimeStamp(b + d.sectorHeaderSize + 4, nullptr);
    uint32_t offset = joined - start;
    if (decodeKnown && d.videoDecodeKnown) {
        int32_t early = int32_t(d.videoDecodeEnd - (decode + offset));
        if (early > d.pictureTicks / 2)
            offset += uint32_t(early);
    }
    int64_t lead = int32_t(start - input);
    uint32_t floor = (d.tailPending ? d.tailLastScr : d.lastScr) + transferTicks(d, d.packSize);
    int64_t lag = d.scrWritten ? int64_t(int32_t(floor - (input + offset))) : 0;
    if (lead > 0 && lag > lead / 2)
        offset += uint32_t(lag - lead / 2);
    else if (lead <= 0 && lag > 0)
        offset += uint32_t(lag);
    d.clockOffset = offset;
    d.clockLocked = true;
    d.blockInputScr = input;
}

// The block's first audio or video packet when it is of the given stream.
bool firstPacketOf(const DemuxState& d, const uint8_t* b, uint8_t code, PacketHeader* h)
{
    int first = findAvPacket(b, 0, d.packSize - 7);
    return first >= 0 && b[first + 3] == code && hasPackHeader(d, b, d.packSize)
        && parsePacketHeader(b, d.packSize, first, h);
}

} // namespace

void startJoinedClock(DemuxState& d, const uint8_t* b)
{
    PacketHeader h;
    if (!firstPacketOf(d, b, videoStream0Code, &h))
        return;
    int gop = findStartCode(b, h.payloadStart, h.end - 4, groupStartCode);
    if (gop < 0)
        return;
    uint32_t pts, dts, start;
    if (gopPictureStamps(d, b, h, gop, 0, &pts, &dts) && gopStartFrom(d, b, h, gop, pts, &start))
        lockJoinedClock(d, b, start, d.joinVideoEnd, true, dts);
    else if (d.videoDecodeKnown)
        startClockAfterVideo(d, b);
}

void startJoinedAudioClock(DemuxState& d, const uint8_t* b)
{
    PacketHeader h;
    if (!firstPacketOf(d, b, audioStream0Code, &h) || h.ptsAt < 0)
        return;
    int starts[1];
    bool markersOk = false;
    uint32_t pts = readTimeStamp(b + h.ptsAt, &markersOk);
    // The packet's PTS is the time of the first frame that begins in it, where the clip starts.
    if (markersOk && findAudioFrames(b, h, starts, 1, d.audioKind) == 1)
        lockJoinedClock(d, b, pts, d.joinAudioEnd);
}

bool gopDecodeTime(
    const DemuxState& d, const uint8_t* b, const PacketHeader& h, int gop, uint32_t* time)
{
    if (h.ptsAt < 0 || d.pictureTicks <= 0)
        return false;
    bool markersOk = false;
    uint32_t first = readTimeStamp(b + (h.dtsAt >= 0 ? h.dtsAt : h.ptsAt), &markersOk);
    if (!markersOk)
        return false;
    int before = 0;
    for (int p = findStartCode(b, h.payloadStart, gop - 1, 0x00); p >= 0;
         p = findStartCode(b, p + 1, gop - 1, 0x00))
        before++;
    *time = first + uint32_t(std::lround(before * d.pictureTicks));
    return true;
}

void startClockAtGop(DemuxState& d, const uint8_t* b, uint32_t start, uint32_t decode)
{
    if (d.joinVideoKnown)
        lockJoinedClock(d, b, start, d.joinVideoEnd, true, decode);
    else if (d.videoDecodeKnown)
        lockJoinedClock(d, b, decode, d.videoDecodeEnd);
}

void startClockAfterVideo(DemuxState& d, const uint8_t* b)
{
    PacketHeader h;
    if (!firstPacketOf(d, b, videoStream0Code, &h))
        return;
    int gop = findStartCode(b, h.payloadStart, h.end - 4, groupStartCode);
    uint32_t pts, decode;
    if (gop >= 0
        && (gopPictureStamps(d, b, h, gop, 0, &pts, &decode)
            || (!d.unitBegun && gopDecodeTime(d, b, h, gop, &decode))))
        lockJoinedClock(d, b, decode, d.videoDecodeEnd);
}
