// The command line beyond the switches "/d" and "/?": the file to open, and the information
// options "--help" and "--version" that a Linux program answers without a window.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The words of a Win32 argument string: separated by blanks, a double-quoted stretch belongs to
// its word (the quotes are dropped).
std::vector<std::string> splitArguments(const char* arguments);

// The argument string split into the file to open and the switch text. A word is a switch when it
// starts with "/" and holds no further "/" ("/d", "/?", "/debug"); the first other word is the
// file (a Linux path or a file:// URI); further words are switches text too. The switch text
// joins the switch words with blanks and is what "/d" and "/?" are looked for in, so a path such
// as "/data/demo.mpg" neither counts as "/d" nor is taken for a switch.
struct CommandLine {
    std::string file;
    std::string switches;
};
CommandLine parseCommandLine(const char* arguments);

// "--help" or "--version" among argv[1..]: prints the usage or the version line to `out` and
// returns true (the program then exits with 0 and opens no window); false otherwise.
bool answerInformationOption(int argc, char** argv, FILE* out);

// Opens the DOS path of a file from the command line or from a later launch and plays it, as the
// Open dialog's choice would be opened; refused with the beep while a cut job runs.
void openFileFromCommandLine(const char* dosPath);
