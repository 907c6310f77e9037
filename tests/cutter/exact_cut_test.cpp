// Frame-exact cuts of real streams made with ffmpeg and vcdimager: every clip's pictures are the
// marked source pictures from the first to the last (compared with the decoded source), ffmpeg
// decodes the result without a word, time stamps rise strictly across the joins, and a Video CD
// result keeps its sector rate, its buffers and a sound EDC in every sector.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cutter/exact_cut.h"
#include "cutter/sector_edc.h"
#include "tests/cutter/command_output.h"
#include "tests/cutter/stream_edits.h"

namespace {

const std::string mediaDir = TOVALINDER_MEDIA_DIR;
const std::string exactTool = TOVALINDER_EXACT_TOOL;

struct TempDir {
    std::string path;
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/exact_cut.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        path = mkdtemp(name.data());
    }
    ~TempDir() { run("rm -rf '" + path + "'"); }
};

// The luma planes of every picture ffmpeg decodes, in display order.
std::vector<std::string> lumaPictures(const std::string& path, int width, int height)
{
    std::string raw = run("ffmpeg -nostdin -v error -i '" + path
        + "' -map 0:v:0 -vsync passthrough -f rawvideo -pix_fmt gray - 2>/dev/null");
    std::vector<std::string> pictures;
    size_t size = size_t(width) * size_t(height);
    for (size_t at = 0; at + size <= raw.size(); at += size)
        pictures.push_back(raw.substr(at, size));
    return pictures;
}

double psnr(const std::string& a, const std::string& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        sum += d * d;
    }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

std::vector<double> column(const std::string& path, const std::string& select,
    const std::string& entry, const char* section = "packet")
{
    std::string text = run("ffprobe -v error -select_streams " + select + " -show_entries "
        + section + "=" + entry + " -of csv=p=0 '" + path + "'");
    std::vector<double> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && line.back() == ',')
            line.pop_back();
        if (line == "N/A")
            values.push_back(NAN); // a picture whose packet carried no stamp
        else if (!line.empty())
            values.push_back(std::stod(line));
    }
    return values;
}

struct Clip {
    int first, last;
};

struct ToolReport {
    int status = -1;
    std::vector<std::vector<long long>> clips; // output first, pictures, coded again, audio frames
    double psnr = 0;
    long long late = -1, overflows = -1, indexed = -1;
};

ToolReport cut(const std::string& input, const std::string& output, const char* kind,
    const std::vector<Clip>& clips)
{
    // A file size limit (in KB) stops a cut that would write without end.
    std::string command
        = "ulimit -f 100000; exec " + exactTool + " '" + input + "' '" + output + "' " + kind;
    for (const Clip& c : clips)
        command += " " + std::to_string(c.first) + "-" + std::to_string(c.last);
    ToolReport r;
    std::istringstream lines(run(command, &r.status));
    for (std::string word; lines >> word;) {
        if (word == "clip") {
            std::vector<long long> v(4);
            lines >> v[0] >> v[1] >> v[2] >> v[3];
            r.clips.push_back(v);
        } else if (word == "total") {
            long long bytes;
            lines >> r.psnr >> r.late >> r.overflows >> bytes >> r.indexed;
        }
    }
    return r;
}

struct Case {
    const char* name;
    std::string file; // in the media directory, or made by the test
    int width, height;
    int gop; // pictures of a group
    std::vector<Clip> clips;
    bool videoCd = false; // Video CD rates: 75 packs a second, video within 1,150 kbit/s
    // Pictures that fill the Video CD rate: the source itself is coded at about 30 dB, and the
    // delivery has no room to spare, so the runs coded again before a copied group must leave it
    // the head start the source's own delivery gave it.
    bool noisy = false;
    bool audio = true;
    // Made from the file by the test: the stream another muxer would write.
    std::string (*edit)(const std::string&) = nullptr;
    // A long stream with clips far apart: the index reads the packs near the clips only.
    bool sparse = false;
    // The audio may come out this many seconds shorter than the video: the muxer places audio
    // that far behind the video of the same time (mencoder), and a clip near the input's end
    // does not reach it.
    double audioShort = 0;
};

