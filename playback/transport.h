// Transport commands on the open medium: play, pause, seeks, steps, speeds, volume and channels.
#pragma once

void playMedium();
void pauseMedium();
void resumeMedium();
void seekTo(int positionMs);
void seekForward();
void seekBackward();
void seekToTenth(int tenth);
void playSlow();
void playFast();
void stepForward();
void stepBackward();
void goToStart();
void goToEnd();
void applyVolume();
void cycleAudioChannel();
void repaintVideo();
// Shows the audio mode text and sends the channel setting again.
void showAudioChannel();
