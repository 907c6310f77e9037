// tovalinder-cut as a script would use it: refused inputs with what was found and no output,
// usage errors, times as ranges, a full disk, and the clip time syntax.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cutter/clip_ranges.h"
#include "cutter/cut_command.h"
#include "tests/cutter/command_output.h"
#include "tests/cutter/stream_edits.h"

namespace fs = std::filesystem;

namespace {

const std::string mediaDir = TOVALINDER_MEDIA_DIR;
const std::string cutTool = TOVALINDER_CUT_TOOL;

struct Result {
    int status;
    std::string said;
};

// The command with the arguments; its standard input a pipe from `piped` when one is named.
Result cut(const std::string& arguments, const std::string& piped = "",
    const std::string& environment = "")
{
    std::string said;
    std::string feed = piped.empty() ? "" : "cat '" + piped + "' | ";
    FILE* p = popen((feed + environment + cutTool + " " + arguments + " 2>&1").c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        said.append(buffer, n);
    int status = pclose(p);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, said };
}

struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "cut_command.XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// The command's exit status when it may run on the first processor of this process's set only.
int cutOnOneProcessor(const std::vector<std::string>& arguments)
{
    pid_t child = fork();
    if (child == 0) {
        cpu_set_t all, one;
        CPU_ZERO(&one);
        if (sched_getaffinity(0, sizeof all, &all) == 0) {
            for (int c = 0; c < CPU_SETSIZE; c++) {
                if (CPU_ISSET(c, &all)) {
                    CPU_SET(c, &one);
                    break;
                }
            }
            sched_setaffinity(0, sizeof one, &one);
        }
        std::vector<char*> argv = { const_cast<char*>(cutTool.c_str()) };
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(cutTool.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

double duration(const fs::path& file)
{
    FILE* p = popen(
        ("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'")
            .c_str(),
        "r");
    double d = 0;
    if (std::fscanf(p, "%lf", &d) != 1)
        d = 0;
    pclose(p);
    return d;
}

} // namespace

TEST(CutCommand, RefusedInputsNameTheFileAndWhatWasFoundAndLeaveNoOutput)
{
    TempDir dir;
    std::mt19937 random(9);
    std::string noise(200000, '\0');
    for (char& c : noise)
        c = char(random());
    std::ofstream(dir.path / "noise.mpg", std::ios::binary) << noise;
    std::ofstream(dir.path / "empty.mpg", std::ios::binary);
    std::ofstream(dir.path / "audio.mp2", std::ios::binary)
        << std::string("\xFF\xFD\x90\x04", 4) << std::string(2000, '\x11');
    // A stream's first 67 bytes: its pack and system headers and the start of a video packet.
    std::ofstream(dir.path / "short.mpg", std::ios::binary)
        << readAll(mediaDir + "/ps_default.mpg").substr(0, 67);
    // Two languages with the first one's packets made padding: its only audio is stream 0xC1.
    std::string second = readAll(mediaDir + "/ps_two_audio.mpg");
    for (size_t i = 0; i + 6 <= second.size(); i += streamElementLength(second, i)) {
        ASSERT_EQ(second.compare(i, 3, std::string("\0\0\1", 3)), 0) << i;
        if (uint8_t(second[i + 3]) == 0xC0)
            second[i + 3] = char(0xBE);
    }
    std::ofstream(dir.path / "second_language.mpg", std::ios::binary) << second;
    const struct {
        std::string input;
        std::string ranges;
        std::string found;
        std::string piped = {}; // the input is a pipe from this file
    } cases[] = {
        { mediaDir + "/foreign.vob", "0-100000", "found an MPEG-2 program stream" },
        // GStreamer's program stream muxer: MPEG-1 video in MPEG-2 packs.
        { mediaDir + "/gst_mpegps.mpg", "0-100000", "found an MPEG-2 program stream" },
        { mediaDir + "/foreign.ts", "0-100000", "found an MPEG transport stream" },
        { mediaDir + "/foreign.mp4", "0-100000", "found an MP4 or QuickTime movie" },
        { mediaDir + "/foreign.avi", "0-100000", "found an AVI movie" },
        { (dir.path / "noise.mpg").string(), "0-100000", "found no MPEG-1 pack header" },
        { (dir.path / "empty.mpg").string(), "0-100000", "found an empty file" },
        { (dir.path / "audio.mp2").string(), "0-100", "found an MPEG audio stream" },
        { (dir.path / "short.mpg").string(), "0-67",
            "is not an MPEG-1 system stream or a Video CD track: found MPEG-1 packs without a "
            "whole video sequence header" },
        { "/dev/stdin", "0-100000", "is not a regular file but a pipe",
            mediaDir + "/ps_default.mpg" },
        { dir.path.string(), "0-100000", "is not a regular file but a directory" },
        // Audio only in a stream other than the first: the cut would leave it out.
        { (dir.path / "second_language.mpg").string(), "0-600000",
            "found an MPEG-1 system stream whose audio is stream 0xC1, not 0xC0" },
        // Ranges beyond the end of the file: it changed since they were taken.
        { mediaDir + "/pal_vcd_open.mpg", "90000000-90001000", "fewer than the ranges need" },
    };
    for (const auto& c : cases) {
        fs::path output = dir.path / "out.mpg";
        Result r = cut("--bytes '" + c.input + "' '" + output.string() + "' " + c.ranges, c.piped);
        EXPECT_EQ(r.status, 1) << c.input << ": " << r.said;
        EXPECT_NE(r.said.find(c.input), std::string::npos) << r.said;
        EXPECT_NE(r.said.find(c.found), std::string::npos) << r.said;
        EXPECT_FALSE(fs::exists(output)) << c.input;
    }
    // An OUTPUT that exists is left as it was when the input is refused.
    std::ofstream(dir.path / "kept.mpg") << "kept";
    Result r = cut(
        "--bytes '" + mediaDir + "/foreign.mp4' '" + (dir.path / "kept.mpg").string() + "' 0-1000");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fs::file_size(dir.path / "kept.mpg"), 4u);
}

// Clips that hold no whole group of pictures (or, for the audio kind and an audio stream, no
// whole audio frame) would give a file of the stream head alone: refused, no file left.
TEST(CutCommand, ClipsThatHoldNothingWholeAreRefusedAndLeaveNoOutput)
{
    TempDir dir;
    const struct {
        const char* input;
        const char* kind;
        const char* ranges;
        const char* found;
    } cases[] = {
        { "vcd_track.dat", "mpg", "2282646-2428440",
            "no whole group of pictures" }, // after the last GOP
        { "vcd_track.dat", "m1v", "2282646-2428440", "no whole group of pictures" },
        { "ps_default.mpg", "mpg", "82295-105304", "no whole group of pictures" },
        { "ps_default.mpg", "mpg", "10350-35126 36571-51710", "no whole group of pictures" },
        { "ps_video_only.mpg", "m1v", "138717-183212", "no whole group of pictures" },
        { "ps_audio_only.mpg", "mpg", "5000-5300", "no whole audio frame" },
        { "ps_audio_only.mpg", "mp3", "5000-5300", "no whole audio frame" },
        { "plain_48k_mono.mpg", "mp3", "518619-519000", "no whole audio frame" },
    };
    for (const auto& c : cases) {
        const std::string input = mediaDir + "/" + c.input;
        fs::path output = dir.path / "out";
        Result r = cut(std::string("--bytes --kind ") + c.kind + " '" + input + "' '"
            + output.string() + "' " + c.ranges);
        EXPECT_EQ(r.status, 1) << c.input << " " << c.ranges << ": " << r.said;
        EXPECT_NE(r.said.find(input), std::string::npos) << r.said;
        EXPECT_NE(r.said.find(c.found), std::string::npos) << r.said;
        EXPECT_NE(r.said.find("nothing was written"), std::string::npos) << r.said;
        EXPECT_FALSE(fs::exists(output)) << c.input << " " << c.ranges;
    }
    // One clip that holds a GOP is enough.
    fs::path output = dir.path / "some.mpg";
    Result r = cut("--bytes '" + mediaDir + "/ps_default.mpg' '" + output.string()
        + "' 82295-105304 100000-900000");
    EXPECT_EQ(r.status, 0) << r.said;
    EXPECT_GT(duration(output), 1.0);
}

// A clip whose only GOP keeps no picture writes nothing, also beside a clip that does: the
// output is that of the other clip alone, and no stamp of it is placed against the empty one.
TEST(CutCommand, AClipThatKeepsNoPictureBesideOneThatDoesWritesNothing)
{
    TempDir dir;
    const std::string input = mediaDir + "/ps_default.mpg";
    fs::path both = dir.path / "both.mpg", alone = dir.path / "alone.mpg";
    Result r = cut("--bytes '" + input + "' '" + both.string() + "' 10350-35126 231988-309663");
    ASSERT_EQ(r.status, 0) << r.said;
    ASSERT_EQ(cut("--bytes '" + input + "' '" + alone.string() + "' 231988-309663").status, 0);
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + both.string() + "' -f null - 2>&1"), "");
    std::istringstream dts(run("ffprobe -v error -select_streams a -show_entries packet=dts_time "
                               "-of csv=p=0 '"
        + both.string() + "'"));
    double before = -1, t;
    int packets = 0;
    while (dts >> t) {
        EXPECT_GT(t, before) << "audio packet " << packets;
        EXPECT_LT(t, 60.0) << "audio packet " << packets;
        before = t;
        packets++;
    }
    EXPECT_GE(packets, 2);
    EXPECT_TRUE(readAll(both) == readAll(alone));
}

