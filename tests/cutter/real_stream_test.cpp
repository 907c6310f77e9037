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
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "cutter/sector_edc.h"
#include "tests/cutter/command_output.h"
#include "tests/cutter/stream_edits.h"

namespace {

const std::string mediaDir = TOVALINDER_MEDIA_DIR;
const std::string cutTool = TOVALINDER_CUT_TOOL;

// Cuts the byte ranges ("START-END ...") of input into output as the given kind; what the cutter
// printed, its status in *status.
std::string cutBytes(const std::string& kind, const std::string& input, const std::string& output,
    const std::string& ranges, int* status)
{
    return run(cutTool + " --kind " + kind + " --bytes '" + input + "' '" + output + "' " + ranges
            + " 2>&1",
        status);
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

// The packs of a system stream whose bytes would not all have arrived, at the pack's own
// mux_rate, by the next pack's clock (ISO/IEC 11172-1, 2.4.2: bytes enter at mux_rate; a few
// ticks of rounding pass), and those whose mux_rate exceeds the first system header's
// rate_bound (2.4.3.2). Returns how many.
int rateFaults(const std::string& s)
{
    auto field22 = [&](size_t at) {
        return (uint32_t(uint8_t(s[at])) & 0x7F) << 15 | uint32_t(uint8_t(s[at + 1])) << 7
            | uint32_t(uint8_t(s[at + 2])) >> 1;
    };
    const std::string pack("\0\0\1\xBA", 4);
    size_t header = s.find(std::string("\0\0\1\xBB", 4));
    uint32_t bound = header == std::string::npos ? 0 : field22(header + 6);
    int faults = 0;
    for (size_t at = s.find(pack); at != std::string::npos && at + 12 <= s.size();) {
        uint32_t rate = field22(at + 9);
        faults += bound > 0 && rate > bound;
        size_t next = s.find(pack, at + 12);
        if (next == std::string::npos || next + 12 > s.size())
            break;
        double ticks = double(next - at) * 90000.0 / (rate * 50.0);
        faults += int32_t(stamp(s, next + 4) - stamp(s, at + 4)) < ticks - 3;
        at = next;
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
    double frameSeconds; // 0: no video
    int gopFrames;
    bool audio;
    // Joins leave no gap: the clip before's end time is known from its pictures. Otherwise a
    // join may leave a gap of a few pictures, never an overlap.
    bool seamless = true;
    // The audio may end this many seconds before the video: the input's own audio ends that
    // much before its video (mencoder's copy drops the last audio frames), and the last clip
    // runs to the input's end.
    double audioEndsEarly = 0;
};

const Fixture fixtures[] = {
    { "pal_vcd_open.mpg", 1 / 25.0, 18, true },
    { "ntsc_vcd_closed.mpg", 1001 / 30000.0, 18, true },
    { "plain_48k_mono.mpg", 1 / 25.0, 12, true },
    { "vcd_track.dat", 1 / 25.0, 18, true },
    { "ps_default.mpg", 1 / 25.0, 15, true },
    { "ps_44k_mono.mpg", 1 / 25.0, 20, true },
    { "ps_4096.mpg", 1 / 25.0, 15, true },
    { "ps_2048_rate.mpg", 1 / 30.0, 25, true },
    { "ps_audio_only.mpg", 0, 0, true },
    { "ps_video_only.mpg", 1001 / 30000.0, 50, false },
    { "ps_remux_2048.mpg", 1 / 25.0, 18, true },
    { "ps_system_header_every_pack.mpg", 1 / 25.0, 15, true },
    // Packets smaller than an audio frame: most hold no frame start.
    { "ps_512.mpg", 1 / 25.0, 15, true },
    // Two audio streams (two languages): the output keeps the first.
    { "ps_two_audio.mpg", 1 / 25.0, 15, true },
    // A large pack inside the second clip whose mux rate field is far too small, followed by a
    // pack whose clock runs back, as VLC writes them (withClockRunningBack).
    { "ps_clock_back.mpg", 1 / 25.0, 15, true },
    { "ps_muxrate.mpg", 1001 / 30000.0, 15, true },
    { "ps_muxrate_sequence_header_apart.mpg", 1001 / 30000.0, 15, true },
    { "ps_muxrate_unstamped_i_picture.mpg", 1001 / 30000.0, 15, true },
    // Other muxers' streams.
    { "mplex_generic.mpg", 1 / 25.0, 18, true },
    { "mplex_vcd.mpg", 1 / 25.0, 15, true },
    { "mplex_vcd.dat", 1 / 25.0, 15, true },
    { "mplex_user_vcd.mpg", 1 / 25.0, 18, true },
    { "mplex_1024.mpg", 1 / 25.0, 18, true },
    { .file = "mencoder_mpeg1.mpg", .frameSeconds = 1 / 25.0, .gopFrames = 18, .audio = true,
        .audioEndsEarly = 0.5 },
    { .file = "mencoder_xvcd.mpg", .frameSeconds = 1 / 25.0, .gopFrames = 18, .audio = true,
        .audioEndsEarly = 0.25 },
    { .file = "mencoder_1024.mpg", .frameSeconds = 1 / 25.0, .gopFrames = 15, .audio = true,
        .audioEndsEarly = 0.5 },
    { .file = "vlc_mpeg1.mpg", .frameSeconds = 1 / 25.0, .gopFrames = 18, .audio = true,
        .seamless = false },
    // The first clip's audio read on past its end byte (1.8 s of it) once went out so slowly
    // that the second clip started 0.42 s late, and most of it after its decoding time.
    { "vlc_2048_rate.mpg", 1 / 30.0, 25, true },
    // Another run's copy, which carries audio up to 1.84 s behind its video: the second clip's
    // audio lies wholly past its end byte.
    { "vlc_2048_rate_join_audio_late.mpg", 1 / 30.0, 25, true },
};

void PrintTo(const Fixture& f, std::ostream* os)
{
    *os << f.file;
}

// The length of the MPEG-1 Layer II frame whose header is at h (ISO/IEC 11172-3, 2.4.2.3), or 0
// when h holds no such header.
int layer2FrameLength(const uint8_t* h)
{
    static const int kbps[15]
        = { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 };
    static const int hz[3] = { 44100, 48000, 32000 };
    if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFC || (h[2] >> 4) == 0 || (h[2] >> 4) == 15
        || ((h[2] >> 2) & 3) == 3)
        return 0;
    return 144 * kbps[h[2] >> 4] * 1000 / hz[(h[2] >> 2) & 3] + ((h[2] >> 1) & 1);
}

// Whether the bytes are Layer II frames one after another from the first byte to the last.
bool wholeFrames(const std::string& s)
{
    size_t at = 0;
    while (at + 4 <= s.size()) {
        int length = layer2FrameLength(reinterpret_cast<const uint8_t*>(s.data() + at));
        if (length == 0)
            return false;
        at += size_t(length);
    }
    return at == s.size();
}

// Every value of the packets' decoding times of one stream, in file order, must exceed the one
// before; returns the first that does not, or -1.
double firstDtsStepBack(const std::string& path, char type)
{
    std::vector<double> dts = probeColumn(path, type, "dts_time");
    for (size_t i = 1; i < dts.size(); i++) {
        if (dts[i] <= dts[i - 1])
            return dts[i];
    }
    return -1;
}

// The frames of one stream of a file as ffmpeg's framemd5 gives them, in its order: decoded
// pictures (type 'v'), or audio frames copied as they are ('a'); times in seconds.
struct HashedFrame {
    double time, duration;
    std::string hash;
};

std::vector<HashedFrame> hashedFrames(const std::string& path, char type)
{
    std::string text = run("ffmpeg -nostdin -v error -copyts -i '" + path + "' -map 0:"
        + std::string(1, type)
        + (type == 'a' ? " -c copy" : " -fps_mode passthrough -enc_time_base 1:90000")
        + " -f framemd5 - 2>/dev/null");
    std::vector<HashedFrame> frames;
    double tick = 1 / 90000.0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        long long num, den;
        if (std::sscanf(line.c_str(), "#tb 0: %lld/%lld", &num, &den) == 2 && den > 0)
            tick = double(num) / double(den);
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            f.push_back(field.substr(field.find_first_not_of(' ')));
        if (f.size() >= 6)
            frames.push_back({ std::stod(f[2]) * tick, std::stod(f[3]) * tick, f[5] });
    }
    return frames;
}

// Whether each clip's audio is its own: pictures and audio frames are copied without being
// decoded, so each picture of the output, matched by its decoded picture to the source's, tells
// its clip's time offset (output time less source time; each clip is a run of pictures of one
// offset, and a picture not found, such as an open GOP's first B-pictures, belongs to the clip
// behind it) and the clip's span in the output. Each output audio frame must then be the
// source's frame of its own time less the offset of a clip whose span (widened by a frame)
// holds its middle, and the frames so placed must cover each clip's span, as far as the source
// has audio there, with no hole of more than a frame and a half. Empty when all holds.
std::string foreignAudio(const std::string& source, const std::string& output)
{
    std::map<std::string, std::vector<double>> sourcePictures, sourceAudio;
    for (const HashedFrame& f : hashedFrames(source, 'v'))
        sourcePictures[f.hash].push_back(f.time);
    std::vector<HashedFrame> sourceFrames = hashedFrames(source, 'a');
    for (const HashedFrame& f : sourceFrames)
        sourceAudio[f.hash].push_back(f.time);
    std::vector<HashedFrame> pictures = hashedFrames(output, 'v');
    std::vector<HashedFrame> audio = hashedFrames(output, 'a');
    if (pictures.size() < 2 || audio.empty() || sourceFrames.empty())
        return "no pictures or no audio";
    std::sort(pictures.begin(), pictures.end(),
        [](const HashedFrame& a, const HashedFrame& b) { return a.time < b.time; });
    double period = pictures[1].time - pictures[0].time;
    for (size_t i = 2; i < pictures.size(); i++)
        period = std::min(period, pictures[i].time - pictures[i - 1].time);
    struct Clip {
        double offset, start, end;
        std::vector<std::pair<double, double>> audio; // its frames, output time
    };
    std::vector<Clip> clips;
    const double near = 0.002;
    double unplaced = -1; // the first picture not found since the last one placed
    for (const HashedFrame& p : pictures) {
        auto found = sourcePictures.find(p.hash);
        if (found == sourcePictures.end()) {
            if (unplaced < 0)
                unplaced = p.time;
            continue;
        }
        // A picture the source shows more than once goes on the clip's run when it can.
        double offset = p.time - found->second.front();
        for (double t : found->second)
            if (!clips.empty() && std::abs(p.time - t - clips.back().offset) < near)
                offset = p.time - t;
        if (!clips.empty() && std::abs(offset - clips.back().offset) < near)
            clips.back().end = p.time + period;
        else
            clips.push_back({ offset, unplaced >= 0 ? unplaced : p.time, p.time + period, {} });
        unplaced = -1;
    }
    const double frame = audio[0].duration;
    std::string faults;
    int foreign = 0;
    for (const HashedFrame& a : audio) {
        double middle = a.time + a.duration / 2;
        bool own = false;
        for (Clip& c : clips) {
            if (middle < c.start - frame || middle > c.end + frame)
                continue;
            auto found = sourceAudio.find(a.hash);
            if (found == sourceAudio.end())
                continue;
            for (double t : found->second)
                own = own || std::abs(a.time - c.offset - t) < near;
            if (own) {
                c.audio.push_back({ a.time, a.time + a.duration });
                break;
            }
        }
        if (!own && foreign++ < 3)
            faults += "audio frame at " + std::to_string(a.time) + " not its clip's; ";
    }
    if (foreign > 3)
        faults += std::to_string(foreign) + " such frames; ";
    const double audioFrom = sourceFrames.front().time;
    const double audioTo = sourceFrames.back().time + sourceFrames.back().duration;
    for (Clip& c : clips) {
        double from = std::max(c.start, audioFrom + c.offset);
        double to = std::min(c.end, audioTo + c.offset);
        std::sort(c.audio.begin(), c.audio.end());
        double reached = from;
        for (auto [start, end] : c.audio) {
            if (start - reached > 1.5 * frame)
                break;
            reached = std::max(reached, end);
        }
        if (to - reached > 1.5 * frame)
            faults += "clip at " + std::to_string(c.start) + "-" + std::to_string(c.end)
                + " has its own audio only up to " + std::to_string(reached) + "; ";
    }
    return faults;
}

// A copy of a stream in which the sequence header in front of the first GOP from `from` on
// begins in a video packet before the GOP's, as ffmpeg's muxer writes it now and then: that
// packet ends after the header's first bytes and keeps the stamps (without keepStamps, neither
// packet has any, as ffmpeg writes it at times too); the next packet, without stamps, holds the
// header's last byte and the GOP. leadAt is set to the offset of the packet the header begins in,
// gopBefore to that of the video packet that holds the GOP before it.
std::string withSequenceHeaderApart(
    const std::string& s, size_t from, bool keepStamps, size_t* leadAt, size_t* gopBefore)
{
    const std::string sequence("\0\0\1\xB3", 4), gop("\0\0\1\xB8", 4), picture("\0\0\1\0", 4);
    std::string out;
    bool done = false;
    for (size_t i = 0; i + 4 <= s.size();) {
        uint8_t code = uint8_t(s[i + 3]);
        size_t length = streamElementLength(s, i);
        std::string element = s.substr(i, length);
        size_t k = 6;
        while (code == 0xE0 && k < length && uint8_t(element[k]) == 0xFF)
            k++;
        if (code == 0xE0 && k < length && (uint8_t(element[k]) & 0xC0) == 0x40)
            k += 2;
        bool stamped = code == 0xE0 && k < length && (uint8_t(element[k]) & 0xF0) == 0x30;
        size_t payload = k + (stamped ? 10 : 1);
        size_t q = code == 0xE0 ? element.find(sequence, payload) : std::string::npos;
        size_t g = q == std::string::npos ? q : element.find(gop, q);
        // The stamps are the GOP's first picture's: no picture begins before the header.
        bool split = !done && i >= from && stamped && g != std::string::npos
            && element.find(picture, payload) > q;
        if (code == 0xE0 && element.find(gop, payload) != std::string::npos && !done && !split)
            *gopBefore = out.size();
        if (split) {
            done = true;
            *leadAt = out.size();
            std::string header = keepStamps ? element.substr(6, payload - 6) : std::string("\x0F");
            std::string first = header + element.substr(payload, g - 1 - payload);
            std::string second = "\x0F" + element.substr(g - 1);
            for (const std::string& body : { first, second })
                out += std::string("\0\0\1\xE0", 4) + char(body.size() >> 8) + char(body.size())
                    + body;
        } else {
            out += element;
        }
        i += length;
    }
    return out;
}

// Writes a made input under its name at once, so that the tests of the other kinds, which make
// the same bytes at the same time, never read it half written.
void writeWhole(const std::string& path, const std::string& bytes, const std::string& kind)
{
    std::string part = path + "." + kind + ".part";
    std::ofstream(part, std::ios::binary) << bytes;
    ASSERT_EQ(std::rename(part.c_str(), path.c_str()), 0) << path;
}

class RealStream : public ::testing::TestWithParam<std::tuple<Fixture, std::string>> { };

} // namespace

