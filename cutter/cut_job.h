// The cut job: writes the recorded clips into one new file in the work directory, as a system
// stream, a video-only or an audio-only stream, with the clip cutter's engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "capture/output_name.h"
#include "cutter/cutter_context.h"

// Room for a clip's progress label: 63 characters and the terminating zero.
constexpr size_t clipLabelSize = 64;

// What one running cut job works on: the engine's context, the two open files and the name of
// the output.
struct CutJob {
    CutterContext cx;
    FILE* input;
    FILE* output;
    const char* outputName;
};

// F12 and the Save recording button: ends a clip being recorded, then, for an MPEG medium opened
// from a file with clips in the list, names the output in WD, announces it, cuts every valid clip
// in list order (Escape stops after the block being read), and empties the list. A source or
// output that cannot be opened only beeps and keeps the list; a short write shows the disk-full
// box and ends the program after the job. Does nothing while a cut job runs.
void saveRecording();

// Cuts the byte range startByte..endByte of the input as clip `index` of `count`: aligns to the
// first raw sector or pack from startByte on, reads (endByte - startByte) / packSize blocks
// through the engine with one pumped message per block and a progress line, leaves after the
// block being read once breakRequested is 1 or at once after a short write, and trims the clip's
// end.
void cutClip(CutJob& job, int64_t startByte, int64_t endByte, int index, int count);

// Parts of the job that the frame-exact job shares: the end of a job that opened its files (list
// emptied, state reset), the end of one that could not (list kept, a beep), the output kind AV
// chooses, the output announced and opened, and a failure box titled "error".
void endCutJob();
void abandonCutJob();
OutputKind cutOutputKind();
// Gives WD its closing backslash, names the next output file of the kind in `name`, announces it
// (name, clip count, `total` bytes) and opens it with a large write buffer. Null when it cannot
// be created: the user has been told where and why.
FILE* announceAndOpenOutput(OutputKind kind, int64_t total, char (&name)[outputNameSize]);
void showCutError(const char* text);

// The progress label of clip `index` of `count`: the output name, a space and "index+1/count".
// When that exceeds 63 characters its beginning is dropped, so that the end of the name and the
// clip count, which the display shows, stay.
void formatClipLabel(char* label, size_t labelSize, const char* outputName, int index, int count);
