// One recorded clip of the recording list: its span in milliseconds and as device byte positions.
#pragma once

#include <cstdint>

constexpr int maxClips = 256;

struct ClipEntry {
    int32_t startMs;
    int32_t endMs;
    int32_t valid; // 1: a finished clip still in use; 0 while recording or after a merge
    int64_t startByte; // byte positions are 64-bit so that inputs beyond 2 GiB cut correctly
    int64_t endByte;
};
