// The blocks of the output: emitted once, some read back and rewritten by the end-of-clip trims.
#include <algorithm>

#include "cutter/engine_parts.h"
#include "cutter/held_back.h"
#include "cutter/sector_edc.h"
#include "cutter/stream_constants.h"
#include "cutter/stream_engine.h"

void sealIfSector(const DemuxState& d, uint8_t* b, int size)
{
    if (d.sectorHeaderSize != 0 && size == rawSectorSize)
        sealSector(b);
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
    d.recent[d.recentCount % recentBlockCount] = { d.bytesWritten, d.lastScr };
    d.recentCount++;
    d.lastEmitOffset = d.bytesWritten;
    d.bytesWritten += d.packSize;
}

int readOutputBlock(CutterContext& cx, FILE* output, int64_t offset, int knownSize)
{
    const DemuxState& d = *cx.demux;
    if (!openReader(cx.reader, cx.reader.input))
        return 0;
    uint8_t* b = cx.reader.scratch;
    int64_t available = d.bytesWritten - offset;
    if (offset < 0 || available <= 0 || fseeko(output, offset, SEEK_SET) != 0)
        return 0;
    int size = knownSize;
    if (size <= 0 && d.sectorHeaderSize != 0)
        size = rawSectorSize;
    if (size > 0) {
        if (size > available || size > maxBlockSize
            || fread(b, 1, size_t(size), output) != size_t(size))
            return 0;
        return size;
    }
    // A pack header, then elements up to the next pack header, walked by their lengths.
    if (available < mpeg1PackHeaderSize
        || fread(b, 1, mpeg1PackHeaderSize, output) != mpeg1PackHeaderSize
        || !isMpeg1PackHeader(b, mpeg1PackHeaderSize))
        return 0;
    int p = mpeg1PackHeaderSize;
    while (p + packetHeaderBytes <= available && p + packetHeaderBytes <= maxBlockSize) {
        if (fread(b + p, 1, packetHeaderBytes, output) != size_t(packetHeaderBytes))
            return 0;
        if (b[p] != 0 || b[p + 1] != 0 || b[p + 2] != 1 || b[p + 3] < systemHeaderCode) {
            // Zero bytes that fill a small pack up to its sector's size belong to it.
            int more = int(std::min<int64_t>(available, maxPackSize + 3) - p - packetHeaderBytes);
            if (b[p] != 0 || more <= 0
                || fread(b + p + packetHeaderBytes, 1, size_t(more), output) != size_t(more))
                break;
            p += zeroFillLength(b + p, packetHeaderBytes + more);
            break;
        }
        int length = (b[p + 4] << 8) | b[p + 5];
        if (p + packetHeaderBytes + length > available
            || p + packetHeaderBytes + length > maxBlockSize
            || fread(b + p + packetHeaderBytes, 1, size_t(length), output) != size_t(length))
            break;
        p += packetHeaderBytes + length;
    }
    return p;
}

void writeBlockBack(CutterContext& cx, FILE* output, int64_t offset, uint8_t* b, int size)
{
    sealIfSector(*cx.demux, b, size);
    if (fseeko(output, offset, SEEK_SET) != 0) {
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
