// Byte rules of MPEG-1 system stream packs and packets (ISO/IEC 11172-1), in place in a block.
#include "cutter/packet_rewrite.h"

#include <cmath>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "cutter/stream_constants.h"

uint32_t rebasedScr(int64_t bytesWritten, int32_t muxRateBytes)
{
    if (muxRateBytes <= 0)
        return 0;
    // The 9 bytes put the clock at the last byte of the SCR field (ISO/IEC 11172-1, 2.4.4.2).
    double scr = std::trunc((double(bytesWritten) + 9) * 90000.0 / double(muxRateBytes));
    return uint32_t(uint64_t(std::fmod(scr, 4294967296.0)));
}

void fillFreedBytes(uint8_t* at, int n)
{
    if (n < packetHeaderBytes) {
        std::memset(at, 0, size_t(n > 0 ? n : 0));
        return;
    }
    int length = n - packetHeaderBytes;
    at[0] = 0;
    at[1] = 0;
    at[2] = 1;
    at[3] = paddingStreamCode;
    at[4] = uint8_t(length >> 8);
    at[5] = uint8_t(length);
    if (length > 0) {
        at[6] = 0x0F;
        std::memset(at + 7, 0xFF, size_t(length - 1));
    }
}

static void setPacketLength(uint8_t* b, int pos, int length)
{
    b[pos + 4] = uint8_t(length >> 8);
    b[pos + 5] = uint8_t(length);
}

void shortenPacketFront(uint8_t* b, const PacketHeader& h, int k)
{
    setPacketLength(b, h.pos, h.packetLength - k);
    std::memmove(b + h.payloadStart, b + h.payloadStart + k, size_t(h.payloadLength - k));
    fillFreedBytes(b + h.end - k, k);
}

bool restampPacketFront(uint8_t* b, const PacketHeader& h, int k, uint32_t pts, uint32_t dts)
{
    int first = h.pos + packetHeaderBytes;
    int std = h.ptsAt - 2 >= first && (b[h.ptsAt - 2] & 0xC0) == 0x40 ? 2 : 0;
    if (h.ptsAt < 0)
        std = h.payloadStart - 3 >= first && (b[h.payloadStart - 3] & 0xC0) == 0x40 ? 2 : 0;
    uint8_t stdBytes[2] = { 0, 0 };
    if (std)
        std::memcpy(stdBytes, b + (h.ptsAt >= 0 ? h.ptsAt : h.payloadStart - 1) - 2, 2);
    int headerLength = std + 2 * timeStampBytes;
    int payloadLength = h.payloadLength - k;
    int newEnd = first + headerLength + payloadLength;
    if (k < 0 || payloadLength < 0 || newEnd > h.end)
        return false;
    // Fewer freed bytes than a padding packet takes become stuffing bytes of the header
    // (ISO/IEC 11172-1, 2.4.3.3), so that the block's packets still follow each other.
    int stuffing = h.end - newEnd < packetHeaderBytes ? h.end - newEnd : 0;
    headerLength += stuffing;
    newEnd += stuffing;
    std::memmove(b + first + headerLength, b + h.payloadStart + k, size_t(payloadLength));
    std::memset(b + first, 0xFF, size_t(stuffing));
    int at = first + stuffing;
    std::memcpy(b + at, stdBytes, size_t(std));
    writeTimeStamp(b + at + std, pts, ptsBeforeDtsPrefix);
    writeTimeStamp(b + at + std + timeStampBytes, dts, dtsPrefix);
    setPacketLength(b, h.pos, newEnd - first);
    fillFreedBytes(b + newEnd, h.end - newEnd);
    return true;
}

void shortenPacketEnd(uint8_t* b, const PacketHeader& h, int newEnd)
{
    setPacketLength(b, h.pos, newEnd - h.pos - packetHeaderBytes);
    fillFreedBytes(b + newEnd, h.end - newEnd);
}

void padOutPacket(uint8_t* b, const PacketHeader& h)
{
    b[h.pos + 3] = paddingStreamCode;
    if (h.packetLength == 0)
        return;
    b[h.pos + packetHeaderBytes] = 0x0F;
    std::memset(b + h.pos + packetHeaderBytes + 1, 0xFF, size_t(h.packetLength - 1));
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Thirty-two positions at a time where the processor has AVX2: a prefix starts where this byte
// and the next are 00 and the one after is 01. The bit of each position of b..b+31 that starts
// a prefix; the loads reach b[33].
__attribute__((target("avx2"))) inline unsigned prefixMask(const uint8_t* b)
{
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi8(1);
    __m256i z01 = _mm256_cmpeq_epi8(
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 1))),
        zero);
    __m256i o2
        = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2)), one);
    return unsigned(_mm256_movemask_epi8(_mm256_and_si256(z01, o2)));
}

