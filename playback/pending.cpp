// Transport, opening, Video CD and information operations that the device work fills in; until
// then each does nothing, so every command identifier already reaches its operation.
#include "playback/poll.h"
#include "playback/transport.h"
#include "playback/video_cd.h"

void playMedium() { }
void pauseMedium() { }
void resumeMedium() { }
void seekTo(int) { }
void seekForward() { }
void seekBackward() { }
void seekToTenth(int) { }
void playSlow() { }
void playFast() { }
void stepForward() { }
void stepBackward() { }
void goToStart() { }
void goToEnd() { }
void applyVolume() { }
void cycleAudioChannel() { }
void repaintVideo() { }


void playVideoCd() { }

void setUpOpenedMedium() { }
void showVideoInfo() { }
void runSpeedTest() { }