TEST_P(RealStream, CutsDecodeCleanlyAndJoinWithoutOverlaps)
{
    auto [fx, kind] = GetParam();
    std::string input = mediaDir + "/" + fx.file;
    if (std::string(fx.file) == "ps_system_header_every_pack.mpg") {
        writeWhole(input, withSystemHeaderInEveryPack(readAll(mediaDir + "/ps_4096.mpg")), kind);
    }
    if (std::string(fx.file) == "ps_clock_back.mpg") {
        std::string base = readAll(mediaDir + "/ps_default.mpg");
        std::string made = withClockRunningBack(base, base.size() * 4 / 10, 8192, 1.4, 0.1);
        ASSERT_NE(made, base);
        writeWhole(input, made, kind);
    }
    // The second clip starts in the GOP before the one whose sequence header begins apart.
    long long secondStart = -1;
    for (bool keepStamps : { true, false }) {
        if (std::string(fx.file)
            == (keepStamps ? "ps_muxrate_sequence_header_apart.mpg"
                           : "ps_muxrate_unstamped_i_picture.mpg")) {
            std::string base = readAll(mediaDir + "/ps_muxrate.mpg");
            size_t leadAt = 0, gopBefore = 0;
            std::string made = withSequenceHeaderApart(
                base, base.size() * 4 / 10, keepStamps, &leadAt, &gopBefore);
            ASSERT_GT(leadAt, 0u);
            writeWhole(input, made, kind);
            secondStart
                = (long long)std::max(gopBefore + 1, leadAt - std::min<size_t>(leadAt, 16384));
        }
    }
    std::string source = readAll(input);
    ASSERT_GT(source.size(), 90000u) << input;
    if (std::string(fx.file).ends_with(".dat") && kind == "mpg") {
        // The error check agrees with the one vcdimager gave the input's sectors.
        int form2 = 0, bad = 0;
        for (size_t at = 44; at + 2352 <= source.size(); at += 2352) {
            const uint8_t* sector = reinterpret_cast<const uint8_t*>(source.data() + at);
            form2 += isForm2Sector(sector);
            bad += isForm2Sector(sector) && !form2EdcHolds(sector);
        }
        EXPECT_GT(form2, 100);
        EXPECT_EQ(bad, 0);
    }
    bool video = fx.frameSeconds > 0;
    long long size = (long long)source.size();
    // Three clips; the last one ends past the end of the input.
    std::vector<std::pair<long long, long long>> clips = { { size / 20, size / 4 },
        { size * 35 / 100, size * 55 / 100 }, { size * 7 / 10, size * 3 } };
    if (secondStart >= 0)
        clips[1].first = secondStart;
    std::string output = mediaDir + "/cut_" + std::string(fx.file) + "." + kind;
    std::string command = cutTool + " --kind " + kind + " --bytes '" + input + "' '" + output + "'";
    for (auto [start, end] : clips)
        command += " " + std::to_string(start) + "-" + std::to_string(end);
    int status = 0;
    std::string said = run(command + " 2>&1", &status);
    if ((kind == "m1v" && !video) || (kind == "mp3" && !fx.audio)) {
        // A kind the stream does not carry is refused, and nothing is written.
        EXPECT_EQ(WEXITSTATUS(status), 1) << said;
        EXPECT_NE(said.find(input), std::string::npos) << said;
        EXPECT_FALSE(std::ifstream(output).good());
        return;
    }
    ASSERT_EQ(status, 0) << command << "\n" << said;
    if (std::string(fx.file) == "ps_two_audio.mpg" && kind == "mpg") {
        // The output keeps the first audio stream and says so.
        EXPECT_EQ(run("ffprobe -v error -show_entries stream=id -of csv=p=0 '" + output + "'"),
            "0x1e0\n0x1c0\n");
        EXPECT_NE(said.find("also carries stream 0xC1"), std::string::npos) << said;
    }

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
        EXPECT_TRUE(wholeFrames(out)) << output; // so no system stream bytes either
    } else if (track) {
        EXPECT_EQ(out.substr(0, 4), "RIFF");
        EXPECT_EQ(out.substr(8, 4), "CDXA");
        ASSERT_EQ((out.size() - 44) % 2352, 0u);
        EXPECT_EQ(le32(out, 4), out.size() - 8);
        EXPECT_EQ(le32(out, 40), out.size() - 44);
        // Every sector passes its own error check.
        int bad = 0;
        for (size_t at = 44; at + 2352 <= out.size(); at += 2352) {
            const uint8_t* sector = reinterpret_cast<const uint8_t*>(out.data() + at);
            bad += isForm2Sector(sector) && !form2EdcHolds(sector);
        }
        EXPECT_EQ(bad, 0);
    } else {
        EXPECT_EQ(out.substr(0, 4), std::string("\0\0\1\xBA", 4)); // never a RIFF header
    }
    if (kind != "mpg")
        return;

    // Decoding times run forward in each stream; the first picture is an I picture.
    for (char type : { 'v', 'a' }) {
        if ((type == 'v' && video) || (type == 'a' && fx.audio)) {
            EXPECT_EQ(firstDtsStepBack(output, type), -1) << type;
        }
    }
    if (video) {
        auto types = run("ffprobe -v error -select_streams v -show_entries frame=pict_type -of "
                         "csv=p=0 '"
            + output + "' | head -1");
        EXPECT_EQ(types.substr(0, 1), "I");
    }

    // Pictures follow one another by one picture period, also across the joins; audio frames
    // neither overlap nor leave a gap of a whole frame; both streams end together.
    std::vector<double> shown;
    for (const auto& row : probeRows(output, 'v', "best_effort_timestamp_time", "frame"))
        shown.push_back(row[0]);
    std::sort(shown.begin(), shown.end());
    auto audio = probeRows(output, 'a', "pts_time,duration_time");
    ASSERT_EQ(shown.size() > 20, video);
    ASSERT_EQ(audio.size() > 20, fx.audio);
    const double tolerance = 0.002;
    const double gop = fx.gopFrames * fx.frameSeconds;
    for (size_t i = 1; i < shown.size(); i++) {
        double step = shown[i] - shown[i - 1];
        if (fx.seamless) {
            EXPECT_NEAR(step, fx.frameSeconds, tolerance) << "picture " << i << " at " << shown[i];
        } else {
            EXPECT_GE(step, fx.frameSeconds - tolerance) << "picture " << i << " at " << shown[i];
            EXPECT_LT(step, gop) << "picture " << i << " at " << shown[i];
        }
    }
    double audioFrame = fx.audio ? audio[0][1] : 0;
    for (size_t i = 1; i < audio.size(); i++) {
        double gap = audio[i][0] - (audio[i - 1][0] + audio[i - 1][1]);
        EXPECT_GE(gap, -tolerance) << "audio frame " << i << " at " << audio[i][0];
        EXPECT_LT(gap, fx.seamless ? audioFrame : gop)
            << "audio frame " << i << " at " << audio[i][0];
    }
    if (video && fx.audio) {
        double videoEnd = shown.back() + fx.frameSeconds;
        double audioEnd = audio.back()[0] + audio.back()[1];
        EXPECT_NEAR(videoEnd, audioEnd + fx.audioEndsEarly / 2,
            (fx.seamless ? fx.frameSeconds + audioFrame : gop) + fx.audioEndsEarly / 2);
    }
    if (video && fx.audio) {
        // Each clip's audio is its own, and covers its video: a muxer that carries audio behind
        // the video of its time (up to two seconds) leaves a clip's last audio past its end byte.
        EXPECT_EQ(foreignAudio(input, output), "");
    }
    EXPECT_EQ(clockFaults(out), 0);
    EXPECT_EQ(run("mpv --no-config --vo=null --ao=null --untimed --msg-level=all=error '" + output
                  + "' 2>&1"),
        "");
    if (!video)
        return;

    // Every clip keeps its pictures but for at most a GOP at each end.
    // A picture that starts inside a packet has no position of its own: it takes its packet's.
    std::istringstream positions(run("ffprobe -v error -select_streams v -show_entries "
                                     "packet=pos -of csv=p=0 '"
        + input + "'"));
    long long inRange = 0;
    double p = 0;
    for (std::string line; std::getline(positions, line);) {
        if (!line.empty() && line != "N/A")
            p = std::stod(line);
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

// Ten clips of a stream that ffmpeg copied into 2048-byte packets: every join keeps the
// decoding times running forward and decodes cleanly.
TEST(RealStreamJoins, TenClipsOfARemuxedStream)
{
    std::string input = mediaDir + "/ps_remux_2048.mpg";
    long long size = (long long)readAll(input).size();
    ASSERT_GT(size, 100000);
    std::string output = mediaDir + "/cut_ten_clips.mpg";
    std::string command = cutTool + " --bytes '" + input + "' '" + output + "'";
    for (int k = 0; k < 10; k++)
        command += " " + std::to_string(size * (10 * k + 1) / 100) + "-"
            + std::to_string(size * (10 * k + 10) / 100);
    int status = 0;
    run(command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << command;
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + output + "' -f null - 2>&1"), "");
    EXPECT_EQ(firstDtsStepBack(output, 'v'), -1);
    EXPECT_EQ(firstDtsStepBack(output, 'a'), -1);
    EXPECT_EQ(clockFaults(readAll(output)), 0);
}

