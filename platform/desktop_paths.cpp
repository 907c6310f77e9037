// The XDG videos directory, command-line file arguments and the check of an output directory.
#include "platform/desktop_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/dos_path.h"

namespace fs = std::filesystem;

namespace {

// Connects the user's Linux directories and command-line arguments with the DOS paths the rest of
// the program uses. The videos directory comes from user-dirs.dirs, the environment or the home
// directory, and is then turned into a DOS path of limited length. Arguments go the same way after
// any file URI is decoded, while directoryProblem goes from DOS to Linux and tests the result.
// Nothing is cached, so each call reads the environment and the disk again. An empty result means
// failure from the functions that return DOS paths, but "no problem found" from directoryProblem.
constexpr size_t maxUserDirsBytes = 64 * 1024;

std::string envValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string homeDirectory()
{
    std::string home = envValue("HOME");
    // An empty HOME counts as unset; the password database is asked next, and "/" is the last
    // resort.
    if (home.empty()) {
        const passwd* entry = getpwuid(getuid());
        home = entry && entry->pw_dir ? entry->pw_dir : "/";
    }
    return home;
}

bool isDirectory(const std::string& path)
{
    struct stat info { };
    // stat follows symbolic links, so a link to a directory counts as one.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The value of one shell assignment line of user-dirs.dirs (NAME="$HOME/Dir" or NAME="/abs"),
// with "$HOME" expanded and backslash escapes taken; false when the line assigns something else.
bool userDirValue(
    const std::string& line, const std::string& name, const std::string& home, std::string& value)
{
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, name.size(), name) != 0)
        return false;
    size_t at = start + name.size();
    // The '=' must follow the name directly, which keeps out longer names that merely begin with
    // it, such as XDG_VIDEOS_DIR_OLD.
    if (at >= line.size() || line[at] != '=')
        return false;
    std::string raw = line.substr(at + 1);
    // Trailing blanks and the '\r' of a DOS line end go first; otherwise the closing quote would
    // not be the last character in the test below.
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r'))
        raw.pop_back();
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
        raw = raw.substr(1, raw.size() - 2);
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A backslash yields the character after it, so \" becomes a plain quote; a backslash at
        // the very end is kept.
        if (raw[i] == '\\' && i + 1 < raw.size())
            text += raw[++i];
        else
            text += raw[i];
    }
    // With home "/home/ann", "$HOME/Videos" becomes "/home/ann/Videos". The check of the sixth
    // character leaves a text such as "$HOMEWORK/x" alone.
    if (text.compare(0, 5, "$HOME") == 0 && (text.size() == 5 || text[5] == '/'))
        text = home + text.substr(5);
    value = text;
    return true;
}

std::string withoutTrailingSlashes(std::string path)
{
    // The size test keeps the root "/" from becoming an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The Linux path of a DOS directory that may not exist: the longest leading part that resolves,
// followed by the remaining components as they were written.
std::string linuxPathOfMissing(const std::string& dosDirectory)
{
    std::string path = dosDirectory;
    // A trailing backslash would otherwise be split off below as an empty component.
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    std::string rest;
    // Each round that fails moves the last component from path to the front of rest. If
    // "Z:\home\ann" is /home/ann and "Z:\home\ann\new\out" is missing, rest grows to "/out", then
    // "/new/out", and the result is "/home/ann/new/out".
    while (!path.empty()) {
        std::string resolved;
        // A bare "Z:" is probed as "Z:\", the root of the drive.
        std::string probe = path.size() == 2 && path[1] == ':' ? path + "\\" : path;
        if (resolveDosPath(probe.c_str(), resolved) && isDirectory(resolved)) {
            std::string linux = withoutTrailingSlashes(resolved);
            if (rest.empty())
                return linux;
            // rest already starts with a slash, so a root of "/" is dropped to avoid "//new".
            return (linux == "/" ? "" : linux) + rest;
        }
        size_t cut = path.find_last_of('\\');
        if (cut == std::string::npos)
            return "";
        std::string component = path.substr(cut + 1);
        rest = "/" + component + rest;
        path.erase(cut);
    }
    return "";
}

} // namespace

