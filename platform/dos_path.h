// DOS paths over the Linux file system: the prefix ("machine") directory, drive letters,
// case-insensitive resolution, stable 8.3 short names, the Windows directory, drive types and
// wildcard searches.
#pragma once

#include <string>

#include "platform/win32_types.h"

// The prefix directory ($TOVALINDER_PREFIX, else $XDG_DATA_HOME/tovalinder, else
// ~/.local/share/tovalinder), created on first use with drive_c/windows/system, system.ini and
// the drive table. No trailing slash.
const std::string& prefixDirectory();
// Forgets the cached prefix so that the next call reads the environment again (tests).
void resetPrefixForTesting();
// Sets drive letter to a Linux directory (absolute, or relative to the current directory), as a
// CD-ROM drive when cdrom, or removes the letter when linuxDir is empty, and rewrites the drive
// table drives.ini in the prefix. The table can also be written by hand before first use: section
// [drives], lines "C=drive_c" (relative to the prefix), "Z=/", "D=/some/dir,cdrom".
bool setDriveForTesting(char letter, const std::string& linuxDir, bool cdrom);

// Maps a DOS path ("C:\WINDOWS\system\qxvideo.ini", "c:\", "Z:\tmp\A B.MPG", relative paths against
// the current directory) to a Linux path. Components are matched case-insensitively (an exact match
// first) and generated short names resolve to their long names; a last component that does not
// exist keeps the case it was given. Returns false when the drive is unknown or a directory on the
// way does not exist. What a directory's listing found is kept while the directory is unchanged
// (same object, same modification time), so that a path is looked up in the listing only once.
bool resolveDosPath(const char* dosPath, std::string& linuxPath);
// How many directory listings the layer has read so far (tests).
unsigned long directoryListingsForTesting();
// The DOS path of a Linux path: under prefix/drive_c it is C:\..., else Z:\... (or a configured
// drive letter), with backslashes and the long names kept.
std::string dosPathFromLinux(const std::string& linuxPath);

// Drive types.
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;
// rootPath like "D:\"; a drive is DRIVE_CDROM when the drive table says so or when it maps to a
// mounted iso9660/udf file system.
UINT GetDriveTypeA(LPCSTR rootPath);
// Bit i set when drive 'A' + i exists.
DWORD GetLogicalDrives();

// Gives every component that is not a valid upper-case 8.3 name a stable short alias
// ("LONGNA~1.MPG"); returns the length written without the zero, or the size needed when the buffer
// is too small, or 0 when the path does not exist.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferLength);
// "C:\WINDOWS" (no trailing backslash); returns its length.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
// "C:\WINDOWS\SYSTEM".
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

// Wildcard searches ("D:\MPEGAV\*.DAT"; '*' and '?' match case-insensitively).
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);