// VLC's MPEG-1 muxer: its packs' clock runs up to a few tenths of a second backwards from one
// pack to the next, at times over a second ahead of its stamps, and it sends audio up to 0.6 s
// behind the video of the same time. The stamps keep running on across such a step (they once
// jumped by a second, and the next clip's video went back), no audio frame of a time before
// the output's start is kept (its stamps once wrapped to 47721 s), and every packet arrives
// before its decoding time (the clip before's audio held for the next clip once went out at the
// pace of the next clip's large blocks, up to a second late).
TEST(RealStreamJoins, AClockThatStepsBackAndLateAudio)
{
    const struct {
        const char* file;
        const char* ranges;
    } cuts[] = {
        { "vlc_2048_rate.mpg", "93489-167163 338665-466305" },
        { "vlc_2048_rate.mpg", "111104-280103" },
        { "vlc_2048_rate.mpg",
            "59092-89177 94726-167059 182560-291759 326433-328464 351103-437077" },
        // The pack at 403462 has a clock 1.23 s behind the next one's; the stamps run on.
        { "vlc_2048_rate_dts_back.mpg", "93489-167163 338665-466305" },
        { "vlc_2048_rate_dts_back.mpg",
            "59092-89177 94726-167059 182560-291759 326433-328464 351103-437077" },
    };
    for (const auto& [file, ranges] : cuts) {
        SCOPED_TRACE(std::string(file) + " " + ranges);
        std::string input = mediaDir + "/" + file;
        std::string output = mediaDir + "/cut_vlc_clock_back.mpg";
        int status = 0;
        std::string said
            = run(cutTool + " --bytes '" + input + "' '" + output + "' " + ranges + " 2>&1", &status);
        ASSERT_EQ(status, 0) << ranges << ": " << said;
        EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + output + "' -f null - 2>&1"), "") << ranges;
        for (char type : { 'v', 'a' }) {
            EXPECT_EQ(firstDtsStepBack(output, type), -1) << ranges << " " << type;
            std::vector<double> dts = probeColumn(output, type, "dts_time");
            ASSERT_FALSE(dts.empty()) << ranges;
            EXPECT_LT(*std::max_element(dts.begin(), dts.end()), 60) << ranges << " " << type;
        }
        EXPECT_EQ(clockFaults(readAll(output)), 0) << ranges;
    }
}

