// Edits of real system streams (ISO/IEC 11172-1) that make the layouts of other muxers from
// the streams ffmpeg writes, for the cutter's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The length of the pack header, end code or packet at s[i] (ISO/IEC 11172-1, 2.4.3).
inline size_t streamElementLength(const std::string& s, size_t i)
{
    uint8_t code = uint8_t(s[i + 3]);
    return code == 0xBA ? 12 : code == 0xB9 ? 4 : 6 + (uint8_t(s[i + 4]) << 8 | uint8_t(s[i + 5]));
}

// A copy of a stream with its system header repeated behind every pack header, as some muxers
// write it (ISO/IEC 11172-1 allows one in any pack).
inline std::string withSystemHeaderInEveryPack(const std::string& s)
{
    std::string out, header;
    for (size_t i = 0; i + 4 <= s.size();) {
        uint8_t code = uint8_t(s[i + 3]);
        size_t length = streamElementLength(s, i);
        std::string element = s.substr(i, length);
        if (code == 0xBB && header.empty())
            header = element;
        out += element;
        if (code == 0xBA && !header.empty() && !(i + 16 <= s.size() && uint8_t(s[i + 15]) == 0xBB))
            out += header;
        i += length;
    }
    return out;
}

// Where the packets of a stream lie, as the walk by their lengths finds them.
struct StreamPacket {
    size_t at; // start code
    size_t payload; // first payload byte
    size_t end;
    size_t pack; // the pack header in front of it
    uint8_t code; // stream id
};

inline std::vector<StreamPacket> streamPackets(const std::string& s)
{
    std::vector<StreamPacket> packets;
    size_t pack = 0;
    for (size_t i = 0; i + 6 <= s.size();) {
        if (s.compare(i, 3, std::string("\0\0\1", 3)) != 0) {
            i++; // zero bytes that fill a pack up to its sector's size
            continue;
        }
        uint8_t code = uint8_t(s[i + 3]);
        if (code == 0xBA) {
            pack = i;
            i += 12;
            continue;
        }
        if (code == 0xB9)
            break;
        size_t end = i + 6 + (uint8_t(s[i + 4]) << 8 | uint8_t(s[i + 5]));
        size_t p = i + 6;
        if (code != 0xBB && code != 0xBF) { // ISO/IEC 11172-1, 2.4.3.3: stuffing, STD, stamps
            while (p < end && uint8_t(s[p]) == 0xFF)
                p++;
            if (p < end && (uint8_t(s[p]) & 0xC0) == 0x40)
                p += 2;
            uint8_t c = p < end ? uint8_t(s[p]) : 0x0F;
            p += (c & 0xF0) == 0x20 ? 5 : (c & 0xF0) == 0x30 ? 10 : 1;
        }
        packets.push_back({ i, std::min(p, end), std::min(end, s.size()), pack, code });
        i = end;
    }
    return packets;
}

// A copy of a stream in which the GOP start code at gop (ISO/IEC 11172-2, 00 00 01 B8) is split
// across two video packets, as muxers that cut the video at any byte leave one: the video bytes
// of its packet before the code, and the code's first `first` bytes (1 to 3), move to the end of
// the video packet before. Empty when the code's packet holds a picture start code before it
// (its stamps would change owner) or the packet before would grow too long.
inline std::string withGopCodeSplit(const std::string& s, size_t gop, int first)
{
    std::vector<StreamPacket> packets = streamPackets(s);
    const StreamPacket* before = nullptr;
    const StreamPacket* holder = nullptr;
    for (const StreamPacket& p : packets) {
        if (p.code != 0xE0)
            continue;
        if (p.payload <= gop && gop + 4 <= p.end) {
            holder = &p;
            break;
        }
        before = &p;
    }
    if (!before || !holder || s.compare(gop, 4, std::string("\0\0\1\xB8", 4)) != 0)
        return {};
    if (s.substr(holder->payload, gop - holder->payload).find(std::string("\0\0\1\0", 4))
        != std::string::npos)
        return {};
    size_t moved = gop - holder->payload + size_t(first);
    auto length = [&](const StreamPacket& p) { return p.end - p.at - 6; };
    if (length(*before) + moved > 0xFFFF)
        return {};
    auto lengthField = [](size_t n) {
        return std::string { char(n >> 8), char(n & 0xFF) };
    };
    std::string out = s.substr(0, before->at + 4) + lengthField(length(*before) + moved)
        + s.substr(before->at + 6, before->end - before->at - 6) + s.substr(holder->payload, moved)
        + s.substr(before->end, holder->at + 4 - before->end)
        + lengthField(length(*holder) - moved)
        + s.substr(holder->at + 6, holder->payload - holder->at - 6)
        + s.substr(holder->payload + moved);
    return out;
}

