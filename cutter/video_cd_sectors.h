// Video CD track files: raw CD-ROM XA sectors (2352 bytes, sync and 24-byte header before each
// MPEG-1 pack) in a RIFF file of form type "CDXA".
#pragma once

#include <cstdint>
#include <cstdio>

#include "cutter/cutter_context.h"

// First position s in 0..n-1 where the block holds the sector sync 00 and ten FF bytes, or -1.
// The caller keeps n - 1 + 11 bytes readable.
int findSectorSync(const uint8_t* block, int n);
// Writes the 44-byte RIFF/CDXA header for a file of totalBytes bytes into header.
void formatCdxaHeader(uint8_t* header, int64_t totalBytes);
// Seeks the output to 0 and writes the RIFF/CDXA header with the sizes taken from bytesWritten,
// the file's total length; the sizes are the format's 32-bit fields. A short write reports
// through the disk-full hook and stops the engine.
void writeCdxaHeader(CutterContext& cx, FILE* output);
