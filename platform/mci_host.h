// The host side of the driver interface: video windows as Win32 child windows over Qt, frames
// drawn into their client images, notifications through the message queue, drains on the UI thread.
#pragma once

#include <atomic>

#include "driver/tv_driver.h"
#include "platform/mci.h"

struct MciHostContext {
    MCIDEVICEID deviceId = 0;
    std::atomic<bool> drainQueued { false };
};

// Fills the host table of one open device; context must outlive the device instance.
void initialiseMciHost(TvHost& host, MciHostContext* context);
// Runs the drain of the device with this id if it is still open (defined by the channel).
void mciRunDrain(MCIDEVICEID deviceId);
