// The recording list: clips marked while a medium plays.
#pragma once

void toggleRecording();
void skipRecordings();
