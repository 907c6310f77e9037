// Times from the start of an MPEG-1 system stream turned into byte offsets, by a walk over its
// packets' time stamps.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cutter/cutter_context.h"

// For each of the n times (seconds from the stream's first stamp, any order), the input offset
// of the first block whose video decoding time (its audio's, without video) is not earlier; the
// input's size for a time beyond its last stamp. probeStream must have accepted the input. The
// walk ends once every time is placed. Returns the time the walk reached: the stream's length
// when a time lies beyond its last stamp.
double offsetsOfTimes(
    CutterContext& cx, FILE* input, const double* seconds, int64_t* offsets, int n);
