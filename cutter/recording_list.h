// The recording list: clips marked while a medium plays.
#pragma once

#include <cstdint>

// Starts a clip at the current position, or ends the clip being recorded (F9); refused with a
// message and the beep on a device that cannot report byte positions.
void toggleRecording();
// Discards the list and any clip being recorded (not while the cut job writes).
void skipRecordings();
// The device's current position: the byte position into `bytePosition` (-1 when the device
// cannot report one), the milliseconds returned, and, when `frame` is given, the picture shown
// (frames format; -1 when the device cannot say); the device is left in the milliseconds time
// format.
int32_t readClipPosition(int64_t& bytePosition, int64_t* frame = nullptr);
// Joins every pair of valid clips whose byte ranges overlap into the earlier entry.
void mergeOverlappingClips();
