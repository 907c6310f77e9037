// tovalinder-cut --exact: the command's ranges as pictures, the exact engine, a progress line on
// a terminal.
#include "cutter/exact_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "cutter/exact_cut.h"

namespace {

// Runs the frame-exact cut for the command line: it opens the source, turns each range into a clip
// of pictures or, without video, of audio frames, and hands the clips to cutExact. The checks made
// here come before the output is opened, because opening truncates it.
struct Terminal {
    bool shown = isatty(STDERR_FILENO);
    int last = -1;
};

bool showProgress(void* user, int clip, int clips, double fraction)
{
    auto* t = static_cast<Terminal*>(user);
    int percent = int(std::clamp(fraction, 0.0, 1.0) * 100);
    if (t->shown && percent != t->last) {
        t->last = percent;
        std::fprintf(stderr, "\rclip %d/%d %3d%%", clip + 1, clips, percent);
        std::fflush(stderr);
    }
    return true;
}

// The last picture shown before a time ends: the last one whose display starts before it.
int64_t pictureBefore(const ExactSource& source, double seconds)
{
    // At 25 pictures a second, 2.0 s gives 50 - 1 = 49 and 2.01 s gives 51 - 1 = 50. The small
    // subtraction keeps rounding noise just above 50 from counting as a further picture.
    int num = 25, den = 1;
    pictureRateOf(source.video.sequence.rateCode, num, den);
    return int64_t(std::ceil(seconds * num / den - 1e-6)) - 1;
}

} // namespace

int runExactCut(const CutCommand& command)
{
    ExactSource source;
    std::string error;
    if (!openExactSource(command.input, source, error)) {
        std::fprintf(
            stderr, "tovalinder-cut: %s is refused: %s\n", command.input.c_str(), error.c_str());
        return 1;
    }
    // Device and inode are compared, so links and other spellings of the path are caught too. If
    // the output does not exist yet, stat fails and the cut goes on.
    struct stat in = {}, out = {};
    if (fstat(fileno(source.file), &in) == 0 && stat(command.output.c_str(), &out) == 0
        && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        std::fprintf(stderr, "tovalinder-cut: OUTPUT is INPUT (%s)\n", command.input.c_str());
        closeExactSource(source);
        return 1;
    }
    if (source.videoId == 0 && command.frames) {
        std::fprintf(stderr,
            "tovalinder-cut: %s is refused: it carries no video, so it has no picture numbers"
            " (give times)\n",
            command.input.c_str());
        closeExactSource(source);
        return 1;
    }
    std::vector<ExactClip> clips;
    // When start and end are both 1.0 s at 25 pictures a second, the start gives 25 and the end
    // 24; the maximum keeps that one picture.
    for (const CutCommand::Range& r : command.ranges) {
        if (source.videoId == 0)
            clips.push_back(audioFramesBetweenMs(
                source, std::llround(r.startSeconds * 1000), std::llround(r.endSeconds * 1000)));
        else if (command.frames)
            clips.push_back({ r.firstPicture, r.lastPicture });
        else
            clips.push_back({ pictureAtMs(source, std::llround(r.startSeconds * 1000)),
                std::max(pictureAtMs(source, std::llround(r.startSeconds * 1000)),
                    pictureBefore(source, r.endSeconds)) });
    }
    FILE* output = std::fopen(command.output.c_str(), "w+b");
    if (!output) {
        std::fprintf(stderr, "tovalinder-cut: cannot create %s: %m\n", command.output.c_str());
        closeExactSource(source);
        return 1;
    }
    static char outputBuffer[1 << 20];
    std::setvbuf(output, outputBuffer, _IOFBF, sizeof outputBuffer);
    Terminal terminal;
    ExactCutReport report;
    bool diskFull = false;
    bool ok = cutExact(
        source, clips, command.kind, output, report, error, diskFull, { showProgress, &terminal });
    if (terminal.shown && terminal.last >= 0)
        std::fprintf(stderr, "\n");
    // The error flag is read before fclose ends the stream, and fclose itself can fail while
    // flushing the last buffered bytes.
    bool bad = std::ferror(output) != 0;
    if (std::fclose(output) != 0 || bad)
        diskFull = true;
    closeExactSource(source);
    // Tested before ok, since cutExact also returns false on a full disk. This path leaves the
    // partial output in place, while a refusal removes it.
    if (diskFull) {
        std::fprintf(stderr, "tovalinder-cut: the output could not be written (disk full?)\n");
        return 3;
    }
    if (!ok) {
        std::fprintf(
            stderr, "tovalinder-cut: %s is refused: %s\n", command.input.c_str(), error.c_str());
        std::remove(command.output.c_str());
        return 1;
    }
    return 0;
}
