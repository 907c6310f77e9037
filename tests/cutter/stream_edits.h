// Edits of real system streams (ISO/IEC 11172-1) that make the layouts of other muxers from
// the streams ffmpeg writes, for the cutter's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// A copy of a stream with its system header repeated behind every pack header, as some muxers
// write it (ISO/IEC 11172-1 allows one in any pack).
inline std::string withSystemHeaderInEveryPack(const std::string& s)
{
    std::string out, header;
    for (size_t i = 0; i + 4 <= s.size();) {
        uint8_t code = uint8_t(s[i + 3]);
        size_t length = code == 0xBA ? 12
            : code == 0xB9           ? 4
                                     : 6 + (uint8_t(s[i + 4]) << 8 | uint8_t(s[i + 5]));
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
