// Bytes of an elementary output held back in workBuffer until the next GOP start code or audio
// frame sync shows that they are complete. The engine's checked writes are in
// cutter/output_writer.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cutter/cutter_context.h"
#include "cutter/output_writer.h"

// Appends n bytes to the held-back bytes. When they do not fit, workBuffer is reallocated to the
// needed size plus 102400 bytes and the new capacity kept; a failed growth stops the engine.
void appendHeldBack(CutterContext& cx, const uint8_t* bytes, int64_t n);
// Replaces the held-back bytes by n bytes.
void replaceHeldBack(CutterContext& cx, const uint8_t* bytes, int64_t n);
// Writes the held-back bytes to the output (they stay held back).
void writeHeldBack(CutterContext& cx, FILE* output);