// As prefixMask, for prefixes followed by code byte c0 or c1 (broadcast); the loads reach b[34].
__attribute__((target("avx2"))) inline unsigned eitherMask(const uint8_t* b, __m256i c0, __m256i c1)
{
    __m256i b3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 3));
    __m256i k3 = _mm256_or_si256(_mm256_cmpeq_epi8(b3, c0), _mm256_cmpeq_epi8(b3, c1));
    return prefixMask(b) & unsigned(_mm256_movemask_epi8(k3));
}

// The first prefix at p..last, p + 31 <= last. The range's last positions are looked at by a
// step that ends at last, its positions already looked at masked off, so no byte beyond
// b[last + 2] is read.
__attribute__((target("avx2"))) int findPrefixWide(const uint8_t* b, int p, int last)
{
    for (; p + 31 <= last; p += 32) {
        unsigned mask = prefixMask(b + p);
        if (mask)
            return p + __builtin_ctz(mask);
    }
    if (p > last)
        return -1;
    int q = last - 31;
    unsigned mask = prefixMask(b + q) & (~0u << (p - q));
    return mask ? q + __builtin_ctz(mask) : -1;
}

// The positions of b..b+31 where 01 and code byte c0 or c1 follow (the prefix's zeros
// unchecked), as bytes of FF; the loads reach b[34].
__attribute__((target("avx2"))) inline __m256i codeEnds(const uint8_t* b, __m256i c0, __m256i c1)
{
    const __m256i one = _mm256_set1_epi8(1);
    __m256i b3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 3));
    return _mm256_and_si256(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2)), one),
        _mm256_or_si256(_mm256_cmpeq_epi8(b3, c0), _mm256_cmpeq_epi8(b3, c1)));
}

// As findPrefixWide, for prefixes followed by either code byte; no byte beyond b[last + 3] is
// read. Sixty-four positions at a time, most of which hold no 01 followed by either code where a
// prefix would end: those are passed at three compares per thirty-two positions (the slice start
// codes of a picture, which a test for 00 01 alone stops at, go by as well).
__attribute__((target("avx2"))) int findEitherWide(
    const uint8_t* b, int p, int last, uint8_t code, uint8_t other)
{
    const __m256i c0 = _mm256_set1_epi8(char(code)), c1 = _mm256_set1_epi8(char(other));
    for (; p + 63 <= last; p += 64) {
        __m256i e = _mm256_or_si256(codeEnds(b + p, c0, c1), codeEnds(b + p + 32, c0, c1));
        if (_mm256_testz_si256(e, e))
            continue;
        unsigned m0 = eitherMask(b + p, c0, c1);
        if (m0)
            return p + __builtin_ctz(m0);
        unsigned m1 = eitherMask(b + p + 32, c0, c1);
        if (m1)
            return p + 32 + __builtin_ctz(m1);
    }
    if (p + 31 <= last) {
        unsigned mask = eitherMask(b + p, c0, c1);
        if (mask)
            return p + __builtin_ctz(mask);
        p += 32;
    }
    if (p > last)
        return -1;
    int q = last - 31;
    unsigned mask = eitherMask(b + q, c0, c1) & (~0u << (p - q));
    return mask ? q + __builtin_ctz(mask) : -1;
}

const bool haveAvx2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

int findStartCodePrefix(const uint8_t* b, int from, int last)
{
    int p = from < 0 ? 0 : from;
#if defined(__x86_64__) || defined(__i386__)
    if (haveAvx2 && p + 31 <= last)
        return findPrefixWide(b, p, last);
#endif
#ifdef __SSE2__
    // Sixteen positions at a time: the loads reach b[p + 17] <= b[last + 2].
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    for (; p + 15 <= last; p += 16) {
        __m128i z0 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p)), zero);
        __m128i z1
            = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p + 1)), zero);
        __m128i o2
            = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p + 2)), one);
        int mask = _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(z0, z1), o2));
        if (mask)
            return p + __builtin_ctz(unsigned(mask));
    }
#endif
    // Byte by byte: the third byte of a prefix is 01, so a larger one skips three positions.
    while (p <= last) {
        uint8_t c = b[p + 2];
        if (c > 1) {
            p += 3;
        } else if (c == 0) {
            p += 1;
        } else if (b[p] == 0 && b[p + 1] == 0) {
            return p;
        } else {
            p += 3;
        }
    }
    return -1;
}

int findStartCode(const uint8_t* b, int from, int last, uint8_t code)
{
    return findEitherStartCode(b, from, last, code, code);
}

