// Feeds arbitrary text to the mount table reader: every mount point it gives is absolute, lexically
// normal and without a trailing slash, and a table written from those points reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_mounts.h"

namespace {

// A mount table field as the kernel writes it: space, tab, newline and backslash as octal escapes.
std::string escapeField(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", unsigned((unsigned char)c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> points = opticalMountPointsOf(text);
    std::string table;
    for (const std::string& point : points) {
        if (point.empty() || point[0] != '/'
            || std::filesystem::path(point).lexically_normal().string() != point
            || (point.size() > 1 && point.back() == '/'))
            std::abort();
        table += "/dev/sr0 " + escapeField(point) + " iso9660 ro 0 0\n";
    }
    if (opticalMountPointsOf(table) != points)
        std::abort();
    return 0;
}
