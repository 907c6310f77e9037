// A clip's end (mpg kind): its video ends before its last GOP start code, its audio where its
// video ends, in whole frames, and its trailing audio blocks are held for the next clip.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

#include "cutter/engine_parts.h"
#include "cutter/held_back.h"
#include "cutter/stream_constants.h"
#include "cutter/stream_engine.h"

namespace {

// A record names a block of the current clip when the clip wrote it and it still holds a packet
// of the expected stream at the recorded place; the block is then in the reader's scratch.
bool readRecordedPacket(
    CutterContext& cx, FILE* output, const PacketRecord& r, uint8_t code, PacketHeader* h)
{
    const DemuxState& d = *cx.demux;
    if (r.outOffset < d.clipStartOffset || r.blockSize <= 0
        || r.outOffset + r.blockSize > d.bytesWritten)
        return false;
    if (readOutputBlock(cx, output, r.outOffset, r.blockSize) != r.blockSize)
        return false;
    const uint8_t* b = cx.reader.scratch;
    return r.pos >= 0 && r.pos < r.blockSize && isStartCodeAt(b, r.blockSize, int(r.pos), code)
        && parsePacketHeader(b, r.blockSize, int(r.pos), h);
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

// Ends the packet's audio before its frame k (a frame start of findAudioFrames).
void cutAudioBefore(uint8_t* b, const PacketHeader& h, const int* starts, int k)
{
    if (starts[k] == h.payloadStart) {
        padOutPacket(b, h);
        return;
    }
    if (k == 0)
        dropPacketStamps(b, h); // no frame begins in the packet any more
    shortenPacketEnd(b, h, starts[k]);
}

// Ends the clip's audio where its video ends: audio frames that would be displayed mostly after
// `videoEnd` become padding, from the block at `from` on, and so does a last frame whose bytes
// the clip cuts short. Sets the clip's audio end for the next clip when any frame's time was
// known.
void trimAudioAt(CutterContext& cx, FILE* output, int64_t from, uint32_t videoEnd)
{
    DemuxState& d = *cx.demux;
    uint8_t* b = cx.reader.scratch;
    const double frame = d.audioFrameTicks;
    bool known = false, cutting = false;
    double next = 0; // the time of the next frame, relative to videoEnd
    double end = 0; // the end of the last frame kept, relative to videoEnd
    // The last frame kept while its bytes run past its packet: cut unless a later packet of the
    // clip completes it.
    struct {
        bool open;
        int64_t offset;
        int size, pos, k;
        double time;
        int64_t missing; // its bytes not yet seen
        int continued; // later packets that carry its bytes, without a frame of their own
        struct {
            int64_t offset;
            int size, pos;
        } continuation[8];
    } partial = {};
    int size = 0;
    for (int64_t offset = from; !cx.failed; offset += size) {
        size = readOutputBlock(cx, output, offset);
        if (size <= 0)
            break;
        bool changed = false;
        int last = size - 7;
        for (int p = findStartCode(b, 0, last, audioStream0Code); p >= 0;) {
            PacketHeader h;
            if (!parsePacketHeader(b, size, p, &h)) {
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
            if (n > 0) {
                partial.open = false;
            } else if (partial.open) {
                // The kept frame goes on in this packet: complete once its bytes are all seen.
                partial.missing -= h.payloadLength;
                if (partial.missing <= 0)
                    partial.open = false;
                else if (partial.continued < 8)
                    partial.continuation[partial.continued++] = { offset, size, h.pos };
                else
                    partial.open = false; // too long to be a frame the clip cut short
            }
            for (int k = 0; known && k < n; k++, next += frame) {
                if (next + frame / 2 <= 0) {
                    // Kept: mostly displayed before the video ends.
                    end = next + frame;
                    int length = 0;
                    double ticks;
                    bool whole = starts[k] + 3 <= h.end
                        && parseAudioFrameHeader(b + starts[k], &length, &ticks)
                        && starts[k] + length <= h.end;
                    partial = { !whole, offset, size, h.pos, k, next,
                        length - (h.end - starts[k]), 0, {} };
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
            writeBlockBack(cx, output, offset, b, size);
    }
    PacketHeader h;
    if (!cutting && partial.open && !cx.failed
        && readOutputBlock(cx, output, partial.offset, partial.size) == partial.size
        && parsePacketHeader(b, partial.size, partial.pos, &h)) {
        int starts[maxAudioFramesPerPacket];
        if (findAudioFrames(b, h, starts, maxAudioFramesPerPacket) > partial.k) {
            cutAudioBefore(b, h, starts, partial.k);
            writeBlockBack(cx, output, partial.offset, b, partial.size);
            end = partial.time;
            // The packets that carried the rest of the frame go too.
            for (int i = 0; i < partial.continued && !cx.failed; i++) {
                const auto& c = partial.continuation[i];
                if (readOutputBlock(cx, output, c.offset, c.size) == c.size
                    && parsePacketHeader(b, c.size, c.pos, &h)) {
                    padOutPacket(b, h);
                    writeBlockBack(cx, output, c.offset, b, c.size);
                }
            }
        }
    }
    d.joinAudioKnown = known;
    d.joinAudioEnd = videoEnd + uint32_t(int32_t(std::lround(end)));
}

// Takes the blocks behind the clip's last video block out of the output: those that still carry
// audio are kept in heldBack and written again at once, so that the file is whole should no clip
// follow; the next clip writes them again among its first blocks in clock order.
void holdBackTail(CutterContext& cx, FILE* output, int64_t lastVideoOffset, int lastVideoSize)
{
    DemuxState& d = *cx.demux;
    uint8_t* b = cx.reader.scratch;
    d.heldBackLength = 0;
    d.tailRead = 0;
    int64_t tail = lastVideoOffset + lastVideoSize;
    int64_t lastHeld = -1;
    int size = 0;
    for (int64_t offset = tail; !cx.failed; offset += size) {
        size = readOutputBlock(cx, output, offset);
        if (size <= 0)
            break;
        if (holdsAvPacket(b, size, 0)) {
            lastHeld = d.heldBackLength;
            appendHeldBack(cx, b, size);
        }
    }
    if (readOutputBlock(cx, output, lastVideoOffset, lastVideoSize) != lastVideoSize || cx.failed)
        return;
    d.tailLastScr = hasPackHeader(d, b, lastVideoSize)
        ? readTimeStamp(b + d.sectorHeaderSize + 4, nullptr)
        : d.lastScr;
    d.tailOffset = tail;
    d.bytesWritten = tail;
    d.lastScr = d.tailLastScr;
    fseeko(output, tail, SEEK_SET);
    writeChecked(cx, output, *cx.workBuffer, d.heldBackLength);
    if (cx.failed)
        return;
    d.bytesWritten += d.heldBackLength;
    if (lastHeld >= 0) {
        const uint8_t* t = *cx.workBuffer + lastHeld;
        if (hasPackHeader(d, t, int(d.heldBackLength - lastHeld)))
            d.lastScr = readTimeStamp(t + d.sectorHeaderSize + 4, nullptr);
    }
    // The blocks left out leave stale bytes behind the new end.
    if (fflush(output) != 0 || ftruncate(fileno(output), d.bytesWritten) != 0)
        cx.failed = true;
    d.tailPending = d.heldBackLength > 0;
}

// The clip's audio end where its video's end time is not known (or it has no video): its last
// frame cut short by the clip's end goes, the frames before it stay; the end of the last one
// kept is where the next clip's audio goes on.
void trimAudioToWholeFrames(CutterContext& cx, FILE* output)
{
    DemuxState& d = *cx.demux;
    PacketHeader h;
    const PacketRecord& audio = d.lastAudioPacket;
    d.joinAudioKnown = false;
    if (d.audioFrameTicks <= 0 || !readRecordedPacket(cx, output, audio, audioStream0Code, &h))
        return;
    uint32_t last = 0;
    bool markersOk = false;
    if (h.ptsAt >= 0)
        last = readTimeStamp(cx.reader.scratch + h.ptsAt, &markersOk);
    if (!markersOk)
        return;
    // Every frame of the clip lies before a moment far behind its last packet's stamp.
    uint32_t beyond = last + uint32_t(10 * 90000);
    int64_t from = recentBlockFrom(d, audio.outOffset, last - uint32_t(2 * 90000));
    trimAudioAt(cx, output, std::min(from, audio.outOffset), beyond);
}

// A clip whose video holds a single GOP: its video ends before its last picture start code,
// which the clip's end may have cut short (no later start code shows it whole), and later video
// packets become padding.
void endBeforeLastPicture(CutterContext& cx, FILE* output)
{
    DemuxState& d = *cx.demux;
    const PacketRecord& r = d.lastPicturePacket;
    PacketHeader h;
    d.joinVideoKnown = false;
    d.joinAudioKnown = false;
    if (!readRecordedPacket(cx, output, r, videoStream0Code, &h))
        return;
    uint8_t* b = cx.reader.scratch;
    if (d.lastPictureAt >= h.payloadStart && d.lastPictureAt + 4 <= h.end
        && isStartCodeAt(b, h.end, d.lastPictureAt, 0x00)) {
        if (d.lastPictureAt == h.payloadStart)
            padOutPacket(b, h);
        else
            shortenPacketEnd(b, h, d.lastPictureAt);
        writeBlockBack(cx, output, r.outOffset, b, r.blockSize);
    }
    int size = 0;
    for (int64_t offset = r.outOffset + r.blockSize; !cx.failed; offset += size) {
        size = readOutputBlock(cx, output, offset);
        if (size <= 0)
            break;
        padOutVideoPackets(b, size);
        writeBlockBack(cx, output, offset, b, size);
    }
    trimAudioToWholeFrames(cx, output);
}

// Without a known audio end the next clip's audio starts behind the last audio written.
void endJoinFromReach(DemuxState& d)
{
    if (!d.joinAudioKnown && d.audioReachKnown && d.audioFrameTicks > 0) {
        d.joinAudioKnown = true;
        d.joinAudioEnd = d.audioReach;
    }
}

} // namespace

void finishClip(CutterContext& cx, FILE* output)
{
    DemuxState& d = *cx.demux;
    if (cx.outputKind == OutputKind::m1v && d.videoStarted) {
        // The held-back bytes are the clip's last GOP, cut short by the clip's end; as in the
        // system stream, the clip's video ends before that GOP, or, when it is the clip's only
        // one, before its last picture.
        if (d.gopsInClip == 1 && !cx.failed) {
            const uint8_t* held = *cx.workBuffer;
            int64_t last = -1;
            for (int64_t p = 4; p + 4 <= d.heldBackLength; p++) {
                if (held[p] == 0 && held[p + 1] == 0 && held[p + 2] == 1 && held[p + 3] == 0)
                    last = p;
            }
            if (last > 0)
                writeChecked(cx, output, held, last);
        }
        d.heldBackLength = 0;
    }
    if (cx.outputKind == OutputKind::mp3)
        d.heldBackLength = 0; // the frame the clip's end cut short
    if (cx.failed || cx.outputKind != OutputKind::mpg)
        return;
    // The clip before's tail blocks that this clip has not yet placed go now.
    if (d.tailPending)
        rewindToTail(cx, output);
    writeTailBlocks(cx, output, 0, true);
    d.heldBackLength = 0;
    d.tailRead = 0;
    if (d.videoAbsent) {
        trimAudioToWholeFrames(cx, output);
        fseeko(output, d.bytesWritten, SEEK_SET);
        return;
    }
    uint8_t* b = cx.reader.scratch;
    PacketHeader h;
    if (d.gopsInClip <= 1) {
        endBeforeLastPicture(cx, output);
        endJoinFromReach(d);
        fseeko(output, d.bytesWritten, SEEK_SET);
        return;
    }
    // The time at which the clip's last kept picture ends: the display time of the first
    // picture of the GOP the video ends before.
    const PacketRecord& gop = d.lastGopPacket;
    bool videoEndKnown = false;
    uint32_t videoEnd = 0;
    if (readRecordedPacket(cx, output, gop, videoStream0Code, &h)) {
        int start = findStartCode(b, h.payloadStart, h.end - 4, groupStartCode);
        videoEndKnown = start >= 0 && gopDisplayTime(d, b, h, start, &videoEnd);
        // Where the kept video's decoding ends: at the decoding time of the GOP's first picture.
        uint32_t t;
        if (start >= 0 && gopDecodeTime(d, b, h, start, &t)) {
            d.videoDecodeEnd = t;
            d.videoDecodeKnown = true;
        }
    }
    bool audioEndKnown = videoEndKnown && d.audioFrameTicks > 0;
    d.joinVideoKnown = false;
    d.joinAudioKnown = false;
    if (!audioEndKnown)
        trimAudioToWholeFrames(cx, output);
    if (readRecordedPacket(cx, output, gop, videoStream0Code, &h)) {
        int start = findStartCode(b, h.payloadStart, h.end - 4, groupStartCode);
        if (start >= 0)
            shortenPacketEnd(b, h, start);
        writeBlockBack(cx, output, gop.outOffset, b, gop.blockSize);
        int size = 0;
        for (int64_t offset = gop.outOffset + gop.blockSize; !cx.failed; offset += size) {
            size = readOutputBlock(cx, output, offset);
            if (size <= 0)
                break;
            padOutVideoPackets(b, size);
            writeBlockBack(cx, output, offset, b, size);
        }
        if (videoEndKnown && !cx.failed) {
            if (audioEndKnown) {
                // Audio multiplexed up to two seconds ahead of the video is looked at too.
                uint32_t gopScr = 0;
                if (readOutputBlock(cx, output, gop.outOffset, gop.blockSize) == gop.blockSize
                    && hasPackHeader(d, b, gop.blockSize))
                    gopScr = readTimeStamp(b + d.sectorHeaderSize + 4, nullptr);
                int64_t from = recentBlockFrom(d, gop.outOffset, gopScr - uint32_t(2 * 90000));
                trimAudioAt(cx, output, from, videoEnd);
            }
            holdBackTail(cx, output, gop.outOffset, gop.blockSize);
            d.joinVideoKnown = !cx.failed;
            d.joinVideoEnd = videoEnd;
        }
    }
    endJoinFromReach(d);
    fseeko(output, d.bytesWritten, SEEK_SET);
}
