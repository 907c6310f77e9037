// Rules every part of the stream engine applies to one block of an MPEG-1 system stream.
#include <algorithm>
#include <cstring>

#include "cutter/engine_parts.h"
#include "cutter/pack_walker.h"
#include "cutter/stream_constants.h"

// Helpers that work on one block in memory: they note its audio and video packets, turn packets of
// other streams into padding, and find or compare the sequence header in front of a GOP. What must
// outlast a call is kept in DemuxState: the packet notes and the last sequence header noted for
// the output.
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
    // The block pointer stays null when the packets outnumber the table, so a partial list is
    // never taken for a complete one.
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
        // A packet with no byte behind its header is left as it is.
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
    // The offset is the output size so far, so the record must be made before this block is
    // counted in bytesWritten.
    return { h.pos, h.packetLength, d.bytesWritten, h.payloadStart, d.packSize };
}

// The length stops at the first later start code: header at 100, user data at 240, GOP at 300
// gives 140, not 200. An overlong header returns -1 with *length already set.
int sequenceHeaderInFront(const uint8_t* b, const PacketHeader& h, int gop, int* length)
{
    int found = -1, end = -1;
    for (int p = findStartCodePrefix(
             b, std::max(h.payloadStart, gop - 2 * maxSequenceHeaderBytes), gop - 4);
         p >= 0 && p <= gop - 4; p = findStartCodePrefix(b, p + 3, gop - 4)) {
        uint8_t code = b[p + 3];
        if (code == sequenceHeaderCode) {
            found = p;
            end = -1;
        } else if (code <= 0xAF) {
            found = -1; // a picture or slice: the header was a picture's before
        } else if (found >= 0 && end < 0) {
            end = p; // user data or an extension behind the header
        }
    }
    if (found < 0)
        return -1;
    *length = (end < 0 ? gop : end) - found;
    return *length <= maxSequenceHeaderBytes ? found : -1;
}

bool isOutputSequence(const DemuxState& d, const uint8_t* header, int n)
{
    return n == d.outputSequenceLength && std::memcmp(header, d.outputSequence, size_t(n)) == 0;
}

void noteOutputSequence(DemuxState& d, const uint8_t* header, int n)
{
    // An overlong header leaves the one noted before in place.
    if (n > maxSequenceHeaderBytes)
        return;
    std::memcpy(d.outputSequence, header, size_t(n));
    d.outputSequenceLength = n;
}
