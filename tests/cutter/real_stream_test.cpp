// Cuts real MPEG-1 system streams and a Video CD track, made by the media fixtures script, into
// every output kind with cut_tool, and checks the results with ffmpeg and ffprobe: no decoding
// errors, time stamps increasing across the joins with gaps of at most a GOP, the expected
// number of pictures per clip, and the container of each kind.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string mediaDir = TOVALINDER_MEDIA_DIR;
const std::string cutTool = TOVALINDER_CUT_TOOL;

std::string run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    int rc = pclose(p);
    if (status)
        *status = rc;
    return out;
}

std::string readAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// One number per line of ffprobe's csv output for the stream type and the entry.
std::vector<double> probeColumn(const std::string& path, char type, const std::string& entry)
{
    std::string text = run("ffprobe -v error -select_streams " + std::string(1, type)
        + " -show_entries packet=" + entry + " -of csv=p=0 '" + path + "'");
    std::vector<double> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line != "N/A")
            values.push_back(std::stod(line));
    }
    return values;
}

uint32_t le32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8
        | uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

struct Fixture {
    const char* file;
    double frameSeconds;
    int gopFrames;
};

const Fixture fixtures[] = {
    { "pal_vcd_open.mpg", 1 / 25.0, 18 },
    { "ntsc_vcd_closed.mpg", 1001 / 30000.0, 18 },
    { "plain_48k_mono.mpg", 1 / 25.0, 12 },
    { "vcd_track.dat", 1 / 25.0, 18 },
};

void PrintTo(const Fixture& f, std::ostream* os)
{
    *os << f.file;
}

class RealStream : public ::testing::TestWithParam<std::tuple<Fixture, std::string>> { };

} // namespace

TEST_P(RealStream, CutsDecodeCleanlyAndJoinWithoutOverlaps)
{
    auto [fx, kind] = GetParam();
    std::string input = mediaDir + "/" + fx.file;
    std::string source = readAll(input);
    ASSERT_GT(source.size(), 100000u) << input;
    long long size = (long long)source.size();
    // Three clips; the last one ends past the end of the input.
    std::vector<std::pair<long long, long long>> clips = { { size / 20, size / 4 },
        { size * 35 / 100, size * 55 / 100 }, { size * 7 / 10, size * 3 } };
    std::string output = mediaDir + "/cut_" + std::string(fx.file) + "." + kind;
    std::string command = cutTool + " '" + input + "' '" + output + "' " + kind;
    for (auto [start, end] : clips)
        command += " " + std::to_string(start) + ":" + std::to_string(end);
    int status = 0;
    run(command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << command;

    EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + output + "' -f null - 2>&1"), "") << output;
    std::string out = readAll(output);
    ASSERT_GT(out.size(), 1000u);
    bool track = std::string(fx.file).ends_with(".dat");

    if (kind == "m1v") {
        EXPECT_EQ(out.substr(0, 4), std::string("\0\0\1\xB3", 4));
        size_t next = out.find(std::string("\0\0\1", 3), 4);
        ASSERT_NE(next, std::string::npos);
        EXPECT_EQ(uint8_t(out[next + 3]), 0xB8);
        EXPECT_EQ(out.find(std::string("\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 11)),
            std::string::npos);
    } else if (kind == "mp3") {
        EXPECT_EQ(uint8_t(out[0]), 0xFF);
        EXPECT_EQ(uint8_t(out[1]) & 0xF0, 0xF0);
        EXPECT_EQ(out.find(std::string("\0\0\1", 3)), std::string::npos); // no system stream bytes
    } else if (track) {
        EXPECT_EQ(out.substr(0, 4), "RIFF");
        EXPECT_EQ(out.substr(8, 4), "CDXA");
        EXPECT_EQ((out.size() - 44) % 2352, 0u);
        EXPECT_EQ(le32(out, 4), out.size() - 8);
        EXPECT_EQ(le32(out, 40), out.size() - 44);
    } else {
        EXPECT_EQ(out.substr(0, 4), std::string("\0\0\1\xBA", 4)); // never a RIFF header
    }
    if (kind != "mpg")
        return;

    // Time stamps increase across the joins; video gaps stay below a GOP, audio gaps small.
    double gop = fx.gopFrames * fx.frameSeconds;
    std::vector<double> dts = probeColumn(output, 'v', "dts_time");
    std::vector<double> pts = probeColumn(output, 'a', "pts_time");
    ASSERT_GT(dts.size(), 50u);
    ASSERT_GT(pts.size(), 50u);
    for (size_t i = 1; i < dts.size(); i++) {
        EXPECT_GT(dts[i], dts[i - 1]) << i;
        EXPECT_LT(dts[i] - dts[i - 1], gop + 2 * fx.frameSeconds) << i;
    }
    for (size_t i = 1; i < pts.size(); i++) {
        EXPECT_GT(pts[i], pts[i - 1]) << i;
        EXPECT_LT(pts[i] - pts[i - 1], 0.25) << i;
    }

    // Every clip keeps its pictures but for at most a GOP at each end.
    std::vector<double> positions = probeColumn(input, 'v', "pos");
    long long inRange = 0;
    for (double p : positions) {
        for (auto [start, end] : clips)
            inRange += p >= double(start) && p < double(end);
    }
    long long frames = (long long)probeColumn(output, 'v', "pts_time").size();
    EXPECT_LE(frames, inRange + 3);
    EXPECT_GE(frames, inRange - 2LL * fx.gopFrames * (long long)clips.size());
}

INSTANTIATE_TEST_SUITE_P(AllKinds, RealStream,
    ::testing::Combine(::testing::ValuesIn(fixtures), ::testing::Values("mpg", "m1v", "mp3")),
    [](const auto& info) {
        std::string name
            = std::string(std::get<0>(info.param).file) + "_" + std::get<1>(info.param);
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });
