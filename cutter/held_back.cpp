// Held-back bytes of the elementary outputs.
#include "cutter/held_back.h"

#include <cstdlib>
#include <cstring>

#include "cutter/stream_constants.h"

// Gathers bytes at the front of the context's work buffer, growing it as needed; heldBackLength
// counts the valid ones, and writing them out does not reset it.
void appendHeldBack(CutterContext& cx, const uint8_t* bytes, int64_t n)
{
    if (cx.failed || n <= 0)
        return;
    DemuxState& d = *cx.demux;
    int64_t needed = d.heldBackLength + n;
    if (needed > *cx.workBufferSize) {
        int64_t capacity = needed + heldBackGrowth;
        void* grown
            = capacity <= INT32_MAX ? std::realloc(*cx.workBuffer, size_t(capacity)) : nullptr;
        // The old block and its bytes stay valid here, since the pointer is replaced only after
        // success.
        if (!grown) {
            cx.failed = true;
            return;
        }
        *cx.workBuffer = static_cast<uint8_t*>(grown);
        *cx.workBufferSize = int32_t(capacity);
    }
    std::memcpy(*cx.workBuffer + d.heldBackLength, bytes, size_t(n));
    d.heldBackLength = needed;
}

void replaceHeldBack(CutterContext& cx, const uint8_t* bytes, int64_t n)
{
    // With n zero, the append returns early and nothing stays held.
    cx.demux->heldBackLength = 0;
    appendHeldBack(cx, bytes, n);
}

void writeHeldBack(CutterContext& cx, FILE* output)
{
    writeChecked(cx, output, *cx.workBuffer, cx.demux->heldBackLength);
}
