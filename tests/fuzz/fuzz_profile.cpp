// Feeds arbitrary INI text and names to the profile engine: nothing may crash or read out of
// bounds, and a value written under well-formed names must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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

} // namespace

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
    return 0;
}
