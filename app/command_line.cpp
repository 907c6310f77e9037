// The command line's file and information options.
#include "app/command_line.h"

#include <cstring>

#include "app/player_state.h"
#include "playback/mci_channel.h"
#include "playback/opening.h"

#ifndef TOVALINDER_VERSION
// Used when the build defines no version. Any replacement must be a quoted string too, because the
// version line pastes it between two literals.
#define TOVALINDER_VERSION "0"
#endif

namespace {

constexpr const char* usageText
    = "Usage: tovalinder [/d] [/?] [FILE]\n"
      "A movie player for MPEG-1 system streams, Video CD tracks and AVI, MOV, FLI and FLC\n"
      "movies, with clip cutting without re-encoding and picture capture.\n"
      "\n"
      "  FILE       a movie to open and play: a path or a file:// URI; when the player is\n"
      "             running already, it opens the file in its window\n"
      "  /d         also offer the system's other MCI devices (main menu, Ctrl+D)\n"
      "  /?         show the usage box and exit\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "\n"
      "In the player F1 lists every hot key; Escape quits. Clips (F9, then F12) and pictures\n"
      "(F2) go to the work directory, at first your videos directory. See tovalinder(1).\n";

// The search starts at index 1 to step over the leading slash, so "/d" passes and "/data/demo.mpg"
// fails at its second slash. A lone "/" is too short to pass.
bool isSwitchWord(const std::string& word)
{
    return word.size() >= 2 && word[0] == '/' && word.find('/', 1) == std::string::npos;
}

} // namespace

// Walks the string once, collecting characters until an unquoted blank ends the word: "/films/my
// demo.mpg" in quotes followed by /d gives two words, the first with its blank kept. Null gives an
// empty list.
std::vector<std::string> splitArguments(const char* arguments)
{
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word.empty() so that a pair of quotes with nothing between them still yields
    // a word, an empty one.
    bool inWord = false;
    bool quoted = false;
    for (const char* p = arguments ? arguments : ""; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((*p == ' ' || *p == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += *p;
            inWord = true;
        }
    }
    // The last word has no blank after it to end it, so it is stored here; an unclosed quote also
    // ends here.
    if (inWord)
        words.push_back(word);
    return words;
}

CommandLine parseCommandLine(const char* arguments)
{
    CommandLine line;
    bool haveFile = false;
    for (const std::string& word : splitArguments(arguments)) {
        // Only the first suitable word becomes the file: "/d a.mpg b.mpg" gives the file a.mpg and
        // the switch text "/d b.mpg". An empty quoted word never takes the file's place.
        if (!haveFile && !isSwitchWord(word) && !word.empty()) {
            line.file = word;
            haveFile = true;
            continue;
        }
        if (!line.switches.empty())
            line.switches += ' ';
        line.switches += word;
    }
    return line;
}

bool answerInformationOption(int argc, char** argv, FILE* out)
{
    // Index 0 is skipped as the program's own name. The options count at any later position, and
    // the first match decides.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usageText, out);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("tovalinder " TOVALINDER_VERSION "\n", out);
            return true;
        }
    }
    return false;
}

void openFileFromCommandLine(const char* dosPath)
{
    // An absent path is ignored without a beep.
    if (!dosPath || !dosPath[0])
        return;
    // Opening would take the stream away from a running cut job, as Ctrl+O is refused then.
    if (player.savingClips) {
        beep();
        return;
    }
    openVideoFileNamed(dosPath);
}
