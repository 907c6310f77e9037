// Fuzzes the movie index (MPEG-1 packs, packets and video start codes, RIFF/CDXA sectors, FLIC
// headers) and the position look-ups over what it built. The index is also built piece by piece
// with piece sizes taken from the input: it must come out the same, and every answer given from
// a part of it must be the answer of the whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "driver/stream_index.h"

namespace {

void checkAt(bool condition, int line)
{
    if (!condition) {
        fprintf(stderr, "index check failed at line %d\n", line);
        abort();
    }
}
#define check(condition) checkAt(condition, __LINE__)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the piece size; the rest is the file.
    const size_t piece = size_t(data[0]) * 37 + 1;
    data += 1;
    size -= 1;
    StreamIndex whole;
    bool known = indexMovieBytes(data, size, whole);
    if (known) {
        for (int64_t frame : { int64_t(0), whole.frameCount / 2, whole.frameCount - 1 }) {
            int64_t offset = bytePositionOfFrame(whole, frame);
            frameOfBytePosition(whole, offset);
            keyFrameAfter(whole, frame, 1);
        }
    }

    StreamScanner scanner(data, size);
    while (!scanner.done()) {
        size_t before = scanner.position();
        scanner.scan(piece);
        check(scanner.position() > before || scanner.done());
        const StreamIndex& part = scanner.index();
        if (scanner.done() || !known)
            continue;
        // Frames counted so far have their group for good; groups already seen stay.
        check(part.frameCount <= whole.frameCount);
        check(part.gops.size() <= whole.gops.size());
        for (int64_t frame : { int64_t(0), part.frameCount / 2, part.frameCount - 1 })
            if (frame >= 0 && frame < part.frameCount)
                check(bytePositionOfFrame(part, frame) == bytePositionOfFrame(whole, frame));
        if (!part.gops.empty()) {
            const GopEntry& last = part.gops.back();
            check(last.packOffset == whole.gops[part.gops.size() - 1].packOffset);
            check(last.firstFrame == whole.gops[part.gops.size() - 1].firstFrame);
        }
    }
    const StreamIndex& pieces = scanner.index();
    check(scanner.recognised() == known);
    check(pieces.frameCount == whole.frameCount);
    check(pieces.gops.size() == whole.gops.size());
    for (size_t g = 0; g < whole.gops.size(); g++) {
        check(pieces.gops[g].packOffset == whole.gops[g].packOffset);
        check(pieces.gops[g].firstFrame == whole.gops[g].firstFrame);
        check(pieces.gops[g].frameCount == whole.gops[g].frameCount);
    }
    check(pieces.keyFrames == whole.keyFrames);
    check(pieces.width == whole.width && pieces.height == whole.height);
    return 0;
}
