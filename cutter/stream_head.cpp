// The stream head: the output starts with the input's leading blocks up to its first video
// sequence header, so that a decoder finds the system header and the picture size first.
#include <algorithm>
#include <climits>

#include "cutter/engine_parts.h"
#include "cutter/held_back.h"
#include "cutter/stream_constants.h"
#include "cutter/stream_engine.h"
#include "cutter/video_cd_sectors.h"

namespace {

void pump(CutterContext& cx)
{
    if (cx.hooks.pump)
        cx.hooks.pump();
}

// Finds the first video packet that carries a sequence header and the start code behind that
// header; true with v, q and e set.
bool findSequenceHeader(const uint8_t* b, int size, int* v, int* q, int* e)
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

// The frame period of the stream's audio (90 kHz), from its kind: samples per frame and sampling
// frequency (ISO/IEC 11172-3, 2.4.2.3); 0 when the kind is not known. A clip whose audio lies
// wholly past its end byte looks for it by that period before any frame of its own is seen.
double audioFramePeriod(const AudioKind& kind)
{
    if (!kind.kind)
        return 0;
    // A header of that kind at the lowest bit rate: the period does not depend on the rate.
    const uint8_t header[4]
        = { 0xFF, uint8_t(0xE0 | ((kind.kind >> 8) & 0x1E)), uint8_t(0x10 | (kind.kind & 0x0C)), 0 };
    int length;
    double ticks;
    return parseAudioFrameHeader(header, &length, &ticks) ? ticks : 0;
}

// The stream's reordering delay from its first GOP, when it follows the sequence header at q in
// video packet h and the packet's stamps are its first picture's (no picture begins before it),
// so that the first clip knows it before a GOP of its own tells.
void noteFirstGopReorder(DemuxState& d, const uint8_t* b, const PacketHeader& h, int q)
{
    if (h.ptsAt < 0 || h.dtsAt < 0)
        return;
    int gop = findEitherStartCode(b, q + 4, h.end - 4, groupStartCode, 0x00);
    if (gop < 0 || b[gop + 3] != groupStartCode
        || findStartCode(b, h.payloadStart, q - 1, 0x00) >= 0)
        return;
    bool ptsOk = false, dtsOk = false;
    uint32_t reorder = readTimeStamp(b + h.ptsAt, &ptsOk) - readTimeStamp(b + h.dtsAt, &dtsOk);
    if (ptsOk && dtsOk)
        noteReorder(d, reorder, gopFirstReference(b, h, gop));
}

void padOutPacketsOf(uint8_t* b, int size, uint8_t code)
{
    int last = size - 7;
    for (int p = findStartCode(b, 0, last, code); p >= 0;) {
        PacketHeader h;
        if (parsePacketHeader(b, size, p, &h)) {
            padOutPacket(b, h);
            p = findStartCode(b, h.end, last, code);
        } else {
            p = findStartCode(b, p + 1, last, code);
        }
    }
}

} // namespace

void writeHeadPack(CutterContext& cx, FILE* output, uint8_t* block)
{
    padOutOtherStreams(*cx.demux, block, cx.demux->packSize);
    rebaseBlock(*cx.demux, block);
    emitBlock(cx, output, block);
}

