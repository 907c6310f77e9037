// The engine's gathered output (cutter/output_writer.h) against its writes through the stream:
// real streams, repeated until the reader's window is refilled many times, are cut into every
// output kind both ways and must give the same bytes; a full disk stops a gathered cut once.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "cutter/stream_engine.h"
#include "cutter/video_cd_sectors.h"

namespace {

const std::string mediaDir = TOVALINDER_MEDIA_DIR;

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The fixture's bytes repeated to at least `size` bytes (a Video CD track keeps one RIFF header).
Bytes repeated(const std::string& name, size_t size)
{
    Bytes one = readFile(mediaDir + "/" + name);
    Bytes all = one;
    const size_t skip = name.size() > 4 && name.substr(name.size() - 4) == ".dat" ? 44 : 0;
    while (!one.empty() && all.size() < size)
        all.insert(all.end(), one.begin() + long(skip), one.end());
    return all;
}

int diskFullCalls = 0;

struct Cut {
    int diskFullCalls = 0;
    bool failed = false;
    Bytes output;
};

// Cuts the clips of input into output (a new temporary file, or the path given) as the command
// does, gathered or through the stream.
Cut cut(const Bytes& input, OutputKind kind, const std::vector<std::pair<int64_t, int64_t>>& clips,
    bool gathered, const char* outputPath = nullptr)
{
    FILE* in = std::tmpfile();
    FILE* out = outputPath ? std::fopen(outputPath, "w+b") : std::tmpfile();
    EXPECT_TRUE(in && out);
    std::fwrite(input.data(), 1, input.size(), in);
    std::fflush(in);
    DemuxState demux = {};
    int32_t workBufferSize = 512000;
    uint8_t* workBuffer = static_cast<uint8_t*>(std::malloc(size_t(workBufferSize)));
    static uint8_t ioBlock[9096];
    diskFullCalls = 0;
    CutterContext cx = { &demux, &workBuffer, &workBufferSize, ioBlock, kind,
        { nullptr, [] { diskFullCalls++; }, nullptr }, false, "input", {} };
    int64_t expected = 0;
    for (auto [s, e] : clips)
        expected += e - s;
    if (gathered) {
        EXPECT_TRUE(beginOutput(cx, out, expected));
    }
    if (probeStream(cx, in) && writeStreamHead(cx, in, out)) {
        for (auto [s, e] : clips) {
            beginClip(cx, in, s, e);
            while (uint8_t* block = readClipBlock(cx, in))
                processClipPack(cx, out, block);
            finishClip(cx, out);
        }
        if (demux.sectorHeaderSize != 0 && kind == OutputKind::mpg)
            writeCdxaHeader(cx, out);
    }
    if (gathered)
        endOutput(cx, out);
    releaseCutter(cx);
    std::fflush(out);
    Cut c;
    c.failed = cx.failed;
    c.diskFullCalls = diskFullCalls;
    if (!outputPath) {
        std::rewind(out);
        int ch;
        while ((ch = std::fgetc(out)) != EOF)
            c.output.push_back(uint8_t(ch));
    }
    std::fclose(out);
    std::fclose(in);
    std::free(workBuffer);
    return c;
}

TEST(GatheredOutput, WritesTheBytesTheStreamWrites)
{
    // The reader's and writer's helper threads run whatever the machine's load.
    setenv("TOVALINDER_CUT_THREADS", "1", 1);
    // Fixed-size packs, raw sectors, packs larger than a sector (cut packet by packet, each
    // behind a pack header written into the window), audio alone.
    const struct {
        const char* name;
        std::vector<OutputKind> kinds;
    } streams[] = {
        { "pal_vcd_open.mpg", { OutputKind::mpg, OutputKind::m1v, OutputKind::mp3 } },
        { "vcd_track.dat", { OutputKind::mpg, OutputKind::m1v, OutputKind::mp3 } },
        { "ps_default.mpg", { OutputKind::mpg, OutputKind::m1v, OutputKind::mp3 } },
        { "ps_4096.mpg", { OutputKind::mpg, OutputKind::mp3 } },
        { "ps_audio_only.mpg", { OutputKind::mpg, OutputKind::mp3 } },
    };
    for (const auto& s : streams) {
        const Bytes input = repeated(s.name, 7 << 20);
        const auto n = int64_t(input.size());
        // Clips across the window's refills, a short one, one reaching past the end, overlaps.
        const std::vector<std::pair<int64_t, int64_t>> clips = { { n / 20, n / 3 },
            { n / 2, n / 2 + 300000 }, { n / 4, n / 2 }, { n * 3 / 4, n + 5000 } };
        for (OutputKind kind : s.kinds) {
            Cut plain = cut(input, kind, clips, false);
            Cut gathered = cut(input, kind, clips, true);
            ASSERT_FALSE(plain.failed) << s.name;
            EXPECT_GT(plain.output.size(), size_t(n / 50)) << s.name << " kind " << int(kind);
            EXPECT_FALSE(gathered.failed) << s.name;
            EXPECT_TRUE(gathered.output == plain.output) << s.name << " kind " << int(kind)
                << ": " << gathered.output.size() << " bytes against " << plain.output.size();
        }
    }
}

TEST(GatheredOutput, AFullDiskStopsTheCutOnce)
{
    setenv("TOVALINDER_CUT_THREADS", "1", 1);
    const Bytes input = repeated("pal_vcd_open.mpg", 5 << 20);
    const auto n = int64_t(input.size());
    Cut c = cut(input, OutputKind::mpg, { { n / 10, n / 2 }, { n / 2, n } }, true, "/dev/full");
    EXPECT_TRUE(c.failed);
    EXPECT_EQ(c.diskFullCalls, 1);
}

} // namespace
