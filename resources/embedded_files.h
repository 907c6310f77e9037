// The committed skin files, compiled into the program as byte arrays by embed_file.cmake.
#pragma once

#include <cstddef>

extern const unsigned char panelBitmapFile[]; // skin/1804.bmp
extern const size_t panelBitmapFileSize;
extern const unsigned char spriteBitmapFile[]; // skin/1805.bmp
extern const size_t spriteBitmapFileSize;
extern const unsigned char backdropBitmapFile[]; // skin/1806.bmp
extern const size_t backdropBitmapFileSize;
extern const unsigned char programIconFile[]; // skin/1801.ico
extern const size_t programIconFileSize;
