// MCI command string parsing (see mci_parser.h).
#include "platform/mci_parser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/mci.h"

namespace {

// Turns a command string into words and the words into a structured command. The whole text is
// split first, so errors of quoting or size are reported before a keyword is looked at. The first
// word is the verb, the second the device, and the others are flags, keywords of open or plain
// arguments. Both public functions reset their output first, and after an error it may be partly
// filled.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string lowerCase(std::string text)
{
    // The cast matters because tolower is undefined for negative values, which char can have above
    // 127.
    for (char& c : text)
        c = char(tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

MCIERROR splitMciWords(const char* text, std::vector<std::string>& words)
{
    words.clear();
    if (!text)
        return MCIERR_MISSING_COMMAND_STRING;
    // Reads at most one character past the limit, so 2048 characters pass and a longer text is
    // refused without being scanned to its end.
    size_t length = strnlen(text, maxMciCommandChars + 1);
    if (length > maxMciCommandChars)
        return MCIERR_PARAM_OVERFLOW;
    size_t i = 0;
    while (i < length) {
        while (i < length && isBlank(text[i]))
            i++;
        if (i >= length)
            break;
        std::string word;
        // A quote is special only at the start of a word: a"b c" gives the words a"b and c". An
        // empty pair of quotes gives an empty word.
        if (text[i] == '"') {
            const char* close = static_cast<const char*>(memchr(text + i + 1, '"', length - i - 1));
            if (!close)
                return MCIERR_NO_CLOSING_QUOTE;
            word.assign(text + i + 1, close);
            i = size_t(close - text) + 1;
        } else {
            size_t start = i;
            while (i < length && !isBlank(text[i]))
                i++;
            word.assign(text + start, i - start);
        }
        // Tested before adding, so 64 words are accepted and the 65th fails.
        if (words.size() == maxMciWords)
            return MCIERR_PARAM_OVERFLOW;
        words.push_back(std::move(word));
    }
    return words.empty() ? MCIERR_MISSING_COMMAND_STRING : 0;
}

MCIERROR parseMciCommand(const char* text, MciCommandLine& line)
{
    line = MciCommandLine {};
    std::vector<std::string> words;
    if (MCIERROR error = splitMciWords(text, words))
        return error;
    line.verb = lowerCase(words[0]);
    if (words.size() < 2)
        return MCIERR_MISSING_DEVICE_NAME;
    line.device = words[1];
    bool open = line.verb == "open";
    for (size_t i = 2; i < words.size(); i++) {
        const std::string word = lowerCase(words[i]);
        if (word == "wait") {
            line.wait = true;
            continue;
        }
        if (word == "notify") {
            line.notify = true;
            continue;
        }
        if (!open) {
            line.arguments.push_back(words[i]);
            continue;
        }
        // The value is the next word whatever it says: "alias notify" sets the alias to notify and
        // leaves the flag alone.
        bool hasValue = i + 1 < words.size();
        if (word == "type" || word == "alias") {
            if (!hasValue)
                return MCIERR_MISSING_STRING_ARGUMENT;
            (word == "type" ? line.type : line.alias) = words[++i];
        } else if (word == "parent") {
            if (!hasValue)
                return MCIERR_MISSING_PARAMETER;
            const std::string& value = words[++i];
            char* end = nullptr;
            errno = 0;
            unsigned long long handle = strtoull(value.c_str(), &end, 10);
            // *end catches trailing text as in "12x", and errno catches overflow. The minus sign
            // is tested because strtoull accepts it and wraps the value, and an empty word because
            // it would otherwise read as 0.
            if (value.empty() || *end || errno || value[0] == '-' || handle > UINTPTR_MAX)
                return MCIERR_BAD_INTEGER;
            line.hasParent = true;
            line.parent = uintptr_t(handle);
        } else if (word == "style") {
            if (!hasValue)
                return MCIERR_MISSING_PARAMETER;
            const std::string style = lowerCase(words[++i]);
            if (style == "child")
                line.styleChild = true;
            else if (style != "popup" && style != "overlapped")
                return MCIERR_BAD_CONSTANT;
        } else if (word == "shareable") {
        } else {
            // Other verbs pass unknown words on as arguments, but open refuses them. The keyword
            // shareable is accepted without effect.
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
    }
    return 0;
}
