// Rules every part of the stream engine applies to one block of an MPEG-1 system stream.
#include <algorithm>

#include "cutter/engine_parts.h"
#include "cutter/pack_walker.h"
#include "cutter/stream_constants.h"

bool isStartCodeAt(const uint8_t* b, int size, int pos, uint8_t code)
{
    return pos >= 0 && pos + 4 <= size && b[pos] == 0 && b[pos + 1] == 0 && b[pos + 2] == 1
        && b[pos + 3] == code;
}

int findAvPacket(const uint8_t* b, int from, int last)
{
    // A pack header at from is passed over when no start code can begin inside it: one does
    // only where two bytes are 00, and bytes 4, 6, 8, 9 and 11 of an MPEG-1 pack header are not
    // (their marker bits; ISO/IEC 11172-1, 2.4.3.2); where one is, the search looks at each byte.
    int p = from < 0 ? 0 : from;
    if (p + mpeg1PackHeaderSize <= last && b[p] == 0 && b[p + 1] == 0 && b[p + 2] == 1
        && b[p + 3] == packStartCode && b[p + 4] && b[p + 6] && b[p + 8] && b[p + 9] && b[p + 11])
        p += mpeg1PackHeaderSize;
    // One pass that checks the code byte with the prefix: the walk from a block's start would
    // otherwise stop at a system header first.
    return findEitherStartCode(b, p, last, audioStream0Code, videoStream0Code);
}

void padOutOtherStreams(const DemuxState& d, uint8_t* b, int size)
{
    if (!d.otherStreams)
        return;
    for (int at = d.sectorHeaderSize; at + packetHeaderBytes <= size;) {
        int length = elementLength(b + at, size - at);
        if (length <= 0)
            return;
        uint8_t code = b[at + 3];
        bool other = (code > audioStream0Code && code <= 0xEF && code != videoStream0Code)
            || code == 0xBD || code == 0xBF;
        PacketHeader h;
        if (other && length >= packetHeaderBytes + 1) {
            h.pos = at;
            h.packetLength = length - packetHeaderBytes;
            padOutPacket(b, h);
        }
        at += length;
    }
}

bool holdsAvPacket(const uint8_t* b, int size, int from)
{
    return findAvPacket(b, from, size - 7) >= 0;
}

bool hasPackHeader(const DemuxState& d, const uint8_t* b, int size)
{
    int at = d.sectorHeaderSize;
    return isStartCodeAt(b, size, at, packStartCode) && at + 4 + timeStampBytes <= size;
}

uint32_t transferTicks(const DemuxState& d, int size)
{
    // At least a tick: at the rate fields some muxers write (ffmpeg's 55 MB/s) a small pack
    // takes less, and two packs would carry the same clock.
    if (d.muxRateBytes <= 0 || size <= 0)
        return 0;
    return std::max<uint32_t>(1, uint32_t(int64_t(size) * 90000 / d.muxRateBytes));
}

PacketRecord recordOf(const DemuxState& d, const PacketHeader& h)
{
    return { h.pos, h.packetLength, d.bytesWritten, h.payloadStart, d.packSize };
}
