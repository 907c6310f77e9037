// The drive table's text: reading the [drives] section and writing it back.
#include "platform/dos_drive_table.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include "platform/dos_short_name.h"

namespace fs = std::filesystem;

namespace {

// Contains the carriage return, so lines ending in CR LF lose it when they are trimmed.
constexpr const char* blanks = " \t\r\n";

std::string trimmed(const std::string& text)
{
    size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(blanks);
    return text.substr(begin, end - begin + 1);
}

bool isBlank(char c)
{
    // strchr also finds the terminating zero of blanks, so '\0' has to be ruled out separately.
    return std::strchr(blanks, c) != nullptr && c != '\0';
}

// The ",cdrom" mark at the end of a drive's value; the directory before it is left in value.
bool takeCdromMark(std::string& value)
{
    // Only the last comma counts: "/a,b,cdrom" becomes "/a,b" with the mark, while "/a,b" stays
    // whole.
    size_t comma = value.rfind(',');
    if (comma == std::string::npos
        || !equalsIgnoringCase(trimmed(value.substr(comma + 1)), "cdrom"))
        return false;
    value = trimmed(value.substr(0, comma));
    return true;
}

} // namespace

std::string normalDirectory(const std::string& path, const std::string& base)
{
    // Works on the text alone, so symbolic links are not resolved: "x/../d/" against "/p" gives
    // "/p/d".
    fs::path full = !path.empty() && path[0] == '/' ? fs::path(path) : fs::path(base) / path;
    std::string text = full.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

DosDriveTable parseDriveTable(const std::string& text, const std::string& prefix)
{
    DosDriveTable table;
    bool inDrives = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // Any other section header switches reading off until the next [drives].
            inDrives = equalsIgnoringCase(line, "[drives]");
            continue;
        }
        size_t equals = line.find('=');
        if (!inDrives || equals == std::string::npos)
            continue;
        std::string key = trimmed(line.substr(0, equals));
        std::string value = trimmed(line.substr(equals + 1));
        if (key.size() != 1 || !std::isalpha((unsigned char)key[0]) || value.empty())
            continue;
        DosDrive drive;
        drive.cdrom = takeCdromMark(value);
        // Tested again because a value of just ",cdrom" is empty once the mark is taken off.
        if (value.empty())
            continue;
        drive.dir = normalDirectory(value, prefix);
        table[std::toupper((unsigned char)key[0]) - 'A'] = drive;
    }
    return table;
}

std::string driveTableText(const DosDriveTable& table, const std::string& prefix)
{
    std::string text = "[drives]\r\n";
    for (int i = 0; i < 26; ++i) {
        if (!table[i])
            continue;
        std::string dir = table[i]->dir;
        // The slash test keeps the prefix "/p" from matching "/pq". A name starting with a blank
        // stays absolute, since reading would trim that blank from a relative one.
        if (dir.size() > prefix.size() && dir.compare(0, prefix.size(), prefix) == 0
            && dir[prefix.size()] == '/' && !isBlank(dir[prefix.size() + 1]))
            dir = dir.substr(prefix.size() + 1);
        // A directory that ends in a blank or in what reads as the CD-ROM mark gets a trailing
        // slash, which reading drops again.
        std::string probe = dir;
        // takeCdromMark shortens its argument, hence the copy. "/a,cdrom" is written as
        // "/a,cdrom/", where the part after the comma no longer reads as the mark.
        if (dir != "/" && (isBlank(dir.back()) || takeCdromMark(probe)))
            dir += '/';
        text += char('A' + i);
        text += "=" + dir + (table[i]->cdrom ? ",cdrom" : "") + "\r\n";
    }
    return text;
}
