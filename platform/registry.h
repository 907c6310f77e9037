// The registry: HKEY_CURRENT_USER and HKEY_CLASSES_ROOT kept in one SQLite database in the prefix
// directory, with the Win32 calls, argument orders, results and error codes of ADVAPI32.
// Key and value names compare case-insensitively (ASCII letters) and keep the case they were
// created with. Every write is one transaction; a database that is locked, unreadable or corrupt
// makes the calls fail with an error code and nothing else.
#pragma once

#include "platform/win32_types.h"

typedef DWORD REGSAM;

// Predefined keys, sign-extended as Win32 defines them.
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)(intptr_t)(LONG)0x80000000)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)(intptr_t)(LONG)0x80000001)

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// Key options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0x00000000;
constexpr DWORD REG_CREATED_NEW_KEY = 0x00000001;
constexpr DWORD REG_OPENED_EXISTING_KEY = 0x00000002;

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Opens or creates subKey (backslash-separated, may be empty for the key itself) under key with
// the rights in access. disposition (may be null) receives REG_CREATED_NEW_KEY only when the key
// did not exist before the call, else REG_OPENED_EXISTING_KEY. The class and security arguments
// are accepted and ignored.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
    REGSAM access, LPVOID security, HKEY* result, LPDWORD disposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
// RegOpenKeyExA and RegCreateKeyExA with KEY_ALL_ACCESS.
LONG RegOpenKeyA(HKEY key, LPCSTR subKey, HKEY* result);
LONG RegCreateKeyA(HKEY key, LPCSTR subKey, HKEY* result);
LONG RegCloseKey(HKEY key);

// Reads the value named valueName (null or "" is the default value). With data null and
// dataSize given, it stores the size and succeeds; a value larger than *dataSize fails with
// ERROR_MORE_DATA and stores the size needed. type and dataSize may be null as on Win32.
LONG RegQueryValueExA(
    HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// Stores dataSize bytes of data under valueName (for REG_SZ the size counts the terminating zero,
// as the caller gives it). An existing value keeps the case of its name.
LONG RegSetValueExA(
    HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
// Creates subKey under key when needed and sets its default value to the text data (type must be
// REG_SZ; dataSize is ignored, the stored size is the text length plus its zero), in one
// transaction.
LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD dataSize);

// The database file in the prefix directory.
const char* registryDatabaseName();
