// Private profile (INI) files: a line scanner over the file's bytes, edits that splice only the
// lines they change, and the Win32 calls on DOS paths.
#include "platform/profile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_path.h"

namespace {

enum class LineKind { other, section, key };

// One line of the file: [start, end) is its text without the line break, next the start of the
// following line.
struct Line {
    size_t start;
    size_t end;
    size_t next;
    LineKind kind;
    std::string_view name; // section or key name, trimmed
    std::string_view value; // key value, trimmed
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

void classify(std::string_view text, Line& line)
{
    std::string_view content = trim(text.substr(line.start, line.end - line.start));
    line.kind = LineKind::other;
    if (content.empty() || content.front() == ';')
        return;
    if (content.front() == '[') {
        content.remove_prefix(1);
        size_t close = content.find(']');
        line.kind = LineKind::section;
        line.name = trim(content.substr(0, close));
        return;
    }
    size_t equals = content.find('=');
    if (equals == std::string_view::npos)
        return;
    line.kind = LineKind::key;
    line.name = trim(content.substr(0, equals));
    line.value = trim(content.substr(equals + 1));
}

// Splits text at LF; a CR before the LF (or at the very end) is not part of the line.
std::vector<Line> scanLines(std::string_view text)
{
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        if (end > start && text[end - 1] == '\r')
            --end;
        Line line { start, end, next, LineKind::other, {}, {} };
        classify(text, line);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

// Index of the first header named section, or lines.size().
size_t findSection(const std::vector<Line>& lines, std::string_view section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::section && sameName(lines[i].name, section))
            return i;
    }
    return lines.size();
}

// One past the last line of the section whose header is at index header.
size_t sectionEnd(const std::vector<Line>& lines, size_t header)
{
    size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != LineKind::section)
        ++i;
    return i;
}

size_t findKey(const std::vector<Line>& lines, size_t header, size_t end, std::string_view key)
{
    for (size_t i = header + 1; i < end; ++i) {
        if (lines[i].kind == LineKind::key && sameName(lines[i].name, key))
            return i;
    }
    return end;
}

// The line break the file already uses; CR LF for a file that has none.
std::string_view lineBreakOf(std::string_view text)
{
    size_t lf = text.find('\n');
    if (lf != std::string_view::npos && (lf == 0 || text[lf - 1] != '\r'))
        return "\n";
    return "\r\n";
}

// What must precede a new line inserted at pos: nothing after a line break or at the start, LF
// after a last line that ends in a lone CR (so that CR stays a line break), else a whole break.
std::string_view breakBefore(std::string_view text, size_t pos, std::string_view lineBreak)
{
    if (pos == 0 || text[pos - 1] == '\n')
        return "";
    return text[pos - 1] == '\r' ? "\n" : lineBreak;
}

std::string_view unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool hasLineBreak(const char* s)
{
    return s && std::strpbrk(s, "\r\n");
}

// The Linux path of a profile file; a bare name is looked up in the Windows directory.
bool profilePath(LPCSTR fileName, std::string& linuxPath)
{
    if (!fileName || !*fileName)
        return false;
    std::string dosPath = fileName;
    if (!std::strpbrk(fileName, "\\/:")) {
        char windows[MAX_PATH];
        UINT length = GetWindowsDirectoryA(windows, sizeof windows);
        if (length == 0 || length >= sizeof windows)
            return false;
        dosPath = std::string(windows, length) + "\\" + fileName;
    }
    return resolveDosPath(dosPath.c_str(), linuxPath);
}

enum class FileState { present, missing, unusable };

// Reads the whole file, at most maxProfileFileBytes.
FileState readProfileFile(const std::string& path, std::string& text)
{
    text.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return errno == ENOENT ? FileState::missing : FileState::unusable;
    char block[16384];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        if (text.size() + got > maxProfileFileBytes) {
            std::fclose(file);
            text.clear();
            return FileState::unusable;
        }
        text.append(block, got);
    }
    bool failed = std::ferror(file);
    std::fclose(file);
    if (failed)
        text.clear();
    return failed ? FileState::unusable : FileState::present;
}

