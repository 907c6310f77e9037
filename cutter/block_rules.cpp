// Rules every part of the stream engine applies to one block of an MPEG-1 system stream.
#include <algorithm>

#include "cutter/engine_parts.h"
#include "cutter/pack_walker.h"
#include "cutter/stream_constants.h"

void noteAvPackets(DemuxState& d, const uint8_t* b, int size)
{
    NotedPackets& n = d.noted;
    n.block = nullptr;
    n.size = size;
    n.firstCode = findAvPacket(b, 0, size - 7);
    n.count = 0;
    n.audio = n.video = false;
    bool tooMany = forEachAvPacketFrom(b, size, n.firstCode, [&](int p, const PacketHeader& h) {
        if (n.count == maxNotedPackets)
            return true; // the walks go on without a note
        n.headers[n.count++] = h;
        (b[p + 3] == audioStream0Code ? n.audio : n.video) = true;
        return false;
    });
    if (!tooMany)
        n.block = b;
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

PacketRecord recordOf(const DemuxState& d, const PacketHeader& h)
{
    return { h.pos, h.packetLength, d.bytesWritten, h.payloadStart, d.packSize };
}
