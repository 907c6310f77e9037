// Optical mount points from the kernel's mount table text.
#include "platform/dos_mounts.h"

#include <filesystem>

namespace {

// Undoes the octal escapes (\040 for a space) of a mount table field.
std::string unescapeMountField(const std::string& field)
{
    std::string out;
    auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    for (size_t i = 0; i < field.size(); ++i) {
        // The first digit stops at 3 so that the value fits one byte (\377 is 255); a backslash
        // without three such digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space.
            out += char(
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

std::vector<std::string> opticalMountPointsOf(const std::string& mountsText)
{
    std::vector<std::string> points;
    size_t start = 0;
    while (start < mountsText.size()) {
        size_t end = mountsText.find('\n', start);
        if (end == std::string::npos)
            end = mountsText.size();
        std::string line = mountsText.substr(start, end - start);
        // Moved on before the checks below, so that a skipped line cannot be read again forever.
        start = end + 1;
        size_t first = line.find(' ');
        // A missing space carries npos through to third, so a line with fewer than three spaces is
        // skipped.
        size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        size_t third = second == std::string::npos ? second : line.find(' ', second + 1);
        if (third == std::string::npos)
            continue;
        std::string type = line.substr(second + 1, third - second - 1);
        // Unescaped only after the split, since a decoded space would otherwise end the field
        // early.
        std::string point = unescapeMountField(line.substr(first + 1, second - first - 1));
        if ((type != "iso9660" && type != "udf") || point.empty() || point[0] != '/')
            continue;
        // currentDrives compares these strings with drive directories for equality, so the
        // spelling matters; "/mnt/cd/" becomes "/mnt/cd", while "/" stays.
        point = std::filesystem::path(point).lexically_normal().string();
        while (point.size() > 1 && point.back() == '/')
            point.pop_back();
        points.push_back(point);
    }
    return points;
}