// The audio kind of a stream with video is each clip's audio of its own pictures, as the system
// stream's audio is: the same frames in the same order, but for at most one more per join (the
// system stream's next clip leaves out its first frame where it overlaps the clip before's
// last). Muxers carry audio behind the video of its time (ffmpeg 0.8 s, mencoder 0.45 s, a Video
// CD track 0.2 s): the audio in a clip's bytes began that much before its first picture and ended
// that much before its last, a dozen to forty frames more or less per cut.
TEST(RealStreamJoins, AudioKindIsEachClipsAudioAsInTheSystemStream)
{
    auto frames = [](const std::string& s) {
        std::vector<std::string> out;
        for (size_t at = 0; at + 4 <= s.size();) {
            int length = layer2FrameLength(reinterpret_cast<const uint8_t*>(s.data() + at));
            if (length == 0)
                break;
            out.push_back(s.substr(at, size_t(length)));
            at += size_t(length);
        }
        return out;
    };
    for (const char* file :
        { "ps_default.mpg", "mencoder_mpeg1.mpg", "vcd_track.dat", "ps_4096.mpg", "mplex_generic.mpg" }) {
        std::string input = mediaDir + "/" + file;
        long long size = (long long)std::filesystem::file_size(input);
        // Three clips of two GOPs or more.
        std::string ranges;
        for (auto [from, to] : { std::pair { 5, 30 }, { 40, 65 }, { 70, 95 } })
            ranges += " " + std::to_string(size * from / 100) + "-" + std::to_string(size * to / 100);
        std::string system = mediaDir + "/cut_audio_kind.mpg", audio = mediaDir + "/cut_audio_kind.mp3";
        std::string copied = mediaDir + "/cut_audio_kind.mp2";
        std::remove(audio.c_str());
        int status = 0;
        std::string said
            = run(cutTool + " --bytes '" + input + "' '" + system + "'" + ranges + " 2>&1", &status);
        ASSERT_EQ(status, 0) << file << ": " << said;
        said = run(cutTool + " --kind mp3 --bytes '" + input + "' '" + audio + "'" + ranges + " 2>&1",
            &status);
        ASSERT_EQ(status, 0) << file << ": " << said;
        EXPECT_EQ(run("ffmpeg -nostdin -v error -y -i '" + system + "' -map 0:a -c copy -f mp2 '"
                      + copied + "' 2>&1"),
            "");
        std::vector<std::string> expected = frames(readAll(copied)), got = frames(readAll(audio));
        ASSERT_GT(expected.size(), 50u) << file;
        EXPECT_TRUE(wholeFrames(readAll(audio))) << file;
        size_t matched = 0, extra = 0;
        for (const std::string& f : got) {
            if (matched < expected.size() && f == expected[matched])
                matched++;
            else
                extra++;
        }
        EXPECT_EQ(matched, expected.size()) << file;
        EXPECT_LE(extra, 2u) << file;
    }
}

// Clips that end before a GOP whose sequence header begins in the video packet before the GOP's
// (ISO/IEC 11172-1, 2.1: the picture's access unit, and so its stamps, begin there; the GOP's
// own packet has none): the next clip joins where the kept pictures end, not a partial GOP
// later.
TEST(RealStreamJoins, ClipEndsBeforeAGopWhosePacketHasNoStamps)
{
    std::string input = mediaDir + "/ps_muxrate_gop40.mpg";
    std::string output = mediaDir + "/cut_gop40.mpg";
    int status = 0;
    std::string said
        = run(cutTool + " '" + input + "' '" + output + "' 1-6 7-12 13-18 2>&1", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + output + "' -f null - 2>&1"), "");
    std::vector<double> shown;
    for (const auto& row : probeRows(output, 'v', "best_effort_timestamp_time", "frame"))
        shown.push_back(row[0]);
    std::sort(shown.begin(), shown.end());
    ASSERT_GT(shown.size(), 200u);
    for (size_t i = 1; i < shown.size(); i++)
        EXPECT_NEAR(shown[i] - shown[i - 1], 1001 / 30000.0, 0.002)
            << "picture " << i << " at " << shown[i];
    EXPECT_EQ(firstDtsStepBack(output, 'v'), -1);
    EXPECT_EQ(firstDtsStepBack(output, 'a'), -1);
}

namespace {

// What is wrong with a cut of the given kind, in words; empty when it is sound: ffmpeg decodes
// it without a word; in a system stream the clock rules hold (clockFaults) and the decoding time
// of every packet of each stream exceeds the one before and none has run below zero (a wrap to
// 2^32 ticks); a Video CD result is whole sectors; an audio output is whole Layer II frames from
// first byte to last.
std::string cutFaults(const std::string& output, const std::string& kind)
{
    std::string faults;
    std::string bytes = readAll(output);
    if (kind == "mp3" && !wholeFrames(bytes))
        faults += "not whole audio frames; ";
    if (bytes.starts_with("RIFF")) {
        // A Video CD result: whole raw sectors behind the RIFF/CDXA header, each with its sync.
        const std::string sync = std::string(1, '\0') + std::string(10, '\xFF') + '\0';
        size_t unsynced = 0;
        for (size_t at = 44; at + 2352 <= bytes.size(); at += 2352)
            unsynced += bytes.compare(at, sync.size(), sync) != 0;
        if ((bytes.size() - 44) % 2352 != 0 || unsynced > 0)
            faults += "not whole sectors; ";
    }
    // ffmpeg reads no audio stream of a single frame; its bytes are checked above.
    bool single = kind == "mp3" && bytes.size() == size_t(layer2FrameLength(
                      reinterpret_cast<const uint8_t*>(bytes.data())));
    std::string said
        = single ? "" : run("ffmpeg -nostdin -v error -i '" + output + "' -f null - 2>&1");
    if (!said.empty())
        faults += "ffmpeg: " + said.substr(0, said.find('\n')) + "; ";
    if (kind != "mpg")
        return faults;
    if (int n = clockFaults(bytes))
        faults += std::to_string(n) + " clock faults; ";
    // Fields in ffprobe's order: stream_index, pts_time, dts_time, duration_time.
    std::istringstream rows(run("ffprobe -v error -show_entries "
                                "packet=stream_index,pts_time,dts_time,duration_time -of csv=p=0 '"
        + output + "'"));
    double last[2] = { -1, -1 }, ends[2] = { -1, -1 };
    bool told[2] = {};
    for (std::string row; std::getline(rows, row);) {
        std::vector<std::string> f;
        std::istringstream fields(row);
        for (std::string field; std::getline(fields, field, ',');)
            f.push_back(field);
        if (f.size() < 4)
            continue;
        int stream = std::stoi(f[0]) == 0 ? 0 : 1;
        if (f[1] != "N/A" && f[3] != "N/A")
            ends[stream] = std::max(ends[stream], std::stod(f[1]) + std::stod(f[3]));
        if (f[2] == "N/A")
            continue;
        double dts = std::stod(f[2]);
        if ((dts <= last[stream] || dts > 40000) && !told[stream]) {
            faults += "stream " + std::to_string(stream) + " DTS " + std::to_string(last[stream])
                + " then " + std::to_string(dts) + "; ";
            told[stream] = true;
        }
        last[stream] = dts;
    }
    // The audio ends where the video does (its last frame mostly before the video's end).
    bool both = run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + output
                      + "' | sort -u | wc -l")
        == "2\n";
    if (both && ends[0] > 0 && ends[1] > ends[0] + 0.1)
        faults += "audio ends at " + std::to_string(ends[1]) + ", video at "
            + std::to_string(ends[0]) + "; ";
    return faults;
}

} // namespace

