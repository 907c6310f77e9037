// The pack and packet walk over MPEG-1 system streams and Video CD tracks.
#include "cutter/pack_walker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "cutter/packet_rewrite.h"
#include "cutter/stream_constants.h"
#include "cutter/video_cd_sectors.h"

namespace {

constexpr int slack = readerSlack;
// What the walk looks at to find a block: the block and the header of the element behind it,
// whose length it takes only when that element lies wholly in the window. A block's bytes plus
// the largest element make sure no decision depends on where the window ends; a small pack
// needs this much, a pack cut packet by packet up to maxBlockSize and that largest element.
constexpr int largestElement = packetHeaderBytes + 65535;
constexpr int smallPackLookahead = maxPackSize + 4 + largestElement + slack;
constexpr int blockLookahead = maxBlockSize + 4 * packetHeaderBytes;
// The walk's refills find the bytes behind the window read ahead (see readerKeep).
static_assert(blockLookahead <= readerKeep && smallPackLookahead <= readerKeep);

bool isPrefix(const uint8_t* b)
{
    return b[0] == 0 && b[1] == 0 && b[2] == 1;
}

int muxRateOf(const uint8_t* pack)
{
    return ((pack[9] & 0x7F) << 15) | (pack[10] << 7) | (pack[11] >> 1);
}

// The next MPEG-1 pack header at or after the window offset from (the reader refilled as it
// goes); the reader's position is moved to it. False at the input's end.
bool resyncToPack(StreamReader& r, int from)
{
    advanceReader(r, from);
    for (;;) {
        int n = fillReader(r, 64 * 1024);
        if (n < mpeg1PackHeaderSize)
            return false;
        const uint8_t* b = readerAt(r);
        int last = n - mpeg1PackHeaderSize;
        for (int p = findStartCode(b, 0, last, packStartCode); p >= 0;
             p = findStartCode(b, p + 1, last, packStartCode)) {
            if (isMpeg1PackHeader(b + p, n - p)) {
                advanceReader(r, p);
                return true;
            }
        }
        advanceReader(r, last + 1);
    }
}

} // namespace

int zeroFillLength(const uint8_t* b, int n)
{
    // The zeros run to the first other byte; a prefix among them can only be the one whose 01
    // is that byte.
    int q = 0;
    for (uint64_t word; q + 8 <= n; q += 8) { // eight bytes at a time first
        std::memcpy(&word, b + q, 8);
        if (word != 0)
            break;
    }
    while (q < n && b[q] == 0)
        q++;
    if (q == n)
        return n;
    return b[q] == 1 && q >= 2 ? q - 2 : 0;
}

int packBlockLength(const uint8_t* b, int n)
{
    if (!isMpeg1PackHeader(b, n))
        return 0;
    int p = mpeg1PackHeaderSize;
    while (p + 4 <= n) {
        if (isPrefix(b + p) && b[p + 3] == packStartCode)
            break;
        int length = elementLength(b + p, n - p);
        if (length <= 0) {
            int zeros = zeroFillLength(b + p, n - p);
            return zeros > 0 ? p + zeros : n;
        }
        p += length;
    }
    return p < n ? p : n;
}

namespace {

// Notes the span of the pack whose header is at b and whose elements have been walked to `from`:
// the walk goes on by the elements' lengths to the next pack header within the n bytes at hand.
// True when more bytes would not change what it found: it reached the next pack header or the
// end code.
bool notePackSpan(StreamReader& r, const uint8_t* b, int n, int from)
{
    r.packSpan = 0;
    r.packTicks = 0;
    int p = from;
    while (p + 4 <= n) {
        int length = elementLength(b + p, n - p);
        if (length <= 0)
            return false;
        if (b[p + 3] == packStartCode)
            break;
        if (b[p + 3] == 0xB9)
            return true;
        p += length;
    }
    if (p + mpeg1PackHeaderSize > n || !isMpeg1PackHeader(b + p, n - p))
        return false;
    int32_t ticks = int32_t(readTimeStamp(b + p + 4, nullptr) - readTimeStamp(b + 4, nullptr));
    // Ten seconds between two packs is no clock the pack's bytes follow. A next clock that is not
    // ahead (VLC's runs back by a few tenths of a second at times) holds the pack's packets at
    // its own clock: advanced at the mux rate field, whatever that says, the clock of the pack's
    // last packets would run past the next pack's by as much as the pack's bytes take at it.
    if (ticks < 10 * 90000) {
        r.packSpan = p;
        r.packTicks = uint32_t(std::max(ticks, 0));
    }
    return true;
}

} // namespace

