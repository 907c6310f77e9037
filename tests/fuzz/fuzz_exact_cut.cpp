// The frame-exact cut's index and splice on arbitrary bytes: the index of whatever the bytes hold
// and, when it takes them, a short cut of each output kind into a scratch file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cutter/exact_cut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // A file on disk, as the cut reads it.
    FILE* in = std::tmpfile();
    if (!in)
        return 0;
    if (std::fwrite(data, 1, size, in) != size || std::fflush(in) != 0) {
        std::fclose(in);
        return 0;
    }
    std::rewind(in);
    ExactSource source;
    std::string error;
    if (!openExactSource(in, "fuzz", source, error))
        return 0;
    int64_t n = source.video.pictureCount;
    // A short clip first (a long input is then indexed near it only), then the whole stream.
    for (OutputKind kind : { OutputKind::mpg, OutputKind::m1v, OutputKind::mp3 }) {
        std::vector<ExactClip> clips = { { n / 3, n / 3 + 2 } };
        if (kind != OutputKind::mpg)
            clips.push_back({ 0, n - 1 });
        FILE* out = std::tmpfile();
        if (!out)
            break;
        ExactCutReport report;
        bool diskFull = false;
        cutExact(source, clips, kind, out, report, error, diskFull);
        std::fclose(out);
    }
    closeExactSource(source);
    return 0;
}