// Byte-range cuts of clip layouts that once gave broken files: each decodes cleanly, with the
// decoding times of each stream running forward.
TEST(RealStreamJoins, ByteRangeCutsOfFormerlyFaultyLayouts)
{
    const struct {
        const char* file;
        const char* kind;
        const char* ranges;
        const char* why; // what was wrong
        double frameSeconds = 0; // when set, pictures follow one another by this, joins too
        bool packRates = false; // each pack's clock leaves room for the bytes before at their rate
        bool audio = false; // the output carries audio
    } cuts[] = {
        // A sync pattern in the audio data one frame length before a true frame, read as a frame
        // of another bit rate: the packet's stamp was given to the wrong frame, and the clip's
        // audio overlapped the clip before's by a frame.
        { "ps_default.mpg", "mpg", "226890-283183 285039-514135", "audio frame taken amiss" },
        { "ps_default.mpg", "mpg", "82399-205871 210597-229051 241549-244824 323534-493214",
            "audio frame taken amiss" },
        { "ps_4096.mpg", "mpg", "40678-98868 104554-261022 326892-394213 408631-443383 "
                                "457839-459468",
            "audio frame taken amiss" },
        // A clip with no audio of its own at its end, then one whose audio the input carries
        // long before its video: that audio went before the join, below time zero.
        { "ps_4096.mpg", "mpg", "12271-52782 367949-478609", "audio before the join" },
        // The joined clip's first picture waits longer for its display than those of the clip
        // before: joined on display alone, it was decoded at the time of their last one.
        { "ps_4096.mpg", "mpg", "303425-378174 452602-520192", "decoded with the clip before" },
        // The last GOP of the input has one B-picture before its I-picture, the others two: its
        // reordering delay, taken as the stream's, put the next clip's I-picture a picture
        // period early.
        { "ps_muxrate.mpg", "mpg", "534364-767959 347622-443694", "reordering delay of a GOP" },
        // A packet that holds only the rest of the frame before, with a sync pattern in it taken
        // for a frame cut short: the clip's end cut the frame before in two.
        { "ps_default.mpg", "mpg", "358246-581787 390367-487681 482176-763890",
            "frame in the rest of a frame" },
        // Clips of an audio-only stream without its system header in front: ffmpeg did not take
        // the output for a system stream.
        { "ps_audio_only.mpg", "mpg", "11734-14250 52149-54955 73414-75887", "no system header" },
        // A joined clip's first GOP whose packet and the packet before it carry no stamps: its
        // clock followed the output position, and its first pictures were shown and decoded
        // along with the clip before's last ones.
        { "ps_muxrate_unstamped_i_picture.mpg", "mpg", "164700-195824 262338-293657",
            "unstamped first GOP" },
        // A clip of a Video CD track that starts a few bytes into a sector: the search for the
        // next sector's sync stopped short of it, and the clip was cut as a plain stream.
        { "vcd_track.dat", "mpg", "1655859-1756528", "sector sync missed" },
        { "vcd_track.dat", "mpg", "167-511497 1655859-1756528 1877036-2635284",
            "sector sync missed" },
        // The first clip's GOPs all carry the stamps of a picture before them, so that its
        // reordering delay, and so its video's end, stayed unknown; and the second clip's only
        // GOP, at the input's end, has no room in its packet for its picture's stamps: both
        // clips' audio ran on past their video.
        { "ps_4096.mpg", "mpg", "371519-449885 449885-601772", "audio past the video" },
        // The clip's last GOP header ends a packet whose stamps are those of a B-picture before
        // it, its I-picture's header (and so its temporal_reference) in the next video packet:
        // the GOP's display start was not estimated, the clip's audio was trimmed at the latest
        // picture read up to the end byte instead, and ran 0.6 s past the video.
        { "ps_video_late.mpg", "mpg", "100000-296000", "GOP header at its packet's end" },
        // The same layout at a clip's start: its first GOP's packet, stamped for a B-picture
        // before it, went out without stamps, as the I-picture's stamps need its
        // temporal_reference; joined behind a clip of one GOP, a reader took the clip before's
        // last display time for the I-picture's decoding time, after the next picture's
        // (0.858 s then 0.818 s).
        { "ps_video_late.mpg", "mpg", "35675-73435 92338-112650 235593-278823",
            "GOP header at its packet's end, clip start" },
        // A clip of that packet alone: the GOP's start code and the first bytes of its I-picture's
        // header were written, the clip kept as if it had a picture, and the next clip's GOP
        // followed a picture start code without its picture ("ignoring GOP_START_CODE").
        { "ps_video_late.mpg", "mpg", "257108-262154 20000-120000",
            "clip of a GOP header without its picture" },
        // Short joined clips of Video CD streams, whose audio arrives only some 70 ms before its
        // time: at the output's rate the joined clip's blocks lag behind its schedule, after the
        // clip before's last blocks, and some of its audio arrived after its decoding time.
        { "ntsc_vcd_closed.mpg", "mpg",
            "854911-920115 925033-1001169 1005011-1034915 1041548-1070588 1075841-1130382 "
            "1136429-1213965 1220633-1269169 1276195-1349057 1351390-1370250",
            "audio late after a join", 1001 / 30000.0 },
        { "ntsc_vcd_closed.mpg", "mpg", "1227438-1309303 1772141-2080698",
            "audio late after a join", 1001 / 30000.0 },
        { "vcd_track.dat", "mpg", "909882-1118079 1378672-1798723 2020368-2171339",
            "audio late after a join", 1 / 25.0 },
        { "vcd_track.dat", "mpg", "70180-242696 427023-684245 1329765-1894917 2146514-2246028",
            "audio late after a join", 1 / 25.0 },
        // Joins of full-rate Video CD tracks where the joined clip's blocks lag behind its
        // schedule: the clip before's held tail audio waited for the lagging clip's own clock
        // instead of the output's, and the audio behind it in the stream came up to 85 ms late.
        { "mplex_vcd.dat", "mpg", "211759-766433 1101935-1165957 1280284-1964115",
            "tail audio late behind a lagging join", 1 / 25.0, true },
        { "vcd_track.dat", "mpg",
            "21079-256076 299012-506871 562352-701763 720989-1285278 2111001-2139334",
            "tail audio late behind a lagging join", 1 / 25.0, true },
        // mencoder's full-rate stream, whose video arrives only some 80 ms before its time: the
        // joined clips' blocks lag behind their schedule and video packets came up to 44 ms
        // late (and the third clip started 104 ms after the join); the packs before them now
        // deliver faster, their mux_rate saying so.
        { "mencoder_xvcd.mpg", "mpg", "831858-1087647 765757-1028556 578036-641817",
            "video late behind a lagging join", 1 / 25.0, true },
        // An audio block that holds only the rest of a frame, just before the late one, was
        // left where it was, and the late one could not pass it.
        { "mplex_vcd.mpg", "mpg",
            "59266-147302 417352-420300 490574-728549 814605-1189930 1212818-1379456",
            "audio late behind the rest of a frame", 1 / 25.0 },
        // Twelve short clips of mencoder's stream: a joined clip's first audio came 32 ms late.
        { "mencoder_mpeg1.mpg", "mpg",
            "11171-67562 72799-151520 152393-180976 184112-240665 242737-263176 264708-325771 "
            "333664-383729 384292-459732 461738-481461 487079-505977 508519-567451 571177-650107",
            "audio late after short clips", 1 / 25.0 },
        // Short clips of VLC's stream whose audio comes late: the last clip's only GOP packet and
        // those before it carry no stamps, and its clock, set from the pictures behind it, starts
        // later than the join; its I-picture, left without stamps, was shown right after the
        // clip before's last picture, and the audio of its own time ran on past it.
        { "vlc_2048_rate_join_audio_late.mpg", "mpg",
            "53576-103291 106602-119540 123784-151694 154113-160214 164150-222478 226845-232057 "
            "236307-255853 260422-277550 285136-313022 313741-317199 321693-357920",
            "audio past an unstamped joined I-picture" },
        // A clip's audio read on past its end byte, held for the next clip, went out one block's
        // transfer time apart: the time of the next clip's block being written, a large pack
        // of VLC's, not of the small audio block itself, so the held audio fell behind its own
        // stamps (25 clock faults). And a joined clip whose clock starts later than the join
        // (its decoder would else be starved), whose unstamped GOP packet follows packets with
        // stamps: its I-picture went out without stamps, was shown right after the clip
        // before's last picture, and its audio, on the clip's clock, ran 0.24 s past it.
        { "vlc_2048_rate_join_audio_late.mpg", "mpg",
            "111892-176516 177220-202493 209909-216602 221663-230468 233836-311628 "
            "312281-336753 343161-400071",
            "held audio paced by the next clip's block" },
        { "vlc_mpeg1.mpg", "mpg", "1302461-1554204 1554204-1674985 1444618-1528892 450405-463433",
            "held audio paced by the next clip's block" },
        // Packets of 512 bytes, smaller than an audio frame, and a sync pattern of another
        // layer in the audio data whose length ended just at its packet's end: it opened the
        // clip's audio (a Layer III header in a Layer II stream), and the true frame starts,
        // whose followers lie in later packets, never did.
        { "ps_512.mpg", "mp3", "1639-94723 330143-415575 591813-673280", "false frame start" },
        { "ps_512.mpg", "mpg", "18842-21056 71351-146870 184676-225300 424431-459793 "
                               "471187-557646",
            "false frame start" },
        // 800-byte packets: a sync pattern in the audio data that reads as a whole frame of
        // another bit rate ending just at its packet's end opened a joined clip's audio.
        { "ps_800.mpg", "mpg", "394907-468868 473340-495295", "frame of another bit rate" },
        { "ps_800.mpg", "mpg", "0-39663 445972-551887 763001-773800", "frame of another bit rate" },
        // A second audio stream (0xC1) was copied as it came: frames cut in two at the clip
        // starts and its stamps left in the input's clock.
        { "ps_two_audio.mpg", "mpg", "46548-117099 117099-195622", "second audio stream" },
        { "ps_two_audio.mpg", "mpg", "413768-463090 482640-667648", "second audio stream" },
        // Pieces cut out of a stream by a byte splitter, starting inside a pack (and a Video CD
        // track's inside a sector, without its RIFF header): the head copied the pictures before
        // the first sequence header, which no decoder can read, with their stamps.
        { "piece_of_ps_default.mpg", "mpg", "6755-12688 37829-160452 302398-308863 340682-367335",
            "pictures before the sequence header" },
        { "piece_of_pal_vcd_open.mpg", "mpg", "697287-811191 1663241-1961753",
            "pictures before the sequence header" },
        { "piece_of_vcd_track.dat", "mpg", "553987-1723164", "pictures before the sequence header" },
        // Two streams of other picture sizes joined end to end (ffmpeg's 320x240, then a Video
        // CD's 352x288): a clip of the second began with the first's sequence header in effect,
        // its pictures decoded at the wrong size; a clip of the first after one of the second,
        // or after a clip over the join, kept the second's.
        { "joined_sizes.mpg", "mpg", "600000-1000000 100000-300000", "sequence header before" },
        { "joined_sizes.mpg", "m1v", "1500000-2000000 400000-800000 100000-200000",
            "sequence header before" },
        { "joined_sizes.mpg", "m1v", "100000-700000 200000-300000", "sequence header before" },
        // Packets of 64 KB, one per pack, a second of pictures or 2.7 s of audio each: the
        // input clock steps by more than a second from pack to pack, and the clip's clock was
        // taken to start anew there (video stamps a second back).
        { "ps_65535.mpg", "mpg", "235302-531276", "large pack taken for a new clock", 1 / 25.0 },
        { "ps_65535_gop40.mpg", "mpg", "140000-458745 30000-300000",
            "large pack taken for a new clock", 1 / 25.0 },
        // The same, into a block whose only stamp is the clip's first audio, which no audio
        // stamp of the clip could be held against: the clock started anew there, and the video
        // stamps behind it ran 1.1 s back.
        { "ps_65535_gop40.mpg", "mpg", "43922-145127 157970-850759", "audio after a large pack",
            1 / 25.0 },
        // The clip's audio was trimmed from two seconds before its last GOP's block only: the
        // audio packet sent before that, whose frames reach past the video's end, ran on 0.7 s.
        { "ps_65535.mpg", "mpg", "85549-169802 175707-461545", "audio packet past the video",
            1 / 25.0 },
        // The first clip's only GOP lies in a packet whose stamps are those of a picture before
        // it, and the stream's reordering delay was not known yet: the GOP went out without
        // stamps, and the audio ran on 2 s past it.
        { "ps_65535.mpg", "mpg", "196296-449493", "first GOP without stamps", 1 / 25.0 },
        // The first clip's audio lies wholly past its end byte, and the audio frame period was
        // not known before a frame of the clip: the walk did not read on for it, and the clip
        // had no audio.
        { "ps_65535.mpg", "mpg", "200000-330000", "first clip without its audio", 1 / 25.0, false,
            true },
        // An audio-only clip that holds no whole 64 KB packet wrote nothing, but forgot where the
        // clip before's audio ended: the next clip's audio overlapped it.
        { "ps_audio_only_65535.mpg", "mpg",
            "52444-128583 128583-218262 157912-372385 48811-273703 194120-257982",
            "empty clip between joined ones" },
        // A download cut short: the last clip's audio opened on a frame whose header its packet
        // holds only the first three bytes of, and the packet with the rest lies past the end.
        { "cut_short_ps_default.mpg", "mpg",
            "27240-53555 105316-143254 164239-165604 235390-242401 273032-338261",
            "frame header cut by its packet's end" },
    };
    // The pieces, as a byte splitter or a broken download leaves them.
    const struct {
        const char* name;
        const char* from;
        size_t at;
        size_t length = std::string::npos;
    } pieces[] = { { "piece_of_ps_default.mpg", "ps_default.mpg", 100001 },
        { "piece_of_pal_vcd_open.mpg", "pal_vcd_open.mpg", 2324 * 50 + 1000 },
        { "piece_of_vcd_track.dat", "vcd_track.dat", 44 + 2352 * 100 + 500 },
        { "cut_short_ps_default.mpg", "ps_default.mpg", 0, 348937 } };
    for (const auto& piece : pieces)
        writeWhole(mediaDir + "/" + piece.name,
            readAll(mediaDir + "/" + piece.from).substr(piece.at, piece.length), "piece");
    writeWhole(mediaDir + "/joined_sizes.mpg",
        readAll(mediaDir + "/ps_default.mpg") + readAll(mediaDir + "/pal_vcd_open.mpg"), "joined");
    // The stream with an unstamped I-picture, as the parameterized test makes it.
    std::string base = readAll(mediaDir + "/ps_muxrate.mpg");
    size_t leadAt = 0, gopBefore = 0;
    std::string unstamped
        = withSequenceHeaderApart(base, base.size() * 4 / 10, false, &leadAt, &gopBefore);
    ASSERT_GT(leadAt, 0u);
    writeWhole(mediaDir + "/ps_muxrate_unstamped_i_picture.mpg", unstamped, "layout");
    for (const auto& c : cuts) {
        std::string output = mediaDir + "/cut_layout." + c.kind;
        std::remove(output.c_str());
        int status = 0;
        std::string said = cutBytes(c.kind, mediaDir + "/" + c.file, output, c.ranges, &status);
        ASSERT_EQ(status, 0) << c.file << " " << c.ranges << ": " << said;
        EXPECT_EQ(cutFaults(output, c.kind), "") << c.file << " " << c.ranges << " (" << c.why << ")";
        if (c.packRates) {
            EXPECT_EQ(rateFaults(readAll(output)), 0) << c.file << " " << c.ranges;
        }
        if (c.audio) {
            EXPECT_FALSE(probeRows(output, 'a', "pts_time").empty()) << c.file << " " << c.ranges;
        }
        if (c.frameSeconds > 0) {
            std::vector<double> shown;
            for (const auto& row : probeRows(output, 'v', "best_effort_timestamp_time", "frame"))
                shown.push_back(row[0]);
            std::sort(shown.begin(), shown.end());
            ASSERT_GT(shown.size(), 10u) << c.ranges;
            for (size_t i = 1; i < shown.size(); i++)
                EXPECT_NEAR(shown[i] - shown[i - 1], c.frameSeconds, 0.002)
                    << c.file << " " << c.ranges << ": picture " << i << " at " << shown[i];
        }
    }
}

