// Edits of real system streams (ISO/IEC 11172-1) that make the layouts of other muxers from
// the streams ffmpeg writes, for the cutter's tests.
#pragma once

#include <cstdint>
#include <string>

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