TEST(CutCommand, UsageErrorsExitWithTwoAndHelpPrintsTheUsage)
{
    const char* bad[]
        = { "", "in.mpg", "in.mpg out.mpg", "in.mpg out.mpg 5", "in.mpg out.mpg 0:05-0:02",
              "in.mpg out.mpg 1:75-2:00", "in.mpg out.mpg 1-2-3", "--kind avi in.mpg out.mpg 0-1",
              "--kind", "--frames in.mpg out.mpg 0-1", "--bytes in.mpg out.mpg 1.5-9" };
    for (const char* arguments : bad) {
        Result r = cut(arguments);
        EXPECT_EQ(r.status, 2) << arguments << ": " << r.said;
        EXPECT_NE(r.said.find("Usage: tovalinder-cut"), std::string::npos) << arguments;
    }
    Result help = cut("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.said.rfind("Usage: tovalinder-cut [--kind mpg|m1v|mp3] [--bytes | --exact "
                              "[--frames]] INPUT OUTPUT RANGE...",
                  0),
        0u);
    EXPECT_NE(help.said.find("Exit status"), std::string::npos);
}

TEST(CutCommand, TimeRangesCutFromTheStreamsStartAndAFullDiskExitsWithThree)
{
    TempDir dir;
    const std::string input = mediaDir + "/pal_vcd_open.mpg";
    fs::path output = dir.path / "times.mpg";
    Result r = cut("'" + input + "' '" + output.string() + "' 2-5.5 0:07-0:09");
    ASSERT_EQ(r.status, 0) << r.said;
    // 5.5 s of clips, less at most a GOP (18 pictures, 0.72 s) at each end of each clip.
    double d = duration(output);
    EXPECT_LE(d, 5.5 + 0.1);
    EXPECT_GE(d, 5.5 - 4 * 0.72);

    Result full = cut("--bytes '" + input + "' /dev/full 100000-900000");
    EXPECT_EQ(full.status, 3) << full.said;
}

