// 8.3 short names and DOS wildcard matching.
#include "platform/dos_short_name.h"

#include <algorithm>
#include <set>

namespace {

// Computes DOS short names for a directory listing and tests names against DOS wildcards, working
// on strings alone. One ASCII helper does the case folding, so equality, alias building and
// wildcard matching agree on which letters are the same. Short names are built from a sorted,
// duplicate-free listing: first the upper-cased form of every real name is reserved, then valid
// names are settled and the rest queued, and last the queued names get numbered aliases checked
// against the reserved set. Nothing is kept between calls.
char upperChar(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Characters a short name may hold besides letters and digits.
bool isShortNameChar(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '-':
    case '@':
    case '^':
    case '_':
    case '`':
    case '{':
    case '}':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isAllUpper(const std::string& name)
{
    return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The upper-cased short-name characters of text, at most limit of them.
std::string filteredPart(const std::string& text, size_t limit)
{
    std::string out;
    for (char c : text) {
        if (out.size() == limit)
            break;
        if (isShortNameChar(c))
            out += upperChar(c);
    }
    return out;
}

} // namespace

std::string upperAscii(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        c = upperChar(c);
    return out;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (upperChar(a[i]) != upperChar(b[i]))
            return false;
    }
    return true;
}

bool isValidShortName(const std::string& name)
{
    // Splitting at the first dot leaves any second dot in the extension, where the character check
    // rejects it: "A.B.C" gives "A" and "B.C", and '.' is no short-name character.
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3)
        return false;
    if (dot != std::string::npos && ext.empty())
        return false;
    auto valid = [](const std::string& part) {
        return std::all_of(part.begin(), part.end(), isShortNameChar);
    };
    return valid(base) && valid(ext);
}

std::map<std::string, std::string> shortNamesOfDirectory(const std::vector<std::string>& names)
{
    std::vector<std::string> sorted(names);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    std::map<std::string, int> upperCount;
    std::set<std::string> taken;
    for (const std::string& name : sorted) {
        std::string upper = upperAscii(name);
        ++upperCount[upper];
        taken.insert(upper);
    }

    std::map<std::string, std::string> result;
    // Points into sorted, which must not change from here on.
    std::vector<const std::string*> needAlias;
    for (const std::string& name : sorted) {
        // With "README" and "readme" both present the count is 2, so only "README" keeps its form
        // and "readme" is queued for an alias such as "README~1".
        if (isValidShortName(name) && (isAllUpper(name) || upperCount[upperAscii(name)] == 1))
            result[name] = upperAscii(name);
        else
            needAlias.push_back(&name);
    }

    std::map<std::string, int> nextNumber;
    for (const std::string* name : needAlias) {
        size_t lastDot = name->rfind('.');
        // A leading dot starts no extension: ".profile" is all base and gives "PROFIL~1".
        bool hasExt = lastDot != std::string::npos && lastDot > 0;
        std::string base = filteredPart(hasExt ? name->substr(0, lastDot) : *name, 6);
        std::string ext = hasExt ? filteredPart(name->substr(lastDot + 1), 3) : std::string();
        if (base.empty())
            base.push_back('_');
        // Numbering goes on from the last alias of this base, whatever the extension, instead of
        // trying again from 1.
        int& number = nextNumber.try_emplace(base, 1).first->second;
        for (; number < 10000000; ++number) {
            std::string digits = std::to_string(number);
            // The base shrinks as the number grows, to stay within 8 characters: "LONGFI~9" is
            // followed by "LONGF~10". Shortened bases can meet those of other names, which is why
            // each alias is still tested against taken.
            size_t baseLength = std::min(base.size(), 8 - 1 - digits.size());
            std::string alias = base.substr(0, baseLength) + "~" + digits;
            if (!ext.empty())
                alias += "." + ext;
            if (taken.insert(alias).second) {
                result[*name] = alias;
                ++number;
                break;
            }
        }
    }
    return result;
}

bool matchesWildcard(const std::string& pattern, const std::string& name)
{
    if (pattern == "*.*")
        return true;
    // Greedy match with one back-tracking point: linear in practice, O(n*m) at worst.
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size()
            && (pattern[p] == '?' || upperChar(pattern[p]) == upperChar(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            // Let the last star swallow one more character and try again behind it. For "*ab" on
            // "aab", 'b' fails against the second 'a', so matching restarts at n = 1 and succeeds.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}
