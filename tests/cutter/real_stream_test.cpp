// Cuts real MPEG-1 system streams and a Video CD track, made by the media fixtures script, into
// every output kind with cut_tool, and checks the results with ffmpeg, ffprobe and mpv: no
// decoding errors, pictures and audio frames continuing across the joins without a gap or an
// overlap, audio and video ending together, a clock that never runs backwards and always leads
// the stamps, the expected number of pictures per clip, and the container of each kind.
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

// One row of numbers per line of ffprobe's csv output for the stream type and the entries of
// its packets (or frames); rows with a missing value are left out.
std::vector<std::vector<double>> probeRows(
    const std::string& path, char type, const std::string& entries, const char* of = "packet")
{
    std::string text = run("ffprobe -v error -select_streams " + std::string(1, type)
        + " -show_entries " + of + "=" + entries + " -of csv=p=0 '" + path + "'");
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<double> row;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) {
            if (field.empty() || field == "N/A")
                break;
            row.push_back(std::stod(field));
        }
        // Frames end their line with a comma (an empty side data section).
        while (!line.empty() && line.back() == ',')
            line.pop_back();
        if (!row.empty() && row.size() == size_t(std::count(line.begin(), line.end(), ',') + 1))
            rows.push_back(row);
    }
    return rows;
}

std::vector<double> probeColumn(const std::string& path, char type, const std::string& entry)
{
    std::vector<double> values;
    for (const auto& row : probeRows(path, type, entry))
        values.push_back(row[0]);
    return values;
}

uint32_t stamp(const std::string& s, size_t at)
{
    auto b = [&](size_t i) { return uint32_t(uint8_t(s[at + i])); };
    return ((b(0) >> 1) & 3) << 30 | b(1) << 22 | (b(2) >> 1) << 15 | b(3) << 7 | b(4) >> 1;
}

// Walks the packs and packets of a system stream: every pack's clock must be later than the one
// before (ISO/IEC 11172-1, 2.4.4.2) and earlier than the decoding time of every audio or video
// packet it carries. Returns how many rules were broken.
int clockFaults(const std::string& s)
{
    int faults = 0;
    bool haveScr = false;
    uint32_t scr = 0;
    for (size_t i = s.find(std::string("\0\0\1", 3)); i != std::string::npos && i + 12 <= s.size();
         i = s.find(std::string("\0\0\1", 3), i)) {
        uint8_t code = uint8_t(s[i + 3]);
        if (code == 0xBA) {
            uint32_t next = stamp(s, i + 4);
            faults += haveScr && int32_t(next - scr) <= 0;
            scr = next;
            haveScr = true;
            i += 12;
        } else if (code >= 0xBB) {
            size_t end = i + 6 + (uint8_t(s[i + 4]) << 8 | uint8_t(s[i + 5]));
            size_t k = i + 6;
            while (k < end && uint8_t(s[k]) == 0xFF)
                k++;
            if (k < end && (uint8_t(s[k]) & 0xC0) == 0x40)
                k += 2;
            if ((code == 0xC0 || code == 0xE0) && k + 10 <= end && uint8_t(s[k]) >= 0x20) {
                uint32_t decode = stamp(s, uint8_t(s[k]) >= 0x30 ? k + 5 : k);
                faults += haveScr && int32_t(decode - scr) <= 0;
            }
            i = end;
        } else {
            i++;
        }
    }
    return faults;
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
    std::string command = cutTool + " --kind " + kind + " --bytes '" + input + "' '" + output + "'";
    for (auto [start, end] : clips)
        command += " " + std::to_string(start) + "-" + std::to_string(end);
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

    // Pictures follow one another by one picture period, also across the joins; audio frames
    // neither overlap nor leave a gap of a whole frame; both streams end together.
    std::vector<double> shown;
    for (const auto& row : probeRows(output, 'v', "best_effort_timestamp_time", "frame"))
        shown.push_back(row[0]);
    std::sort(shown.begin(), shown.end());
    auto audio = probeRows(output, 'a', "pts_time,duration_time");
    ASSERT_GT(shown.size(), 50u);
    ASSERT_GT(audio.size(), 50u);
    const double tolerance = 0.002;
    for (size_t i = 1; i < shown.size(); i++) {
        EXPECT_NEAR(shown[i] - shown[i - 1], fx.frameSeconds, tolerance)
            << "picture " << i << " at " << shown[i];
    }
    double audioFrame = audio[0][1];
    for (size_t i = 1; i < audio.size(); i++) {
        double gap = audio[i][0] - (audio[i - 1][0] + audio[i - 1][1]);
        EXPECT_GE(gap, -tolerance) << "audio frame " << i << " at " << audio[i][0];
        EXPECT_LT(gap, audioFrame) << "audio frame " << i << " at " << audio[i][0];
    }
    double videoEnd = shown.back() + fx.frameSeconds;
    double audioEnd = audio.back()[0] + audio.back()[1];
    EXPECT_NEAR(videoEnd, audioEnd, fx.frameSeconds + audioFrame);
    EXPECT_EQ(clockFaults(out), 0);
    EXPECT_EQ(run("mpv --no-config --vo=null --ao=null --untimed --msg-level=all=error '" + output
                  + "' 2>&1"),
        "");

    // Every clip keeps its pictures but for at most a GOP at each end.
    std::vector<double> positions = probeColumn(input, 'v', "pos");
    long long inRange = 0;
    for (double p : positions) {
        for (auto [start, end] : clips)
            inRange += p >= double(start) && p < double(end);
    }
    long long frames = (long long)shown.size();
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
