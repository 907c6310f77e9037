// A clip's end (mpg kind): its video ends before its last GOP start code (or, when it holds one
// GOP, before that GOP's last I or P picture), its audio where its video ends, in whole frames,
// and its trailing audio blocks are held for the next clip.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "cutter/engine_parts.h"
#include "cutter/held_back.h"
#include "cutter/picture_scan.h"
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

// Notes how far the frames of the clip's last written audio packet with a stamp reach.
void noteAudioReach(CutterContext& cx, FILE* output)
{
    DemuxState& d = *cx.demux;
    PacketHeader h;
    if (!d.reachPending || d.audioFrameTicks <= 0)
        return;
    d.reachPending = false;
    if (!readRecordedPacket(cx, output, d.reachPacket, audioStream0Code, &h) || h.ptsAt < 0)
        return;
    const uint8_t* b = cx.reader.scratch;
    bool markersOk = false;
    uint32_t pts = readTimeStamp(b + h.ptsAt, &markersOk);
    int starts[maxAudioFramesPerPacket];
    int n = findAudioFrames(b, h, starts, maxAudioFramesPerPacket, d.audioKind);
    if (!markersOk || n == 0)
        return;
    d.audioReach = pts + uint32_t(std::lround(n * d.audioFrameTicks));
    d.audioReachKnown = true;
}

} // namespace

// Every video packet of the block becomes padding.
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

