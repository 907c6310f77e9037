// Feeds arbitrary INI text and names to the profile engine: nothing may crash or read out of
// bounds, a value written under well-formed names must read back, and the calls on a file, read
// and written in blocks of a few bytes, give what the engine gives on the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "platform/dos_path.h"
#include "platform/profile.h"

namespace {

// Input layout: section \x01 key \x01 value \x01 file text.
std::string_view takeField(std::string_view& rest)
{
    size_t cut = rest.find('\x01');
    std::string_view field = rest.substr(0, cut);
    rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
    return field;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A name or value that a reader gives back exactly as it was written.
bool roundTrips(std::string_view s, std::string_view forbidden)
{
    if (s.find_first_of(forbidden) != std::string_view::npos)
        return false;
    if (!s.empty() && (isBlank(s.front()) || isBlank(s.back())))
        return false;
    return !(s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front());
}

std::string filePath; // the Linux path of C:\WINDOWS\FUZZ.INI

void putFile(std::string_view text)
{
    FILE* file = std::fopen(filePath.c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size())
        std::abort();
    std::fclose(file);
}

std::string fileText()
{
    std::string text;
    FILE* file = std::fopen(filePath.c_str(), "rb");
    if (!file)
        return "<none>";
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    std::fclose(file);
    return text;
}

// The file calls against the text engine, for names without zero bytes (which C strings cut).
void compareWithFile(std::string_view text, const std::string& section, const std::string& key,
    const std::string& value)
{
    if (section.find('\0') != std::string::npos || key.find('\0') != std::string::npos
        || value.find('\0') != std::string::npos
        || section.find_first_of("\r\n") != std::string::npos
        || key.find_first_of("\r\n") != std::string::npos
        || value.find_first_of("\r\n") != std::string::npos)
        return;
    const char* path = "C:\\WINDOWS\\FUZZ.INI";
    putFile(text);
    std::string expected;
    bool found = findProfileValue(text, section, key, expected);
    char buffer[8192];
    DWORD n = GetPrivateProfileStringA(
        section.c_str(), key.c_str(), "\x01", buffer, sizeof buffer, path);
    if (found ? std::string(buffer, n) != expected.substr(0, sizeof buffer - 1)
              : std::string(buffer, n) != "\x01")
        std::abort();
    const char* keyOrNull = key.empty() ? nullptr : key.c_str();
    const char* valueOrNull = value.empty() ? nullptr : value.c_str();
    std::string edited = editProfileText(text, section, keyOrNull, valueOrNull);
    if (!WritePrivateProfileStringA(section.c_str(), keyOrNull, valueOrNull, path))
        std::abort();
    if (fileText() != edited)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/fuzzprofileXXXXXX";
    std::filesystem::path root = mkdtemp(pattern);
    setenv("TOVALINDER_PREFIX", (root / "prefix").c_str(), 1);
    filePath = prefixDirectory() + "/drive_c/windows/FUZZ.INI";
    setProfileBlockBytesForTesting(7);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string section(takeField(rest));
    std::string key(takeField(rest));
    std::string value(takeField(rest));
    std::string_view text = rest;

    std::string found;
    findProfileValue(text, section, key, found);
    listProfileSections(text);
    listProfileKeys(text, section);
    editProfileText(text, section, nullptr, nullptr);
    editProfileText(text, section, key.c_str(), nullptr);

    std::string edited = editProfileText(text, section, key.c_str(), value.c_str());
    if (roundTrips(section, std::string_view("\r\n]\0", 4))
        && roundTrips(key, std::string_view("\r\n=\0", 4)) && !key.empty() && key[0] != ';'
        && key[0] != '[' && roundTrips(value, std::string_view("\r\n\0", 3))) {
        std::string back;
        if (!findProfileValue(edited, section, key, back) || back != value)
            std::abort();
    }
    compareWithFile(text, section, key, value);
    return 0;
}
