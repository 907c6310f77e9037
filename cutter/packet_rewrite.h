// Byte rules of MPEG-1 system stream packs and packets (ISO/IEC 11172-1), applied in place to
// one block in memory. Every function is bounded by the block size it is given.
#pragma once

#include <cstdint>

#include "cutter/stream_constants.h"

// Reads a 5-byte time stamp field (prefix, bits 32..30, marker, bits 29..15, marker, bits 14..0,
// marker). Bit 32 is dropped. Sets markersOk when all three marker bits are 1. Inline, as the
// writer below: every block's clock and stamps go through them.
inline uint32_t readTimeStamp(const uint8_t* f, bool* markersOk)
{
    // ISO/IEC 11172-1, 2.4.3.2: '4-bit prefix' [32..30] '1' [29..15] '1' [14..0] '1'.
    if (markersOk)
        *markersOk = (f[0] & 1) && (f[2] & 1) && (f[4] & 1);
    return (uint32_t((f[0] >> 1) & 0x03) << 30) | (uint32_t(f[1]) << 22)
        | (uint32_t(f[2] >> 1) << 15) | (uint32_t(f[3]) << 7) | uint32_t(f[4] >> 1);
}
// Writes value as a 5-byte time stamp field with the given 4-bit prefix; bit 32 is written as 0.
inline void writeTimeStamp(uint8_t* f, uint32_t v, uint8_t prefix)
{
    f[0] = uint8_t((prefix << 4) | (((v >> 30) & 0x03) << 1) | 1);
    f[1] = uint8_t(v >> 22);
    f[2] = uint8_t((((v >> 15) & 0x7F) << 1) | 1);
    f[3] = uint8_t(v >> 7);
    f[4] = uint8_t(((v & 0x7F) << 1) | 1);
}
// The system clock of an output position: (bytesWritten + 9) x 90000 / muxRateBytes, truncated
// and taken modulo 2^32. A rate of 0 gives 0.
uint32_t rebasedScr(int64_t bytesWritten, int32_t muxRateBytes);

// An audio or video packet header as parsed from a block; all offsets are block offsets.
struct PacketHeader {
    int pos; // the start code
    int packetLength; // bytes after the length field
    int end; // pos + 6 + packetLength, never beyond the block
    int payloadStart; // first payload byte
    int payloadLength; // end - payloadStart
    int ptsAt; // PTS field, or -1
    int dtsAt; // DTS field, or -1
};

// Parses the packet whose start code is at pos: stuffing bytes FF, the STD buffer bytes (first
// byte 0x40 or above), then PTS and DTS (first byte 0x30 or above), PTS alone (0x20..0x2F) or the
// byte 0F. False when the packet or its header does not lie wholly inside the block's size bytes.
// Inline: the engine parses every packet of every block.
inline bool parsePacketHeader(const uint8_t* b, int size, int pos, PacketHeader* h)
{
    if (pos < 0 || pos + packetHeaderBytes > size)
        return false;
    int length = (b[pos + 4] << 8) | b[pos + 5];
    int end = pos + packetHeaderBytes + length;
    if (end > size)
        return false;
    int i = pos + packetHeaderBytes;
    while (i < end && b[i] == 0xFF)
        i++;
    if (i < end && b[i] >= 0x40)
        i += 2; // STD_buffer_scale and STD_buffer_size
    h->ptsAt = -1;
    h->dtsAt = -1;
    if (i < end) {
        uint8_t first = b[i];
        if (first >= 0x30) {
            h->ptsAt = i;
            h->dtsAt = i + timeStampBytes;
            i += 2 * timeStampBytes;
        } else if (first >= 0x20) {
            h->ptsAt = i;
            i += timeStampBytes;
        } else if (first == 0x0F) {
            i += 1;
        }
    }
    if (i > end)
        return false;
    h->pos = pos;
    h->packetLength = length;
    h->end = end;
    h->payloadStart = i;
    h->payloadLength = end - i;
    return true;
}

// Moves a stamp field by newScr - oldScr, writing it with the given prefix (newScr when its
// marker bits are wrong).
inline void rebaseStamp(uint8_t* field, uint8_t prefix, uint32_t newScr, uint32_t oldScr)
{
    bool markersOk = false;
    uint32_t old = readTimeStamp(field, &markersOk);
    if (!markersOk)
        old = oldScr;
    writeTimeStamp(field, old + newScr - oldScr, prefix);
}
// Moves the packet's PTS and DTS by newScr - oldScr (modulo 2^32), keeping their prefixes. A
// stamp with a wrong marker bit becomes newScr. Inline: every packet's stamps go through it.
inline void rebasePacketStamps(uint8_t* b, const PacketHeader& h, uint32_t newScr, uint32_t oldScr)
{
    if (h.ptsAt < 0)
        return;
    if (h.dtsAt >= 0) {
        rebaseStamp(b + h.ptsAt, ptsBeforeDtsPrefix, newScr, oldScr);
        rebaseStamp(b + h.dtsAt, dtsPrefix, newScr, oldScr);
    } else {
        rebaseStamp(b + h.ptsAt, ptsAlonePrefix, newScr, oldScr);
    }
}

