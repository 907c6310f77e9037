// The movie devices behind the driver interface: the program's own "TeskVideo" device with the
// whole command set, the system digital-video devices with the standard set, and the simple
// non-video devices that a device scan opens and drops.
#pragma once

#include <cstdint>
#include <string>

#include "driver/tv_driver.h"

enum class DeviceKind {
    teskVideo, // every command: bytes time format, capture, rate control, bit rates, key steps
    mpegVideo, // the standard digital-video commands only
    aviVideo,
    quickTimeVideo,
    animation,
    cdAudio, // simple devices without video
    waveAudio,
    sequencer,
};

// The entry table of a device kind (static storage).
const TvDriverEntry* movieDriverEntry(DeviceKind kind);

// Whether the device's index of its medium is whole (true for media without one).
bool movieIndexComplete(const TvInstance* instance);

// Writes bgr0 pixels as an uncompressed 24-bit bottom-up BMP file; false when the file cannot be
// written completely.
bool writeBmp24(const std::string& path, const uint8_t* pixels, int width, int height, int stride);
