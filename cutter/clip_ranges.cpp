// Clip ranges clamped to the input.
#include "cutter/clip_ranges.h"

#include <algorithm>

bool clampClipRanges(ClipRange* ranges, int count, int64_t inputSize, int64_t* needed)
{
    bool inside = true;
    *needed = 0;
    for (int i = 0; i < count; i++) {
        ClipRange& r = ranges[i];
        if (r.end < r.start)
            std::swap(r.start, r.end);
        r.start = std::max<int64_t>(r.start, 0);
        // An empty range at or past the input's end asks for no bytes, so it does not fail the
        // check.
        if (r.start >= inputSize && r.end > r.start) {
            inside = false;
            *needed = std::max(*needed, r.end);
        }
        // std::clamp needs its upper bound no lower than r.start: with 100 input bytes, 150 to 200
        // becomes the empty 150 to 150.
        r.end = std::clamp<int64_t>(r.end, r.start, std::max(inputSize, r.start));
    }
    return inside;
}
