// Time to byte offset over the stamps of a system stream's packets (ISO/IEC 11172-1, 2.4.3.3).
#include "cutter/stream_times.h"

#include <climits>
#include <vector>

#include "cutter/engine_parts.h"
#include "cutter/stream_constants.h"

namespace {

// Steps between successive stamps of one stream beyond which its clock is taken to start anew
// (ISO/IEC 11172-1 wants a stream stamped at least every 0.7 s; a B-picture's
// stamp steps back by a few picture periods only).
constexpr int32_t clockStepBack = 90000; // 1 s
constexpr int32_t clockStepAhead = 10 * 90000; // 10 s

} // namespace

double offsetsOfTimes(
    CutterContext& cx, FILE* input, const double* seconds, int64_t* offsets, int n)
{
    StreamReader& r = cx.reader;
    const DemuxState& d = *cx.demux;
    uint8_t code = d.videoAbsent ? audioStream0Code : videoStream0Code;
    fseeko(input, 0, SEEK_END);
    int64_t size = ftello(input);
    std::vector<bool> placed(size_t(n), false);
    int left = n;
    for (int i = 0; i < n; i++) {
        offsets[i] = size;
        if (seconds[i] <= 0) {
            offsets[i] = 0;
            placed[size_t(i)] = true;
            left--;
        }
    }
    if (left == 0 || !openReader(r, input))
        return 0;
    seekReader(r, 0, INT64_MAX);
    bool first = true;
    uint32_t previous = 0;
    int64_t elapsed = 0; // 90 kHz ticks since the first stamp, across 32-bit wraps
    int32_t lastStep = 0;
    int size_ = 0;
    while (left > 0) {
        uint8_t* b = nextBlock(r, &size_);
        if (!b)
            break;
        int p = findStartCode(b, 0, size_ - 7, code);
        PacketHeader h;
        if (p < 0 || !parsePacketHeader(b, size_, p, &h) || h.ptsAt < 0)
            continue;
        bool markersOk = false;
        uint32_t stamp = readTimeStamp(b + (h.dtsAt >= 0 ? h.dtsAt : h.ptsAt), &markersOk);
        if (!markersOk)
            continue;
        if (first) {
            first = false;
        } else {
            int32_t step = int32_t(stamp - previous);
            if (step < -clockStepBack || step > clockStepAhead) {
                // A clock that starts anew (streams joined end to end): the time goes on from
                // here by one step as before.
                elapsed += lastStep;
            } else if (step > 0) {
                elapsed += step;
                lastStep = step;
            } else {
                stamp = previous; // a step back (a B-picture's stamp) does not move the time
            }
        }
        previous = stamp;
        for (int i = 0; i < n; i++) {
            if (!placed[size_t(i)] && double(elapsed) >= seconds[i] * 90000.0) {
                offsets[i] = r.blockOffset;
                placed[size_t(i)] = true;
                left--;
            }
        }
    }
    return double(elapsed) / 90000.0;
}
