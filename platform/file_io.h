// File streams and file operations on DOS paths: every file the program opens, tests or deletes
// goes through here. Streams are C stdio streams with 64-bit positions.
#pragma once

#include <cstdio>

#include "platform/win32_types.h"

// Opens a DOS path with "rb", "r+b", "w+b" or "wb" (other modes fail); nullptr on failure.
FILE* dosOpenFile(const char* dosPath, const char* mode);
// 64-bit seek and tell on such a stream.
int dosSeek(FILE* stream, int64_t offset, int whence);
int64_t dosTell(FILE* stream);
bool dosFileExists(const char* dosPath);
BOOL DeleteFileA(LPCSTR dosPath);
BOOL CreateDirectoryA(LPCSTR dosPath, LPVOID security);
DWORD GetFileAttributesA(LPCSTR dosPath);
BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists);