uint8_t* nextBlock(StreamReader& r, int* size)
{
    if (!r.buffer)
        return nullptr;
    if (r.sectors) {
        int n = fillReader(r, 2 * rawSectorSize + sectorSyncBytes);
        if (n < rawSectorSize || readerOffset(r) + rawSectorSize > r.limit)
            return nullptr;
        uint8_t* b = readerAt(r);
        // A sector cut short, or bytes lost before one (a damaged copy), puts the sectors behind
        // it off their grid: when no sync follows a sector's length on but a sync less than a
        // sector ahead does, with another sync a sector's length behind it, the walk goes on
        // from there (the damaged sector's bytes go). A sector without its sync in its place
        // (say, one a read error left zero) stays as it is.
        if (n >= 2 * rawSectorSize + sectorSyncBytes && findSectorSync(b + rawSectorSize, 1) < 0) {
            int shift = 0;
            for (int q = 1, s; q < rawSectorSize && (s = findSectorSync(b + q, rawSectorSize - q)) >= 0;
                 q += s + 1) {
                if (findSectorSync(b + q + s + rawSectorSize, 1) >= 0) {
                    shift = q + s;
                    break;
                }
            }
            if (shift > 0) {
                advanceReader(r, shift); // the sector there has its sync and one behind it
                return nextBlock(r, size);
            }
        }
        r.blockOffset = readerOffset(r);
        advanceReader(r, rawSectorSize);
        *size = rawSectorSize;
        return b;
    }
    // Most blocks are found in the smaller lookahead, which keeps the bytes the window moves
    // along at each refill few; a block that may need more is found again in the larger one.
    int lookahead = smallPackLookahead;
    for (;;) {
        int n = fillReader(r, lookahead);
        uint8_t* b = readerAt(r);
        int first = elementLength(b, n);
        if (first == 0 || first == -1) {
            // Bytes that are no element: walk on from the next pack header.
            if (n < 4 || !resyncToPack(r, 1))
                return nullptr;
            continue;
        }
        if (b[3] == 0xB9) {
            advanceReader(r, 4);
            continue;
        }
        int end = 0;
        bool hasPack = b[3] == packStartCode;
        if (hasPack) {
            std::memcpy(r.pack, b, mpeg1PackHeaderSize);
            r.packKnown = true;
            r.packOffset = readerOffset(r);
            // A pack no longer than a sector stays whole.
            int p = mpeg1PackHeaderSize;
            while (p <= maxPackSize && p < n) {
                int length = elementLength(b + p, n - p);
                if (length <= 0 || b[p + 3] == packStartCode || b[p + 3] == 0xB9)
                    break;
                p += length;
            }
            // Zero bytes that fill a pack up to its sector's size belong to it.
            if (p <= maxPackSize)
                p += zeroFillLength(b + p, std::min(n, maxPackSize + 3) - p);
            // Whole unless its packets run past a sector's size: the pack ends at the next pack
            // header, the end code, the input's end, or bytes the walk steps over.
            bool whole = p <= maxPackSize;
            if (whole) {
                end = p;
            } else if (!notePackSpan(r, b, std::min(n, blockLookahead), p)
                && n < blockLookahead && lookahead < blockLookahead && !r.atEnd) {
                // The span looked at is the same wherever the window's end lies: a pack whose
                // next pack header lies beyond the bytes at hand is looked at again with the
                // larger lookahead (most packs are found in the smaller one, whose refills move
                // fewer bytes).
                lookahead = blockLookahead;
                continue;
            }
        }
        if (end == 0) {
            // One packet with the system header and padding before it and padding behind it.
            int p = hasPack ? mpeg1PackHeaderSize : 0;
            bool main = false;
            while (p < n) {
                int length = elementLength(b + p, n - p);
                if (length <= 0 || b[p + 3] == packStartCode || b[p + 3] == 0xB9)
                    break;
                uint8_t code = b[p + 3];
                bool padding = code == paddingStreamCode;
                if (main && !padding)
                    break;
                if (p + length > maxBlockSize - mpeg1PackHeaderSize && p > 0)
                    break;
                main = main || (!padding && code != systemHeaderCode);
                p += length;
            }
            end = p;
        }
        if (lookahead < blockLookahead && !r.atEnd && end + largestElement + slack > n) {
            lookahead = blockLookahead;
            continue;
        }
        lookahead = smallPackLookahead;
        if (end == 0) {
            if (!resyncToPack(r, 1))
                return nullptr;
            continue;
        }
        int64_t offset = readerOffset(r);
        if (offset + end > r.limit)
            return nullptr;
        r.blockOffset = offset;
        advanceReader(r, end);
        if (hasPack || !r.packKnown) {
            *size = end;
            return b;
        }
        // The packet's own pack header: its pack's, with the clock of the packet's first byte.
        uint8_t* h = b - mpeg1PackHeaderSize;
        windowChanging(r, h, mpeg1PackHeaderSize);
        std::memcpy(h, r.pack, mpeg1PackHeaderSize);
        int64_t rate = int64_t(muxRateOf(r.pack)) * 50;
        uint32_t scr = readTimeStamp(r.pack + 4, nullptr);
        if (r.packSpan > 0)
            rate = r.packTicks > 0 ? std::max(rate, int64_t(r.packSpan) * 90000 / r.packTicks) : 0;
        if (rate > 0)
            scr += uint32_t((offset - r.packOffset) * 90000 / rate);
        writeTimeStamp(h + 4, scr, 0x2);
        *size = end + mpeg1PackHeaderSize;
        return h;
    }
}
