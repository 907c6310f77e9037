// What becomes of captured BMP pictures: conversion to JPEG under the same name, and the merge of
// four pictures into one of twice the width and twice the height.
#pragma once

// Replaces the 24-bit BMP file name by a baseline JPEG of quality QU under the same name. Files
// that cannot be opened, are not 24-bit, or are cut short stay as they are.
void convertToJpeg(const char* name);

// Merges four 24-bit BMP pictures of one size: picture 0 top left, 1 top right, 2 bottom left,
// 3 bottom right, each quadrant aw (width rounded up to a multiple of 4) pixels wide. The result
// stays under names[0], as JPEG (quality QU) when JP is 1 and as BMP otherwise; the other three
// files are deleted. When any picture cannot be opened or used, all four files stay as they are.
void mergeFourPictures(const char* const names[4]);
