// File streams and file operations on DOS paths, over stdio and POSIX calls with 64-bit offsets.
#define _FILE_OFFSET_BITS 64
#include "platform/file_io.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_path.h"

namespace {

// Carries out stdio and Win32 style file operations by turning each DOS path into a Linux path
// with resolveDosPath and then calling stdio or POSIX. A path that does not resolve makes the
// operation fail before the file system is touched. Streams come from dosOpenFile and are plain
// FILE pointers, which the caller closes.
bool statOf(const std::string& path, struct stat& info)
{
    return stat(path.c_str(), &info) == 0;
}

} // namespace

FILE* dosOpenFile(const char* dosPath, const char* mode)
{
    if (!mode)
        return nullptr;
    bool knownMode = strcmp(mode, "rb") == 0 || strcmp(mode, "r+b") == 0 || strcmp(mode, "w+b") == 0
        || strcmp(mode, "wb") == 0;
    std::string path;
    if (!knownMode || !resolveDosPath(dosPath, path))
        return nullptr;
    struct stat info;
    // On Linux fopen can open a directory with "rb" and only the later reads fail, so directories
    // are refused here.
    if (statOf(path, info) && S_ISDIR(info.st_mode))
        return nullptr;
    return fopen(path.c_str(), mode);
}

int dosSeek(FILE* stream, int64_t offset, int whence)
{
    if (!stream)
        return -1;
    return fseeko(stream, off_t(offset), whence);
}

int64_t dosTell(FILE* stream)
{
    if (!stream)
        return -1;
    return int64_t(ftello(stream));
}

bool dosFileExists(const char* dosPath)
{
    std::string path;
    struct stat info;
    return resolveDosPath(dosPath, path) && statOf(path, info);
}

BOOL DeleteFileA(LPCSTR dosPath)
{
    std::string path;
    struct stat info;
    // lstat looks at a symbolic link itself, so a link that dangles or leads to a directory counts
    // as a deletable entry; unlink then removes the link, not its target.
    if (!resolveDosPath(dosPath, path) || lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return FALSE;
    return unlink(path.c_str()) == 0;
}

BOOL CreateDirectoryA(LPCSTR dosPath, LPVOID)
{
    std::string path;
    return resolveDosPath(dosPath, path) && mkdir(path.c_str(), 0777) == 0;
}

DWORD GetFileAttributesA(LPCSTR dosPath)
{
    std::string path;
    struct stat info;
    if (!resolveDosPath(dosPath, path) || !statOf(path, info))
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (access(path.c_str(), W_OK) != 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists)
{
    std::string from, to;
    struct stat source, destination;
    if (!resolveDosPath(existing, from) || !resolveDosPath(target, to) || !statOf(from, source)
        || !S_ISREG(source.st_mode))
        return FALSE;
    if (statOf(to, destination)) {
        // Two paths can name one file, through links for instance. Opening the target with "wb"
        // would then empty the source before it is read, so device and inode are compared first.
        bool sameFile = destination.st_dev == source.st_dev && destination.st_ino == source.st_ino;
        if (failIfExists || sameFile || S_ISDIR(destination.st_mode))
            return FALSE;
    }
    FILE* in = fopen(from.c_str(), "rb");
    if (!in)
        return FALSE;
    FILE* out = fopen(to.c_str(), "wb");
    if (!out) {
        fclose(in);
        return FALSE;
    }
    char block[65536];
    bool ok = true;
    size_t got;
    while ((got = fread(block, 1, sizeof block, in)) > 0) {
        if (fwrite(block, 1, got, out) != got) {
            ok = false;
            break;
        }
    }
    ok = ok && !ferror(in);
    fclose(in);
    // fclose writes out the last buffered bytes and can fail, on a full disk for example. It
    // stands before "&& ok" so that the stream is closed even after an earlier error.
    ok = fclose(out) == 0 && ok;
    return ok;
}
