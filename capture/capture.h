// Picture capture and the two marks of a picture series.
#pragma once

void capturePicture();
void captureRange();
void setMarkIn();
void setMarkOut();
void seekToMarkIn();
void seekToMarkOut();
void markInToStart();
void markOutToEnd();
