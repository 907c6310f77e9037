// The playback poll (the program's heartbeat), the after-open set-up, the information box and the
// decoder speed test.
#pragma once

void pollPlayback();
void setUpOpenedMedium();
void showVideoInfo();
void runSpeedTest();