// A copy of a stream with the clock running back the way VLC's MPEG-1 muxer writes it: the first
// pack at or after `from` that is at least minPackBytes long states a mux rate at which its bytes
// take packSeconds (VLC's field lies well below the rate its packs' bytes come at), and the next
// pack's clock lies backSeconds behind that pack's (VLC's runs back by a few tenths of a second
// at times). Pack headers as ISO/IEC 11172-1, 2.4.3.2. Unchanged when no such pack is found.
inline std::string withClockRunningBack(const std::string& s, size_t from, size_t minPackBytes,
    double packSeconds, double backSeconds)
{
    auto elementEnd = [&](size_t i) { return i + streamElementLength(s, i); };
    std::vector<size_t> packs;
    for (size_t i = 0; i + 12 <= s.size(); i = elementEnd(i))
        if (uint8_t(s[i + 3]) == 0xBA)
            packs.push_back(i);
    std::string out = s;
    for (size_t k = 0; k + 1 < packs.size(); k++) {
        size_t bytes = packs[k + 1] - packs[k];
        if (packs[k] < from || bytes < minPackBytes)
            continue;
        auto scrAt = [&](size_t at) {
            auto b = [&](int n) { return uint64_t(uint8_t(out[at + 4 + n])); };
            return (b(0) >> 1 & 7) << 30 | b(1) << 22 | (b(2) >> 1) << 15 | b(3) << 7 | b(4) >> 1;
        };
        uint64_t scr = (scrAt(packs[k]) - uint64_t(backSeconds * 90000)) & ((uint64_t(1) << 33) - 1);
        size_t n = packs[k + 1] + 4;
        out[n] = char(0x21 | (scr >> 29 & 0x0E));
        out[n + 1] = char(scr >> 22);
        out[n + 2] = char(scr >> 14 | 1);
        out[n + 3] = char(scr >> 7);
        out[n + 4] = char(scr << 1 | 1);
        uint32_t rate = uint32_t(bytes / packSeconds / 50); // in units of 50 bytes per second
        size_t m = packs[k] + 9;
        out[m] = char(0x80 | (rate >> 15 & 0x7F));
        out[m + 1] = char(rate >> 7);
        out[m + 2] = char(rate << 1 | 1);
        break;
    }
    return out;
}

// A copy of a stream in which the audio or video packet whose start code is at `packet` is cut in
// two at byte `at` of its payload, both parts in the same pack (ISO/IEC 11172-1 lets a pack hold
// any number of packets): the part that holds the first access unit that begins in the packet
// keeps its header (stamps and buffer size), the other gets none. The pack grows by 7 bytes.
// Empty when no packet starts there or `at` lies outside its payload.
inline std::string withPacketCutInItsPack(
    const std::string& s, size_t packet, size_t at, bool stampsBehindTheCut)
{
    for (const StreamPacket& p : streamPackets(s)) {
        if (p.at != packet)
            continue;
        if ((p.code != 0xC0 && p.code != 0xE0) || at <= p.payload || at >= p.end)
            return {};
        std::string header = s.substr(p.at + 6, p.payload - p.at - 6);
        auto packetOf = [&](const std::string& head, size_t from, size_t to) {
            size_t length = head.size() + to - from;
            return std::string("\0\0\1", 3) + char(p.code) + char(length >> 8)
                + char(length & 0xFF) + head + s.substr(from, to - from);
        };
        std::string none(1, '\x0F');
        return s.substr(0, p.at)
            + packetOf(stampsBehindTheCut ? none : header, p.payload, at)
            + packetOf(stampsBehindTheCut ? header : none, at, p.end) + s.substr(p.end);
    }
    return {};
}
