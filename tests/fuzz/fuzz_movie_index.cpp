// Fuzzes the movie index (MPEG-1 packs, packets and video start codes, RIFF/CDXA sectors, FLIC
// headers) and the position look-ups over what it built.
#include <cstddef>
#include <cstdint>

#include "driver/stream_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StreamIndex index;
    if (indexMovieBytes(data, size, index)) {
        for (int64_t frame : { int64_t(0), index.frameCount / 2, index.frameCount - 1 }) {
            int64_t offset = bytePositionOfFrame(index, frame);
            frameOfBytePosition(index, offset);
            keyFrameAfter(index, frame, 1);
        }
    }
    return 0;
}