// Times count on where the stream's clock starts anew (two files joined end to end, each
// stamped from its own start): a time in the second file named its end, and the clip was
// refused as holding nothing. Ranges that all start after the stream's end are refused with its
// length (they were refused as holding no whole group of pictures).
// A clip of an audio stream that holds no frame (a time range within one packet) writes nothing
// and leaves the join of the clips around it as it was: the clip after it was put against it,
// its audio starting before the clip before's ended.
TEST(CutCommand, TimeRangesOverAClockThatStartsAnewPastTheEndAndOverEmptyAudioClips)
{
    TempDir dir;
    const fs::path twice = dir.path / "twice.mpg";
    std::ofstream(twice, std::ios::binary)
        << readAll(mediaDir + "/ps_default.mpg") + readAll(mediaDir + "/ps_default.mpg");
    const fs::path later = dir.path / "later.mpg", earlier = dir.path / "earlier.mpg";
    Result r = cut("'" + twice.string() + "' '" + later.string() + "' 8-10");
    ASSERT_EQ(r.status, 0) << r.said;
    ASSERT_EQ(cut("'" + twice.string() + "' '" + earlier.string() + "' 2-4").status, 0);
    // 6 s into the second copy, less a GOP (15 pictures, 0.6 s) at each end of the clip.
    EXPECT_GE(duration(later), 2 - 2 * 0.6);
    EXPECT_LE(duration(later), 2 + 0.1);
    EXPECT_NEAR(duration(later), duration(earlier), 0.7);
    const fs::path past = dir.path / "past.mpg";
    r = cut("'" + twice.string() + "' '" + past.string() + "' 12.5-20 1:00-1:10");
    EXPECT_EQ(r.status, 1) << r.said;
    EXPECT_NE(r.said.find(twice.string() + " lasts 11.9"), std::string::npos) << r.said;
    EXPECT_NE(r.said.find("the ranges start after its end"), std::string::npos) << r.said;
    EXPECT_FALSE(fs::exists(past));

    const std::string audio = mediaDir + "/ps_audio_only.mpg";
    const fs::path with = dir.path / "with.mpg", without = dir.path / "without.mpg";
    r = cut("'" + audio + "' '" + with.string() + "' 0.110-0.155 0.315-0.320 3.213-3.732");
    ASSERT_EQ(r.status, 0) << r.said;
    ASSERT_EQ(cut("'" + audio + "' '" + without.string() + "' 0.110-0.155 3.213-3.732").status, 0);
    EXPECT_TRUE(readAll(with) == readAll(without));
}

