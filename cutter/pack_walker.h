// Walks an MPEG-1 system stream (ISO/IEC 11172-1) or a Video CD track from its own lengths and
// hands it to the engine one block at a time, reading the input in large sequential chunks.
//
// A block of a Video CD track is one raw 2352-byte sector. A block of a plain stream is one pack
// when the whole pack (pack header, optional system header, packets) is no longer than a sector;
// a larger pack is handed out one packet at a time (padding packets stay with the packet before
// them), each such packet behind a copy of its pack's header whose clock is advanced by the
// bytes that precede the packet at the pack's mux rate (ISO/IEC 11172-1, 2.4.4.2), or at the rate
// the next pack's clock shows when that is higher (a mux rate field too small would carry the
// clock past the next pack's and past the packets' decoding times), and not at all when the next
// pack's clock is not ahead of its own. Every block
// thus holds at most one audio or video packet unless the input's own small pack holds more.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cutter/stream_constants.h"

// The largest block a plain stream gives: a pack header, a system header and padding packets
// around one packet of at most 65535 + 6 bytes are cut at this size.
constexpr int maxBlockSize = 256 * 1024;
constexpr int mpeg1PackHeaderSize = 12;
// Room in front of the window for a pack header put before a packet, and a window's size.
constexpr int readerHeadroom = 64;
constexpr int readerWindow = 640 * 1024;
// The reader's buffers, each readerHeadroom bytes, a window and zeroed slack, used in turn: the
// one being walked, the one before it (whose bytes the output may still be writing from), and
// the one after it, which a read-ahead thread fills from the input meanwhile, readerKeep bytes
// in: a refill copies the bytes not yet handed out (fewer than the walk ever asks to see at
// once) in front of them. A refill that finds no read-ahead for its bytes reads them itself.
constexpr int readerBuffers = 3;
constexpr int readerKeep = 260 * 1024;
constexpr int readerSlack = 64;
constexpr int readerBufferSize = readerHeadroom + readerWindow + readerSlack;
struct ReadAhead;

struct StreamReader {
    FILE* input;
    uint8_t* buffers[readerBuffers] = {};
    int current = 0; // the buffer being walked
    uint8_t* buffer; // readerHeadroom bytes before the window's first byte, in buffers[current]
    ReadAhead* ahead = nullptr; // the read-ahead thread, once started
    uint8_t* scratch; // maxBlockSize bytes and slack: an output block read back
    int64_t bufferOffset; // input offset of the window's first byte
    int length; // valid bytes in the window
    int pos; // the next byte to hand out, a window offset
    bool atEnd; // nothing lies in the input beyond the window's bytes
    bool sectors; // every block is one raw sector
    bool packKnown; // pack holds the header the next packets belong to
    uint8_t pack[mpeg1PackHeaderSize];
    int64_t packOffset; // input offset of that header
    // The bytes from that header to the next pack header and the clock ticks between the two
    // (0 when the next clock is not ahead), when the next one lay in the window and less than
    // ten seconds ahead; packSpan is 0 otherwise.
    int packSpan;
    uint32_t packTicks;
    int64_t limit; // blocks end at or before this input offset
    int64_t clipStart; // a clip's blocks begin at or after this input offset
    int64_t blockOffset; // input offset of the block handed out last (its first real byte)
    // Called before bytes of a buffer change (a refill or a read-ahead into it, a pack header put
    // in front of a packet, the buffers' release), for whoever still refers to them; may be null.
    void (*windowChange)(void* context, const uint8_t* from, int64_t n) = nullptr;
    void* windowChangeContext = nullptr;
};

// Reads n bytes at offset of the file into b, as many as it has (got); false when fewer came.
bool preadAll(int fd, uint8_t* b, int64_t n, int64_t offset, int64_t* got);
// Allocates the reader's buffers (once) for the input; false when memory is short.
bool openReader(StreamReader& r, FILE* input);
void releaseReader(StreamReader& r);
// Places the reader at an input offset, forgetting the pack it was in; blocks then end by limit.
void seekReader(StreamReader& r, int64_t offset, int64_t limit);
// Ensures that n bytes from the reader's position are in the window (fewer at the input's end);
// returns the bytes available. n is at most readerWindow; a refill for at most readerKeep bytes
// finds the bytes behind them read ahead.
int refillReader(StreamReader& r, int n);
inline int fillReader(StreamReader& r, int n)
{
    // Most calls find the bytes in the window already.
    if (r.length - r.pos >= n || r.atEnd)
        return r.length - r.pos;
    return refillReader(r, n);
}
// The window's bytes from the reader's position on.
inline uint8_t* readerAt(StreamReader& r)
{
    return r.buffer + readerHeadroom + r.pos;
}
inline int64_t readerOffset(const StreamReader& r)
{
    return r.bufferOffset + r.pos;
}
// The n input bytes from the reader's position on, as the window holds them, or null when the
// window holds fewer (the bytes not yet handed out are the input's own).
inline const uint8_t* readerAhead(StreamReader& r, int n)
{
    return r.length - r.pos >= n ? readerAt(r) : nullptr;
}
// Tells the windowChange hook that n bytes from `from` on are about to change.
void windowChanging(StreamReader& r, const uint8_t* from, int64_t n);
// Skips n bytes of the window.
void advanceReader(StreamReader& r, int n);

// The next block: its first byte and size, or null at the limit or the input's end (a partial
// sector or a truncated packet is not handed out).
uint8_t* nextBlock(StreamReader& r, int* size);

// Whether b holds an MPEG-1 pack header (ISO/IEC 11172-1, 2.4.3.2: '0010', markers set).
inline bool isMpeg1PackHeader(const uint8_t* b, int n)
{
    return n >= mpeg1PackHeaderSize && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == packStartCode
        && (b[4] & 0xF1) == 0x21 && (b[6] & 1) && (b[8] & 1) && (b[9] & 0x80) && (b[11] & 1);
}
// The length of the system stream element whose start code is at b (pack header 12, end code 4,
// system header and packets 6 + their length), 0 when b holds none or too few of its bytes are
// available (n), -1 for an MPEG-2 pack header. Inline: the walk takes it for every element.
inline int elementLength(const uint8_t* b, int n)
{
    if (n < 4 || b[0] != 0 || b[1] != 0 || b[2] != 1)
        return 0;
    uint8_t code = b[3];
    if (code == packStartCode) {
        if (n >= 5 && (b[4] & 0xC0) == 0x40)
            return -1; // ISO/IEC 13818-1 pack header
        return isMpeg1PackHeader(b, n) ? mpeg1PackHeaderSize : 0;
    }
    if (code == 0xB9)
        return 4; // ISO 11172 end code
    if (code < systemHeaderCode || n < packetHeaderBytes)
        return 0;
    int length = packetHeaderBytes + ((b[4] << 8) | b[5]);
    return length <= n ? length : 0;
}
// How many zero bytes at b fill up to the next start code prefix (or to n); 0 when other bytes
// come first.
int zeroFillLength(const uint8_t* b, int n);
// The size of the plain-stream block at b (a pack header and what belongs to it up to the next
// pack header, or n), as the engine writes blocks; 0 when b does not start one.
int packBlockLength(const uint8_t* b, int n);
