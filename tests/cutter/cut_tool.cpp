// Cuts byte ranges of an MPEG-1 system stream or Video CD track into one file with the clip
// cutter's engine, in the calling order and per-clip alignment of the program's cut job.
//
// Usage: cut_tool INPUT OUTPUT mpg|m1v|mp3 START:END [START:END...]
// Exit status: 0 done, 1 the engine refused the input (its message is printed), 2 usage or
// files, 3 a short write.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cutter/stream_constants.h"
#include "cutter/stream_engine.h"
#include "cutter/video_cd_sectors.h"

static void printMessage(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

static bool diskFull = false;
static void noteDiskFull()
{
    diskFull = true;
    std::fprintf(stderr, "ERROR: Disk FUll ???, I will exit !!!\n");
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(
            stderr, "usage: %s INPUT OUTPUT mpg|m1v|mp3 START:END [START:END...]\n", argv[0]);
        return 2;
    }
    OutputKind kind;
    if (!std::strcmp(argv[3], "mpg"))
        kind = OutputKind::mpg;
    else if (!std::strcmp(argv[3], "m1v"))
        kind = OutputKind::m1v;
    else if (!std::strcmp(argv[3], "mp3"))
        kind = OutputKind::mp3;
    else
        return 2;
    std::vector<std::pair<int64_t, int64_t>> clips;
    for (int i = 4; i < argc; i++) {
        int64_t start, end;
        if (std::sscanf(argv[i], "%" SCNd64 ":%" SCNd64, &start, &end) != 2)
            return 2;
        clips.emplace_back(start, end);
    }

    FILE* output = std::fopen(argv[2], "w+b");
    FILE* input = std::fopen(argv[1], "rb");
    if (!output || !input) {
        std::perror("cut_tool");
        return 2;
    }
    // Large stream buffers: the engine reads and writes one block (at most 2352 bytes) at a time.
    static char inputBuffer[1 << 20], outputBuffer[1 << 20];
    std::setvbuf(input, inputBuffer, _IOFBF, sizeof inputBuffer);
    std::setvbuf(output, outputBuffer, _IOFBF, sizeof outputBuffer);
    DemuxState demux = {};
    int32_t workBufferSize = 512000;
    uint8_t* workBuffer = static_cast<uint8_t*>(std::malloc(size_t(workBufferSize)));
    static uint8_t ioBlock[9096];
    CutterContext cx = { &demux, &workBuffer, &workBufferSize, ioBlock, kind,
        { nullptr, noteDiskFull, printMessage }, false };

    int status = 1;
    if (probeStream(cx, input) && writeStreamHead(cx, input, output)) {
        for (auto [start, end] : clips) {
            beginClip(cx, input, start);
            int64_t blocks = clipBlockCount(demux, start, end);
            for (int64_t k = 0; k < blocks && !cx.failed; k++) {
                if (!readClipBlock(cx, input))
                    break; // the clip ends at the end of the input
                processClipPack(cx, output, ioBlock);
            }
            finishClip(cx, output);
        }
        if (demux.sectorHeaderSize != 0 && kind == OutputKind::mpg)
            writeCdxaHeader(cx, output);
        status = 0;
    }
    if (std::fclose(output) != 0 && !diskFull)
        noteDiskFull();
    std::fclose(input);
    std::free(workBuffer);
    return diskFull ? 3 : status;
}
