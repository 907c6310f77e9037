// Feeds arbitrary bytes as an MPEG-1 system stream or Video CD track through the clip cutter's
// engine: probe, head, two clips and their trims, in one of the three output kinds; the second
// byte chooses whether the output's writes are gathered (as the cut job and the command do) or go
// through the stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cutter/stream_engine.h"
#include "cutter/video_cd_sectors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    OutputKind kind = OutputKind(data[0] % 3);
    bool gathered = data[1] & 1;
    data++;
    size--;
    // A real file, as the program reads: the engine reads it by its descriptor.
    FILE* input = std::tmpfile();
    FILE* output = std::tmpfile();
    if (!input || !output || std::fwrite(data + 1, 1, size - 1, input) != size - 1
        || std::fflush(input) != 0)
        std::abort();
    std::rewind(input);
    DemuxState demux = {};
    int32_t workBufferSize = 4096;
    uint8_t* workBuffer = static_cast<uint8_t*>(std::malloc(size_t(workBufferSize)));
    static uint8_t ioBlock[9096];
    CutterContext cx
        = { &demux, &workBuffer, &workBufferSize, ioBlock, kind, {}, false, "input", {} };
    int64_t length = int64_t(size - 1);
    if (gathered)
        beginOutput(cx, output, length);
    if (probeStream(cx, input) && writeStreamHead(cx, input, output)) {
        const int64_t clips[2][2] = { { length / 8, length / 2 }, { length / 3, length * 2 } };
        for (const auto& clip : clips) {
            beginClip(cx, input, clip[0], clip[1]);
            while (uint8_t* block = readClipBlock(cx, input))
                processClipPack(cx, output, block);
            finishClip(cx, output);
        }
        if (demux.sectorHeaderSize != 0 && kind == OutputKind::mpg)
            writeCdxaHeader(cx, output);
    }
    endOutput(cx, output);
    releaseCutter(cx);
    std::fclose(input);
    std::fclose(output);
    std::free(workBuffer);
    return 0;
}
