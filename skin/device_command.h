// The one way the skin talks to the playback device: a command string on the MCI channel whose
// reply is not used.
#pragma once

void sendDeviceCommand(const char* command);
