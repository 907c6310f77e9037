// tovalinder-cut: the clip cutter as a command for scripts and batch use. Clips are aligned and
// joined exactly as the player's cut job does, with the same engine.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cutter/clip_ranges.h"
#include "cutter/cut_command.h"
#include "cutter/exact_command.h"
#include "cutter/stream_engine.h"
#include "cutter/stream_times.h"
#include "cutter/video_cd_sectors.h"

namespace {

// The process exit status, which scripts test. A failed write gives shortWrite even where the cut
// would otherwise count as done or refused.
enum Exit { done = 0, refused = 1, usage = 2, shortWrite = 3 };

// Kept at file scope because noteDiskFull takes no argument: cut() reads here whether any write
// failed.
bool diskFull = false;

// The second argument is the message's severity ("error" from the probe). It is dropped, as all
// messages go to stderr alike.
void printMessage(const char* text, const char*)
{
    std::fprintf(stderr, "tovalinder-cut: %s\n", text);
}

// Can be reached from the engine's hook and again from the final close in cut(), so the text is
// printed for the first failure only.
void noteDiskFull()
{
    if (!diskFull)
        std::fprintf(stderr, "tovalinder-cut: the output could not be written (disk full?)\n");
    diskFull = true;
}

// The progress line on a terminal: the clip and the share of its bytes, redrawn in place.
struct Progress {
    // With stderr redirected to a file or pipe no progress is drawn, which keeps carriage returns
    // out of logs.
    bool shown = isatty(STDERR_FILENO);
    int last = -1;
    void show(int clip, int clips, int64_t done, int64_t total)
    {
        if (!shown)
            return;
        // An empty clip counts as 100 %, which avoids dividing by zero. The clamp holds the figure
        // in range when the block's offset lies outside the range asked for; 3,000,000 of
        // 4,000,000 bytes gives 75.
        int percent = total > 0 ? int(std::clamp<int64_t>(done * 100 / total, 0, 100)) : 100;
        // show() is called for every block, so the line is redrawn only when the percentage
        // changes.
        if (percent == last)
            return;
        last = percent;
        std::fprintf(stderr, "\rclip %d/%d %3d%%", clip, clips, percent);
        std::fflush(stderr);
    }
    void end()
    {
        // Ends the redrawn line so that the next message starts on its own, but only if something
        // was drawn.
        if (shown && last >= 0)
            std::fprintf(stderr, "\n");
    }
};

// The input is probed and the ranges are resolved before OUTPUT is opened, because opening it with
// "w+b" empties a file that is already there.
int cut(const CutCommand& command)
{
    FILE* input = std::fopen(command.input.c_str(), "rb");
    if (!input) {
        std::fprintf(stderr, "tovalinder-cut: cannot open %s: %m\n", command.input.c_str());
        return refused;
    }
    struct stat in = {}, out = {};
    // Device and inode identify the file itself, so another spelling of the path or a link to
    // INPUT is caught too; opening it for writing would destroy the input. If OUTPUT does not
    // exist yet, stat fails and there is no clash.
    if (fstat(fileno(input), &in) == 0 && stat(command.output.c_str(), &out) == 0
        && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        std::fprintf(stderr, "tovalinder-cut: OUTPUT is INPUT (%s)\n", command.input.c_str());
        std::fclose(input);
        return refused;
    }
    // The stream uses this buffer until it is closed, hence static storage, and setvbuf has to
    // come before the first read.
    static char inputBuffer[1 << 16];
    std::setvbuf(input, inputBuffer, _IOFBF, sizeof inputBuffer);
    DemuxState* demux = new DemuxState {};
    // The context gets the addresses of the buffer pointer and its size, so finish frees whatever
    // pointer the variable holds at the end.
    int32_t workBufferSize = 512000;
    uint8_t* workBuffer = static_cast<uint8_t*>(std::malloc(size_t(workBufferSize)));
    static uint8_t ioBlock[9096];
    CutterContext cx = { demux, &workBuffer, &workBufferSize, ioBlock, command.kind,
        { nullptr, noteDiskFull, printMessage }, false, command.input.c_str(), {} };
    // Every exit from here on goes through finish. The context is released first, while the demux
    // state, work buffer and input it points to still exist.
    auto finish = [&](int status) {
        releaseCutter(cx);
        std::free(workBuffer);
        delete demux;
        std::fclose(input);
        return status;
    };
    // The probe prints its own reason through printMessage. It also fills the demux fields read
    // below, otherStreams and sectorHeaderSize.
    if (!probeStream(cx, input))
        return finish(refused);
    if (demux->otherStreams && command.kind == OutputKind::mpg) {
        std::string codes;
        // Undoes the probe's bit layout: bits 0 to 47 stand for codes 0xC0 to 0xEF, 48 for 0xBD
        // and 49 for 0xBF. Bit 33, for example, prints as 0xE1.
        for (int bit = 0; bit < 64; bit++) {
            if (demux->otherStreams >> bit & 1) {
                char code[8];
                std::snprintf(code, sizeof code, " 0x%02X",
                    bit == 48       ? 0xBD
                        : bit == 49 ? 0xBF
                                    : 0xC0 + bit);
                codes += code;
            }
        }
        // Each code adds five characters, such as " 0xE1", so a longer string means at least two
        // streams and the plural. This is a notice only; the cut goes on.
        std::fprintf(stderr,
            "tovalinder-cut: %s also carries stream%s%s; the output keeps audio stream 0xC0 and "
            "video stream 0xE0 only\n",
            command.input.c_str(), codes.size() > 5 ? "s" : "", codes.c_str());
    }

    std::vector<ClipRange> ranges;
    if (command.bytes) {
        for (const auto& r : command.ranges)
            ranges.push_back({ r.startByte, r.endByte });
    } else {
        // Starts and ends are interleaved, range i at 2i and 2i + 1, so that one walk over the
        // input places them all.
        std::vector<double> times;
        for (const auto& r : command.ranges) {
            times.push_back(r.startSeconds);
            times.push_back(r.endSeconds);
        }
        std::vector<int64_t> offsets(times.size());
        double reached = offsetsOfTimes(cx, input, times.data(), offsets.data(), int(times.size()));
        bool after = true;
        for (size_t i = 0; i < command.ranges.size(); i++) {
            ranges.push_back({ offsets[2 * i], offsets[2 * i + 1] });
            // A time the walk never reached comes back as the file's size. The cut is refused only
            // if every range starts there; one start inside the stream is enough to go on.
            after = after && offsets[2 * i] >= int64_t(in.st_size);
        }
        if (after) {
            std::fprintf(stderr,
                "tovalinder-cut: %s lasts %.3f s, and the ranges start after its end\n",
                command.input.c_str(), reached);
            return finish(refused);
        }
    }
    int64_t size = int64_t(in.st_size), needed = 0;
    // Clamping runs for both kinds of range, but only byte ranges are refused when it fails. An
    // end time past the stream's end has already become the file's size and simply means "to the
    // end".
    if (!clampClipRanges(ranges.data(), int(ranges.size()), size, &needed) && command.bytes) {
        std::fprintf(stderr,
            "tovalinder-cut: %s holds %" PRId64 " bytes, fewer than the ranges need (%" PRId64
            ")\n",
            command.input.c_str(), size, needed);
        return finish(refused);
    }

    FILE* output = std::fopen(command.output.c_str(), "w+b");
    if (!output) {
        std::fprintf(stderr, "tovalinder-cut: cannot create %s: %m\n", command.output.c_str());
        return finish(refused);
    }
    static char outputBuffer[1 << 20];
    std::setvbuf(output, outputBuffer, _IOFBF, sizeof outputBuffer);
    // The whole stream is about as large as its clips: that much room is reserved up front.
    int64_t expected = 0;
    for (const ClipRange& r : ranges)
        expected += r.end - r.start;
    beginOutput(cx, output, command.kind == OutputKind::mpg ? expected + cutterHeadAllowance : 0);
    // Stays refused until the stream head is written, so a failure there removes the output below.
    int status = refused;
    Progress progress;
    if (writeStreamHead(cx, input, output)) {
        status = done;
        for (size_t i = 0; i < ranges.size() && !cx.failed; i++) {
            const ClipRange& r = ranges[i];
            // Each clip runs through beginClip, then a read and a process call per block until no
            // block is left, then finishClip, which is also called after a failed write.
            beginClip(cx, input, r.start, r.end);
            while (uint8_t* block = readClipBlock(cx, input)) {
                processClipPack(cx, output, block);
                if (cx.failed)
                    break;
                progress.show(
                    int(i + 1), int(ranges.size()), clipBlockOffset(cx) - r.start, r.end - r.start);
            }
            finishClip(cx, output);
        }
        // A failed write leaves the status as done here, and diskFull turns it into shortWrite
        // below. The CDXA header comes last because its sizes need the final bytesWritten and
        // writing it moves the output back to the start.
        if (!cx.failed && !checkClipsWritten(cx))
            status = refused; // the stream head alone
        else if (demux->sectorHeaderSize != 0 && command.kind == OutputKind::mpg)
            writeCdxaHeader(cx, output);
    }
    progress.end();
    endOutput(cx, output);
    // The error flag has to be read before fclose ends the stream. fclose is checked as well,
    // since it writes out what is still buffered and can fail only then.
    bool bad = std::ferror(output) != 0;
    if ((std::fclose(output) != 0 || bad) && !diskFull)
        noteDiskFull();
    if (status == refused)
        std::remove(command.output.c_str()); // no clip of the input was written
    // A failed write outranks the other results. Unless the status was refused, the partly written
    // file is left in place.
    status = diskFull ? shortWrite : status;
    return finish(status);
}

} // namespace

int main(int argc, char** argv)
{
    CutCommand command;
    std::string error;
    if (!parseCutCommand(argc, argv, &command, &error)) {
        std::fprintf(stderr, "tovalinder-cut: %s\n%s", error.c_str(), cutUsage);
        return usage;
    }
    if (command.help) {
        std::fputs(cutUsage, stdout);
        return done;
    }
    // Exact cuts take a path of their own; cut() handles the rest.
    return command.exact ? runExactCut(command) : cut(command);
}
