// The devices found by the MCI device scan, shown in the "Use Other Device" submenu.
#pragma once

#include <cstdint>

constexpr int maxOtherDevices = 16;

struct OtherDevice {
    int8_t isCompound;
    char deviceName[32];
    char productText[128];
};