// Video CD rates: one 2324-byte pack every 1/75 s (1200 ticks of the 90 kHz clock), and no second
// of video (by decoding times) carrying more than 1,150 kbit plus the 46 KB decoder buffer.
void checkVideoCdRates(const std::string& data, bool sectors, const std::string& path)
{
    const size_t step = sectors ? 2352 : 2324, first = sectors ? 44 + 24 : 0;
    int64_t previous = -1;
    for (size_t at = first; at + 9 <= data.size(); at += step) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data() + at);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(p), 4), std::string("\0\0\1\xBA", 4))
            << "pack at " << at;
        int64_t scr = int64_t(p[4] >> 1 & 7) << 30 | int64_t(p[5]) << 22 | int64_t(p[6] >> 1) << 15
            | int64_t(p[7]) << 7 | p[8] >> 1;
        if (previous >= 0) {
            ASSERT_EQ(scr - previous, 1200) << "pack at " << at;
        }
        previous = scr;
    }
    std::vector<double> dts = column(path, "v:0", "dts_time"), size = column(path, "v:0", "size");
    ASSERT_EQ(dts.size(), size.size());
    for (size_t i = 0, j = 0; i < dts.size(); ++i) {
        double bytes = 0;
        for (j = i; j < dts.size() && dts[j] < dts[i] + 1; ++j)
            bytes += size[j];
        EXPECT_LE(bytes, 1150000 / 8 + 46 * 1024) << "the second from picture " << i;
    }
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ExactCut : public ::testing::TestWithParam<Case> { };

// A stream with a second one appended, whose clock starts again at its start (as joined
// recordings are): its pictures are counted on from the first's.
std::string withPalVcdOpenAppended(const std::string& s)
{
    return s + readAll(mediaDir + "/pal_vcd_open.mpg");
}

// The pictures of a cut, compared with the source's: each output picture matches its source
// picture; the first and last picture of a clip match it better than the pictures beside it; the
// pictures not coded again are the source's own.
void checkPictures(
    const Case& c, const std::string& source, const std::string& output, const ToolReport& r)
{
    std::vector<std::string> src = lumaPictures(source, c.width, c.height);
    std::vector<std::string> out = lumaPictures(output, c.width, c.height);
    size_t expected = 0;
    for (const Clip& clip : c.clips)
        expected += size_t(clip.last - clip.first + 1);
    ASSERT_EQ(out.size(), expected);
    size_t k = 0;
    for (size_t i = 0; i < c.clips.size(); ++i) {
        const Clip& clip = c.clips[i];
        long long exact = 0;
        for (int p = clip.first; p <= clip.last; ++p, ++k) {
            double own = psnr(out[k], src[size_t(p)]);
            EXPECT_GE(own, 30) << "clip " << i << " picture " << p;
            exact += own == 99;
            if (p == clip.first || p == clip.last)
                for (int n : { p - 1, p + 1 })
                    if (n >= 0 && size_t(n) < src.size() && src[size_t(n)] != src[size_t(p)]) {
                        EXPECT_GT(own, psnr(out[k], src[size_t(n)]) + 1)
                            << "clip " << i << " picture " << p << " looks like " << n;
                    }
        }
        EXPECT_GE(exact, r.clips[i][1] - r.clips[i][2]) << "clip " << i;
    }
}

void expectRising(const std::vector<double>& v, const char* what)
{
    for (size_t i = 1; i < v.size(); ++i)
        ASSERT_GT(v[i], v[i - 1]) << what << " at " << i;
}

