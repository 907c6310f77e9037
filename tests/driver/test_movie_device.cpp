// The movie devices against real files made with ffmpeg: lengths, positions in all three time
// formats, seeks, steps, play to a frame, the end of the medium, capture and the system devices'
// narrower command set.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>

#include "driver/background_index.h"
#include "driver/movie_device.h"
#include "driver/stream_index.h"
#include "tests/driver/device_session.h"
#include "tests/driver/movie_fixtures.h"

namespace {

// Drives the movie drivers with command strings and compares the replies with figures from another
// source: a fixed table, a plain byte scan, ffmpeg's decoding or a finished index. The loaded
// library's entry is looked up once and kept, null if loading fails, while the other kinds come
// from movieDriverEntry. Tests usually open a fixture, choose a time format, move, and ask for the
// position, which is answered in the format set last. Tests that poll a running play drain the
// instance in a bounded loop, so a play that never ends fails the test and does not hang it.
const TvDriverEntry* teskEntry()
{
    static const TvDriverEntry* entry = [] {
        void* lib = dlopen(QXTESK_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return static_cast<const TvDriverEntry*>(nullptr);
        auto fn = reinterpret_cast<TvDriverEntryFunction>(dlsym(lib, TV_DRIVER_ENTRY_SYMBOL));
        return fn ? fn() : nullptr;
    }();
    return entry;
}

// A file that cannot be opened comes back as an empty vector, with no error of its own; only the
// size tells.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

struct MovieCase {
    const char* file;
    DeviceKind kind;
    int64_t frames;
    // Frames per second times 1000: 25000 is 25 frames a second, or 40 ms a frame, so 100 frames
    // last 4000 ms.
    int fps1000;
    int width, height;
};

const MovieCase movieCases[] = {
    { "plain.mpg", DeviceKind::teskVideo, 100, 25000, 352, 288 },
    { "bframes.mpg", DeviceKind::teskVideo, 90, 25000, 352, 288 },
    { "vcd.mpg", DeviceKind::teskVideo, 125, 25000, 352, 288 },
    { "AVSEQ01.DAT", DeviceKind::teskVideo, 125, 25000, 352, 288 },
    { "plain.mpg", DeviceKind::mpegVideo, 100, 25000, 352, 288 },
    { "movie.avi", DeviceKind::aviVideo, 75, 25000, 320, 240 },
    { "movie.mov", DeviceKind::quickTimeVideo, 45, 15000, 320, 240 },
    { "anim.fli", DeviceKind::animation, 20, 10000, 160, 120 },
    { "anim.flc", DeviceKind::animation, 20, 20000, 160, 120 },
};

class MovieDevice : public testing::TestWithParam<MovieCase> { };

// The parts of this test build on each other: the millisecond checks start from the frame on which
// the list of moves ended.
TEST_P(MovieDevice, LengthPositionsSeeksAndSteps)
{
    const MovieCase& m = GetParam();
    const TvDriverEntry* entry
        = m.kind == DeviceKind::teskVideo ? teskEntry() : movieDriverEntry(m.kind);
    ASSERT_NE(entry, nullptr);
    DeviceSession s(entry);
    ASSERT_EQ(s.open(moviePath(m.file)), 0);
    // 7 is the parentWindow that DeviceSession::open passes, so the driver has to hand its
    // caller's window on to the host when it creates its own.
    EXPECT_EQ(s.host.lastParent, 7u);
    EXPECT_EQ(s.ask("where source wait"),
        "0 0 " + std::to_string(m.width) + " " + std::to_string(m.height));
    EXPECT_EQ(s.number("status nominal frame rate wait"), m.fps1000);
    EXPECT_EQ(s.number("status window handle wait"), int64_t(s.host.windows.at(0)));
    EXPECT_EQ(s.ask("status mode wait"), "stopped");

    ASSERT_EQ(s.send("set time format frames wait"), 0);
    EXPECT_EQ(s.number("status length wait"), m.frames);
    EXPECT_EQ(s.number("status position wait"), 0);
    struct Move {
        const char* command;
        int64_t frame;
    };
    const int64_t last = m.frames - 1;
    // Each move starts where the one before it ended: 10, then 15, then 12. A step of -100 from 12
    // is held at frame 0. Seeking to the end lands on the last frame, not one past it, and a
    // further step stays there without failing.
    const Move moves[] = {
        { "seek to 10 wait", 10 },
        { "step by 5 wait", 15 },
        { "step by -3 wait", 12 },
        { "step by -100 wait", 0 },
        { "seek to end wait", last },
        { "step by 1 wait", last },
        { "seek to start wait", 0 },
        { "seek to 7 wait", 7 },
    };
    for (const Move& move : moves) {
        ASSERT_EQ(s.send(move.command), 0) << move.command;
        EXPECT_EQ(s.number("status position wait"), move.frame) << move.command;
    }
    ASSERT_EQ(s.send("set time format milliseconds wait"), 0);
    // Frames times 1e6 over fps1000 gives milliseconds. Frame 7, where the moves ended, is 280 ms
    // at 25 frames a second and 466.67 ms at 15, which rounds to 467. Changing the format must not
    // move the position.
    EXPECT_EQ(s.number("status length wait"), std::llround(m.frames * 1e6 / m.fps1000));
    EXPECT_EQ(s.number("status position wait"), std::llround(7 * 1e6 / m.fps1000));
    // Frame 12 falls on a whole millisecond at every rate in the table (480, 800, 1200 and 600
    // ms), so the position must come back exactly as it was asked for.
    int64_t ms = std::llround(12 * 1e6 / m.fps1000);
    ASSERT_EQ(s.send("seek to " + std::to_string(ms) + " wait"), 0);
    EXPECT_EQ(s.number("status position wait"), ms);
    // Unlike a step, which is held at the ends, a seek beyond the medium is refused, and so is one
    // whose target is not a number.
    EXPECT_NE(s.send("seek to 99999999 wait"), 0);
    EXPECT_NE(s.send("seek to x wait"), 0);

    // Play to a frame returns when it is shown, fast or not.
    ASSERT_EQ(s.send("set time format frames wait"), 0);
    // Of the kinds tested here only teskVideo knows ratecontrol; the others must answer 261 and
    // still play as usual afterwards.
    ASSERT_EQ(s.send("ratecontrol off wait"), m.kind == DeviceKind::teskVideo ? 0 : 261);
    // The "to" frame is included: the play shows frame 9 and stops there.
    ASSERT_EQ(s.send("play from 0 to 9 wait"), 0);
    EXPECT_EQ(s.number("status position wait"), 9);
    EXPECT_EQ(s.ask("status mode wait"), "stopped");
    if (m.kind == DeviceKind::teskVideo) {
        ASSERT_EQ(s.send("ratecontrol on wait"), 0);
    }
}

TEST_P(MovieDevice, PlaysToTheEndAndNotifies)
{
    const MovieCase& m = GetParam();
    const TvDriverEntry* entry
        = m.kind == DeviceKind::teskVideo ? teskEntry() : movieDriverEntry(m.kind);
    DeviceSession s(entry);
    ASSERT_EQ(s.open(moviePath(m.file)), 0);
    ASSERT_EQ(s.send("set time format frames wait"), 0);
    // Starting near the end keeps the play short: with 100 frames it starts from 96 and has 97, 98
    // and 99 left to show.
    ASSERT_EQ(s.send("seek to " + std::to_string(m.frames - 4) + " wait"), 0);
    // With notify and no wait the command returns at once as pending. The token 55 comes back in
    // the notification and ties it to this play.
    ASSERT_EQ(s.send("play notify", nullptr, 55), TV_RESULT_PENDING);
    EXPECT_EQ(s.ask("status mode wait"), "playing");
    // Waits at most 400 turns of 10 ms, about four seconds, and leaves as soon as a notification
    // has arrived.
    for (int i = 0; i < 400 && s.host.notifications.empty(); i++) {
        usleep(10000);
        s.entry->drain(s.instance);
    }
    ASSERT_EQ(s.host.notifications.size(), 1u);
    EXPECT_EQ(
        s.host.notifications[0], std::make_pair(uintptr_t(55), uint32_t(TV_NOTIFY_SUCCESSFUL)));
    EXPECT_EQ(s.ask("status mode wait"), "stopped");
    EXPECT_EQ(s.number("status position wait"), m.frames - 1);
    EXPECT_GT(s.host.framesPresented, 1);
    // Play at the end ends at once; play from the start runs again; stop aborts its notify.
    EXPECT_EQ(s.send("play wait"), 0);
    EXPECT_EQ(s.send("play from 0 notify", nullptr, 56), TV_RESULT_PENDING);
    EXPECT_EQ(s.send("stop wait"), 0);
    // Two in all: token 55 from the first play and 56 from the stopped one. The "play wait"
    // between them carried no notify and so must add nothing. No drain runs after the stop, so the
    // abort has to be reported without one.
    ASSERT_EQ(s.host.notifications.size(), 2u);
    EXPECT_EQ(s.host.notifications[1].second, uint32_t(TV_NOTIFY_ABORTED));
    EXPECT_EQ(s.ask("status mode wait"), "stopped");
}

INSTANTIATE_TEST_SUITE_P(Files, MovieDevice, testing::ValuesIn(movieCases),
    [](const testing::TestParamInfo<MovieCase>& info) {
        // gtest allows only letters, digits and underscores in these names and wants each to be
        // unique. plain.mpg is listed under two kinds, so the number of the kind is added after
        // the cleaned file name.
        std::string name = info.param.file;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name + "_" + std::to_string(int(info.param.kind));
    });

// The offset of the pack (or raw sector) that holds each group of pictures, found by a plain
// byte search that knows nothing of packets: the last pack start code before a group start code
// (or before the sequence header right in front of it).
std::vector<int64_t> scanGroupPacks(const std::vector<uint8_t>& b, bool sectors)
{
    std::vector<int64_t> packs;
    // -1 means none. sequencePack remembers where a sequence header was seen until a group claims
    // it or a picture comes first.
    int64_t lastPack = -1, sequencePack = -1;
    // Start codes are the bytes 0, 0, 1 and a code byte, so four bytes must be left at i.
    for (size_t i = 0; i + 4 <= b.size(); i++) {
        if (b[i] || b[i + 1] || b[i + 2] != 1)
            continue;
        // Raw sectors begin at byte 44 and are 2352 bytes long, so an offset is rounded down to
        // the start of its sector: byte 5000 is 4956 past the first sector, two whole sectors in,
        // which gives 44 + 4704 = 4748.
        int64_t here = sectors ? 44 + int64_t((i - 44) / 2352) * 2352 : lastPack;
        if (b[i + 3] == 0xBA) {
            lastPack = int64_t(i);
        } else if (b[i + 3] == 0xB3) {
            sequencePack = sectors ? here : lastPack;
        } else if (b[i + 3] == 0xB8) {
            // A sequence header in front of the group may sit in an earlier pack than the group
            // itself. The group then counts from the header's pack, since decoding has to start
            // there.
            packs.push_back(sequencePack >= 0 ? sequencePack : (sectors ? here : lastPack));
            sequencePack = -1;
        } else if (b[i + 3] == 0x00) {
            // A picture start code means that the header belonged to this picture and not to a
            // later group, so that group must not inherit its pack.
            sequencePack = -1;
        }
    }
    return packs;
}

TEST(ByteTimeFormat, GroupPacksMatchAnIndependentScan)
{
    const struct {
        const char* file;
        bool sectors;
    } cases[] = { { "plain.mpg", false }, { "vcd.mpg", false }, { "AVSEQ01.DAT", true },
        { "bframes.mpg", false } };
    // The shared media fixtures add longer streams: open GOPs with B-frames, NTSC rates.
    const struct {
        const char* file;
        bool sectors;
    } media[] = { { "pal_vcd_open.mpg", false }, { "ntsc_vcd_closed.mpg", false },
        { "plain_48k_mono.mpg", false }, { "vcd_track.dat", true } };
    std::vector<std::pair<std::string, bool>> files;
    for (const auto& c : cases)
        files.push_back({ moviePath(c.file), c.sectors });
    for (const auto& m : media)
        files.push_back({ mediaPath(m.file), m.sectors });
    for (const auto& [path, sectors] : files) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> bytes = readFile(path);
        std::vector<int64_t> expected = scanGroupPacks(bytes, sectors);
        StreamIndex index;
        ASSERT_TRUE(indexMovieFile(path, index));
        // Fatal on purpose: the loop below reads both lists with the same number, and later steps
        // use group 1 and the last one.
        ASSERT_EQ(index.gops.size(), expected.size());
        for (size_t g = 0; g < expected.size(); g++)
            EXPECT_EQ(index.gops[g].packOffset, expected[g]) << "group " << g;

        // The system MPEG device plays with the same engine and index, and gives the same
        // positions.
        for (const TvDriverEntry* entry :
            { teskEntry(), movieDriverEntry(DeviceKind::mpegVideo) }) {
            SCOPED_TRACE(entry == teskEntry() ? "TeskVideo" : "MpegVideo");
            DeviceSession s(entry);
            ASSERT_EQ(s.open(path), 0);
            ASSERT_EQ(s.send("set time format bytes wait"), 0);
            EXPECT_EQ(s.number("status length wait"), int64_t(bytes.size()));
            // Takes the first, second and last group and seeks to the last frame of each: a group
            // of 12 frames that starts at frame 12 gives 23. The position in bytes must still be
            // the offset of the group's pack, so it names the group and not the single frame.
            for (size_t g : { size_t(0), size_t(1), expected.size() - 1 }) {
                const GopEntry& gop = index.gops[g];
                ASSERT_EQ(s.send("set time format frames wait"), 0);
                ASSERT_EQ(s.send("seek to " + std::to_string(gop.firstFrame + gop.frameCount - 1)
                              + " wait"),
                    0);
                ASSERT_EQ(s.send("set time format bytes wait"), 0);
                EXPECT_EQ(s.number("status position wait"), expected[g]) << "group " << g;
            }
            // Seeking in bytes lands on the first frame of the group at that offset.
            ASSERT_EQ(s.send("seek to " + std::to_string(expected[1]) + " wait"), 0);
            ASSERT_EQ(s.send("set time format frames wait"), 0);
            EXPECT_EQ(s.number("status position wait"), index.gops[1].firstFrame);
        }
    }
}

TEST(ByteTimeFormat, VideoCdRatesAndKeySteps)
{
    DeviceSession s(teskEntry());
    ASSERT_EQ(s.open(moviePath("vcd.mpg")), 0);
    // mux_rate counts whole 2352-byte sectors at 75 a second.
    EXPECT_EQ(s.number("status bitrate wait"), 2352 * 75 * 8);
    EXPECT_EQ(s.number("status video bitrate wait"), 1150000);
    EXPECT_EQ(s.number("status audio bitrate wait"), 224000);
    DeviceSession p(teskEntry());
    ASSERT_EQ(p.open(moviePath("plain.mpg")), 0);
    ASSERT_EQ(p.send("set time format frames wait"), 0);
    // Key steps go from one group start to the next, here 12 frames apart. After 36, a key step by
    // 2 passes 48 and lands on 60.
    for (int64_t expected : { 12, 24, 36 }) {
        // With both flags set, wait decides: the reply is 0 after the step is done, not the
        // pending result.
        ASSERT_EQ(p.send("step by 1 key wait notify"), 0);
        EXPECT_EQ(p.number("status position wait"), expected);
    }
    ASSERT_EQ(p.send("step by 2 key wait"), 0);
    EXPECT_EQ(p.number("status position wait"), 60);
}

TEST(Capture, WritesTheShownFrameAsBmp)
{
    for (const char* file : { "plain.mpg", "AVSEQ01.DAT" }) {
        SCOPED_TRACE(file);
        DeviceSession s(teskEntry());
        ASSERT_EQ(s.open(moviePath(file)), 0);
        ASSERT_EQ(s.send("set time format frames wait"), 0);
        ASSERT_EQ(s.send("seek to 37 wait"), 0);
        // send splits its text at blanks, so this path has to be a single word to reach the driver
        // as one argument.
        std::string bmp = movieDirectory() + "/capture-" + file + ".bmp";
        ASSERT_EQ(s.send("capture as " + bmp + " wait notify"), 0);
        std::vector<uint8_t> b = readFile(bmp);
        // 54 header bytes, then 288 rows of 352 * 3 = 1056 bytes. 1056 is a multiple of four, so
        // the rows need no BMP padding and the size is 304182.
        ASSERT_EQ(b.size(), 54u + 352 * 3 * 288);
        EXPECT_EQ(b[0], 'B');
        // Byte 28 holds the bits per pixel, 18 the width and 22 the height, low byte first: 352 is
        // stored as 96 and 1, that is 96 + 256. A positive height means that the bottom row comes
        // first.
        EXPECT_EQ(b[28], 24);
        EXPECT_EQ(b[18] | (b[19] << 8), 352);
        EXPECT_EQ(b[22] | (b[23] << 8), 288);

        // ffmpeg's decoding of frame 37, bottom-up BGR like the BMP.
        std::string raw = bmp + ".raw";
        // A comma separates filters in ffmpeg, so the one inside eq() is escaped. Frames count
        // from 0 here, as they do in the device's frame format.
        std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + moviePath(file)
            + "' -vf 'select=eq(n\\,37),vflip' -frames:v 1 -f rawvideo -pix_fmt bgr24 '" + raw
            + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::vector<uint8_t> ref = readFile(raw);
        ASSERT_EQ(ref.size(), size_t(352 * 3 * 288));
        double difference = 0;
        for (size_t i = 0; i < ref.size(); i++)
            difference += std::abs(int(ref[i]) - int(b[54 + i]));
        // The mean difference per colour byte, out of 255. Two decoders round colours differently,
        // so the bytes need not be equal, only close.
        EXPECT_LT(difference / double(ref.size()), 6.0);
        // The neighbouring frame differs clearly, so the comparison sees an off-by-one.
        ASSERT_EQ(s.send("step by 1 wait"), 0);
        ASSERT_EQ(s.send("capture as " + bmp + " wait"), 0);
        std::vector<uint8_t> next = readFile(bmp);
        double other = 0;
        for (size_t i = 0; i < ref.size(); i++)
            other += std::abs(int(ref[i]) - int(next[54 + i]));
        // Both captures are held against ffmpeg's frame 37. If the first one differs by 3.0 on
        // average, the capture of frame 38 must differ by more than 3.2.
        EXPECT_GT(other / double(ref.size()), difference / double(ref.size()) + 0.2);
    }
}

TEST(SystemDevices, FailWhatTheyDoNotKnow)
{
    DeviceSession s(movieDriverEntry(DeviceKind::mpegVideo));
    ASSERT_EQ(s.open(moviePath("plain.mpg")), 0);
    for (const char* command :
        { "capture as /tmp/x.bmp wait", "ratecontrol off wait", "status bitrate wait",
            "status audio bitrate wait", "status video bitrate wait", "step by 1 key wait" })
        EXPECT_NE(s.send(command), 0) << command;
    // Sent in this order to one device, so pause and resume meet the play started just before
    // them. Commands with neither wait nor notify return 0, not the pending result.
    for (const char* command : { "set time format frames wait", "set time format bytes wait",
             "setaudio volume to 500 wait", "setaudio off wait", "setaudio on wait",
             "setaudio source to left wait", "setaudio source to stereo wait", "update paint wait",
             "play fast", "play slow", "pause", "resume", "stop wait" })
        EXPECT_EQ(s.send(command), 0) << command;
    EXPECT_NE(s.send("setaudio volume to 1001 wait"), 0);
    EXPECT_EQ(s.ask("info product wait"), "MPEG Video Player");
}

TEST(Devices, OpenWithoutAMedium)
{
    const struct {
        DeviceKind kind;
        const char* hasVideo;
        const char* compound;
        const char* windows;
    } cases[] = {
        { DeviceKind::teskVideo, "true", "true", "1" },
        { DeviceKind::aviVideo, "true", "true", "1" },
        { DeviceKind::cdAudio, "false", "false", "0" },
        { DeviceKind::waveAudio, "false", "true", "0" },
        { DeviceKind::sequencer, "false", "true", "0" },
    };
    for (const auto& c : cases) {
        DeviceSession s(movieDriverEntry(c.kind));
        // An empty path makes DeviceSession pass a null elementPath, so the device opens without a
        // file. It must then create no window, whatever its kind, yet still answer capability and
        // info.
        ASSERT_EQ(s.open(""), 0);
        EXPECT_EQ(s.ask("capability has video wait"), c.hasVideo);
        EXPECT_EQ(s.ask("capability compound device wait"), c.compound);
        EXPECT_EQ(s.ask("capability windows wait"), c.windows);
        EXPECT_NE(s.ask("info product wait"), "error");
        EXPECT_EQ(s.send("capability nonsense wait"), 259);
        EXPECT_TRUE(s.host.windows.empty());
    }
    DeviceSession missing(teskEntry());
    EXPECT_EQ(missing.open(movieDirectory() + "/absent.mpg"), 275);
    DeviceSession notMovie(teskEntry());
    // The script is a file that exists but holds shell text, so the open has to fail on the
    // content and not on the lookup.
    EXPECT_NE(notMovie.open(std::string(MAKE_MOVIES_SCRIPT)), 0);
}

} // namespace

namespace {

// Pumps the device the way the host does until the predicate holds or about five seconds pass.
template <typename Done> bool pumpUntil(DeviceSession& s, Done done)
{
    for (int i = 0; i < 500 && !done(); i++) {
        usleep(10000);
        s.entry->drain(s.instance);
    }
    // Asks once more, so that a condition met by the last drain still counts. The predicate
    // therefore runs again after it first holds and has to stay true when repeated.
    return done();
}

// One way to reach the last frame. A route has to leave the frames format set and no notification
// recorded, because the test that runs it counts notifications from zero.
struct EndRoute {
    const char* name;
    // Brings the device to the end of the medium of `frames` frames.
    void (*reach)(DeviceSession& s, int64_t frames);
};

const EndRoute endRoutes[] = {
    { "seek to end", [](DeviceSession& s, int64_t) { ASSERT_EQ(s.send("seek to end wait"), 0); } },
    { "seek to the length in milliseconds",
        [](DeviceSession& s, int64_t) {
            ASSERT_EQ(s.send("set time format milliseconds wait"), 0);
            // The length is one frame past the start of the last frame: 100 frames at 25 a second
            // last 4000 ms, but frame 99 starts at 3960. The seek must be accepted and land on
            // frame 99.
            ASSERT_EQ(s.send("seek to " + s.ask("status length wait") + " wait"), 0);
            ASSERT_EQ(s.send("set time format frames wait"), 0);
        } },
    { "step onto the last frame",
        [](DeviceSession& s, int64_t frames) {
            ASSERT_EQ(s.send("seek to " + std::to_string(frames - 4) + " wait"), 0);
            ASSERT_EQ(s.send("step by 3 wait"), 0);
        } },
    { "a finished play",
        [](DeviceSession& s, int64_t frames) {
            ASSERT_EQ(s.send("seek to " + std::to_string(frames - 3) + " wait"), 0);
            ASSERT_EQ(s.send("play notify", nullptr, 1), TV_RESULT_PENDING);
            ASSERT_TRUE(pumpUntil(s, [&] { return !s.host.notifications.empty(); }));
            // Drops the notification of this first play, so that the test sees only the one for
            // its own token.
            s.host.notifications.clear();
        } },
    { "pause on the last frames, then resume at the end",
        [](DeviceSession& s, int64_t frames) {
            // With 100 frames this pauses on 98 and steps to 99, which leaves the resume nothing
            // to show.
            ASSERT_EQ(s.send("seek to " + std::to_string(frames - 2) + " wait"), 0);
            ASSERT_EQ(s.send("pause"), 0);
            ASSERT_EQ(s.send("step by 1 wait"), 0);
            ASSERT_EQ(s.send("resume"), 0);
        } },
};

TEST(EndOfMedium, PlayAtTheLastFrameEndsAtOnceWithItsNotification)
{
    const struct {
        const char* file;
        DeviceKind kind;
    } files[] = { { "plain.mpg", DeviceKind::teskVideo }, { "AVSEQ01.DAT", DeviceKind::teskVideo },
        { "bframes.mpg", DeviceKind::teskVideo }, { "movie.avi", DeviceKind::aviVideo } };
    for (const auto& f : files) {
        for (const EndRoute& route : endRoutes) {
            SCOPED_TRACE(std::string(f.file) + ": " + route.name);
            DeviceSession s(
                f.kind == DeviceKind::teskVideo ? teskEntry() : movieDriverEntry(f.kind));
            ASSERT_EQ(s.open(moviePath(f.file)), 0);
            ASSERT_EQ(s.send("set time format frames wait"), 0);
            const int64_t frames = s.number("status length wait");
            route.reach(s, frames);
            // An ASSERT inside a route only returns from the route's own function, so its failure
            // has to be looked for here before going on.
            if (testing::Test::HasFatalFailure())
                return;
            EXPECT_EQ(s.number("status position wait"), frames - 1);
            // Given at once: the play has nothing left to show.
            EXPECT_EQ(s.send("play notify", nullptr, 77), TV_RESULT_PENDING);
            EXPECT_EQ(s.ask("status mode wait"), "stopped");
            // No drain runs between the play and this check, so the notification must come without
            // one, although the play itself answered pending.
            ASSERT_EQ(s.host.notifications.size(), 1u);
            EXPECT_EQ(s.host.notifications[0],
                std::make_pair(uintptr_t(77), uint32_t(TV_NOTIFY_SUCCESSFUL)));
            // And it stays ended while the device runs on.
            for (int i = 0; i < 20; i++) {
                // Twenty turns make 200 ms, time for five frames at 25 a second, enough for a play
                // that wrongly went on or a second notification to show.
                usleep(10000);
                s.entry->drain(s.instance);
            }
            EXPECT_EQ(s.ask("status mode wait"), "stopped");
            EXPECT_EQ(s.number("status position wait"), frames - 1);
            EXPECT_EQ(s.host.notifications.size(), 1u);
            // A play from the start runs again.
            EXPECT_EQ(s.send("play from 0"), 0);
            EXPECT_EQ(s.ask("status mode wait"), "playing");
            EXPECT_TRUE(pumpUntil(s, [&] { return s.number("status position wait") > 2; }));
        }
    }
}

TEST(Stepping, PausedStepsResumeFromTheSteppedFrame)
{
    DeviceSession s(teskEntry());
    ASSERT_EQ(s.open(moviePath("vcd.mpg")), 0);
    ASSERT_EQ(s.send("set time format frames wait"), 0);
    ASSERT_EQ(s.send("seek to 20 wait"), 0);
    ASSERT_EQ(s.send("play"), 0);
    ASSERT_TRUE(pumpUntil(s, [&] { return s.number("status position wait") > 24; }));
    ASSERT_EQ(s.send("pause"), 0);
    EXPECT_EQ(s.ask("status mode wait"), "paused");
    // Read only after the pause, when the position no longer moves; the steps below are counted
    // from it.
    const int64_t paused = s.number("status position wait");
    for (int64_t by : { 9, -4 }) {
        ASSERT_EQ(s.send("step by " + std::to_string(by) + " wait"), 0);
        EXPECT_EQ(s.ask("status mode wait"), "paused") << by;
    }
    // 9 forward and 4 back make 5: paused at 25, the steps lead to 34 and then 30.
    const int64_t stepped = paused + 5;
    EXPECT_EQ(s.number("status position wait"), stepped);
    ASSERT_EQ(s.send("resume"), 0);
    EXPECT_EQ(s.ask("status mode wait"), "playing");
    // Positions go on from the stepped frame, one by one, without a jump.
    int64_t previous = stepped;
    ASSERT_TRUE(pumpUntil(s, [&] {
        int64_t p = s.number("status position wait");
        EXPECT_GE(p, previous);
        // A turn lasts about 10 ms and a frame 40, so the position normally moves by one at most.
        // Five frames leave room for a busy machine but would still show a jump back to the old
        // play clock.
        EXPECT_LE(p, previous + 5);
        previous = p;
        return p >= stepped + 15;
    }));
    EXPECT_EQ(s.ask("status mode wait"), "playing");
    // A step while stopped leaves the device paused too; stop makes it stopped.
    ASSERT_EQ(s.send("stop wait"), 0);
    EXPECT_EQ(s.ask("status mode wait"), "stopped");
    ASSERT_EQ(s.send("step by 1 wait"), 0);
    EXPECT_EQ(s.ask("status mode wait"), "paused");
}

// Answers while the index is still being built are those of the whole index.
TEST(BackgroundIndex, AnswersWhileScanningEqualTheWholeIndex)
{
    // Slows the scan, so that the first commands arrive while the index is still incomplete. The
    // setting is static and would otherwise carry over to later tests; the destructor below resets
    // it on every way out, a failed ASSERT included.
    BackgroundIndex::setPacingForTesting(16 * 1024, 3000);
    struct Pacing {
        ~Pacing() { BackgroundIndex::setPacingForTesting(0, 0); }
    } resetPacing;
    for (const char* file : { "vcd_track.dat", "pal_vcd_open.mpg" }) {
        SCOPED_TRACE(file);
        const std::string path = mediaPath(file);
        StreamIndex whole;
        ASSERT_TRUE(indexMovieFile(path, whole));
        ASSERT_GT(whole.gops.size(), 4u);
        const GopEntry& third = whole.gops[2];
        // Commands and their replies; asked first while scanning, then after.
        const std::vector<std::string> commands = {
            "set time format frames wait",
            "seek to 30 wait",
            "status position wait",
            "set time format bytes wait",
            "status position wait",
            "seek to " + std::to_string(third.packOffset + 1) + " wait",
            "set time format frames wait",
            "status position wait",
            "step by 7 wait",
            "status position wait",
            "set time format milliseconds wait",
            "status position wait",
            "seek to 2000 wait",
            "status position wait",
            "status length wait",
            "set time format frames wait",
            "status length wait",
            "seek to end wait",
            "status position wait",
            "set time format bytes wait",
            "status position wait",
            "status length wait",
        };
        // Keeps the result code next to the text, as in "0:125", so that a command that fails in
        // one run and works in the other shows up as a difference. The list begins with a format
        // and an absolute seek, so the second run does not depend on where the first one stopped.
        auto run = [&](DeviceSession& s) {
            std::vector<std::string> replies;
            for (const std::string& command : commands) {
                std::string reply;
                int result = s.send(command, &reply);
                replies.push_back(std::to_string(result) + ":" + reply);
            }
            return replies;
        };
        // Uses the entry from movieDriverEntry and not the loaded library, because the pacing and
        // movieIndexComplete are called directly from this program and must act on the same code
        // as the instance.
        DeviceSession s(movieDriverEntry(DeviceKind::teskVideo));
        ASSERT_EQ(s.open(path), 0);
        EXPECT_FALSE(movieIndexComplete(s.instance));
        std::vector<std::string> during = run(s);
        // The first run asked for the frame count and the end, which only the whole index can
        // answer, so the scan must be finished by now.
        EXPECT_TRUE(movieIndexComplete(s.instance));
        std::vector<std::string> after = run(s);
        EXPECT_EQ(during, after);
        // Replies are found by their place in the command list, so a command added earlier in it
        // shifts these numbers. Reply 7 follows a seek one byte past the third group's offset,
        // which must round down to that group's first frame.
        EXPECT_EQ(after[7], "0:" + std::to_string(third.firstFrame));
        EXPECT_EQ(after[16], "0:" + std::to_string(whole.frameCount));
        EXPECT_EQ(after[21], "0:" + std::to_string(whole.fileBytes));
        // The host was asked to drain as the scan went on.
        EXPECT_GT(s.host.drainRequests.load(), 1);
    }
}

// A capture that cannot be written completely fails and leaves no file behind.
TEST(Capture, AShortWriteLeavesNoFile)
{
    const char* tmp = getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovalinder-capture-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer that ends
    // in a zero.
    std::vector<char> dirName(base.begin(), base.end());
    dirName.push_back(0);
    ASSERT_NE(mkdtemp(dirName.data()), nullptr);
    const std::string dir = dirName.data();
    DeviceSession s(teskEntry());
    ASSERT_EQ(s.open(moviePath("plain.mpg")), 0);
    const std::string name = dir + "/00000001.BMP";
    // The file size limit makes writes past 64 KB fail (EFBIG) as on a full disk.
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. When it is ignored, the write fails with an error that
    // the driver can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again by itself. The full
    // picture takes 304182 bytes, far above these 65536.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int failed = s.send("capture as " + name + " wait");
    // Put back before any check, so that a failing one cannot leave the limit on for the tests
    // that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_NE(failed, 0);
    // Lists the whole directory and not just the capture's name, so that a partial file left under
    // another name is found too.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    // left.front() is evaluated only if the check fails, and then the list has at least one entry.
    EXPECT_TRUE(left.empty()) << left.front();
    // Without the limit the same capture is written whole.
    EXPECT_EQ(s.send("capture as " + name + " wait"), 0);
    EXPECT_EQ(std::filesystem::file_size(name), 54u + 352 * 3 * 288);
    std::filesystem::remove_all(dir);
}

} // namespace