// Audio packets of two seconds each (Layer II at 8 kb/s): a clip's audio began with the first
// audio packet behind its first GOP, and the one in front of the GOP, which holds the sound of
// the clip's first pictures, went: up to 1.8 s of silence at a clip's start (1.87 s of audio for
// 3.68 s of pictures in the first cut, 1.73 s for 4.8 s in the second), in the system stream and
// in the audio kind alike.
TEST(RealStreamJoins, AudioPacketsOfManyFramesSoundTheClipsFirstPictures)
{
    const std::string input = mediaDir + "/ps_audio_8k.mpg";
    for (const char* ranges : { "120000-380000", "0-110000 120000-250000 250000-380928" }) {
        const std::string output = mediaDir + "/cut_audio_8k.mpg";
        int status = 0;
        std::string said = cutBytes("mpg", input, output, ranges, &status);
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(cutFaults(output, "mpg"), "") << ranges;
        double first = 1e9, last = 0;
        for (const auto& row : probeRows(output, 'v', "pts_time,duration_time")) {
            first = std::min(first, row[0]);
            last = std::max(last, row[0] + row[1]);
        }
        const std::string audio = mediaDir + "/cut_audio_8k.mp3";
        said = cutBytes("mp3", input, audio, ranges, &status);
        ASSERT_EQ(status, 0) << said;
        for (const std::string& file : { output, audio }) {
            double sound = 0;
            for (const auto& row : probeRows(file, 'a', "pts_time,duration_time"))
                sound += row[1];
            EXPECT_GT(sound, last - first - 0.3)
                << file << " " << ranges << ": pictures from " << first << " to " << last;
        }
    }
}