// Replaces the file by text: a temporary file beside it, flushed, then renamed over it.
bool replaceProfileFile(const std::string& path, const std::string& text)
{
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    struct stat old;
    mode_t mode = 0644;
    if (stat(path.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    fchmod(fd, mode);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    bool ok = done == text.size() && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

DWORD copyText(std::string_view text, LPSTR buffer, DWORD size)
{
    DWORD count = DWORD(std::min<size_t>(text.size(), size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return count;
}

// Names each followed by a zero, then one more zero; a list that does not fit is cut and ends
// with two zeros.
DWORD copyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size)
{
    std::string joined;
    for (const std::string& name : names) {
        joined += name;
        joined += '\0';
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    if (joined.size() + 1 <= size) {
        std::memcpy(buffer, joined.data(), joined.size());
        buffer[joined.size()] = '\0';
        if (joined.empty())
            buffer[1] = '\0';
        return DWORD(joined.size());
    }
    std::memcpy(buffer, joined.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

} // namespace

bool findProfileValue(
    std::string_view text, std::string_view section, std::string_view key, std::string& value)
{
    std::vector<Line> lines = scanLines(text);
    size_t header = findSection(lines, section);
    if (header == lines.size())
        return false;
    size_t end = sectionEnd(lines, header);
    size_t line = findKey(lines, header, end, key);
    if (line == end)
        return false;
    value = unquote(lines[line].value);
    return true;
}

std::vector<std::string> listProfileSections(std::string_view text)
{
    std::vector<std::string> names;
    for (const Line& line : scanLines(text)) {
        if (line.kind == LineKind::section)
            names.emplace_back(line.name);
    }
    return names;
}

std::vector<std::string> listProfileKeys(std::string_view text, std::string_view section)
{
    std::vector<std::string> names;
    std::vector<Line> lines = scanLines(text);
    size_t header = findSection(lines, section);
    if (header == lines.size())
        return names;
    size_t end = sectionEnd(lines, header);
    for (size_t i = header + 1; i < end; ++i) {
        if (lines[i].kind == LineKind::key)
            names.emplace_back(lines[i].name);
    }
    return names;
}

std::string editProfileText(
    std::string_view text, std::string_view section, const char* key, const char* value)
{
    std::vector<Line> lines = scanLines(text);
    std::string_view lineBreak = lineBreakOf(text);
    std::string out(text);
    size_t header = findSection(lines, section);
    if (header == lines.size()) {
        if (!key || !value)
            return out;
        out += breakBefore(text, text.size(), lineBreak);
        out.append("[").append(section).append("]").append(lineBreak);
        out.append(key).append("=").append(value).append(lineBreak);
        return out;
    }
    size_t end = sectionEnd(lines, header);
    if (!key) {
        size_t stop = end < lines.size() ? lines[end].start : text.size();
        out.erase(lines[header].start, stop - lines[header].start);
        return out;
    }
    size_t found = findKey(lines, header, end, key);
    if (!value) {
        if (found != end)
            out.erase(lines[found].start, lines[found].next - lines[found].start);
        return out;
    }
    if (found != end) {
        const Line& line = lines[found];
        std::string replacement = std::string(line.name) + "=" + value;
        out.replace(line.start, line.end - line.start, replacement);
        return out;
    }
    // A new key goes after the last non-empty line of the section.
    size_t last = header;
    for (size_t i = header + 1; i < end; ++i) {
        if (!trim(text.substr(lines[i].start, lines[i].end - lines[i].start)).empty())
            last = i;
    }
    std::string insertion(breakBefore(text, lines[last].next, lineBreak));
    insertion.append(key).append("=").append(value).append(lineBreak);
    out.insert(lines[last].next, insertion);
    return out;
}

DWORD GetPrivateProfileStringA(
    LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size, LPCSTR fileName)
{
    if (!buffer || size == 0)
        return 0;
    std::string text;
    std::string path;
    if (profilePath(fileName, path))
        readProfileFile(path, text);
    if (!section)
        return copyList(listProfileSections(text), buffer, size);
    if (!key)
        return copyList(listProfileKeys(text, section), buffer, size);
    std::string value;
    if (findProfileValue(text, section, key, value))
        return copyText(value, buffer, size);
    std::string_view fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && isBlank(fallback.back()))
        fallback.remove_suffix(1);
    return copyText(fallback, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName)
{
    std::string text;
    std::string path;
    std::string value;
    if (!section || !key || !profilePath(fileName, path)
        || readProfileFile(path, text) != FileState::present
        || !findProfileValue(text, section, key, value))
        return UINT(defaultValue);
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    int64_t number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        number = number * 10 + (value[i] - '0');
        if (number > int64_t(INT_MAX) + 1)
            number = int64_t(INT_MAX) + 1;
    }
    if (negative)
        number = -number;
    if (number > INT_MAX)
        number = INT_MAX;
    return UINT(int32_t(number));
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    if (!section)
        return !key && !value ? TRUE : FALSE; // all null: nothing is cached, nothing to flush
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        return FALSE;
    std::string path;
    if (!profilePath(fileName, path))
        return FALSE;
    std::string text;
    FileState state = readProfileFile(path, text);
    if (state == FileState::unusable)
        return FALSE;
    std::string edited = editProfileText(text, section, key, value);
    if (edited == text && (state == FileState::present || edited.empty()))
        return TRUE;
    return replaceProfileFile(path, edited) ? TRUE : FALSE;
}
