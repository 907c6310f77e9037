// Splitting and parsing of MCI command strings: the verb, the device or alias, the flags every
// command may carry ("wait", "notify") and the keywords of "open". Pure and bounded (fuzzed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32_types.h"

constexpr size_t maxMciCommandChars = 2048;
constexpr size_t maxMciWords = 64;

struct MciCommandLine {
    std::string verb; // lower case
    std::string device; // the alias, device name or, for open, the element
    std::vector<std::string> arguments; // the other words, quotes removed, "wait"/"notify" removed
    bool wait = false;
    bool notify = false;
    // Keywords of open.
    std::string type, alias;
    bool hasParent = false;
    uintptr_t parent = 0;
    bool styleChild = false;
};

// Splits text into words at blanks; a double-quoted word may hold blanks. Returns 0 or an
// MCIERR_ code (no closing quote, too long, too many words).
MCIERROR splitMciWords(const char* text, std::vector<std::string>& words);
// Parses a whole command; the open keywords are taken out of arguments for the verb "open".
MCIERROR parseMciCommand(const char* text, MciCommandLine& line);
