// Builds MPEG-1 system stream blocks byte by byte for the clip cutter's tests, and a context over
// test-owned state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cutter/cutter_context.h"
#include "cutter/packet_rewrite.h"
#include "cutter/stream_engine.h"

using Bytes = std::vector<uint8_t>;

constexpr int vcdPack = 2324;
constexpr int vcdMuxRateBytes = 174300; // mux_rate 3486

// A block of size bytes holding a pack header at `at` (ISO/IEC 11172-1, 2.4.3.2) with the given
// SCR and mux rate, the rest zero.
inline Bytes packBlock(int size, uint32_t scr, int muxRateBytes = vcdMuxRateBytes, int at = 0)
{
    Bytes b(size_t(size), 0);
    b[at + 2] = 1;
    b[at + 3] = 0xBA;
    writeTimeStamp(&b[at + 4], scr, 0x2);
    int rate = muxRateBytes / 50;
    b[at + 9] = uint8_t(0x80 | (rate >> 15));
    b[at + 10] = uint8_t(rate >> 7);
    b[at + 11] = uint8_t((rate << 1) | 1);
    return b;
}

// A PTS and DTS (prefixes 0011, 0001), a PTS alone (0010), or the byte 0F.
inline Bytes ptsDts(uint32_t pts, uint32_t dts)
{
    Bytes h(10);
    writeTimeStamp(&h[0], pts, 0x3);
    writeTimeStamp(&h[5], dts, 0x1);
    return h;
}
inline Bytes ptsOnly(uint32_t pts)
{
    Bytes h(5);
    writeTimeStamp(&h[0], pts, 0x2);
    return h;
}
inline Bytes noStamp()
{
    return { 0x0F };
}

// Writes a packet 00 00 01 code at pos: header bytes, then payload, then filler bytes 0xAA up to
// end (exclusive), with packet_length covering all of it. Returns the payload's block offset.
inline int putPacket(
    Bytes& b, int pos, uint8_t code, const Bytes& header, const Bytes& payload, int end)
{
    int length = end - pos - 6;
    b[pos] = 0;
    b[pos + 1] = 0;
    b[pos + 2] = 1;
    b[pos + 3] = code;
    b[pos + 4] = uint8_t(length >> 8);
    b[pos + 5] = uint8_t(length);
    int i = pos + 6;
    for (uint8_t x : header)
        b[i++] = x;
    int payloadStart = i;
    for (uint8_t x : payload)
        b[i++] = x;
    while (i < end)
        b[i++] = 0xAA;
    return payloadStart;
}

// A GOP header (ISO/IEC 11172-2, 2.4.2.4) with closed_gop as given, then a picture start code.
inline Bytes gopHeader(bool closed)
{
    return { 0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, uint8_t(closed ? 0x40 : 0x00), 0x00, 0x00,
        0x01, 0x00 };
}

// What follows gopHeader's picture start code when the GOP is to keep a picture at a clip's end:
// the rest of an I picture's header (temporal_reference 0), then a P picture (1), before which a
// clip whose only GOP this is ends.
inline Bytes iThenP()
{
    return { 0x00, 0x08, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x00, 0x50, 0xFF };
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline int packetLength(const Bytes& b, int pos)
{
    return (b[pos + 4] << 8) | b[pos + 5];
}

// Test-owned engine state: a zeroed DemuxState, buffers, captured messages and disk-full calls.
struct TestEngine {
    DemuxState demux = {};
    uint8_t* workBuffer = static_cast<uint8_t*>(std::malloc(64));
    int32_t workBufferSize = 64;
    uint8_t ioBlock[9096] = {};
    CutterContext cx;
    static inline std::vector<std::string> messages;
    static inline int diskFullCalls = 0;

    explicit TestEngine(OutputKind kind = OutputKind::mpg, int packSize = vcdPack)
        : cx { &demux, &workBuffer, &workBufferSize, ioBlock, kind,
            { nullptr, [] { diskFullCalls++; },
                [](const char* text, const char* caption) {
                    messages.push_back(std::string(text) + "|" + caption);
                } },
            false, "input.mpg", {} }
    {
        messages.clear();
        diskFullCalls = 0;
        demux.packSize = packSize;
        demux.muxRateBytes = vcdMuxRateBytes;
    }
    ~TestEngine()
    {
        releaseCutter(cx);
        std::free(workBuffer);
    }
    Bytes heldBack() const { return Bytes(workBuffer, workBuffer + demux.heldBackLength); }
};

// A temporary file with the given bytes, opened "w+b" (or an empty one).
struct TempFile {
    FILE* f = std::tmpfile();
    explicit TempFile(const Bytes& bytes = {})
    {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::rewind(f);
    }
    ~TempFile() { std::fclose(f); }
    Bytes contents() const
    {
        std::fflush(f);
        long at = std::ftell(f);
        std::fseek(f, 0, SEEK_END);
        Bytes all(size_t(std::ftell(f)));
        std::rewind(f);
        size_t got = std::fread(all.data(), 1, all.size(), f);
        all.resize(got);
        std::fseek(f, at, SEEK_SET);
        return all;
    }
};
