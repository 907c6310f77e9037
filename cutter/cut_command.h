// The command line of tovalinder-cut: which clips of which input go into which output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cutter/cutter_context.h"

struct CutCommand {
    OutputKind kind = OutputKind::mpg;
    bool bytes = false; // ranges are byte offsets, not times
    bool exact = false; // the pictures shown from START until END, coded again at the edges
    bool frames = false; // with exact: ranges are FIRST-LAST picture numbers, both in the clip
    bool help = false;
    std::string input;
    std::string output;
    struct Range {
        double startSeconds, endSeconds; // times from the stream's start
        int64_t startByte, endByte; // with --bytes
        int64_t firstPicture, lastPicture; // with --frames
    };
    std::vector<Range> ranges;
};

extern const char cutUsage[];

// Reads the arguments (argv[1..argc-1]). False, with the reason in *error, for a command line
// that does not follow the usage.
bool parseCutCommand(int argc, const char* const* argv, CutCommand* command, std::string* error);
// A time [[h:]m:]s[.fff] in seconds; false for anything else.
bool parseClipTime(const std::string& text, double* seconds);