// Every sector of a RIFF/CDXA result: sync, Form 2 EDC, one pack; the header's sizes.
void checkSectors(const std::string& data)
{
    ASSERT_GE(data.size(), 44u);
    ASSERT_EQ((data.size() - 44) % 2352, 0u);
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(data[at])) | uint32_t(uint8_t(data[at + 1])) << 8
            | uint32_t(uint8_t(data[at + 2])) << 16 | uint32_t(uint8_t(data[at + 3])) << 24;
    };
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(4), data.size() - 8);
    EXPECT_EQ(le32(40), data.size() - 44);
    for (size_t at = 44; at < data.size(); at += 2352) {
        const uint8_t* s = reinterpret_cast<const uint8_t*>(data.data() + at);
        ASSERT_EQ(s[0], 0);
        ASSERT_EQ(s[11], 0);
        ASSERT_EQ(sectorEdc(s + 16, 2332), le32(at + 2348)) << "sector at " << at;
        ASSERT_EQ(data.substr(at + 24, 4), std::string("\0\0\1\xBA", 4));
    }
}

TEST_P(ExactCut, EveryKind)
{
    const Case& c = GetParam();
    TempDir tmp;
    std::string source = c.file;
    if (source.front() != '/')
        source = mediaDir + "/" + source;
    if (c.edit) {
        std::string edited = tmp.path + "/edited.mpg";
        std::ofstream(edited, std::ios::binary) << c.edit(readAll(source));
        source = edited;
    }
    bool sectors = source.size() > 4 && source.substr(source.size() - 4) == ".dat";
    std::string mpg = tmp.path + (sectors ? "/out.dat" : "/out.mpg");
    ToolReport r = cut(source, mpg, "mpg", c.clips);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.clips.size(), c.clips.size());
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + mpg + "' -f null - 2>&1"), "");
    checkPictures(c, source, mpg, r);
    for (size_t i = 0; i < c.clips.size(); ++i) {
        // At most two groups coded again at each edge; nothing at an edge on an intra picture.
        EXPECT_LE(r.clips[i][2], 4LL * c.gop) << "clip " << i;
    }
    EXPECT_GE(r.psnr, c.noisy ? 30 : 35);
    EXPECT_EQ(r.late, 0);
    EXPECT_EQ(r.overflows, 0);
    EXPECT_LT(readAll(mpg).size(), 2 * readAll(source).size());
    if (c.sparse) {
        EXPECT_LT(r.indexed, (long long)readAll(source).size() * 7 / 10);
    }
    expectRising(column(mpg, "v:0", "dts_time"), "video dts");
    expectRising(column(mpg, "a:0", "dts_time"), "audio dts");
    // Every stamped picture is shown one picture period after the one before, across the joins.
    std::vector<double> pts = column(mpg, "v:0", "pts_time", "frame");
    ASSERT_GT(pts.size(), 1u);
    ASSERT_FALSE(std::isnan(pts.front()));
    size_t lastStamped = pts.size() - 1;
    while (std::isnan(pts[lastStamped]))
        --lastStamped;
    double period = (pts[lastStamped] - pts.front()) / double(lastStamped);
    for (size_t i = 1; i < pts.size(); ++i) {
        if (!std::isnan(pts[i])) {
            ASSERT_NEAR(pts[i], pts.front() + double(i) * period, 0.002) << "picture " << i;
        }
    }
    // Audio as long as the video, within one audio frame.
    std::vector<double> audio = column(mpg, "a:0", "dts_time");
    ASSERT_EQ(audio.size() > 1, c.audio);
    if (c.audio) {
        double audioFrame = (audio.back() - audio.front()) / double(audio.size() - 1);
        EXPECT_NEAR(audio.size() * audioFrame + c.audioShort / 2, pts.size() * period,
            audioFrame + c.audioShort / 2);
    }
    if (sectors)
        checkSectors(readAll(mpg));
    if (c.videoCd)
        checkVideoCdRates(readAll(mpg), sectors, mpg);

    std::string m1v = tmp.path + "/out.m1v";
    ToolReport rv = cut(source, m1v, "m1v", c.clips);
    ASSERT_EQ(rv.status, 0);
    EXPECT_EQ(readAll(m1v).substr(0, 4), std::string("\0\0\1\xB3", 4));
    EXPECT_EQ(run("ffmpeg -nostdin -v error -f mpegvideo -i '" + m1v + "' -f null - 2>&1"), "");
    checkPictures(c, source, m1v, rv);

    std::string mp3 = tmp.path + "/out.mp3";
    ToolReport ra = cut(source, mp3, "mp3", c.clips);
    if (!c.audio) {
        // A stream without audio gives no audio elementary stream.
        EXPECT_EQ(WEXITSTATUS(ra.status), 1);
        return;
    }
    ASSERT_EQ(ra.status, 0);
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + mp3 + "' -f null - 2>&1"), "");
    long long frames = 0;
    for (const auto& clip : ra.clips)
        frames += clip[3];
    EXPECT_EQ(column(mp3, "a:0", "pts_time").size(), size_t(frames));
}

