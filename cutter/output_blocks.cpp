// The blocks of the output: emitted once, some read back and rewritten by the end-of-clip trims.
#include <algorithm>
#include <unistd.h>

#include "cutter/engine_parts.h"
#include "cutter/held_back.h"
#include "cutter/sector_edc.h"
#include "cutter/stream_constants.h"
#include "cutter/stream_engine.h"

namespace {

// Zero bytes that fill a sector's pack after its last packet become a padding packet when there
// is room for one: behind zeros, the sector's EDC can read as a start code (00 00 01 BE and a
// length, say) to a reader that takes the track for a plain stream and resynchronises on start
// codes, which then skips the sectors after it.
void padSectorFill(uint8_t* b)
{
    const int end = rawSectorHeaderSize + form2UserDataBytes;
    int p = rawSectorHeaderSize;
    while (p + 4 <= end) {
        int length = elementLength(b + p, end - p);
        if (length <= 0)
            break;
        p += length;
    }
    if (end - p < packetHeaderBytes)
        return;
    for (int q = p; q < end; q++)
        if (b[q] != 0)
            return;
    fillFreedBytes(b + p, end - p);
}

} // namespace

void sealIfSector(const DemuxState& d, uint8_t* b, int size)
{
    if (d.sectorHeaderSize != 0 && size == rawSectorSize) {
        if (isForm2Sector(b))
            padSectorFill(b);
        sealSector(b);
    }
}

void emitBlock(CutterContext& cx, FILE* output, uint8_t* block)
{
    if (cx.failed || cx.outputKind != OutputKind::mpg)
        return;
    DemuxState& d = *cx.demux;
    sealIfSector(d, block, d.packSize);
    writeChecked(cx, output, block, d.packSize);
    if (cx.failed)
        return;
    if (d.blockHasClock) {
        d.lastScr = d.blockScr;
        d.scrWritten = true;
    } else if (d.scrWritten) {
        d.lastScr += transferTicks(d, d.packSize);
    }
    d.recent[d.recentCount % recentBlockCount] = { d.bytesWritten, d.lastScr, d.blockLag };
    d.blockLag = 0;
    d.recentCount++;
    d.lastEmitOffset = d.bytesWritten;
    d.bytesWritten += d.packSize;
}

namespace {

// The first bytes of a block read back (past the stream's buffer, which would otherwise be filled
// with a whole buffer's worth of the file for each block), extended on demand up to a limit.
struct ReadBack {
    CutterContext& cx;
    FILE* output;
    int64_t offset;
    uint8_t* b;
    int limit; // bytes that may be read: the block's most
    int have = 0;
    // Whether the block's first n bytes are there (read in chunks of at least 8 KB).
    bool ensure(int n)
    {
        if (n <= have)
            return true;
        if (n > limit)
            return false;
        int want = std::min(limit, std::max(n, have + 8192));
        if (!readBackOutput(cx, output, offset + have, b + have, want - have))
            return false;
        have = want;
        return true;
    }
};

} // namespace

int readOutputBlock(CutterContext& cx, FILE* output, int64_t offset, int knownSize)
{
    const DemuxState& d = *cx.demux;
    if (!openReader(cx.reader, cx.reader.input))
        return 0;
    uint8_t* b = cx.reader.scratch;
    int64_t available = d.bytesWritten - offset;
    if (offset < 0 || available <= 0)
        return 0;
    int size = knownSize;
    if (size <= 0 && d.sectorHeaderSize != 0)
        size = rawSectorSize;
    if (size > 0) {
        if (size > available || size > maxBlockSize || !readBackOutput(cx, output, offset, b, size))
            return 0;
        return size;
    }
    // A pack header, then elements up to the next pack header, walked by their lengths.
    ReadBack r { cx, output, offset, b, int(std::min<int64_t>(available, maxBlockSize)) };
    if (!r.ensure(mpeg1PackHeaderSize) || !isMpeg1PackHeader(b, mpeg1PackHeaderSize))
        return 0;
    int p = mpeg1PackHeaderSize;
    while (r.ensure(p + packetHeaderBytes)) {
        if (b[p] != 0 || b[p + 1] != 0 || b[p + 2] != 1 || b[p + 3] < systemHeaderCode) {
            // Zero bytes that fill a small pack up to its sector's size belong to it.
            int end = std::min(r.limit, maxPackSize + 3);
            if (b[p] != 0 || end <= p + packetHeaderBytes || !r.ensure(end))
                break;
            p += zeroFillLength(b + p, end - p);
            break;
        }
        int length = (b[p + 4] << 8) | b[p + 5];
        if (!r.ensure(p + packetHeaderBytes + length))
            break;
        p += packetHeaderBytes + length;
    }
    return p;
}

void writeBlockBack(CutterContext& cx, FILE* output, int64_t offset, uint8_t* b, int size)
{
    sealIfSector(*cx.demux, b, size);
    if (!seekOutput(cx, output, offset)) {
        cx.failed = true;
        return;
    }
    writeChecked(cx, output, b, size);
}

int64_t recentBlockFrom(const DemuxState& d, int64_t before, uint32_t from)
{
    int64_t found = before;
    int64_t oldest = d.recentCount > recentBlockCount ? d.recentCount - recentBlockCount : 0;
    for (int64_t k = d.recentCount - 1; k >= oldest; k--) {
        const DemuxState::RecentBlock& e = d.recent[k % recentBlockCount];
        if (e.offset >= found)
            continue; // written after `before`, or left behind by a rewind
        if (e.offset < d.clipStartOffset || int32_t(e.scr - from) < 0)
            break;
        found = e.offset;
    }
    return found;
}
