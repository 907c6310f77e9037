// Figures queried from the device after an open; cleared at every open.
#pragma once

#include <cstdint>

struct StreamInfo {
    int32_t sourceWidth;
    int32_t sourceHeight;
    int32_t audioBitrate;  // bits per second
    int32_t videoBitrate;  // bits per second
    int32_t systemBitrate; // bits per second
    int32_t nominalFrameRate; // up to 100: frames per second; above: frames per 1000 s
};
