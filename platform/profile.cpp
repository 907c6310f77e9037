// Private profile (INI) files: a line reader that streams a file block by block, edits that copy
// every line they do not change, and the Win32 calls on DOS paths.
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

size_t profileBlockBytes = 65536; // a file is read and written in blocks of this size

enum class LineKind { other, section, key };

// One line of the file: content is its text without the line break (a CR before the LF, or at the
// very end of the file, is not part of it), raw the whole line with its break. Both stay valid
// until the next line is read.
struct Line {
    std::string_view content;
    std::string_view raw;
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

void classify(Line& line)
{
    std::string_view content = trim(line.content);
    line.kind = LineKind::other;
    line.name = {};
    line.value = {};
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

bool isSection(const Line& line, std::string_view section)
{
    return line.kind == LineKind::section && sameName(line.name, section);
}

// Reads lines one by one, from text in memory or from a file block by block, so that a file is
// never held whole: a file may hold up to maxProfileFileBytes, one line up to
// maxProfileLineBytes; beyond either (or on a read error) the reader fails.
struct LineReader {
    FILE* file = nullptr;
    std::string buffer; // the file's bytes not yet handed out, from start on
    std::string_view text; // what is left to split
    uint64_t fileBytes = 0;
    bool atEnd = false;
    bool failed = false;

    explicit LineReader(std::string_view memory)
        : text(memory)
        , atEnd(true)
    {
    }
    explicit LineReader(FILE* stream)
        : file(stream)
    {
    }

    // Reads another block onto what is left; false at the end of the file or on failure. Only
    // the bytes handed out are dropped, so a long line grows in place.
    bool fill()
    {
        if (atEnd || failed)
            return false;
        size_t consumed = buffer.size() - text.size();
        if (consumed > 0)
            buffer.erase(0, consumed);
        size_t have = buffer.size();
        buffer.resize(have + profileBlockBytes);
        size_t got = std::fread(buffer.data() + have, 1, profileBlockBytes, file);
        buffer.resize(have + got);
        fileBytes += got;
        text = buffer;
        if (got == 0) {
            atEnd = true;
            failed = std::ferror(file);
        }
        if (fileBytes > maxProfileFileBytes)
            failed = true;
        return got > 0 && !failed;
    }

    bool next(Line& line)
    {
        size_t lf;
        while ((lf = text.find('\n')) == std::string_view::npos && !atEnd && !failed) {
            if (text.size() > maxProfileLineBytes) {
                failed = true;
                return false;
            }
            fill();
        }
        if (failed || text.empty())
            return false;
        if ((lf == std::string_view::npos ? text.size() : lf) > maxProfileLineBytes) {
            failed = true;
            return false;
        }
        size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        if (end > 0 && text[end - 1] == '\r')
            --end;
        line.raw = text.substr(0, next);
        line.content = text.substr(0, end);
        classify(line);
        text.remove_prefix(next);
        return true;
    }
};

// The line break a file uses, taken from its first line: LF when that ends in a lone LF, else
// CR LF (also for a file without any line break).
std::string_view lineBreakOf(const Line& first)
{
    const std::string_view raw = first.raw;
    if (!raw.empty() && raw.back() == '\n' && (raw.size() == 1 || raw[raw.size() - 2] != '\r'))
        return "\n";
    return "\r\n";
}

constexpr int noByte = -1; // at the start of the file

// What must precede a new line written after a line whose last byte is before (noByte at the
// start of the file): nothing after a line break or at the start, LF after a last line that ends in
// a lone CR (so that CR stays a line break), else a whole break.
std::string_view breakAfter(int before, std::string_view lineBreak)
{
    if (before == noByte || before == '\n')
        return "";
    return before == '\r' ? "\n" : lineBreak;
}

int lastByteOf(std::string_view raw)
{
    return raw.empty() ? noByte : (unsigned char)raw.back();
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

// The value of key in the first section named section.
bool findValue(
    LineReader& reader, std::string_view section, std::string_view key, std::string& value)
{
    Line line;
    bool inSection = false;
    bool seen = false;
    while (reader.next(line)) {
        if (line.kind == LineKind::section) {
            if (seen)
                return false; // only the first section of that name counts
            inSection = seen = isSection(line, section);
        } else if (inSection && line.kind == LineKind::key && sameName(line.name, key)) {
            value = unquote(line.value);
            return true;
        }
    }
    return false;
}

std::vector<std::string> sectionNames(LineReader& reader)
{
    std::vector<std::string> names;
    Line line;
    while (reader.next(line)) {
        if (line.kind == LineKind::section)
            names.emplace_back(line.name);
    }
    return names;
}

std::vector<std::string> keyNames(LineReader& reader, std::string_view section)
{
    std::vector<std::string> names;
    Line line;
    bool inSection = false;
    bool seen = false;
    while (reader.next(line)) {
        if (line.kind == LineKind::section) {
            if (seen)
                break;
            inSection = seen = isSection(line, section);
        } else if (inSection && line.kind == LineKind::key) {
            names.emplace_back(line.name);
        }
    }
    return names;
}

// Where an edit writes: a string, or a file descriptor through a buffer.
struct Sink {
    std::string* text = nullptr;
    int fd = -1;
    std::string pending;
    bool failed = false;

    void put(std::string_view bytes)
    {
        if (text) {
            text->append(bytes);
            return;
        }
        pending.append(bytes);
        if (pending.size() >= profileBlockBytes)
            flush();
    }
    bool flush()
    {
        size_t done = 0;
        while (!failed && done < pending.size()) {
            ssize_t n = write(fd, pending.data() + done, pending.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                failed = true;
            else
                done += size_t(n);
        }
        pending.clear();
        return !failed;
    }
};

// Copies the lines of reader to out with the edit of WritePrivateProfileStringA applied (key null:
// delete the first section named section; value null: delete the key) and tells whether anything
// changed. Every byte the edit does not touch is copied as it was.
bool editLines(
    LineReader& reader, std::string_view section, const char* key, const char* value, Sink& out)
{
    enum class Where { before, inside, after } where = Where::before;
    std::string_view lineBreak = "\r\n";
    bool first = true;
    bool changed = false;
    int before = noByte; // last byte copied from the file
    int beforeBlanks = noByte; // last byte before the blank lines held back
    std::string blanks; // blank lines at the current end of the section, held back
    auto addKey = [&] {
        out.put(breakAfter(beforeBlanks, lineBreak));
        out.put(key);
        out.put("=");
        out.put(value);
        out.put(lineBreak);
        changed = true;
    };
    Line line;
    while (reader.next(line)) {
        if (first)
            lineBreak = lineBreakOf(line);
        first = false;
        if (where == Where::before && isSection(line, section)) {
            where = Where::inside;
            if (!key) {
                changed = true; // the header and its lines go
                continue;
            }
            out.put(line.raw);
            before = beforeBlanks = lastByteOf(line.raw);
            continue;
        }
        if (where == Where::inside && line.kind == LineKind::section) {
            where = Where::after;
            if (key && value)
                addKey(); // a new key goes after the last non-empty line of its section
            out.put(blanks);
            blanks.clear();
        } else if (where == Where::inside) {
            if (!key)
                continue;
            if (line.kind == LineKind::key && sameName(line.name, key)) {
                where = Where::after;
                out.put(blanks);
                blanks.clear();
                if (!value) {
                    changed = true;
                    continue;
                }
                std::string replacement = std::string(line.name) + "=" + value;
                changed = changed || replacement != line.content;
                out.put(replacement);
                out.put(line.raw.substr(line.content.size()));
                before = lastByteOf(line.raw);
                continue;
            }
            if (trim(line.content).empty()) {
                blanks.append(line.raw);
                before = lastByteOf(line.raw);
                continue;
            }
            out.put(blanks);
            blanks.clear();
            before = beforeBlanks = lastByteOf(line.raw);
            out.put(line.raw);
            continue;
        }
        out.put(line.raw);
        before = lastByteOf(line.raw);
    }
    if (where == Where::inside && key && value) {
        addKey();
        out.put(blanks);
    } else if (where == Where::inside) {
        out.put(blanks);
    }
    if (where == Where::before && key && value) {
        out.put(breakAfter(before, lineBreak));
        out.put("[");
        out.put(section);
        out.put("]");
        out.put(lineBreak);
        out.put(key);
        out.put("=");
        out.put(value);
        out.put(lineBreak);
        changed = true;
    }
    return changed;
}

enum class FileState { present, missing, unusable };

// Opens a profile file for reading; a directory or another non-file is unusable.
FileState openProfileFile(const std::string& path, FILE*& file)
{
    file = std::fopen(path.c_str(), "rb");
    if (!file)
        return errno == ENOENT ? FileState::missing : FileState::unusable;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        file = nullptr;
        return FileState::unusable;
    }
    return FileState::present;
}

// Runs a reading pass over the file at path; an absent or unusable file reads as empty, as does
// one the reader fails on.
template <typename Pass> void readProfile(const std::string& path, Pass pass)
{
    FILE* file = nullptr;
    if (openProfileFile(path, file) != FileState::present) {
        LineReader empty(std::string_view {});
        pass(empty);
        return;
    }
    LineReader reader(file);
    pass(reader);
    bool failed = reader.failed;
    std::fclose(file);
    if (failed) {
        LineReader empty(std::string_view {});
        pass(empty);
    }
}

// Applies an edit to the file at path through a temporary file beside it, flushed and renamed over
// it, so that a reader never sees it half-written; a file the edit leaves as it is is not
// rewritten, and a missing one is created only when the edit adds to it.
bool editProfileFile(
    const std::string& path, std::string_view section, const char* key, const char* value)
{
    FILE* file = nullptr;
    FileState state = openProfileFile(path, file);
    if (state == FileState::unusable)
        return false;
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        if (file)
            std::fclose(file);
        return false;
    }
    struct stat old;
    mode_t mode = 0644;
    if (file && fstat(fileno(file), &old) == 0)
        mode = old.st_mode & 07777;
    fchmod(fd, mode);
    Sink out;
    out.fd = fd;
    bool changed;
    bool readFailed = false;
    if (file) {
        LineReader reader(file);
        changed = editLines(reader, section, key, value, out);
        readFailed = reader.failed;
        std::fclose(file);
    } else {
        LineReader reader(std::string_view {});
        changed = editLines(reader, section, key, value, out);
    }
    bool ok = !readFailed && out.flush();
    if (ok && changed)
        ok = fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && !changed) {
        unlink(temporary.c_str());
        return true;
    }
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

void setProfileBlockBytesForTesting(size_t bytes)
{
    profileBlockBytes = bytes ? bytes : 65536;
}

bool findProfileValue(
    std::string_view text, std::string_view section, std::string_view key, std::string& value)
{
    LineReader reader(text);
    return findValue(reader, section, key, value);
}

std::vector<std::string> listProfileSections(std::string_view text)
{
    LineReader reader(text);
    return sectionNames(reader);
}

std::vector<std::string> listProfileKeys(std::string_view text, std::string_view section)
{
    LineReader reader(text);
    return keyNames(reader, section);
}

std::string editProfileText(
    std::string_view text, std::string_view section, const char* key, const char* value)
{
    std::string edited;
    Sink out;
    out.text = &edited;
    LineReader reader(text);
    editLines(reader, section, key, value, out);
    return edited;
}

DWORD GetPrivateProfileStringA(
    LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size, LPCSTR fileName)
{
    if (!buffer || size == 0)
        return 0;
    std::string path;
    bool named = profilePath(fileName, path);
    std::vector<std::string> names;
    std::string value;
    bool found = false;
    auto pass = [&](LineReader& reader) {
        if (!section)
            names = sectionNames(reader);
        else if (!key)
            names = keyNames(reader, section);
        else
            found = findValue(reader, section, key, value);
    };
    if (named) {
        readProfile(path, pass);
    } else {
        LineReader empty(std::string_view {});
        pass(empty);
    }
    if (!section || !key)
        return copyList(names, buffer, size);
    if (found)
        return copyText(value, buffer, size);
    std::string_view fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && isBlank(fallback.back()))
        fallback.remove_suffix(1);
    return copyText(fallback, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName)
{
    std::string path;
    std::string value;
    bool found = false;
    if (!section || !key || !profilePath(fileName, path))
        return UINT(defaultValue);
    readProfile(path, [&](LineReader& reader) { found = findValue(reader, section, key, value); });
    if (!found)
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
    return editProfileFile(path, section, key, value) ? TRUE : FALSE;
}
