// tovalinder-cut --exact: frame-exact clips through the exact engine.
#pragma once

#include "cutter/cut_command.h"

// Cuts the command's clips frame-exact. Returns the command's exit status: 0 done, 1 input
// refused (nothing left behind), 3 short write.
int runExactCut(const CutCommand& command);
