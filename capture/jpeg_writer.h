// Baseline JPEG compression of pictures held as rows of blue, green, red bytes, with libjpeg.
#pragma once

#include <cstdint>
#include <cstdio>

// Compresses a picture of height rows, top row first, each width x 3 bytes of blue, green, red,
// rows one after the other, as a baseline JPEG of the given quality (1 to 100) into out. Errors of
// the library come back as false instead of ending the program; out is left open.
bool compressJpeg(FILE* out, int quality, int width, int height, const uint8_t* picture);

// Creates (or truncates) the DOS path name with "wb" and writes the picture into it as with
// compressJpeg. False when the file cannot be created or not written completely.
bool writeJpegFile(const char* name, int quality, int width, int height, const uint8_t* picture);