// The reader reads ahead and the output is written on threads of their own where the machine has
// the processors for them (here whatever its load), and on the cut's own thread where it has
// not: the file is the same.
TEST(CutCommand, OneProcessorOrManyGiveTheSameFile)
{
    TempDir dir;
    for (const char* name : { "vcd_minute.mpg", "vcd_minute.dat", "ps_muxrate_gop40.mpg" }) {
        const std::string input = mediaDir + "/" + name;
        const auto size = int64_t(fs::file_size(input));
        const std::string clips[] = { std::to_string(size / 20) + "-" + std::to_string(size / 2),
            std::to_string(size / 3) + "-" + std::to_string(size / 3 + 400000),
            std::to_string(size * 3 / 5) + "-" + std::to_string(size + 9000) };
        for (const char* kind : { "mpg", "m1v", "mp3" }) {
            fs::path many = dir.path / (std::string("many.") + kind);
            fs::path one = dir.path / (std::string("one.") + kind);
            std::string ranges = clips[0] + " " + clips[1] + " " + clips[2];
            Result r = cut(std::string("--kind ") + kind + " --bytes '" + input + "' '"
                    + many.string() + "' " + ranges,
                "", "TOVALINDER_CUT_THREADS=1 ");
            ASSERT_EQ(r.status, 0) << name << " " << kind << ": " << r.said;
            ASSERT_EQ(cutOnOneProcessor({ "--kind", kind, "--bytes", input, one.string(), clips[0],
                          clips[1], clips[2] }),
                0)
                << name << " " << kind;
            EXPECT_GT(fs::file_size(many), uintmax_t(size / 50)) << name << " " << kind;
            EXPECT_TRUE(fileBytes(many) == fileBytes(one)) << name << " " << kind;
        }
    }
}

// Ranges are clamped to the input: a negative start counts as 0, an end beyond the input is its
// end, a reversed range is turned round; one that starts at or past the end means the file
// shrank since its clips were marked.
TEST(ClipRanges, ClampedToTheInput)
{
    const struct {
        ClipRange given, clamped;
        bool inside;
        int64_t needed;
    } cases[] = {
        { { 100, 900 }, { 100, 900 }, true, 0 }, { { -50, 300 }, { 0, 300 }, true, 0 },
        { { 500, 5000 }, { 500, 1000 }, true, 0 }, { { 800, 200 }, { 200, 800 }, true, 0 },
        { { -10, -5 }, { 0, 0 }, true, 0 }, { { 1000, 1500 }, { 1000, 1000 }, false, 1500 },
        { { 2000, 2000 }, { 2000, 2000 }, true, 0 }, // empty: nothing asked for
    };
    for (const auto& c : cases) {
        ClipRange r = c.given;
        int64_t needed = -1;
        EXPECT_EQ(clampClipRanges(&r, 1, 1000, &needed), c.inside) << c.given.start;
        EXPECT_EQ(r.start, c.clamped.start) << c.given.start;
        EXPECT_EQ(r.end, c.clamped.end) << c.given.start;
        EXPECT_EQ(needed, c.needed) << c.given.start;
    }
}

TEST(ClipTime, HoursMinutesSecondsAndFractions)
{
    const struct {
        const char* text;
        bool ok;
        double seconds;
    } cases[] = {
        { "0", true, 0 },
        { "12", true, 12 },
        { "1:02.5", true, 62.5 },
        { "1:10", true, 70 },
        { "1:00:01.250", true, 3601.25 },
        { "75", true, 75 },
        { "1:60", false, 0 },
        { "1:2:3:4", false, 0 },
        { "", false, 0 },
        { "1.", false, 0 },
        { "-1", false, 0 },
        { "1:x", false, 0 },
        { ".5", false, 0 },
    };
    for (const auto& c : cases) {
        double s = -1;
        EXPECT_EQ(parseClipTime(c.text, &s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(s, c.seconds) << c.text;
        }
    }
}
