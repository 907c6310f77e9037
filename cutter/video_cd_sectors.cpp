// Video CD track files: sector sync search and the RIFF/CDXA header.
#include "cutter/video_cd_sectors.h"

#include <cstring>

#include "cutter/output_writer.h"
#include "cutter/stream_constants.h"

// With n zero or negative the loop does not run and the result is -1; probeStream relies on this
// for inputs shorter than a sync.
int findSectorSync(const uint8_t* b, int n)
{
    for (int s = 0; s < n; s++) {
        if (b[s] != 0x00)
            continue;
        int i = 1;
        // For 00 00 FF..., position 0 fails at its second byte and position 1 matches.
        while (i < sectorSyncBytes && b[s + i] == 0xFF)
            i++;
        if (i == sectorSyncBytes)
            return s;
    }
    return -1;
}

// Stores byte by byte, so the result is little-endian on any host: 36 becomes 24 00 00 00.
static void putLe32(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

void formatCdxaHeader(uint8_t* h, int64_t totalBytes)
{
    // RIFF chunk of form "CDXA" holding a 16-byte "fmt " chunk and the "data" chunk of sectors.
    static const uint8_t format[16] = { 0x00, 0x00, 0x00, 0x00, 0x15, 0x55, 0x58, 0x41, 0x02, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00 };
    std::memcpy(h, "RIFF", 4);
    // RIFF sizes leave out the chunk's own 8-byte head. One sector after the header makes 2396
    // bytes in all, giving 2388 here and 2352 in the data chunk.
    putLe32(h + 4, uint32_t(totalBytes - 8));
    std::memcpy(h + 8, "CDXA", 4);
    std::memcpy(h + 12, "fmt ", 4);
    putLe32(h + 16, 16);
    std::memcpy(h + 20, format, sizeof format);
    std::memcpy(h + 36, "data", 4);
    putLe32(h + 40, uint32_t(totalBytes - cdxaHeaderSize));
}

// Call it after all other output: bytesWritten must be final, and the write position is not
// restored.
void writeCdxaHeader(CutterContext& cx, FILE* output)
{
    if (cx.failed)
        return;
    uint8_t header[cdxaHeaderSize];
    formatCdxaHeader(header, cx.demux->bytesWritten);
    if (!seekOutput(cx, output, 0)) {
        cx.failed = true;
        if (cx.hooks.diskFull)
            cx.hooks.diskFull();
        return;
    }
    writeChecked(cx, output, header, sizeof header);
    // Buffered header bytes may fail only at the flush. The cx.failed test keeps an already
    // recorded failure from being reported again.
    if (!flushOutput(cx, output) && !cx.failed) {
        cx.failed = true;
        if (cx.hooks.diskFull)
            cx.hooks.diskFull();
    }
}