// Clips start and end inside groups; each list also holds a clip within one group, a clip of one
// picture and a clip that starts on an intra picture (the group's first picture in coded order).
INSTANTIATE_TEST_SUITE_P(Streams, ExactCut,
    ::testing::Values(
        Case { "pal_open_b", "pal_vcd_open.mpg", 352, 288, 18,
            { { 25, 100 }, { 130, 140 }, { 200, 200 }, { 216, 260 }, { 5, 40 } }, true },
        // A run coded again just before a copied group: it leaves that group a head start in
        // the decoder buffer without starving its own intra picture.
        Case { "pal_run_before_copy", "pal_vcd_open.mpg", 352, 288, 18,
            { { 56, 89 }, { 129, 177 } }, true },
        Case { "ntsc_closed_b", "ntsc_vcd_closed.mpg", 352, 240, 18,
            { { 40, 170 }, { 181, 187 }, { 300, 300 }, { 176, 200 }, { 216, 290 } }, true },
        Case { "plain_open_p", "plain_48k_mono.mpg", 320, 240, 12,
            { { 7, 90 }, { 100, 102 }, { 150, 150 }, { 168, 250 } } },
        Case { "video_cd_track", "vcd_track.dat", 352, 288, 18,
            { { 30, 120 }, { 145, 158 }, { 250, 250 }, { 18, 40 } }, true },
        Case { "ntsc_gop50_plain_mux", "exact/gop50_ntsc.mpg", 352, 240, 50,
            { { 10, 230 }, { 60, 80 }, { 149, 149 }, { 250, 290 } } },
        // A clip coded again whole after another: the multiplexer once lost the buffer model's
        // count here and wrote padding packs without end.
        Case { "noisy_video_cd", "exact/noisy_pal_vcd.mpg", 352, 288, 18,
            { { 25, 100 }, { 130, 140 }, { 200, 200 }, { 216, 240 }, { 5, 40 }, { 60, 70 },
                { 100, 110 } },
            true, true },
        // Short clips coded again one after the other, then a clip that starts on an intra
        // picture: together they leave the copied group its head start.
        Case { "noisy_video_cd_short_runs", "exact/noisy_pal_vcd.mpg", 352, 288, 18,
            { { 200, 200 }, { 130, 130 }, { 60, 61 }, { 216, 240 } }, true, true },
        // ffmpeg's program stream muxer left to itself: packs of 2 to 40 KB (the first larger),
        // a mux rate field of about 55 MB/s.
        Case { "plain_mux_default", "ps_default.mpg", 320, 240, 15,
            { { 7, 60 }, { 70, 72 }, { 100, 100 }, { 105, 140 } } },
        Case { "plain_mux_44k_mono_gop20", "ps_44k_mono.mpg", 320, 240, 21,
            { { 7, 60 }, { 64, 66 }, { 100, 100 }, { 105, 140 } } },
        Case { "plain_mux_2048_true_rate_closed", "ps_2048_rate.mpg", 320, 240, 25,
            { { 7, 60 }, { 77, 80 }, { 120, 120 }, { 125, 170 } } },
        Case { "plain_mux_muxrate_ntsc", "ps_muxrate.mpg", 320, 240, 15,
            { { 7, 60 }, { 77, 80 }, { 120, 120 }, { 135, 170 } } },
        Case { "plain_mux_muxrate_gop40", "ps_muxrate_gop40.mpg", 352, 240, 40,
            { { 7, 60 }, { 85, 90 }, { 200, 200 }, { 240, 300 } } },
        Case { "video_only_gop50", "ps_video_only.mpg", 320, 240, 50,
            { { 7, 60 }, { 77, 80 }, { 120, 120 }, { 100, 170 } }, false, false, false },
        Case { "remuxed_video_cd_2048", "ps_remux_2048.mpg", 352, 288, 18,
            { { 25, 100 }, { 130, 140 }, { 200, 200 }, { 216, 260 }, { 5, 40 } } },
        Case { "system_header_every_pack", "ps_4096.mpg", 320, 240, 15,
            { { 7, 60 }, { 70, 72 }, { 100, 100 }, { 105, 140 } }, false, false, true,
            withSystemHeaderInEveryPack },
        // A minute of Video CD track and of ffmpeg's plain program stream, clips far apart.
        Case { "sparse_video_cd_track", "vcd_minute.dat", 352, 288, 18,
            { { 100, 150 }, { 700, 760 }, { 1200, 1200 }, { 1404, 1450 }, { 1201, 1203 } }, true,
            false, true, nullptr, true },
        Case { "sparse_plain_mux", "exact/plain_minute.mpg", 320, 240, 15,
            { { 100, 150 }, { 700, 760 }, { 1201, 1203 }, { 1305, 1305 }, { 1410, 1450 } }, false,
            false, true, nullptr, true },
        // Clocks that start again mid-stream: the index counts the pictures of the whole
        // stream; a clip runs across the join.
        Case { .name = "joined_clocks_start_again",
            .file = "vcd_minute.mpg",
            .width = 352,
            .height = 288,
            .gop = 18,
            .clips = { { 100, 120 }, { 1490, 1510 }, { 1550, 1600 } },
            .videoCd = true,
            .edit = withPalVcdOpenAppended },
        // Other muxers' streams: mplex (generic, and a Video CD of mjpegtools' own encoders,
        // also as a track), mencoder and VLC.
        Case { "mplex_generic", "mplex_generic.mpg", 352, 288, 18,
            { { 25, 100 }, { 130, 140 }, { 150, 150 }, { 162, 190 } } },
        Case { "mplex_video_cd", "mplex_vcd.mpg", 352, 288, 15,
            { { 20, 95 }, { 110, 118 }, { 135, 135 }, { 150, 190 } }, true },
        Case { "mplex_video_cd_track", "mplex_vcd.dat", 352, 288, 15,
            { { 31, 88 }, { 120, 120 }, { 165, 180 } }, true },
        Case { .name = "mencoder_mpeg1",
            .file = "mencoder_mpeg1.mpg",
            .width = 352,
            .height = 288,
            .gop = 18,
            .clips = { { 25, 100 }, { 130, 140 }, { 150, 150 }, { 162, 190 } },
            .audioShort = 0.5 },
        Case { "vlc_mpeg1", "vlc_mpeg1.mpg", 352, 288, 18,
            { { 25, 100 }, { 130, 140 }, { 200, 200 }, { 216, 260 } } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

const std::string cutCommand = TOVALINDER_CUT_COMMAND;

// tovalinder-cut --exact: times give the pictures from the one shown at START to the one shown
// before END; --frames gives both named pictures.
TEST(ExactCutCommand, TimesAndFrames)
{
    TempDir tmp;
    std::string source = mediaDir + "/pal_vcd_open.mpg", out = tmp.path + "/out.mpg";
    int status = -1;
    run(cutCommand + " --exact '" + source + "' '" + out + "' 1.5-4.02 7-7.5 2>&1", &status);
    ASSERT_EQ(status, 0);
    // 25 pictures a second: 37..100 and 175..187.
    EXPECT_EQ(lumaPictures(out, 352, 288).size(), 64u + 13u);
    run(cutCommand + " --exact --frames --kind m1v '" + source + "' '" + out + "' 77-77 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> one = lumaPictures(out, 352, 288);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_GE(psnr(one[0], lumaPictures(source, 352, 288)[77]), 30);
}

// A stream of audio alone is cut at the audio frames nearest the marks: 48 kHz Layer II frames
// of 384 bytes last 24 ms, so 1.0-2.0 keeps frames 42..82 (1.008 s to 1.992 s) and 3-3.5 keeps
// 125..145.
TEST(ExactCutCommand, AudioAloneAtTheNearestFrames)
{
    TempDir tmp;
    std::string source = mediaDir + "/ps_audio_only.mpg", whole = tmp.path + "/whole.mp3",
                mp3 = tmp.path + "/out.mp3", mpg = tmp.path + "/out.mpg";
    int status = -1;
    run(cutCommand + " --exact --kind mp3 '" + source + "' '" + whole + "' 0-60 2>&1", &status);
    ASSERT_EQ(status, 0);
    std::string frames = readAll(whole);
    ASSERT_EQ(frames.size(), 250u * 384);
    run(cutCommand + " --exact --kind mp3 '" + source + "' '" + mp3 + "' 1.0-2.0 3-3.5 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(readAll(mp3), frames.substr(42 * 384, 41 * 384) + frames.substr(125 * 384, 21 * 384));
    run(cutCommand + " --exact '" + source + "' '" + mpg + "' 1.0-2.0 3-3.5 2>&1", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + mpg + "' -f null - 2>&1"), "");
    std::vector<double> dts = column(mpg, "a:0", "dts_time");
    ASSERT_EQ(dts.size(), 62u);
    for (size_t i = 1; i < dts.size(); ++i)
        EXPECT_NEAR(dts[i] - dts[i - 1], 0.024, 0.0001) << "frame " << i;
    EXPECT_EQ(column(mpg, "v", "dts_time").size(), 0u);
}

// mencoder ends its audio 0.6 s before its video: the audio of a clip of the last pictures is
// no frame at all, which is refused in words rather than written as an empty file.
TEST(ExactCutCommand, AudioOfClipsBeyondTheStreamsAudioIsRefused)
{
    TempDir tmp;
    std::string out = tmp.path + "/out.mp3";
    int status = -1;
    std::string text = run(cutCommand + " --exact --frames --kind mp3 '" + mediaDir
            + "/mencoder_1024.mpg' '" + out + "' 195-196 2>&1",
        &status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_NE(text.find("no whole audio frame"), std::string::npos) << text;
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

// A short write (the file size limit) ends the command with status 3 and says so.
TEST(ExactCutCommand, ShortWrite)
{
    TempDir tmp;
    int status = -1;
    std::string text = run("sh -c \"trap '' XFSZ; ulimit -f 100; exec " + cutCommand + " --exact '"
            + mediaDir + "/vcd_track.dat' '" + tmp.path + "/out.dat' 1-9\" 2>&1",
        &status);
    EXPECT_EQ(WEXITSTATUS(status), 3) << text;
    EXPECT_NE(text.find("could not be written"), std::string::npos) << text;
}

// Another program cuts the input short while it is cut: the reads past its new end fail, and
// the cut is refused in words that say so (the process lives on), whether the file shrank before
// the index of the clips was read or while their groups were copied. Both long streams take the
// partial index (a Video CD track and a plain stream); the clip runs past the new end, beyond
// what the reader keeps of the file.
TEST(ExactCutInput, ShrinkingWhileCutIsRefusedInWords)
{
    struct Shrink {
        int64_t newSize;
        bool done = false;
        std::string path;
    };
    auto shrinkOnce = [](void* user, int, int, double) {
        auto* s = static_cast<Shrink*>(user);
        if (!s->done && truncate(s->path.c_str(), off_t(s->newSize)) == 0)
            s->done = true;
        return true;
    };
    for (std::string name : { "vcd_minute.dat", "exact/plain_minute.mpg" }) {
        for (bool whileCopying : { false, true }) {
            SCOPED_TRACE(name + (whileCopying ? " while copying" : " before the index"));
            TempDir tmp;
            std::string input = tmp.path + "/in";
            std::ofstream(input, std::ios::binary) << readAll(mediaDir + "/" + name);
            ExactSource source;
            std::string error;
            ASSERT_TRUE(openExactSource(input, source, error)) << error;
            Shrink shrink { source.fileBytes / 3, false, input };
            if (!whileCopying) {
                ASSERT_EQ(truncate(input.c_str(), off_t(shrink.newSize)), 0);
            }
            FILE* out = std::fopen((tmp.path + "/out.mpg").c_str(), "w+b");
            ASSERT_NE(out, nullptr);
            ExactCutReport report;
            bool diskFull = false;
            ExactCutProgress progress { shrinkOnce, &shrink };
            bool ok = cutExact(source, { { 100, 1400 } }, OutputKind::mpg, out, report, error,
                diskFull, progress);
            std::fclose(out);
            closeExactSource(source);
            EXPECT_FALSE(ok);
            EXPECT_FALSE(diskFull);
            EXPECT_EQ(shrink.done, whileCopying);
            EXPECT_NE(error.find("shrank while it was cut"), std::string::npos) << error;
        }
    }
}

// Inputs the exact cut refuses leave no output behind.
TEST(ExactCutCommand, Refusals)
{
    TempDir tmp;
    std::string mpeg2 = tmp.path + "/mpeg2.mpg", noise = tmp.path + "/noise.mpg",
                audio = tmp.path + "/audio.mpg";
    run("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=160x120:rate=25 -t 1 -c:v mpeg2video"
        " -f vob '"
        + mpeg2 + "'");
    run("head -c 100000 /dev/urandom > '" + noise + "'");
    run("ffmpeg -nostdin -v error -f lavfi -i sine -t 1 -c:a mp2 -f mpeg '" + audio + "'");
    struct Row {
        std::string args;
        int status;
        std::string said = {}; // part of what the command says, when it matters
        std::string piped = {}; // the command's standard input is a pipe from this file
    } rows[] = {
        { "--exact '" + mpeg2 + "'", 1 }, { "--exact '" + noise + "'", 1 },
        { "--exact --frames '" + audio + "'", 1 }, // audio alone has no picture numbers
        { "--exact --kind m1v '" + audio + "'", 1 },
        { "--exact '" + mediaDir + "/gst_mpegps.mpg'", 1 },
        { "--exact --bytes '" + mediaDir + "/pal_vcd_open.mpg'", 2 },
        { "--frames '" + mediaDir + "/pal_vcd_open.mpg'", 2 },
        { "--exact --frames '" + mediaDir + "/pal_vcd_open.mpg'", 1 }, // past the last picture
        { "--exact /dev/stdin", 1, "/dev/stdin is refused: it is not a regular file but a pipe",
            mediaDir + "/pal_vcd_open.mpg" },
        { "--exact '" + tmp.path + "'", 1, "is refused: it is not a regular file but a directory" },
    };
    for (const Row& row : rows) {
        std::string out = tmp.path + "/out.mpg";
        int status = -1;
        std::string range = row.args.find("--frames") != std::string::npos ? " 5000-5010" : " 0-1";
        std::string feed = row.piped.empty() ? "" : "cat '" + row.piped + "' | ";
        std::string text = run(
            feed + cutCommand + " " + row.args + " '" + out + "'" + range + " 2>&1", &status);
        EXPECT_EQ(WEXITSTATUS(status), row.status) << row.args << ": " << text;
        EXPECT_NE(text.find(row.said), std::string::npos) << row.args << ": " << text;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << row.args;
    }
}

} // namespace