bool writeStreamHead(CutterContext& cx, FILE* input, FILE* output)
{
    if (cx.failed)
        return false;
    DemuxState& d = *cx.demux;
    StreamReader& r = cx.reader;
    d.joinVideoKnown = false;
    d.joinAudioKnown = false;
    d.tailPending = false;
    d.tailRead = 0;
    d.pictureTicks = 0;
    d.reorderTicks = 0;
    d.audioFrameTicks = audioFramePeriod(d.audioKind);
    d.recentCount = 0;
    d.videoDecodeKnown = false;
    d.audioReachKnown = false;
    d.reachPending = false;
    d.clipStartOffset = 0;
    d.clipsWithPictures = 0;
    d.audioFrames = 0;
    if (openReader(r, input)) {
        seekReader(r, 0, INT64_MAX);
        int n = fillReader(r, maxPackSize);
        const uint8_t* first = readerAt(r);
        int sync = findSectorSync(
            first, std::min(maxPackSize - sectorSyncBytes, n - sectorSyncBytes + 1));
        r.sectors = sync >= 0;
        if (r.sectors) {
            d.sectorHeaderSize = rawSectorHeaderSize;
            if (cx.outputKind == OutputKind::mpg) {
                // The track's RIFF/CDXA header, whatever it holds; its sizes are rewritten last.
                uint8_t header[cdxaHeaderSize] = {};
                std::copy(first, first + std::min(n, cdxaHeaderSize), header);
                writeChecked(cx, output, header, sizeof header);
                d.bytesWritten = cdxaHeaderSize;
            }
            advanceReader(r, sync);
        } else {
            d.sectorHeaderSize = 0;
        }
        int fruitless = 0;
        while (!cx.failed) {
            int size = 0;
            uint8_t* b = nextBlock(r, &size);
            pump(cx);
            if (!b)
                break;
            d.packSize = size;
            int last = size - 5;
            bool audio = findStartCode(b, 0, last, audioStream0Code) >= 0;
            if (d.videoAbsent) {
                // Without video the head is every block before the first audio packet, and the
                // system header in front of that packet, which a reader needs to find the
                // stream's streams: its block goes with its audio packets turned into padding.
                if (audio) {
                    if (findStartCode(b, 0, last, systemHeaderCode) >= 0) {
                        padOutPacketsOf(b, size, audioStream0Code);
                        writeHeadPack(cx, output, b);
                    }
                    return !cx.failed;
                }
            } else if (audio) {
                continue;
            }
            int v, q, e;
            if (!d.videoAbsent && findSequenceHeader(b, size, &v, &q, &e)) {
                // ISO/IEC 11172-2, 2.4.2.3: picture_rate is the low half of the header's 8th byte.
                if (q + 8 <= size)
                    d.pictureTicks = picturePeriodTicks(b[q + 7] & 0x0F);
                if (cx.outputKind == OutputKind::m1v)
                    replaceHeldBack(cx, b + q, e - q);
                noteOutputSequence(d, b + q, e - q);
                int oldEnd = v + packetHeaderBytes + ((b[v + 4] << 8) | b[v + 5]);
                if (oldEnd > size || oldEnd - e < packetHeaderBytes)
                    continue;
                // The packet keeps only the sequence header: the stamps of the picture cut away
                // behind it go too (ISO/IEC 11172-1, 2.4.3.3).
                // Video packets before it hold pictures before the header.
                for (int p = findStartCode(b, 0, v - 1, videoStream0Code); p >= 0;) {
                    PacketHeader before;
                    bool parsed = parsePacketHeader(b, size, p, &before) && before.end <= v;
                    if (parsed)
                        padOutPacket(b, before);
                    p = findStartCode(b, parsed ? before.end : p + 1, v - 1, videoStream0Code);
                }
                PacketHeader h;
                if (parsePacketHeader(b, size, v, &h) && h.payloadStart <= q) {
                    noteFirstGopReorder(d, b, h, q);
                    dropPacketStamps(b, h);
                    // A file that starts inside the stream (a piece cut out of a larger one)
                    // has the rest of a picture before the header: it goes.
                    int rest = q - h.payloadStart;
                    if (rest > 0) {
                        shortenPacketFront(b, h, rest);
                        q -= rest;
                        e -= rest;
                        oldEnd -= rest;
                    }
                }
                int length = e - v - packetHeaderBytes;
                b[v + 4] = uint8_t(length >> 8);
                b[v + 5] = uint8_t(length);
                fillFreedBytes(b + e, oldEnd - e);
                writeHeadPack(cx, output, b);
                return !cx.failed;
            }
            if (findStartCode(b, 0, last, packStartCode) >= 0) {
                // Pictures before the first sequence header (a file that starts inside the
                // stream) cannot be decoded: their packets become padding.
                if (!d.videoAbsent)
                    padOutPacketsOf(b, size, videoStream0Code);
                writeHeadPack(cx, output, b);
                continue;
            }
            if (++fruitless >= headMaxFruitlessReads)
                break;
        }
    }
    if (!cx.failed)
        refuseInput(cx,
            d.videoAbsent ? "MPEG-1 packs without a whole audio packet"
                          : "MPEG-1 packs without a whole video sequence header");
    return false;
}

bool checkClipsWritten(CutterContext& cx)
{
    const DemuxState& d = *cx.demux;
    bool pictures = cx.outputKind != OutputKind::mp3 && !d.videoAbsent;
    if (pictures ? d.clipsWithPictures > 0 : d.audioFrames > 0)
        return true;
    if (cx.hooks.message) {
        char text[1200];
        std::snprintf(text, sizeof text, "The marked clips of %s hold no %s: nothing was written.",
            cx.inputName ? cx.inputName : "the file",
            pictures ? "whole group of pictures" : "whole audio frame");
        cx.hooks.message(text, "error");
    }
    return false;
}
