// The frame-exact cut: each clip runs from its first marked picture to its last. The pictures
// between a clip's first picture and the first group of pictures it holds whole, and those after
// the last whole group up to its last picture, are decoded and coded again as one closed group
// each; the groups between are copied. The clips follow each other in one stream with continuous
// time stamps and group time codes; the audio is cut at the frame nearest to each video edge.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cutter/cutter_context.h"
#include "cutter/exact_source.h"

// A clip by its pictures in display order, both shown (display indices from the stream's first
// picture, as the decoder device counts frames). In a stream without video: by its audio frames,
// both kept (indices from the stream's first frame).
struct ExactClip {
    int64_t firstPicture;
    int64_t lastPicture;
};

// What a cut did, per clip and in all.
struct ExactClipReport {
    int64_t outputFirstPicture; // display index in the output of the clip's first picture
    int64_t pictures; // pictures the clip holds
    int64_t codedAgain; // of them coded again
    int64_t audioFrames;
};

struct ExactCutReport {
    std::vector<ExactClipReport> clips;
    double lowestPsnr = 99; // of the pictures coded again against the decoded source pictures
    int64_t lateUnits = 0, overflows = 0; // of the multiplexer's buffer model (mpg kind)
    int64_t bytesWritten = 0;
    int64_t bytesIndexed = 0; // of the packs the index covers (a long stream's: near the clips)
    bool broken = false; // stopped by the progress call
};

// Calls back after each group written; returning false stops the cut after the clip's current
// group (the output then ends there, still sound).
struct ExactCutProgress {
    bool (*call)(void* user, int clip, int clips, double fraction) = nullptr;
    void* user = nullptr;
};

// Cuts the clips, in list order, into out. False with a sentence in error when a clip lies outside
// the stream or its pictures do not decode or encode; diskFull is set after a short write.
bool cutExact(ExactSource& source, const std::vector<ExactClip>& clips, OutputKind kind, FILE* out,
    ExactCutReport& report, std::string& error, bool& diskFull, ExactCutProgress progress = {});

// The display index of the picture shown at a time in milliseconds from the stream's start.
int64_t pictureAtMs(const ExactSource& source, int64_t ms);
// The audio frames of a stream without video from the frame nearest to the first time to the
// last frame before the frame boundary nearest to the second (at least one frame).
ExactClip audioFramesBetweenMs(const ExactSource& source, int64_t firstMs, int64_t endMs);
