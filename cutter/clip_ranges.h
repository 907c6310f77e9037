// Byte ranges of clips checked against the input they are cut from.
#pragma once

#include <cstdint>

struct ClipRange {
    int64_t start;
    int64_t end;
};

// Clamps each range to the input's size (a negative start counts as 0, an end beyond the input
// is its end) and swaps a reversed one. False when a range starts at or beyond the input's end:
// the file is then shorter than the clips marked in it (it changed since), and *needed holds the
// size they ask for.
bool clampClipRanges(ClipRange* ranges, int count, int64_t inputSize, int64_t* needed);
