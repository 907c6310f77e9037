// Rules every part of the stream engine applies to one block of an MPEG-1 system stream.
#include "cutter/engine_parts.h"
#include "cutter/stream_constants.h"

bool isStartCodeAt(const uint8_t* b, int size, int pos, uint8_t code)
{
    return pos >= 0 && pos + 4 <= size && b[pos] == 0 && b[pos + 1] == 0 && b[pos + 2] == 1
        && b[pos + 3] == code;
}

int findAvPacket(const uint8_t* b, int from, int last)
{
    // One pass that checks the code byte with the prefix: the walk from a block's start would
    // otherwise stop at its pack header and system header first.
    return findEitherStartCode(b, from, last, audioStream0Code, videoStream0Code);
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
    return d.muxRateBytes > 0 ? uint32_t(int64_t(size) * 90000 / d.muxRateBytes) : 0;
}

PacketRecord recordOf(const DemuxState& d, const PacketHeader& h)
{
    return { h.pos, h.packetLength, d.bytesWritten, h.payloadStart, d.packSize };
}
