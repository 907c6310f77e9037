// Picture capture operations that the capture work fills in; until then each does nothing.
#include "capture/capture.h"

void capturePicture() { }
void captureRange() { }
void setMarkIn() { }
void setMarkOut() { }
void seekToMarkIn() { }
void seekToMarkOut() { }
void markInToStart() { }
void markOutToEnd() { }