// Fills n freed bytes: a padding packet 00 00 01 BE, length n - 6, then 0F and FF bytes when
// n >= 6; else n zero bytes.
void fillFreedBytes(uint8_t* at, int n);
// Shortens the packet so that its payload starts at payload offset k: packet_length drops by k,
// the payload from k moves to the payload start and the k bytes left at the end are filled.
void shortenPacketFront(uint8_t* block, const PacketHeader& header, int k);
// As shortenPacketFront, and the packet's header then carries the given PTS and DTS (its STD
// buffer bytes kept, stuffing dropped). False, with nothing changed, when they do not fit.
bool restampPacketFront(
    uint8_t* block, const PacketHeader& header, int k, uint32_t pts, uint32_t dts);
// Ends the packet at block offset newEnd (inside its payload); the bytes up to its old end are
// filled.
void shortenPacketEnd(uint8_t* block, const PacketHeader& header, int newEnd);
// Turns the packet into a padding packet of the same length: code byte BE, then 0F and FF bytes.
void padOutPacket(uint8_t* block, const PacketHeader& header);

// First position p in from..last (inclusive) where 00 00 01 code starts, or -1. The caller keeps
// last + 3 inside the buffer.
int findStartCode(const uint8_t* block, int from, int last, uint8_t code);
// First position p in from..last (inclusive) where 00 00 01 code or 00 00 01 other starts, or
// -1. The caller keeps last + 3 inside the buffer.
int findEitherStartCode(const uint8_t* block, int from, int last, uint8_t code, uint8_t other);
// First position p in from..last (inclusive) of 00 00 01 followed by any code byte, or -1.
int findStartCodePrefix(const uint8_t* block, int from, int last);
// First position p in from..last (inclusive) of an audio frame sync: FF, then a byte whose top
// four bits are 1111 (ISO/IEC 11172-3, 2.4.2.3), or -1. The caller keeps last + 1 inside.
int findFrameSync(const uint8_t* block, int from, int last);

// An MPEG audio frame header (ISO/IEC 11172-3, 2.4.1.3; the lower sampling frequencies of
// ISO/IEC 13818-3 too): false unless h holds a sync and valid layer, bit rate and sampling
// frequency fields; else the frame's length in bytes and its duration in 90 kHz ticks.
bool parseAudioFrameHeader(const uint8_t* h, int* lengthBytes, double* ticks);
// What the frames of one audio stream share: ID, layer and sampling frequency (ISO/IEC 11172-3,
// 2.4.1.3) in `kind` (never 0; 0 when not known), and in `header` every header bit but padding,
// private and mode extension (sameStreamBits) when its frames all have one bit rate (else 0).
struct AudioKind {
    uint16_t kind = 0;
    uint32_t header = 0;
};
inline uint16_t audioKindOf(const uint8_t* h)
{
    return uint16_t(((h[1] & 0x1E) << 8) | (h[2] & 0x0C) | 1);
}
inline uint32_t audioHeaderBitsOf(const uint8_t* h)
{
    return (uint32_t(h[1]) << 16) | (uint32_t(h[2] & 0xFC) << 8) | uint32_t(h[3] & 0xCF);
}
// The kind of the audio frames in the bytes at b (payloads of a stream's packets, in order):
// that of the first chain of at least three valid headers each one frame length behind the one
// before and of the same kind, with their header bits when eight or more all have them alike;
// none when there is no such chain.
AudioKind chainedAudioKind(const uint8_t* b, int n);
// The block offset of the first audio frame in the packet's payload: the first valid frame
// header that one frame length on is followed by one alike but for the bits that change from
// frame to frame (or by one alike but for its bit rate, into which an earlier header of another
// bit rate leads: a variable bit rate stream), failing that the first followed by one of the same
// layer and sampling frequency or whose frame ends exactly at the packet's end; without
// verifiedOnly, failing those, the first whose follower lies beyond the packet. -1 when there is
// none. A header of another kind than the stream's (when known) is no frame: the sync pattern
// turns up in the audio data, and small packets often hold no true frame start at all. In a
// stream of one bit rate, a header unlike the stream's (other than in padding, private and mode
// extension) holds only when followed by one equal to it; one like it holds as well when its
// follower lies beyond the packet (packets smaller than a frame never show two headers).
int firstAudioFrame(
    const uint8_t* block, const PacketHeader& header, bool verifiedOnly, AudioKind kind = {});
// The block offsets of the audio frames that start in the packet's payload: the first frame
// (firstAudioFrame), then one frame length after another while a valid header follows. Returns
// how many were found, at most max.
int findAudioFrames(
    const uint8_t* block, const PacketHeader& header, int* starts, int max, AudioKind kind = {});
// As findAudioFrames, with the first frame at block offset first (none when -1).
int audioFramesFrom(const uint8_t* block, const PacketHeader& header, int first, int* starts, int max);
// Removes the packet's PTS and DTS: the header keeps its length, the stamps become stuffing
// bytes before the STD buffer bytes, and the byte 0F closes it.
void dropPacketStamps(uint8_t* block, const PacketHeader& header);
// The picture period in 90 kHz ticks of a picture_rate code of a video sequence header
// (ISO/IEC 11172-2, 2.4.3.2), 0 for a reserved code.
double picturePeriodTicks(int pictureRateCode);
