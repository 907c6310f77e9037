// The clip cutter's stream engine over MPEG-1 system streams (ISO/IEC 11172-1).
#include "cutter/stream_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "cutter/held_back.h"
#include "cutter/packet_rewrite.h"
#include "cutter/stream_constants.h"
#include "cutter/video_cd_sectors.h"

static void emitClipBlock(CutterContext& cx, FILE* output, uint8_t* block);

namespace {

void pump(CutterContext& cx)
{
    if (cx.hooks.pump)
        cx.hooks.pump();
}

void showMessage(CutterContext& cx, const char* text, const char* caption)
{
    if (cx.hooks.message)
        cx.hooks.message(text, caption);
}

// Reads up to n bytes into ioBlock and zeroes what a short read left, slack included, so that no
// scan ever sees bytes of an earlier block. Returns the bytes read.
int readBlock(CutterContext& cx, FILE* input, int n)
{
    size_t got = n > 0 ? fread(cx.ioBlock, 1, size_t(n), input) : 0;
    std::memset(cx.ioBlock + got, 0, size_t(n) - got + ioBlockSlack);
    return int(got);
}

bool isStartCodeAt(const uint8_t* b, int size, int pos, uint8_t code)
{
    return pos >= 0 && pos + 4 <= size && b[pos] == 0 && b[pos + 1] == 0 && b[pos + 2] == 1
        && b[pos + 3] == code;
}

// The transfer time of one block at the mux rate, in 90 kHz ticks (ISO/IEC 11172-1, 2.4.4.2).
uint32_t packTicks(const DemuxState& d)
{
    return d.muxRateBytes > 0 ? uint32_t(int64_t(d.packSize) * 90000 / d.muxRateBytes) : 0;
}

// The next audio or video packet start code at from..last, or -1.
int findAvPacket(const uint8_t* b, int from, int last)
{
    for (int p = findStartCodePrefix(b, from, last); p >= 0;
         p = findStartCodePrefix(b, p + 1, last)) {
        if (b[p + 3] == audioStream0Code || b[p + 3] == videoStream0Code)
            return p;
    }
    return -1;
}

// Gives the block its output clock (ISO/IEC 11172-1, 2.4.3.2, system_clock_reference); false
// when the block holds no pack header where one belongs (its bytes are then left alone).
//
// Unlocked (the head, and a clip until its first block is written), the clock is that of the
// output position, (bytesWritten + 9) x 90000 / muxRateBytes, but never less than one block's
// transfer time after the clock written last. Locked, it is the input clock plus the clip's fixed
// offset: streams whose clock does not grow in step with their position (a muxer that leaves
// gaps) keep every stamp's distance to every other, and audio stays in sync with video. A step of
// the input clock backwards or by more than a second unlocks it again.
bool rebaseClock(DemuxState& d, uint8_t* b, uint32_t* newScr, uint32_t* oldScr)
{
    int at = d.sectorHeaderSize;
    d.blockHasClock = false;
    if (!isStartCodeAt(b, d.packSize, at, packStartCode) || at + 4 + timeStampBytes > d.packSize)
        return false;
    uint32_t input = readTimeStamp(b + at + 4, nullptr);
    if (d.clockLocked) {
        int64_t step = int32_t(input - d.blockInputScr);
        if (step < 0 || step > maxLockedClockStep)
            d.clockLocked = false;
    }
    uint32_t scr;
    if (d.clockLocked) {
        scr = input + d.clockOffset;
    } else {
        scr = rebasedScr(d.bytesWritten, d.muxRateBytes);
        if (d.scrWritten && d.muxRateBytes > 0) {
            uint32_t floor = d.lastScr + uint32_t(int64_t(d.packSize) * 90000 / d.muxRateBytes);
            if (int32_t(scr - floor) < 0)
                scr = floor;
        }
        d.clockOffset = scr - input;
    }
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
// pack header (a muxer need not write one in every pack) moves its stamps with the clock of the
// block before it.
void rebaseBlock(DemuxState& d, uint8_t* b)
{
    uint32_t newScr = d.blockScr, oldScr = d.blockInputScr;
    rebaseClock(d, b, &newScr, &oldScr);
    int last = d.packSize - 7;
    for (int p = findAvPacket(b, 0, last); p >= 0;) {
        PacketHeader h;
        if (parsePacketHeader(b, d.packSize, p, &h)) {
            rebasePacketStamps(b, h, newScr, oldScr);
            p = findAvPacket(b, h.end, last);
        } else {
            p = findAvPacket(b, p + 1, last);
        }
    }
}

// A record names a block of the current clip when the clip wrote it and it still holds a packet
// of the expected stream at the recorded place.
bool readRecordedPacket(
    CutterContext& cx, FILE* output, const PacketRecord& r, uint8_t code, PacketHeader* h)
{
    const DemuxState& d = *cx.demux;
    if (r.outOffset < d.clipStartOffset || r.outOffset + d.packSize > d.bytesWritten)
        return false;
    if (fseeko(output, r.outOffset, SEEK_SET) != 0
        || fread(cx.ioBlock, 1, size_t(d.packSize), output) != size_t(d.packSize))
        return false;
    return r.pos >= 0 && r.pos < d.packSize
        && isStartCodeAt(cx.ioBlock, d.packSize, int(r.pos), code)
        && parsePacketHeader(cx.ioBlock, d.packSize, int(r.pos), h);
}

void writeBlockBack(CutterContext& cx, FILE* output, int64_t offset)
{
    if (fseeko(output, offset, SEEK_SET) != 0) {
        cx.failed = true;
        return;
    }
    writeChecked(cx, output, cx.ioBlock, cx.demux->packSize);
}

void padOutVideoPackets(uint8_t* b, int size)
{
    int last = size - 7;
    for (int p = findStartCode(b, 0, last, videoStream0Code); p >= 0;) {
        PacketHeader h;
        if (parsePacketHeader(b, size, p, &h)) {
            padOutPacket(b, h);
            p = findStartCode(b, h.end, last, videoStream0Code);
        } else {
            p = findStartCode(b, p + 1, last, videoStream0Code);
        }
    }
}

PacketRecord recordOf(const DemuxState& d, const PacketHeader& h)
{
    return { h.pos, h.packetLength, d.bytesWritten, h.payloadStart };
}

// Whether the block holds an audio or video packet from block offset from on.
bool holdsAvPacket(const DemuxState& d, const uint8_t* b, int from)
{
    return findAvPacket(b, from, d.packSize - 7) >= 0;
}

// A clip's audio after a join starts with its first frame that begins no earlier than the clip
// before's audio ended (its packet's PTS moved to that frame), so that the audio neither
// overlaps nor leaves a gap of a frame or more; earlier packets become padding, and their block
// is dropped when nothing else in it is audio or video.
void startJoinedAudio(CutterContext& cx, FILE* out, uint8_t* b, const PacketHeader& h)
{
    DemuxState& d = *cx.demux;
    int starts[maxAudioFramesPerPacket];
    int n = findAudioFrames(b, h, starts, maxAudioFramesPerPacket);
    bool markersOk = false;
    uint32_t pts = readTimeStamp(b + h.ptsAt, &markersOk);
    int i = 0;
    while (
        i < n && int32_t(pts + uint32_t(std::lround(i * d.audioFrameTicks)) - d.joinAudioEnd) < -1)
        i++;
    if (!markersOk || i == n) {
        padOutPacket(b, h);
        if (holdsAvPacket(d, b, h.end))
            emitClipBlock(cx, out, b);
        return;
    }
    d.audioStarted = true;
    uint8_t prefix = h.dtsAt >= 0 ? ptsBeforeDtsPrefix : ptsAlonePrefix;
    writeTimeStamp(b + h.ptsAt, pts + uint32_t(std::lround(i * d.audioFrameTicks)), prefix);
    d.lastAudioPacket = recordOf(d, h);
    shortenPacketFront(b, h, starts[i] - h.payloadStart);
    emitClipBlock(cx, out, b);
}

void processAudioPacket(CutterContext& cx, FILE* out, uint8_t* b, const PacketHeader& h)
{
    DemuxState& d = *cx.demux;
    bool mp3 = cx.outputKind == OutputKind::mp3;
    // A frame sync counts only inside the packet's own payload.
    int sync = findFrameSync(b, h.payloadStart, h.end - 2);
    if (d.audioStarted) {
        if (mp3 && sync >= 0) {
            writeHeldBack(cx, out);
            writeChecked(cx, out, b + h.payloadStart, sync - h.payloadStart);
            replaceHeldBack(cx, b + sync, h.end - sync);
        } else if (mp3) {
            appendHeldBack(cx, b + h.payloadStart, h.payloadLength);
        }
    } else if (!d.videoStarted) {
        return; // audio before the clip's video is dropped
    } else if (cx.outputKind == OutputKind::mpg && d.joinAudioKnown && d.audioFrameTicks > 0
        && h.ptsAt >= 0) {
        startJoinedAudio(cx, out, b, h);
        return;
    } else if (sync >= 0) {
        int length;
        double ticks;
        if (d.audioFrameTicks <= 0 && sync + 3 < h.end
            && parseAudioFrameHeader(b + sync, &length, &ticks))
            d.audioFrameTicks = ticks;
        d.audioStarted = true;
        if (mp3)
            replaceHeldBack(cx, b + sync, h.end - sync);
        d.lastAudioPacket = recordOf(d, h);
        shortenPacketFront(b, h, sync - h.payloadStart);
        emitClipBlock(cx, out, b);
        return;
    }
    d.lastAudioPacket = recordOf(d, h);
    emitClipBlock(cx, out, b);
}

void processVideoPacket(CutterContext& cx, FILE* out, uint8_t* b, const PacketHeader& h)
{
    DemuxState& d = *cx.demux;
    bool m1v = cx.outputKind == OutputKind::m1v;
    // A GOP start code counts only when all four of its bytes lie in the packet's payload.
    int gop = findStartCode(b, h.payloadStart, h.end - 4, groupStartCode);
    if (!d.videoStarted) {
        if (gop < 0)
            return;
        // ISO/IEC 11172-2, 2.4.3.4: the B-pictures after the first I-picture of an open GOP
        // cannot be decoded without the GOP before it, which the clip does not have.
        int flags = gop + gopFlagsByte;
        if (flags < h.end && !(b[flags] & closedGopMask))
            b[flags] |= brokenLinkMask;
        d.videoStarted = true;
        if (m1v) {
            writeHeldBack(cx, out);
            replaceHeldBack(cx, b + gop, h.end - gop);
        }
        shortenPacketFront(b, h, gop - h.payloadStart);
    } else if (gop >= 0) {
        if (m1v) {
            writeHeldBack(cx, out);
            writeChecked(cx, out, b + h.payloadStart, gop - h.payloadStart);
            replaceHeldBack(cx, b + gop, h.end - gop);
        }
        d.lastGopPacket = recordOf(d, h);
    } else if (m1v) {
        appendHeldBack(cx, b + h.payloadStart, h.payloadLength);
    }
    emitClipBlock(cx, out, b);
}

} // namespace

void emitBlock(CutterContext& cx, FILE* output, const uint8_t* block)
{
    if (cx.failed || cx.outputKind != OutputKind::mpg)
        return;
    DemuxState& d = *cx.demux;
    writeChecked(cx, output, block, d.packSize);
    if (cx.failed)
        return;
    d.bytesWritten += d.packSize;
    if (d.blockHasClock) {
        d.lastScr = d.blockScr;
        d.scrWritten = true;
    } else if (d.scrWritten) {
        d.lastScr += packTicks(d);
    }
}

// The clock a block is written with: its own, but never less than one block's transfer time
// after the block written before it, so that the clock never runs backwards or faster than the
// mux rate allows (ISO/IEC 11172-1, 2.4.4.2), also where blocks of two clips meet.
static uint32_t scheduledScr(const DemuxState& d, uint32_t wanted)
{
    if (!d.scrWritten)
        return wanted;
    uint32_t floor = d.lastScr + packTicks(d);
    return int32_t(wanted - floor) < 0 ? floor : wanted;
}

static bool hasPackHeader(const DemuxState& d, const uint8_t* b)
{
    int at = d.sectorHeaderSize;
    return isStartCodeAt(b, d.packSize, at, packStartCode) && at + 4 + timeStampBytes <= d.packSize;
}

// Takes the output back to where the clip before's held tail blocks began, so that they are
// written again among this clip's blocks.
static void rewindToTail(CutterContext& cx, FILE* output)
{
    DemuxState& d = *cx.demux;
    d.tailPending = false;
    d.bytesWritten = d.tailOffset;
    d.clipStartOffset = d.tailOffset;
    d.lastScr = d.tailLastScr;
    if (fseeko(output, d.tailOffset, SEEK_SET) != 0)
        cx.failed = true;
}

// Writes the held tail blocks again whose clock is not later than `until` (all with allBlocks).
static void writeTailBlocks(CutterContext& cx, FILE* output, uint32_t until, bool allBlocks)
{
    DemuxState& d = *cx.demux;
    while (!cx.failed && d.tailRead + d.packSize <= d.heldBackLength) {
        uint8_t* t = *cx.workBuffer + d.tailRead;
        bool clock = hasPackHeader(d, t);
        uint32_t wanted
            = clock ? readTimeStamp(t + d.sectorHeaderSize + 4, nullptr) : d.lastScr + packTicks(d);
        if (!allBlocks && int32_t(wanted - until) > 0)
            break;
        uint32_t scr = scheduledScr(d, wanted);
        if (clock)
            writeTimeStamp(t + d.sectorHeaderSize + 4, scr, scrPrefix);
        writeChecked(cx, output, t, d.packSize);
        d.bytesWritten += d.packSize;
        d.lastScr = scr;
        d.scrWritten = true;
        d.tailRead += d.packSize;
    }
    if (d.tailRead + d.packSize > d.heldBackLength) {
        d.heldBackLength = 0;
        d.tailRead = 0;
    }
}

// Emits a block of a clip; its clock fixes the clip's clock offset. In the mpg kind the clip
// before's tail blocks go first as far as their clocks are due, and all of them before this
// clip's first audio, so that each stream's packets stay in order.
static void emitClipBlock(CutterContext& cx, FILE* output, uint8_t* block)
{
    DemuxState& d = *cx.demux;
    if (cx.outputKind == OutputKind::mpg && !cx.failed) {
        if (d.tailPending)
            rewindToTail(cx, output);
        if (d.heldBackLength > 0) {
            int first = findAvPacket(block, 0, d.packSize - 7);
            bool audio = first >= 0 && block[first + 3] == audioStream0Code;
            uint32_t wanted = d.blockHasClock ? d.blockScr : d.lastScr + packTicks(d);
            writeTailBlocks(cx, output, wanted, audio);
        }
        if (d.blockHasClock) {
            d.blockScr = scheduledScr(d, d.blockScr);
            writeTimeStamp(block + d.sectorHeaderSize + 4, d.blockScr, scrPrefix);
        }
    }
    emitBlock(cx, output, block);
    if (cx.outputKind == OutputKind::mpg && !cx.failed && d.blockHasClock)
        d.clockLocked = true;
}

// The display time of the first picture of the GOP at block offset gop of the video packet h
// (ISO/IEC 11172-2: temporal_reference counts the pictures displayed before it in the GOP): the
// packet's PTS belongs to the I-picture that follows the GOP header when no picture starts in
// the packet before the GOP. False when the stamps do not tell.
static bool gopDisplayTime(
    const DemuxState& d, const uint8_t* b, const PacketHeader& h, int gop, uint32_t* time)
{
    if (h.ptsAt < 0 || d.pictureTicks <= 0)
        return false;
    if (findStartCode(b, h.payloadStart, gop - 1, 0x00) >= 0)
        return false;
    int picture = findStartCode(b, gop + 4, h.end - 6, 0x00);
    if (picture < 0)
        return false;
    bool markersOk = false;
    uint32_t pts = readTimeStamp(b + h.ptsAt, &markersOk);
    if (!markersOk)
        return false;
    int temporalReference = (b[picture + 4] << 2) | (b[picture + 5] >> 6);
    *time = pts - uint32_t(std::lround(temporalReference * d.pictureTicks));
    return true;
}

// At a clip's first GOP, when the clip before ended at a known time: the clip's clock offset
// makes its first picture follow the clip before's last one directly. Should the clock then lag
// behind the clip's own schedule by more than half of the time by which the input delivers that
// picture ahead of its display, the clip starts later by the excess, so that the decoder's
// buffer is never starved (ISO/IEC 11172-1, 2.4.6).
static void startJoinedClock(DemuxState& d, const uint8_t* b)
{
    int first = findAvPacket(b, 0, d.packSize - 7);
    PacketHeader h;
    if (first < 0 || b[first + 3] != videoStream0Code || !hasPackHeader(d, b)
        || !parsePacketHeader(b, d.packSize, first, &h))
        return;
    int gop = findStartCode(b, h.payloadStart, h.end - 4, groupStartCode);
    uint32_t start;
    if (gop < 0 || !gopDisplayTime(d, b, h, gop, &start))
        return;
    uint32_t input = readTimeStamp(b + d.sectorHeaderSize + 4, nullptr);
    uint32_t offset = d.joinVideoEnd - start;
    int64_t lead = int32_t(start - input);
    uint32_t floor = (d.tailPending ? d.tailLastScr : d.lastScr) + packTicks(d);
    int64_t lag = d.scrWritten ? int64_t(int32_t(floor - (input + offset))) : 0;
    if (lead > 0 && lag > lead / 2)
        offset += uint32_t(lag - lead / 2);
    d.clockOffset = offset;
    d.clockLocked = true;
    d.blockInputScr = input;
}

bool probeStream(CutterContext& cx, FILE* input)
{
    DemuxState& d = *cx.demux;
    const uint8_t* b = cx.ioBlock;
    fseeko(input, 0, SEEK_SET);
    for (int reads = 0; reads < probeMaxReads; reads++) {
        int n = readBlock(cx, input, probeReadSize);
        pump(cx);
        int last = std::min(probeReadSize - 5, n - 4);
        int i = findStartCode(b, 0, last, packStartCode);
        int j = i >= 0 ? findStartCode(b, i + 4, last, packStartCode) : -1;
        if (j >= 0) {
            // ISO/IEC 11172-1, 2.4.3.2: marker bit, 22 bits of mux_rate in 50 bytes/s, marker bit.
            // The three bytes may lie in the zeroed slack behind a short read.
            int32_t muxRate = ((b[j + 9] & 0x7F) << 15) | (b[j + 10] << 7) | (b[j + 11] >> 1);
            d.packSize = j - i;
            d.muxRateBytes = muxRate * 50;
            break;
        }
        if (n < probeReadSize)
            break;
    }
    if (d.packSize > maxPackSize) {
        showMessage(cx, "fatal error", "warning");
        return false;
    }
    return true;
}

void writeHeadPack(CutterContext& cx, FILE* output, uint8_t* block)
{
    rebaseBlock(*cx.demux, block);
    emitBlock(cx, output, block);
}

// Finds the first video packet that carries a sequence header and the start code behind that
// header; true with v, q and e set.
static bool findSequenceHeader(const uint8_t* b, int size, int* v, int* q, int* e)
{
    int last = size - 5;
    for (int vp = findStartCode(b, 0, last, videoStream0Code); vp >= 0;
         vp = findStartCode(b, vp + 1, last, videoStream0Code)) {
        for (int qp = findStartCode(b, vp + 4, last, sequenceHeaderCode); qp >= 0;
             qp = findStartCode(b, qp + 1, last, sequenceHeaderCode)) {
            int ep = findStartCodePrefix(b, qp + 4, last);
            if (ep >= 0) {
                *v = vp;
                *q = qp;
                *e = ep;
                return true;
            }
        }
    }
    return false;
}

bool writeStreamHead(CutterContext& cx, FILE* input, FILE* output)
{
    if (cx.failed)
        return false;
    DemuxState& d = *cx.demux;
    uint8_t* b = cx.ioBlock;
    int size = d.packSize;
    d.joinVideoKnown = false;
    d.joinAudioKnown = false;
    d.tailPending = false;
    d.tailRead = 0;
    d.pictureTicks = 0;
    d.audioFrameTicks = 0;
    if (size > 0 && size <= maxPackSize) {
        fseeko(input, 0, SEEK_SET);
        int n = readBlock(cx, input, size);
        int sync = findSectorSync(b, std::min(size - sectorSyncBytes, n - sectorSyncBytes + 1));
        if (sync >= 0) {
            d.sectorHeaderSize = rawSectorHeaderSize;
            if (cx.outputKind == OutputKind::mpg) {
                // The track's RIFF/CDXA header, whatever it holds; its sizes are rewritten last.
                uint8_t header[cdxaHeaderSize] = {};
                fseeko(input, 0, SEEK_SET);
                size_t got = fread(header, 1, sizeof header, input);
                (void)got;
                writeChecked(cx, output, header, sizeof header);
                d.bytesWritten = cdxaHeaderSize;
            }
            fseeko(input, sync, SEEK_SET);
        } else {
            d.sectorHeaderSize = 0;
            int pack = findStartCode(b, 0, std::min(size - 5, n - 4), packStartCode);
            if (pack >= 0)
                fseeko(input, pack, SEEK_SET);
        }
        int fruitless = 0;
        while (!cx.failed) {
            int got = readBlock(cx, input, size);
            pump(cx);
            if (got < size)
                break;
            int last = size - 5;
            if (findStartCode(b, 0, last, audioStream0Code) >= 0)
                continue;
            int v, q, e;
            if (findSequenceHeader(b, size, &v, &q, &e)) {
                // ISO/IEC 11172-2, 2.4.2.3: picture_rate is the low half of the header's 8th byte.
                if (q + 8 <= size)
                    d.pictureTicks = picturePeriodTicks(b[q + 7] & 0x0F);
                if (cx.outputKind == OutputKind::m1v)
                    replaceHeldBack(cx, b + q, e - q);
                int oldEnd = v + packetHeaderBytes + ((b[v + 4] << 8) | b[v + 5]);
                if (oldEnd > size || oldEnd - e < packetHeaderBytes)
                    continue;
                int length = e - v - packetHeaderBytes;
                b[v + 4] = uint8_t(length >> 8);
                b[v + 5] = uint8_t(length);
                fillFreedBytes(b + e, oldEnd - e);
                writeHeadPack(cx, output, b);
                return !cx.failed;
            }
            if (findStartCode(b, 0, last, packStartCode) >= 0) {
                writeHeadPack(cx, output, b);
                continue;
            }
            if (++fruitless >= headMaxFruitlessReads)
                break;
        }
    }
    if (!cx.failed)
        showMessage(cx, "System stream not found.", "error");
    return false;
}

void beginClip(CutterContext& cx, FILE* input, int64_t startByte)
{
    DemuxState& d = *cx.demux;
    d.audioStarted = false;
    d.videoStarted = false;
    d.sectorHeaderSize = 0;
    d.clipStartOffset = d.bytesWritten;
    d.clockLocked = false;
    int size = std::clamp(d.packSize, 0, maxPackSize);
    fseeko(input, startByte, SEEK_SET);
    int n = readBlock(cx, input, size);
    int sync
        = findSectorSync(cx.ioBlock, std::min(size - sectorSyncBytes, n - sectorSyncBytes + 1));
    if (sync >= 0) {
        fseeko(input, startByte + sync, SEEK_SET);
        d.sectorHeaderSize = rawSectorHeaderSize;
        return;
    }
    // A muxer may write several packets per pack; the clip then starts at the next pack header.
    int64_t at = startByte;
    for (int reads = 0; n > 0 && reads < clipAlignMaxReads; reads++) {
        int pack = findStartCode(cx.ioBlock, 0, std::min(size - 5, n - 4), packStartCode);
        if (pack >= 0) {
            fseeko(input, at + pack, SEEK_SET);
            return;
        }
        // The next read starts at the first position this one did not test.
        at += std::max(n - 4, 1);
        fseeko(input, at, SEEK_SET);
        n = readBlock(cx, input, size);
    }
    fseeko(input, startByte, SEEK_SET);
}

int64_t clipBlockCount(const DemuxState& d, int64_t startByte, int64_t endByte)
{
    if (d.packSize <= 0 || endByte <= startByte)
        return 0;
    return (endByte - startByte) / d.packSize;
}

bool readClipBlock(CutterContext& cx, FILE* input)
{
    int size = cx.demux->packSize;
    return size > 0 && size <= maxPackSize && readBlock(cx, input, size) == size;
}

void processClipPack(CutterContext& cx, FILE* output, uint8_t* b)
{
    if (cx.failed)
        return;
    DemuxState& d = *cx.demux;
    if (!d.videoStarted && d.joinVideoKnown && cx.outputKind == OutputKind::mpg)
        startJoinedClock(d, b);
    rebaseBlock(d, b);
    // Only the block's first audio or video packet decides; later packets pass unchanged.
    PacketHeader h;
    int first = findAvPacket(b, 0, d.packSize - 7);
    if (first < 0 || !parsePacketHeader(b, d.packSize, first, &h)) {
        if (d.videoStarted)
            emitClipBlock(cx, output, b);
        return;
    }
    if (b[first + 3] == audioStream0Code)
        processAudioPacket(cx, output, b, h);
    else
        processVideoPacket(cx, output, b, h);
}

// Ends the packet's audio before its frame k (a frame start of findAudioFrames).
static void cutAudioBefore(uint8_t* b, const PacketHeader& h, const int* starts, int k)
{
    if (starts[k] == h.payloadStart) {
        padOutPacket(b, h);
        return;
    }
    if (k == 0)
        dropPacketStamps(b, h); // no frame begins in the packet any more
    shortenPacketEnd(b, h, starts[k]);
}

// Ends the clip's audio where its video ends (mpg kind): audio frames that would be displayed
// mostly after `videoEnd` become padding, from the blocks at `from` on. Sets the clip's audio end
// for the next clip when any frame's time was known.
static void trimAudioAt(CutterContext& cx, FILE* output, int64_t from, uint32_t videoEnd)
{
    DemuxState& d = *cx.demux;
    uint8_t* b = cx.ioBlock;
    const double frame = d.audioFrameTicks;
    bool known = false, cutting = false;
    double next = 0; // the time of the next frame, relative to videoEnd
    double end = 0; // the end of the last frame kept, relative to videoEnd
    // The last frame kept while its bytes run past its packet: cut unless a later packet of the
    // clip completes it.
    struct {
        bool open;
        int64_t offset;
        int pos, k;
        double time;
    } partial = {};
    for (int64_t offset = from; offset + d.packSize <= d.bytesWritten && !cx.failed;
         offset += d.packSize) {
        if (fseeko(output, offset, SEEK_SET) != 0
            || fread(b, 1, size_t(d.packSize), output) != size_t(d.packSize))
            break;
        bool changed = false;
        int last = d.packSize - 7;
        for (int p = findStartCode(b, 0, last, audioStream0Code); p >= 0;) {
            PacketHeader h;
            if (!parsePacketHeader(b, d.packSize, p, &h)) {
                p = findStartCode(b, p + 1, last, audioStream0Code);
                continue;
            }
            p = findStartCode(b, h.end, last, audioStream0Code);
            if (cutting) {
                padOutPacket(b, h);
                changed = true;
                continue;
            }
            bool markersOk = false;
            if (h.ptsAt >= 0) {
                uint32_t pts = readTimeStamp(b + h.ptsAt, &markersOk);
                if (markersOk) {
                    next = double(int32_t(pts - videoEnd));
                    known = true;
                }
            }
            int starts[maxAudioFramesPerPacket];
            int n = findAudioFrames(b, h, starts, maxAudioFramesPerPacket);
            if (n > 0)
                partial.open = false;
            for (int k = 0; known && k < n; k++, next += frame) {
                if (next + frame / 2 <= 0) {
                    // Kept: mostly displayed before the video ends.
                    end = next + frame;
                    int length = 0;
                    double ticks;
                    bool whole = starts[k] + 3 <= h.end
                        && parseAudioFrameHeader(b + starts[k], &length, &ticks)
                        && starts[k] + length <= h.end;
                    partial = { !whole, offset, h.pos, k, next };
                    continue;
                }
                cutting = true;
                end = next;
                cutAudioBefore(b, h, starts, k);
                changed = true;
                break;
            }
        }
        if (changed)
            writeBlockBack(cx, output, offset);
    }
    PacketHeader h;
    if (!cutting && partial.open && !cx.failed && fseeko(output, partial.offset, SEEK_SET) == 0
        && fread(b, 1, size_t(d.packSize), output) == size_t(d.packSize)
        && parsePacketHeader(b, d.packSize, partial.pos, &h)) {
        int starts[maxAudioFramesPerPacket];
        if (findAudioFrames(b, h, starts, maxAudioFramesPerPacket) > partial.k) {
            cutAudioBefore(b, h, starts, partial.k);
            writeBlockBack(cx, output, partial.offset);
            end = partial.time;
        }
    }
    d.joinAudioKnown = known;
    d.joinAudioEnd = videoEnd + uint32_t(int32_t(std::lround(end)));
}

// Takes the blocks behind the clip's last video block out of the output (mpg kind): those that
// still carry audio are kept in heldBack and written again at once, so that the file is whole
// should no clip follow; the next clip writes them again among its first blocks in clock order.
static void holdBackTail(CutterContext& cx, FILE* output, int64_t lastVideoOffset)
{
    DemuxState& d = *cx.demux;
    uint8_t* b = cx.ioBlock;
    d.heldBackLength = 0;
    d.tailRead = 0;
    int64_t tail = lastVideoOffset + d.packSize;
    for (int64_t offset = tail; offset + d.packSize <= d.bytesWritten && !cx.failed;
         offset += d.packSize) {
        if (fseeko(output, offset, SEEK_SET) != 0
            || fread(b, 1, size_t(d.packSize), output) != size_t(d.packSize))
            break;
        if (holdsAvPacket(d, b, 0))
            appendHeldBack(cx, b, d.packSize);
    }
    if (fseeko(output, lastVideoOffset, SEEK_SET) != 0
        || fread(b, 1, size_t(d.packSize), output) != size_t(d.packSize) || cx.failed)
        return;
    d.tailLastScr
        = hasPackHeader(d, b) ? readTimeStamp(b + d.sectorHeaderSize + 4, nullptr) : d.lastScr;
    d.tailOffset = tail;
    d.bytesWritten = tail;
    d.lastScr = d.tailLastScr;
    fseeko(output, tail, SEEK_SET);
    writeChecked(cx, output, *cx.workBuffer, d.heldBackLength);
    if (cx.failed)
        return;
    d.bytesWritten += d.heldBackLength;
    if (d.heldBackLength >= d.packSize) {
        const uint8_t* t = *cx.workBuffer + d.heldBackLength - d.packSize;
        if (hasPackHeader(d, t))
            d.lastScr = readTimeStamp(t + d.sectorHeaderSize + 4, nullptr);
    }
    // The blocks left out leave stale bytes behind the new end.
    if (fflush(output) != 0 || ftruncate(fileno(output), d.bytesWritten) != 0)
        cx.failed = true;
    d.tailPending = d.heldBackLength > 0;
}

void finishClip(CutterContext& cx, FILE* output)
{
    DemuxState& d = *cx.demux;
    if (cx.outputKind == OutputKind::m1v && d.videoStarted) {
        // The held-back bytes are the clip's last GOP, cut short by the clip's end; as in the
        // system stream, the clip's video ends before that GOP.
        d.heldBackLength = 0;
    }
    if (cx.failed || cx.outputKind != OutputKind::mpg)
        return;
    // The clip before's tail blocks that this clip has not yet placed go now.
    if (d.tailPending)
        rewindToTail(cx, output);
    writeTailBlocks(cx, output, 0, true);
    d.heldBackLength = 0;
    d.tailRead = 0;
    uint8_t* b = cx.ioBlock;
    PacketHeader h;
    // The time at which the clip's last kept picture ends: the display time of the first
    // picture of the GOP the video ends before.
    const PacketRecord& gop = d.lastGopPacket;
    bool videoEndKnown = false;
    uint32_t videoEnd = 0;
    if (readRecordedPacket(cx, output, gop, videoStream0Code, &h)) {
        int start = findStartCode(b, h.payloadStart, h.end - 4, groupStartCode);
        videoEndKnown
            = start >= 0 && d.audioFrameTicks > 0 && gopDisplayTime(d, b, h, start, &videoEnd);
    }
    const PacketRecord& audio = d.lastAudioPacket;
    if (!videoEndKnown && readRecordedPacket(cx, output, audio, audioStream0Code, &h)) {
        int sync = findFrameSync(b, h.payloadStart, h.end - 2);
        if (sync >= 0)
            shortenPacketEnd(b, h, sync);
        writeBlockBack(cx, output, audio.outOffset);
    }
    d.joinVideoKnown = false;
    d.joinAudioKnown = false;
    if (readRecordedPacket(cx, output, gop, videoStream0Code, &h)) {
        int start = findStartCode(b, h.payloadStart, h.end - 4, groupStartCode);
        if (start >= 0)
            shortenPacketEnd(b, h, start);
        writeBlockBack(cx, output, gop.outOffset);
        int64_t later = (d.bytesWritten - d.packSize - gop.outOffset) / d.packSize;
        for (int64_t k = 1; k <= later && !cx.failed; k++) {
            int64_t offset = gop.outOffset + k * d.packSize;
            if (fseeko(output, offset, SEEK_SET) != 0
                || fread(b, 1, size_t(d.packSize), output) != size_t(d.packSize))
                break;
            padOutVideoPackets(b, d.packSize);
            writeBlockBack(cx, output, offset);
        }
        if (videoEndKnown && !cx.failed) {
            // Audio multiplexed up to two seconds ahead of the video is looked at too.
            int64_t back = (gop.outOffset - d.clipStartOffset) / d.packSize;
            back = std::min<int64_t>(back, 2 * int64_t(d.muxRateBytes) / d.packSize + 1);
            trimAudioAt(cx, output, gop.outOffset - back * d.packSize, videoEnd);
            holdBackTail(cx, output, gop.outOffset);
            d.joinVideoKnown = !cx.failed;
            d.joinVideoEnd = videoEnd;
        }
    }
    fseeko(output, d.bytesWritten, SEEK_SET);
}
