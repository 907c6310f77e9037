// Private profile (INI) files with Win32 semantics: case-insensitive section and key names, the
// rest of a file kept byte for byte on write, LF and CRLF files both read. File names are DOS
// paths; a bare file name lives in the Windows directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_types.h"

// Reads key of section into buffer (at most size - 1 characters and a zero), trimmed of blanks and
// of one pair of enclosing quotes; the default (trailing blanks removed, null counts as "") when
// the file, section or key is absent. A null section lists the section names, a null key the key
// names of the section, each followed by a zero and the list by another one (truncated lists end
// with two zeros and return size - 2). Returns the number of characters stored without the zero.
DWORD GetPrivateProfileStringA(
    LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size, LPCSTR fileName);
// The value of key read as a decimal number (leading sign allowed, digits up to the first
// non-digit); defaultValue when the key is absent.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);
// Sets key of section to value, creating the file and the section when missing. A null value
// deletes the key, a null key deletes the whole section. The file is replaced in one rename, so a
// reader never sees it half-written. Texts holding a line break are refused.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// The calls read a file line by line and never hold it whole. Largest file and longest line they
// take, far above any real profile file; a file beyond either reads as absent and is never
// rewritten.
constexpr uint64_t maxProfileFileBytes = uint64_t(1) << 30;
constexpr size_t maxProfileLineBytes = size_t(16) << 20;
// Sets the size of the blocks files are read and written in (0: the normal size), so that tests
// and the fuzz target can make lines cross block ends.
void setProfileBlockBytesForTesting(size_t bytes);

// The text engine behind those calls, on a file's bytes (for tests and the fuzz target).
// The trimmed, unquoted value of key in the first section named section; false when absent.
bool findProfileValue(
    std::string_view text, std::string_view section, std::string_view key, std::string& value);
// The names of all sections, or of the keys of section, in file order.
std::vector<std::string> listProfileSections(std::string_view text);
std::vector<std::string> listProfileKeys(std::string_view text, std::string_view section);
// text with the edit of WritePrivateProfileStringA applied (key null: delete the section; value
// null: delete the key).
std::string editProfileText(
    std::string_view text, std::string_view section, const char* key, const char* value);
