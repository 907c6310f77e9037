// Cuts clips given by their first and last pictures (display indices) frame-exact with the
// cutter's exact engine, and prints what it did, one line per clip and one line in all.
//
// Usage: exact_tool INPUT OUTPUT mpg|m1v|mp3 FIRST-LAST [FIRST-LAST...]
// Per clip: "clip OUTPUT_FIRST PICTURES CODED_AGAIN AUDIO_FRAMES"; then
// "total PSNR LATE OVERFLOWS BYTES INDEXED" (INDEXED: bytes of the packs the index read). Exit
// status: 0 done, 1 refused, 2 usage, 3 short write.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "cutter/exact_cut.h"

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT mpg|m1v|mp3 FIRST-LAST...\n", argv[0]);
        return 2;
    }
    OutputKind kind = !std::strcmp(argv[3], "m1v") ? OutputKind::m1v
        : !std::strcmp(argv[3], "mp3")             ? OutputKind::mp3
                                                   : OutputKind::mpg;
    std::vector<ExactClip> clips;
    for (int i = 4; i < argc; ++i) {
        long long a, b;
        if (std::sscanf(argv[i], "%lld-%lld", &a, &b) != 2)
            return 2;
        clips.push_back({ a, b });
    }
    ExactSource source;
    std::string error;
    if (!openExactSource(argv[1], source, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    FILE* out = std::fopen(argv[2], "w+b");
    if (!out)
        return 2;
    ExactCutReport report;
    bool diskFull = false;
    bool ok = cutExact(source, clips, kind, out, report, error, diskFull);
    std::fclose(out);
    closeExactSource(source);
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return diskFull ? 3 : 1;
    }
    for (const ExactClipReport& c : report.clips)
        std::printf("clip %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 "\n", c.outputFirstPicture,
            c.pictures, c.codedAgain, c.audioFrames);
    std::printf("total %.2f %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 "\n", report.lowestPsnr,
        report.lateUnits, report.overflows, report.bytesWritten, report.bytesIndexed);
    return 0;
}