std::string userVideosDirectory()
{
    const std::string home = homeDirectory();
    std::string configHome = envValue("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, just like an unset one.
    if (configHome.empty() || configHome[0] != '/')
        configHome = home + "/.config";
    std::string videos = envValue("XDG_VIDEOS_DIR");
    if (FILE* file = std::fopen((configHome + "/user-dirs.dirs").c_str(), "rb")) {
        // One read of at most maxUserDirsBytes; anything beyond that is not looked at.
        std::string text(maxUserDirsBytes, '\0');
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string value;
            // The last matching line wins, as in a shell, and replaces the value taken from the
            // environment.
            if (userDirValue(text.substr(start, end - start), "XDG_VIDEOS_DIR", home, value))
                videos = value;
            start = end + 1;
        }
    }
    // As xdg-user-dir does, an unset or relative entry means the home directory; a directory
    // that does not exist (the user removed it) does too, so outputs never go nowhere.
    if (videos.empty() || videos[0] != '/' || !isDirectory(videos))
        videos = home;
    return withoutTrailingSlashes(videos);
}

std::string userVideosDosDirectory(size_t maxChars)
{
    std::string dos = dosPathFromLinux(userVideosDirectory());
    if (dos.empty() || dos.back() != '\\')
        dos += '\\';
    // maxChars counts the final backslash but not a terminating zero, so a caller with a char
    // buffer must leave room for one.
    if (dos.size() <= maxChars)
        return dos;
    char shortPath[4096];
    DWORD length = GetShortPathNameA(dos.c_str(), shortPath, sizeof shortPath);
    // As in Win32, 0 means failure, and a length that reaches the buffer size means the path did
    // not fit.
    if (length == 0 || length >= sizeof shortPath)
        return "";
    std::string shortDos(shortPath, length);
    if (shortDos.back() != '\\')
        shortDos += '\\';
    return shortDos.size() <= maxChars ? shortDos : "";
}

std::string dosPathOfArgument(const std::string& argument)
{
    if (argument.empty())
        return "";
    std::string path = argument;
    const std::string scheme = "file:";
    if (argument.size() >= scheme.size()
        && strncasecmp(argument.c_str(), scheme.c_str(), scheme.size()) == 0) {
        std::string rest = argument.substr(scheme.size());
        if (rest.compare(0, 2, "//") == 0) {
            size_t slash = rest.find('/', 2);
            std::string host
                = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
            if (!host.empty() && host != "localhost")
                return "";
            rest = slash == std::string::npos ? "/" : rest.substr(slash);
        }
        path.clear();
        // Decoding comes after the host is split off, so an escaped slash (%2F) cannot change
        // where the host ends.
        for (size_t i = 0; i < rest.size(); ++i) {
            const bool escape = rest[i] == '%' && i + 2 < rest.size();
            const int high = escape ? hexDigit(rest[i + 1]) : -1;
            const int low = escape ? hexDigit(rest[i + 2]) : -1;
            // "%20" gives 2 * 16 + 0 = 32, a space. A malformed escape such as "%zz" is copied as
            // it stands.
            if (high >= 0 && low >= 0) {
                path += char(high * 16 + low);
                i += 2;
            } else {
                path += rest[i];
            }
        }
        // A decoded "%00" would cut the path short wherever it is used as a C string, so it is
        // refused, as is a relative path.
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
            return "";
    } else if (argument.find("://") != std::string::npos) {
        return ""; // another scheme: nothing the player can open
    }
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error)
        return "";
    // The "." and ".." parts are removed by text alone, so the file need not exist and links are
    // not followed.
    return dosPathFromLinux(absolute.lexically_normal().string());
}

std::string directoryProblem(const char* dosDirectory, std::string& linuxPath)
{
    linuxPath.clear();
    std::string resolved;
    if (!dosDirectory || !dosDirectory[0]) {
        linuxPath = fs::current_path().string();
        return "no work directory is set";
    }
    if (!resolveDosPath(dosDirectory, resolved)) {
        linuxPath = linuxPathOfMissing(dosDirectory);
        return linuxPath.empty() ? "its drive is not known" : "it does not exist";
    }
    resolved = withoutTrailingSlashes(resolved);
    // Set before the checks, so the caller can name the directory whichever problem is returned.
    linuxPath = resolved;
    struct stat info { };
    if (stat(resolved.c_str(), &info) != 0)
        return "it does not exist";
    if (!S_ISDIR(info.st_mode))
        return "it is not a directory";
    // Creating a file takes both write and search permission on the directory. errno tells a
    // read-only mount from missing rights.
    if (access(resolved.c_str(), W_OK | X_OK) != 0)
        return errno == EROFS ? "it is on a read-only file system" : "it is not writable";
    struct statvfs space { };
    // f_bavail counts the blocks open to ordinary users, so space reserved for root does not help.
    // A failing statvfs is not reported as a problem.
    if (statvfs(resolved.c_str(), &space) == 0 && space.f_bavail == 0)
        return "its disk is full";
    return "";
}