int findEitherStartCode(const uint8_t* b, int from, int last, uint8_t code, uint8_t other)
{
    int p = from < 0 ? 0 : from;
    // Packets follow one another: the next one most often starts right there.
    if (p > last)
        return -1;
    if (b[p] == 0 && b[p + 1] == 0 && b[p + 2] == 1 && (b[p + 3] == code || b[p + 3] == other))
        return p;
#if defined(__x86_64__) || defined(__i386__)
    if (haveAvx2 && p + 31 <= last)
        return findEitherWide(b, p, last, code, other);
#endif
    for (p = findStartCodePrefix(b, p, last); p >= 0; p = findStartCodePrefix(b, p + 1, last)) {
        if (b[p + 3] == code || b[p + 3] == other)
            return p;
    }
    return -1;
}

int findFrameSync(const uint8_t* b, int from, int last)
{
    int p = from < 0 ? 0 : from;
    while (p <= last) {
        const void* ff = std::memchr(b + p, 0xFF, size_t(last - p + 1));
        if (!ff)
            return -1;
        p = int(static_cast<const uint8_t*>(ff) - b);
        if ((b[p + 1] & 0xF0) == 0xF0)
            return p;
        p++;
    }
    return -1;
}

bool parseAudioFrameHeader(const uint8_t* h, int* lengthBytes, double* ticks)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    bool mpeg1 = h[1] & 0x08;
    int layer = 4 - ((h[1] >> 1) & 3); // 1, 2, 3; 4 is reserved
    int rateIndex = h[2] >> 4;
    int frequencyIndex = (h[2] >> 2) & 3;
    if (!(h[1] & 0x10) || layer == 4 || rateIndex == 0 || rateIndex == 15 || frequencyIndex == 3)
        return false;
    static const int kbps[2][3][15] = {
        { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
            { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
            { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } },
        { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
            { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
            { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
    };
    static const int hz[3] = { 44100, 48000, 32000 };
    int frequency = mpeg1 ? hz[frequencyIndex] : hz[frequencyIndex] / 2;
    int bitRate = kbps[mpeg1][layer - 1][rateIndex] * 1000;
    int padding = (h[2] >> 1) & 1;
    int samples = layer == 1 ? 384 : (layer == 3 && !mpeg1 ? 576 : 1152);
    if (layer == 1)
        *lengthBytes = (12 * bitRate / frequency + padding) * 4;
    else
        *lengthBytes = samples / 8 * bitRate / frequency + padding;
    *ticks = samples * 90000.0 / frequency;
    return *lengthBytes > 4;
}

namespace {

// How the audio frame header at p of the given length is followed, one frame length on.
enum class FrameChain {
    broken, // by no header of the same layer and sampling frequency
    beyond, // the follower lies beyond the packet
    sameKind, // by a header of the same layer and sampling frequency, or by the packet's end
    // by a header that differs only in the bits that may change from frame to frame of one
    // stream (padding, private and mode extension bits): a constant bit rate stream's frame
    sameHeader,
};

// Header bits that are the same in every frame of a stream but for its bit rate (ISO/IEC
// 11172-3, 2.4.1.3): ID, layer, protection, sampling frequency, mode, copyright, original,
// emphasis.
bool sameStreamBits(const uint8_t* a, const uint8_t* b)
{
    return a[1] == b[1] && (a[2] & 0x0C) == (b[2] & 0x0C) && (a[3] & 0xCF) == (b[3] & 0xCF);
}

FrameChain frameChainAt(const uint8_t* b, const PacketHeader& h, int p, int length)
{
    int next = p + length;
    // A frame that ends exactly where its packet does holds too: some muxers put each frame in a
    // packet of its own, so that no packet ever shows the next header.
    if (next == h.end)
        return FrameChain::sameKind;
    if (next + 3 > h.end)
        return FrameChain::beyond;
    int nextLength;
    double ticks;
    if (!parseAudioFrameHeader(b + next, &nextLength, &ticks)
        || (b[next + 1] | 1) != (b[p + 1] | 1) || (b[next + 2] & 0x0C) != (b[p + 2] & 0x0C))
        return FrameChain::broken;
    if (next + 4 <= h.end && p + 4 <= h.end && sameStreamBits(b + p, b + next)
        && (b[next + 2] & 0xF0) == (b[p + 2] & 0xF0))
        return FrameChain::sameHeader;
    return FrameChain::sameKind;
}

} // namespace

// A frame's sync pattern also turns up in the audio data, so that bytes one frame length before
// a true frame can pass for a frame header of another bit rate. The first frame is the first
// header followed by one equal to it but for the bits that change from frame to frame; a header
// before it that leads straight into it with every stream bit but the bit rate alike is taken
// instead (a variable bit rate stream). Failing those, the first header followed by one of the
// same layer and sampling frequency, or whose frame ends exactly at the packet's end.
int firstAudioFrame(const uint8_t* b, const PacketHeader& h, bool verifiedOnly, AudioKind kind)
{
    int length = 0;
    double ticks = 0;
    int fallback = -1, sameKind = -1, heldBeyond = -1;
    constexpr int leadMax = 8;
    int leads[leadMax], leadLengths[leadMax], leadCount = 0;
    for (int p = findFrameSync(b, h.payloadStart, h.end - 3); p >= 0;
         p = findFrameSync(b, p + 1, h.end - 3)) {
        if (!parseAudioFrameHeader(b + p, &length, &ticks)
            || (kind.kind && audioKindOf(b + p) != kind.kind))
            continue;
        FrameChain chain = frameChainAt(b, h, p, length);
        if (chain == FrameChain::sameHeader) {
            for (int i = 0; i < leadCount; i++) {
                int q = leads[i];
                if (q + leadLengths[i] == p && q + 4 <= h.end && sameStreamBits(b + q, b + p))
                    return q;
            }
            return p;
        }
        // In a stream of one bit rate, weaker evidence holds only for a header like the stream's
        // (as far as the packet holds it: a header cut by its end is judged by its first bytes).
        if (kind.header
            && (p + 4 <= h.end ? audioHeaderBitsOf(b + p) != kind.header
                               : ((uint32_t(b[p + 1]) << 16) | (uint32_t(b[p + 2] & 0xFC) << 8))
                    != (kind.header & 0xFFFF00)))
            continue;
        if (chain == FrameChain::sameKind) {
            if (sameKind < 0)
                sameKind = p;
            if (leadCount < leadMax) {
                leads[leadCount] = p;
                leadLengths[leadCount++] = length;
            }
        }
        if (chain == FrameChain::beyond && fallback < 0)
            fallback = p;
        if (chain == FrameChain::beyond && kind.header && heldBeyond < 0)
            heldBeyond = p;
    }
    if (sameKind >= 0)
        return sameKind;
    if (heldBeyond >= 0)
        return heldBeyond;
    return verifiedOnly ? -1 : fallback;
}

int findAudioFrames(const uint8_t* b, const PacketHeader& h, int* starts, int max, AudioKind kind)
{
    return audioFramesFrom(b, h, firstAudioFrame(b, h, false, kind), starts, max);
}

AudioKind chainedAudioKind(const uint8_t* b, int n)
{
    // Eight frames of one bit rate tell a stream of one bit rate (a variable rate encoder soon
    // changes it); three of one kind tell the kind.
    constexpr int kindFrames = 3, rateFrames = 8;
    for (int p = findFrameSync(b, 0, n - 4); p >= 0; p = findFrameSync(b, p + 1, n - 4)) {
        int q = p, chained = 0, length = 0;
        double ticks;
        bool alike = true;
        while (q + 4 <= n && parseAudioFrameHeader(b + q, &length, &ticks)
            && audioKindOf(b + q) == audioKindOf(b + p)) {
            alike = alike && audioHeaderBitsOf(b + q) == audioHeaderBitsOf(b + p);
            chained++;
            q += length;
        }
        if (chained >= kindFrames) {
            bool oneRate = alike && chained >= rateFrames;
            return { audioKindOf(b + p), oneRate ? audioHeaderBitsOf(b + p) : 0 };
        }
    }
    return {};
}

int audioFramesFrom(const uint8_t* b, const PacketHeader& h, int p, int* starts, int max)
{
    int length = 0;
    double ticks = 0;
    int n = 0;
    while (p >= 0 && n < max && parseAudioFrameHeader(b + p, &length, &ticks)) {
        starts[n++] = p;
        p += length;
        // A header cut by the packet's end still starts a frame here.
        if (p >= h.end)
            break;
        if (p + 3 > h.end) {
            if (n < max)
                starts[n++] = p;
            break;
        }
    }
    return n;
}

void dropPacketStamps(uint8_t* b, const PacketHeader& h)
{
    if (h.ptsAt < 0)
        return;
    int first = h.pos + packetHeaderBytes;
    int std = h.ptsAt - 2 >= first && (b[h.ptsAt - 2] & 0xC0) == 0x40 ? 2 : 0;
    uint8_t stdBytes[2] = { std ? b[h.ptsAt - 2] : uint8_t(0), std ? b[h.ptsAt - 1] : uint8_t(0) };
    int stuffing = h.payloadStart - first - std - 1;
    std::memset(b + first, 0xFF, size_t(stuffing));
    std::memcpy(b + first + stuffing, stdBytes, size_t(std));
    b[h.payloadStart - 1] = 0x0F;
}

double picturePeriodTicks(int code)
{
    static const double fps[9]
        = { 0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60 };
    return code >= 1 && code <= 8 ? 90000.0 / fps[code] : 0;
}