// A Video CD track that lost half a sector in the middle (a damaged copy): the sectors behind the
// loss lie off their grid. A clip over it was cut along the old grid, and most of its sectors
// were the bytes of two, without a sync and with an error check made over them; the walk now goes
// on from the next sector's sync, and every sector of the result is whole.
TEST(RealStreamJoins, ATrackThatLostHalfASectorIsCutInWholeSectors)
{
    const std::string track = readAll(mediaDir + "/vcd_track.dat");
    const size_t lost = 44 + 2352 * 300; // an audio sector's second half goes
    ASSERT_GT(track.size(), lost + 2352 * 200);
    const std::string damaged = mediaDir + "/half_sector_lost.dat";
    writeWhole(damaged, track.substr(0, lost + 1176) + track.substr(lost + 2352), "dat");
    for (const char* ranges : { "500000-1400000", "100000-705000 706000-1200000" }) {
        const std::string output = mediaDir + "/cut_half_sector_lost.dat";
        int status = 0;
        std::string said = cutBytes("mpg", damaged, output, ranges, &status);
        ASSERT_EQ(status, 0) << said;
        const std::string out = readAll(output);
        ASSERT_EQ(out.substr(0, 4), "RIFF");
        ASSERT_EQ((out.size() - 44) % 2352, 0u);
        ASSERT_GT(out.size(), 2352u * 200) << ranges;
        const std::string sync = std::string(1, '\0') + std::string(10, '\xFF') + '\0';
        int unsynced = 0, bad = 0;
        for (size_t at = 44; at + 2352 <= out.size(); at += 2352) {
            const uint8_t* sector = reinterpret_cast<const uint8_t*>(out.data() + at);
            unsynced += out.compare(at, sync.size(), sync) != 0;
            bad += isForm2Sector(sector) && !form2EdcHolds(sector);
        }
        EXPECT_EQ(unsynced, 0) << ranges;
        EXPECT_EQ(bad, 0) << ranges;
        for (char type : { 'v', 'a' })
            EXPECT_EQ(firstDtsStepBack(output, type), -1) << ranges << " " << type;
        EXPECT_EQ(clockFaults(out), 0) << ranges;
    }
}

// Cuts of byte ranges drawn at random (a fixed seed) over the real streams: one to five clips
// anywhere, many short clips a few kilobytes apart, clips at the very start and end of the
// input, overlapping and touching ranges, into every output kind. Each cut is refused in words
// (exit 1, no output) or sound.
// GOP start codes split across two video packets (muxers cut the video at any byte): a clip that
// starts at such a GOP starts there, not a GOP later, and a clip whose last GOP begins so ends
// before it, as clips of the same stream with the codes whole do.
TEST(RealStreamJoins, GopStartCodesSplitAcrossPackets)
{
    const std::string base = readAll(mediaDir + "/ps_muxrate.mpg");
    ASSERT_GT(base.size(), 500000u);
    // GOP start codes from 30 % of the stream on whose packets hold no picture before them.
    std::vector<size_t> gops;
    const std::string code("\0\0\1\xB8", 4);
    for (size_t at = base.find(code, base.size() * 3 / 10); at != std::string::npos;
         at = base.find(code, at + 4))
        if (!withGopCodeSplit(base, at, 1).empty())
            gops.push_back(at);
    ASSERT_GE(gops.size(), 6u);
    auto pictures = [](const std::string& path) {
        return run("ffprobe -v error -select_streams v -count_frames -show_entries "
                   "stream=nb_read_frames -of csv=p=0 '"
            + path + "'");
    };
    const struct {
        int startFirst, endFirst; // bytes of each split code in the packet before
    } rows[] = { { 2, 1 }, { 3, 2 }, { 1, 3 } };
    for (const auto& row : rows) {
        size_t startGop = gops[0], endGop = gops[3];
        std::string made = withGopCodeSplit(base, startGop, row.startFirst);
        ASSERT_FALSE(made.empty());
        // Bytes behind the moved ones keep their offsets: the second code is where it was.
        made = withGopCodeSplit(made, endGop, row.endFirst);
        ASSERT_FALSE(made.empty());
        ASSERT_EQ(made.size(), base.size());
        int inRange = 0;
        for (size_t at = base.find(std::string("\0\0\1\0", 4), startGop); at < endGop;
             at = base.find(std::string("\0\0\1\0", 4), at + 4))
            inRange++;
        // The clip begins with the pack of the video packet that now holds the code's first bytes.
        size_t clipStart = 0;
        for (const StreamPacket& p : streamPackets(made))
            if (p.code == 0xE0 && p.payload <= startGop && p.end < startGop + 4)
                clipStart = p.pack;
        ASSERT_GT(clipStart, 0u);
        std::string range = std::to_string(clipStart) + "-" + std::to_string(endGop + 8192);
        std::string split = mediaDir + "/gop_code_split.mpg";
        writeWhole(split, made, "mpg");
        for (const char* kind : { "mpg", "m1v" }) {
            for (const std::string& ranges : { range, range + " " + range }) {
                SCOPED_TRACE(std::string(kind) + " " + ranges + ", split "
                    + std::to_string(row.startFirst) + "/" + std::to_string(row.endFirst));
                std::string wholeOut = mediaDir + "/cut_gop_code_whole." + kind;
                std::string splitOut = mediaDir + "/cut_gop_code_split." + kind;
                int status = 0;
                std::string said
                    = cutBytes(kind, mediaDir + "/ps_muxrate.mpg", wholeOut, ranges, &status);
                ASSERT_EQ(status, 0) << said;
                said = cutBytes(kind, split, splitOut, ranges, &status);
                ASSERT_EQ(status, 0) << said;
                EXPECT_EQ(cutFaults(splitOut, kind), "");
                // The pictures of the GOPs from the first code up to the second, as with the
                // codes whole (a clip that missed the first code started a GOP late).
                std::string whole = pictures(wholeOut);
                EXPECT_GT(std::stoi(whole), inRange / 2 * (ranges == range ? 1 : 2));
                EXPECT_EQ(pictures(splitOut), whole);
            }
        }
    }
}