namespace {

// Every video packet of the blocks written from output offset `from` on becomes padding.
void padOutVideoFrom(CutterContext& cx, FILE* output, int64_t from)
{
    uint8_t* b = cx.reader.scratch;
    int size = 0;
    for (int64_t offset = from; !cx.failed; offset += size) {
        size = readOutputBlock(cx, output, offset);
        if (size <= 0)
            break;
        padOutVideoPackets(b, size);
        writeBlockBack(cx, output, offset, b, size);
    }
}

// The audio frames that start in packet h (as findAudioFrames) of a walk over consecutive audio
// packets: *carry, when not -1, is how many bytes of the frame before go on in this packet, so
// that the first frame starts behind them; a sync pattern in those bytes is no frame. Sets
// *carry for the next packet (-1 when not known).
int chainedAudioFrames(
    const uint8_t* b, const PacketHeader& h, int64_t* carry, int* starts, AudioKind kind)
{
    int n = findAudioFrames(b, h, starts, maxAudioFramesPerPacket, kind);
    int length;
    double ticks;
    if (*carry >= 0) {
        if (*carry >= h.payloadLength) {
            if (h.ptsAt < 0) {
                *carry -= h.payloadLength; // the frame goes on past the packet
                return 0;
            }
        } else {
            int expected = h.payloadStart + int(*carry);
            if ((n == 0 || starts[0] != expected) && expected + 3 <= h.end
                && parseAudioFrameHeader(b + expected, &length, &ticks))
                n = audioFramesFrom(b, h, expected, starts, maxAudioFramesPerPacket);
        }
    }
    *carry = -1;
    if (n > 0 && starts[n - 1] + 3 <= h.end
        && parseAudioFrameHeader(b + starts[n - 1], &length, &ticks))
        *carry = std::max<int64_t>(0, starts[n - 1] + length - h.end);
    return n;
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
    int64_t carry = -1;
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
            int n = chainedAudioFrames(b, h, &carry, starts, cx.demux->audioKind);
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
                    partial = { !whole, offset, size, h.pos, k, next, length - (h.end - starts[k]),
                        0, {} };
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
        if (findAudioFrames(b, h, starts, maxAudioFramesPerPacket, d.audioKind) > partial.k) {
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

// The presentation time of the first stamped audio packet of the block of size bytes at b.
bool firstAudioStamp(const uint8_t* b, int size, uint32_t* pts)
{
    return forEachAvPacket(b, size, [&](int p, const PacketHeader& h) {
        bool markersOk = false;
        if (b[p + 3] == audioStream0Code && h.ptsAt >= 0)
            *pts = readTimeStamp(b + h.ptsAt, &markersOk);
        return markersOk;
    });
}

// Where the trim of the clip's audio at `end` starts: at `from`, unless the first stamped audio
// packet from there on lies past `end`, or there is none; then at the latest block before it,
// back to the clip's start, whose first stamped audio packet begins before `end`: its frames may
// reach past it (an audio packet of a large pack holds seconds of frames, and goes out long
// before the video of their time).
int64_t audioTrimFrom(CutterContext& cx, FILE* output, int64_t from, uint32_t end)
{
    const DemuxState& d = *cx.demux;
    const uint8_t* b = cx.reader.scratch;
    uint32_t pts = 0;
    int size = 0;
    for (int64_t offset = from; !cx.failed; offset += size) {
        size = readOutputBlock(cx, output, offset);
        if (size <= 0)
            break;
        if (firstAudioStamp(b, size, &pts)) {
            if (int32_t(pts - end) <= 0)
                return from;
            break;
        }
    }
    int64_t found = from;
    int64_t oldest = d.recentCount > recentBlockCount ? d.recentCount - recentBlockCount : 0;
    for (int64_t k = d.recentCount - 1; k >= oldest && !cx.failed; k--) {
        const DemuxState::RecentBlock& e = d.recent[k % recentBlockCount];
        if (e.offset >= found)
            continue; // written after `from`, or left behind by a rewind
        if (e.offset < d.clipStartOffset)
            break;
        size = readOutputBlock(cx, output, e.offset);
        if (size <= 0)
            break;
        if (firstAudioStamp(b, size, &pts)) {
            found = e.offset;
            if (int32_t(pts - end) <= 0)
                break;
        }
    }
    return found;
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
    seekOutput(cx, output, tail);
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
    if (!truncateOutput(cx, output, d.bytesWritten))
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
    int64_t stamped = audio.outOffset;
    if (h.ptsAt >= 0)
        last = readTimeStamp(cx.reader.scratch + h.ptsAt, &markersOk);
    // A last packet without a stamp (the rest of a frame): the latest one with a stamp tells.
    if (!markersOk && readRecordedPacket(cx, output, d.reachPacket, audioStream0Code, &h)
        && h.ptsAt >= 0) {
        last = readTimeStamp(cx.reader.scratch + h.ptsAt, &markersOk);
        stamped = std::min(stamped, d.reachPacket.outOffset);
    }
    if (!markersOk)
        return;
    // Every frame of the clip lies before a moment far behind its last packet's stamp, and in a
    // stream with video before the display end of the clip's latest picture (the audio read on
    // past the clip's end byte reaches that far).
    uint32_t beyond = last + uint32_t(10 * 90000);
    if (!d.videoAbsent && d.clipVideoPtsKnown && d.clockLocked) {
        uint32_t shown = d.clipVideoPtsMax + d.clockOffset + uint32_t(std::lround(d.pictureTicks));
        if (int32_t(shown - beyond) < 0)
            beyond = shown;
    }
    int64_t from = recentBlockFrom(d, stamped, last - uint32_t(2 * 90000));
    trimAudioAt(cx, output, audioTrimFrom(cx, output, std::min(from, stamped), beyond), beyond);
}

// After the clip's video was cut short in the block at `cut`: where the video's end time is
// known, the audio ends there (audio multiplexed up to two seconds ahead of the video is looked
// at too), the blocks behind `cut` are held for the next clip, and the next clip's video joins
// at that time; else the audio ends in whole frames.
void endAudioAndHoldTail(CutterContext& cx, FILE* output, int64_t cut, int cutSize,
    bool videoEndKnown, uint32_t videoEnd)
{
    DemuxState& d = *cx.demux;
    uint8_t* b = cx.reader.scratch;
    bool audioEndKnown = videoEndKnown && d.audioFrameTicks > 0;
    if (!audioEndKnown)
        trimAudioToWholeFrames(cx, output);
    if (!videoEndKnown || cx.failed)
        return;
    if (audioEndKnown) {
        uint32_t cutScr = 0;
        if (readOutputBlock(cx, output, cut, cutSize) == cutSize && hasPackHeader(d, b, cutSize))
            cutScr = readTimeStamp(b + d.sectorHeaderSize + 4, nullptr);
        int64_t from = recentBlockFrom(d, cut, cutScr - uint32_t(2 * 90000));
        trimAudioAt(cx, output, audioTrimFrom(cx, output, from, videoEnd), videoEnd);
    }
    holdBackTail(cx, output, cut, cutSize);
    d.joinVideoKnown = !cx.failed;
    d.joinVideoEnd = videoEnd;
}

// Ends the clip's video at stream offset `at` of the scanned packet `s`: the packet ends there
// (its stamps go when no picture begins in it before), later video packets become padding.
struct VideoPacketSpan {
    int64_t streamStart; // stream offset of its first payload byte
    int64_t block; // output offset of its block
    int blockSize;
    int pos; // its start code in the block
    int payloadStart, payloadLength;
    bool stamped; // its PTS (and DTS) are valid
    uint32_t pts, dts;
    bool pictureBegun; // a picture begins in it
};

void cutVideoAt(
    CutterContext& cx, FILE* output, const VideoPacketSpan& s, int64_t at, bool pictureBefore)
{
    uint8_t* b = cx.reader.scratch;
    PacketHeader h;
    if (readOutputBlock(cx, output, s.block, s.blockSize) != s.blockSize
        || !parsePacketHeader(b, s.blockSize, s.pos, &h))
        return;
    int cut = h.payloadStart + int(at - s.streamStart);
    if (cut <= h.payloadStart) {
        padOutPacket(b, h);
    } else {
        shortenPacketEnd(b, h, cut);
        if (!pictureBefore)
            dropPacketStamps(b, h);
    }
    padOutVideoPackets(b + h.end, s.blockSize - h.end);
    writeBlockBack(cx, output, s.block, b, s.blockSize);
    padOutVideoFrom(cx, output, s.block + s.blockSize);
}

// A clip whose video holds a single GOP, which the clip's end cuts short: its video ends before
// the GOP's last I or P picture (GopEnd), found by walking the clip's video packets. The kept
// pictures' display ends (largest kept temporal_reference + 1) picture periods after the GOP's
// display start, which any packet with a stamp tells; the clip's audio then ends there and the
// next clip joins there. The decoding time of the first picture left out is where the next
// clip's decoding goes on.
void endWithinGop(CutterContext& cx, FILE* output)
{
    DemuxState& d = *cx.demux;
    d.joinVideoKnown = false;
    d.joinAudioKnown = false;
    constexpr int spanCount = 16;
    VideoPacketSpan spans[spanCount];
    int64_t packets = 0;
    PictureScan scan;
    GopEnd end;
    VideoPacketSpan cutSpan {};
    bool cutFound = false, pictureBeforeCut = false;
    bool displayKnown = false, decodeKnown = false, pictureSeen = false;
    uint32_t displayStart = 0, firstDecode = 0;
    auto seen = [&](const PictureSeen& p) {
        pictureSeen = pictureSeen || !p.gop;
        VideoPacketSpan* s = nullptr;
        for (int64_t k = packets - 1; k >= 0 && k >= packets - spanCount; k--) {
            VideoPacketSpan& c = spans[k % spanCount];
            if (p.at >= c.streamStart && p.at < c.streamStart + c.payloadLength) {
                s = &c;
                break;
            }
        }
        if (!s)
            return; // its start lies too far back to be placed
        bool before = s->pictureBegun;
        if (!p.gop) {
            // The packet's stamps are those of the first picture that begins in it.
            if (s->stamped && !s->pictureBegun && d.pictureTicks > 0) {
                if (!displayKnown)
                    displayStart
                        = s->pts - uint32_t(std::lround(p.temporalReference * d.pictureTicks));
                if (!decodeKnown)
                    firstDecode = s->dts - uint32_t(std::lround(p.index * d.pictureTicks));
                displayKnown = decodeKnown = true;
            }
            s->pictureBegun = true;
        }
        if (end.note(p)) {
            cutSpan = *s;
            cutFound = true;
            pictureBeforeCut = before;
        }
    };
    uint8_t* b = cx.reader.scratch;
    int64_t streamAt = 0;
    int size = 0;
    for (int64_t offset = d.clipStartOffset; !cx.failed && !scan.stopped; offset += size) {
        size = readOutputBlock(cx, output, offset);
        if (size <= 0)
            break;
        int last = size - 7;
        for (int p = findStartCode(b, 0, last, videoStream0Code); p >= 0 && !scan.stopped;) {
            PacketHeader h;
            if (!parsePacketHeader(b, size, p, &h)) {
                p = findStartCode(b, p + 1, last, videoStream0Code);
                continue;
            }
            VideoPacketSpan& s = spans[packets++ % spanCount];
            s = { streamAt, offset, size, h.pos, h.payloadStart, h.payloadLength, false, 0, 0,
                false };
            bool ptsOk = false, dtsOk = false;
            if (h.ptsAt >= 0) {
                s.pts = readTimeStamp(b + h.ptsAt, &ptsOk);
                s.dts = h.dtsAt >= 0 ? readTimeStamp(b + h.dtsAt, &dtsOk) : s.pts;
                s.stamped = ptsOk && (h.dtsAt < 0 || dtsOk);
            }
            scan.feed(b + h.payloadStart, h.payloadLength, seen);
            streamAt += h.payloadLength;
            p = findStartCode(b, h.end, last, videoStream0Code);
        }
    }
    if (!cutFound || cx.failed) {
        // A GOP that begins at the end of the clip's bytes with no whole picture header behind it
        // (its start code and the first bytes of its I-picture's header end the packet, and the
        // clip ends before the next video packet) kept no picture: the clip goes.
        if (!pictureSeen && d.videoStarted && d.gopsInClip == 1 && !cx.failed)
            d.clipsWithPictures--;
        trimAudioToWholeFrames(cx, output);
        return;
    }
    // No packet of the GOP told its times (its first picture's stamps were left out when its
    // packet had no room for them): those the clip's start found.
    if (!displayKnown && d.clipGopTimesKnown) {
        displayStart = d.clipGopDisplay;
        firstDecode = d.clipGopDecode;
        displayKnown = decodeKnown = true;
    }
    cutVideoAt(cx, output, cutSpan, end.at, pictureBeforeCut);
    if (end.kept == 0)
        d.clipsWithPictures--; // the clip's only GOP kept no picture
    if (decodeKnown) {
        d.videoDecodeEnd = firstDecode + uint32_t(std::lround(end.kept * d.pictureTicks));
        d.videoDecodeKnown = true;
    }
    bool videoEndKnown = displayKnown && end.kept > 0;
    uint32_t videoEnd
        = displayStart + uint32_t(std::lround((end.keptLastShown + 1) * d.pictureTicks));
    endAudioAndHoldTail(cx, output, cutSpan.block, cutSpan.blockSize, videoEndKnown, videoEnd);
}

// Without a known audio end the next clip's audio starts behind the last audio written, and
// never before its video when the join is known from the pictures: a clip without audio of its
// own in its last seconds leaves the next clip's audio, which the input may carry far ahead of or
// behind its video, no room before the join.
void endJoinFromReach(DemuxState& d)
{
    if (d.joinAudioKnown)
        return;
    if (d.joinVideoKnown) {
        d.joinAudioKnown = true;
        d.joinAudioEnd = d.joinVideoEnd;
        if (d.audioReachKnown && int32_t(d.audioReach - d.joinVideoEnd) > 0)
            d.joinAudioEnd = d.audioReach;
    } else if (d.audioReachKnown) {
        d.joinAudioKnown = true;
        d.joinAudioEnd = d.audioReach;
    }
}

// Takes the output and the stream state back to where the clip found them: the clip's blocks
// go, and the clip before's tail blocks, which the clip wrote again in clock order, are put back
// as they were and are again held for the next clip.
void undoClip(CutterContext& cx, FILE* output)
{
    DemuxState& d = *cx.demux;
    const ClipUndo& u = *cx.clipUndo;
    d = u.state;
    if (!u.tail.empty()) {
        std::copy(u.tail.begin(), u.tail.end(), *cx.workBuffer);
        if (!seekOutput(cx, output, d.tailOffset)) {
            cx.failed = true;
            return;
        }
        writeChecked(cx, output, *cx.workBuffer, int64_t(u.tail.size()));
    }
    if (cx.failed || !truncateOutput(cx, output, d.bytesWritten)
        || !seekOutput(cx, output, d.bytesWritten))
        cx.failed = true;
}

void finishSystemClip(CutterContext& cx, FILE* output);

} // namespace

void finishClip(CutterContext& cx, FILE* output)
{
    DemuxState& d = *cx.demux;
    if (cx.outputKind == OutputKind::m1v && d.videoStarted) {
        // The held-back bytes are the clip's last GOP, cut short by the clip's end; as in the
        // system stream, the clip's video ends before that GOP, or, when it is the clip's only
        // one, before that GOP's last I or P picture.
        if (d.gopsInClip == 1 && !cx.failed) {
            PictureScan scan;
            GopEnd end;
            int64_t fed = 0;
            while (fed < d.heldBackLength && !scan.stopped) {
                int n = int(std::min<int64_t>(d.heldBackLength - fed, 1 << 30));
                scan.feed(*cx.workBuffer + fed, n, [&](const PictureSeen& p) { end.note(p); });
                fed += n;
            }
            if (end.found && end.kept > 0)
                writeChecked(cx, output, *cx.workBuffer, end.at);
            else
                d.clipsWithPictures--; // the clip's only GOP kept no picture
        }
        d.heldBackLength = 0;
    }
    if (cx.outputKind == OutputKind::mp3)
        finishAudioFrames(cx, output);
    if (cx.failed || cx.outputKind != OutputKind::mpg)
        return;
    finishSystemClip(cx, output);
    // A clip of a stream with video that kept no picture writes nothing, nor does a clip of an
    // audio-only stream that began no frame: the clip before's end stays where the next clip
    // joins.
    const DemuxState* before = cx.clipUndo ? &cx.clipUndo->state : nullptr;
    if (!cx.failed && before
        && (d.videoAbsent ? d.audioFrames == before->audioFrames
                          : d.clipsWithPictures == before->clipsWithPictures))
        undoClip(cx, output);
}

namespace {

void finishSystemClip(CutterContext& cx, FILE* output)
{
    DemuxState& d = *cx.demux;
    noteAudioReach(cx, output);
    // The clip before's tail blocks that this clip has not yet placed go now.
    if (d.tailPending)
        rewindToTail(cx, output);
    writeTailBlocks(cx, output, 0, TailBlocks::all);
    d.heldBackLength = 0;
    d.tailRead = 0;
    if (d.videoAbsent) {
        trimAudioToWholeFrames(cx, output);
        seekOutput(cx, output, d.bytesWritten);
        return;
    }
    uint8_t* b = cx.reader.scratch;
    PacketHeader h;
    if (d.gopsInClip <= 1) {
        endWithinGop(cx, output);
        endJoinFromReach(d);
        seekOutput(cx, output, d.bytesWritten);
        return;
    }
    // The time at which the clip's last kept picture ends: the display time of the first
    // picture of the GOP the video ends before.
    const PacketRecord& gop = d.lastGopPacket;
    bool videoEndKnown = false;
    uint32_t videoEnd = 0;
    // A GOP whose start code the next video packet ends begins at the end of the recorded one.
    auto gopStart = [&](const PacketHeader& h) {
        return d.lastGopSplit > 0 && d.lastGopSplit <= h.payloadLength
            ? h.end - d.lastGopSplit
            : findStartCode(b, h.payloadStart, h.end - 4, groupStartCode);
    };
    if (readRecordedPacket(cx, output, gop, videoStream0Code, &h)) {
        int start = gopStart(h);
        videoEndKnown = start >= 0 && gopDisplayTime(d, b, h, start, &videoEnd);
        // Where the kept video's decoding ends: at the decoding time of the GOP's first picture.
        uint32_t t;
        if (start >= 0 && gopDecodeTime(d, b, h, start, &t)) {
            d.videoDecodeEnd = t;
            d.videoDecodeKnown = true;
        } else if (d.lastGopTimesKnown) {
            d.videoDecodeEnd = d.lastGopDecode;
            d.videoDecodeKnown = true;
        }
        if (!videoEndKnown && d.lastGopTimesKnown) {
            videoEnd = d.lastGopDisplay;
            videoEndKnown = true;
        }
    }
    d.joinVideoKnown = false;
    d.joinAudioKnown = false;
    if (!readRecordedPacket(cx, output, gop, videoStream0Code, &h)) {
        endAudioAndHoldTail(cx, output, 0, 0, false, 0);
    } else {
        int start = gopStart(h);
        // The first bytes of a code that the next packet ends become zero stuffing (ISO/IEC
        // 11172-2, 2.4.2: zero bytes may precede any start code): the packet keeps its length,
        // too short a span being freed for a padding packet.
        if (start >= 0 && d.lastGopSplit > 0)
            std::memset(b + start, 0, size_t(h.end - start));
        else if (start >= 0)
            shortenPacketEnd(b, h, start);
        // Video packets behind it in its block (a small pack may hold more than one) go too.
        for (int p = h.end, length; p + packetHeaderBytes <= gop.blockSize; p += length) {
            length = elementLength(b + p, gop.blockSize - p);
            PacketHeader v;
            if (length <= 0 || b[p + 3] == packStartCode)
                break;
            if (b[p + 3] == videoStream0Code && parsePacketHeader(b, gop.blockSize, p, &v))
                padOutPacket(b, v);
        }
        writeBlockBack(cx, output, gop.outOffset, b, gop.blockSize);
        padOutVideoFrom(cx, output, gop.outOffset + gop.blockSize);
        endAudioAndHoldTail(cx, output, gop.outOffset, gop.blockSize, videoEndKnown, videoEnd);
    }
    endJoinFromReach(d);
    seekOutput(cx, output, d.bytesWritten);
}

} // namespace
