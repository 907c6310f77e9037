// One recorded clip of the recording list: its span in milliseconds, as device byte positions
// and as the pictures shown at its marks.
#pragma once

#include <cstdint>

constexpr int maxClips = 256;

struct ClipEntry {
    int32_t startMs;
    int32_t endMs;
    int32_t valid; // 1: a finished clip still in use; 0 while recording or after a merge
    int64_t startByte; // byte positions are 64-bit so that inputs beyond 2 GiB cut correctly
    int64_t endByte;
    // The pictures the device showed at the two marks (its frames format), -1 when it could not
    // say; the frame-exact cut starts and ends its clip on them.
    int64_t startFrame;
    int64_t endFrame;
};