// Packs of a sector or less that hold two packets of one stream (a muxer may put any number in a
// pack): each packet is read as its own. A GOP whose packet is cut in front of its sequence header
// starts a clip there (it once started a GOP later) and ends the clip before it (a GOP earlier);
// the video kind keeps the second packet's bytes (they were lost, and the pictures broken); the
// audio kind keeps the audio of packets cut behind their first frame (every second part was
// lost). The cuts are the cuts of the stream as it was, byte for byte but for the mpg kind's packs.
TEST(RealStreamJoins, PacketsSharingASmallPackAreEachRead)
{
    const std::string base = readAll(mediaDir + "/pal_vcd_open.mpg");
    ASSERT_GT(base.size(), 1000000u);
    auto pictures = [](const std::string& path) {
        return run("ffprobe -v error -select_streams v -count_frames -show_entries "
                   "stream=nb_read_frames -of csv=p=0 '"
            + path + "'");
    };
    // The first GOP from 40 % on whose unit (its sequence header) begins behind the rest of a
    // picture in its packet: that rest becomes a packet of its own in front of it.
    std::string video;
    size_t cut = 0;
    for (const StreamPacket& p : streamPackets(base)) {
        if (p.code != 0xE0 || p.at < base.size() * 4 / 10)
            continue;
        std::string payload = base.substr(p.payload, p.end - p.payload);
        size_t gop = payload.find(std::string("\0\0\1\xB8", 4));
        size_t unit = payload.rfind(std::string("\0\0\1\xB3", 4), gop);
        if (gop == std::string::npos || unit == std::string::npos || unit == 0
            || payload.substr(0, unit).find(std::string("\0\0\1\0", 4)) != std::string::npos)
            continue;
        cut = p.at;
        video = withPacketCutInItsPack(base, p.at, p.payload + unit, true);
        break;
    }
    ASSERT_FALSE(video.empty());
    // Every audio packet from 40 % to 60 % cut behind its first frame.
    std::string audio = base;
    std::vector<StreamPacket> packets = streamPackets(base);
    for (auto p = packets.rbegin(); p != packets.rend(); ++p) {
        if (p->code != 0xC0 || p->at < base.size() * 4 / 10 || p->at >= base.size() * 6 / 10)
            continue;
        for (size_t at = p->payload; at + 4 <= p->end; at++) {
            int length = layer2FrameLength(reinterpret_cast<const uint8_t*>(base.data() + at));
            if (length > 0 && at + size_t(length) + 8 < p->end
                && layer2FrameLength(
                    reinterpret_cast<const uint8_t*>(base.data() + at + size_t(length)))) {
                audio = withPacketCutInItsPack(audio, p->at, at + size_t(length), false);
                break;
            }
        }
    }
    ASSERT_GT(audio.size(), base.size() + 7 * 20);
    const long long c = (long long)cut, size = (long long)base.size();
    const struct {
        const std::string* made;
        std::vector<std::pair<long long, long long>> clips; // in the stream as it was
    } rows[] = {
        { &video, { { c - 2 * 2324, c + 400000 } } }, // starts at the GOP
        { &video, { { c - 300000, c + 3000 } } }, // ends before it
        { &video, { { c - 200000, c + 200000 } } }, // holds it
        { &video, { { c - 300000, c + 3000 }, { c - 2 * 2324, c + 400000 } } },
        { &audio, { { size * 3 / 10, size * 7 / 10 } } },
        { &audio, { { size * 3 / 10, size / 2 }, { size / 2 + 5000, size * 7 / 10 } } },
    };
    std::string madePath = mediaDir + "/packets_sharing_a_pack.mpg";
    for (const auto& row : rows) {
        writeWhole(madePath, *row.made, "mpg");
        long long grown = (long long)(row.made->size() - base.size());
        std::string was, made;
        for (auto [start, end] : row.clips) {
            was += " " + std::to_string(start) + "-" + std::to_string(end);
            // Offsets behind the edits moved by what they added; the clips' starts lie before.
            made += " " + std::to_string(start) + "-" + std::to_string(end + grown);
        }
        for (const char* kind : { "mpg", "m1v", "mp3" }) {
            SCOPED_TRACE(std::string(kind) + was);
            std::string wasOut = mediaDir + "/cut_sharing_was." + kind;
            std::string madeOut = mediaDir + "/cut_sharing_made." + kind;
            int status = 0;
            std::string said = cutBytes(kind, mediaDir + "/pal_vcd_open.mpg", wasOut, was, &status);
            ASSERT_EQ(status, 0) << said;
            said = cutBytes(kind, madePath, madeOut, made, &status);
            ASSERT_EQ(status, 0) << said;
            EXPECT_EQ(cutFaults(madeOut, kind), "");
            if (std::string(kind) == "mpg")
                EXPECT_EQ(pictures(madeOut), pictures(wasOut));
            else
                EXPECT_TRUE(readAll(madeOut) == readAll(wasOut));
        }
    }
}

TEST(RealStreamJoins, RandomByteRangeCutsAreSound)
{
    const char* files[] = { "pal_vcd_open.mpg", "ntsc_vcd_closed.mpg", "plain_48k_mono.mpg",
        "vcd_track.dat", "ps_default.mpg", "ps_44k_mono.mpg", "ps_4096.mpg", "ps_2048_rate.mpg",
        "ps_muxrate.mpg", "ps_muxrate_gop40.mpg", "ps_audio_only.mpg", "ps_video_only.mpg",
        "ps_remux_2048.mpg" };
    const char* kinds[] = { "mpg", "mpg", "m1v", "mp3" };
    std::mt19937 random(20261221);
    auto below = [&](long long n) { return n > 0 ? (long long)(random() % uint64_t(n)) : 0; };
    int written = 0;
    for (int cut = 0; cut < 48; cut++) {
        std::string file = files[below(std::size(files))];
        std::string kind = kinds[below(std::size(kinds))];
        std::string input = mediaDir + "/" + file;
        long long size = (long long)std::filesystem::file_size(input);
        std::vector<std::pair<long long, long long>> ranges;
        switch (cut % 4) {
        case 0: { // one to five clips anywhere
            std::vector<long long> ends(size_t(2 + 2 * below(5)));
            for (auto& e : ends)
                e = below(size + 1);
            std::sort(ends.begin(), ends.end());
            for (size_t i = 0; i + 1 < ends.size(); i += 2)
                ranges.push_back({ ends[i], ends[i + 1] });
            break;
        }
        case 1: { // short clips a few kilobytes apart
            long long at = below(size / 2);
            for (int k = int(3 + below(10)); k > 0 && at < size; k--) {
                long long length = 3000 + below(77000);
                ranges.push_back({ at, std::min(size, at + length) });
                at += length + below(8000);
            }
            break;
        }
        case 2: // the very start, the middle, the very end
            ranges.push_back({ below(2) * below(3000), 20000 + below(size / 3) });
            ranges.push_back({ size / 3 + below(size / 3), 0 });
            ranges.back().second = ranges.back().first + 2000 + below(200000);
            ranges.push_back({ size - 5000 - below(size / 3), size + below(2) * 1000 });
            break;
        default: // overlapping and touching
            for (int k = int(2 + below(4)); k > 0; k--) {
                long long start = below(size);
                ranges.push_back({ start, start + 1 + below(300000) });
            }
            ranges[1].first = ranges[0].second;
            ranges[1].second = ranges[1].first + 10000 + below(190000);
            break;
        }
        std::string list;
        for (auto [start, end] : ranges)
            list += " " + std::to_string(start) + "-" + std::to_string(end);
        std::string output = mediaDir + "/cut_random." + kind;
        std::remove(output.c_str());
        int status = 0;
        std::string said = cutBytes(kind, input, output, list, &status);
        std::string what = file + " --kind " + kind + list;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
            EXPECT_FALSE(std::filesystem::exists(output)) << what;
            EXPECT_NE(said.find(input), std::string::npos) << what << ": " << said;
            continue;
        }
        ASSERT_EQ(status, 0) << what << ": " << said;
        EXPECT_EQ(cutFaults(output, kind), "") << what;
        written++;
    }
    EXPECT_GT(written, 30);
}
