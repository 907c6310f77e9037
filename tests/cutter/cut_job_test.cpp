// The cut job in the running program: the real TeskVideo driver plays media made by the fixtures
// script, clips are recorded at positions reached with the transport, and F12 writes them into a
// new file in the work directory, which ffmpeg then decodes. Covers the output name and the
// announcement, Video CD tracks, Escape in the middle of a clip, the refusals, the commands that
// must not reach the medium while the job runs, a short write, and F9 on a scripted device that
// cannot report byte positions. One test per process.
#include <QTest>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <signal.h>
#include <string>
#include <sys/resource.h>

#include "app/commands.h"
#include "capture/output_name.h"
#include "cutter/cut_job.h"
#include "cutter/recording_list.h"
#include "platform/common_dialog.h"
#include "platform/mci.h"
#include "platform/window_internal.h"
#include "playback/opening.h"
#include "playback/poll.h"
#include "playback/transport.h"
#include "skin/skin.h"
#include "tests/cutter/command_output.h"
#include "tests/driver/driver_install.h"
#include "tests/platform/delayed_key.h"
#include "tests/playback/player_session.h"

namespace {

namespace fs = std::filesystem;

uint32_t le32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8
        | uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// What ffmpeg says while decoding the whole file: nothing for a clean stream.
std::string decodeErrors(const fs::path& file)
{
    return run("ffmpeg -nostdin -v error -i '" + file.string() + "' -f null - 2>&1");
}

// Pictures a decoder gets out of the file.
int decodedFrames(const fs::path& file)
{
    return std::atoi(run("ffprobe -v error -count_frames -select_streams v -show_entries "
                         "stream=nb_read_frames -of csv=p=0 '"
        + file.string() + "'")
                         .c_str());
}

std::string chosenFile;
int dialogCalls = 0;
const char* chooseFile(const OPENFILENAMEA*)
{
    ++dialogCalls;
    return chosenFile.c_str();
}

// PAL Video CD stream: 25 pictures a second, a GOP every 18 pictures.
constexpr int framesPerSecond = 25;
constexpr int gopFrames = 18;

class CutJobTest : public PlayerSession {
protected:
    void SetUp() override
    {
        PlayerSession::SetUp();
        // The system devices stay listed beside it.
        ASSERT_TRUE(installDriverFile(TOVALINDER_TESK_DRIVER, "qxtesk.dll", "TeskVideo"));
        player.AT = 0; // opening does not start playback
        fs::create_directories(cuts());
        std::strcpy(player.WD, "C:\\CUTS\\");
        setOpenFileDialogHookForTesting(chooseFile);
        boxes.clear();
    }
    void TearDown() override
    {
        setOpenFileDialogHookForTesting(nullptr);
        setMessageBoxHook(nullptr);
        PlayerSession::TearDown();
    }

    fs::path cuts() const { return prefix / "drive_c/CUTS"; }

    // Copies a media fixture under drive C: and opens it as a user does with Ctrl+O.
    void openMedia(const char* fixture, const char* asName)
    {
        fs::path target = prefix / "drive_c" / asName;
        fs::create_directories(target.parent_path());
        fs::copy_file(std::string(TOVALINDER_MEDIA_DIR) + "/" + fixture, target,
            fs::copy_options::overwrite_existing);
        chosenFile = target.string();
        dispatchCommand(cmdOpenVideo);
        ASSERT_EQ(player.deviceOpen, 1) << (boxes.empty() ? "" : boxes.front().text);
        ASSERT_EQ(player.isMpegMedium, 1);
    }

    static void recordClip(int fromMs, int toMs)
    {
        seekTo(fromMs);
        toggleRecording();
        seekTo(toMs);
        toggleRecording();
    }

    // Runs `during` when the job announces its output (the job is running then: its pumps will
    // handle whatever the callback posts), and collects every box.
    void onAnnouncement(std::function<void()> during)
    {
        setMessageBoxHook([this, during](HWND, const char* text, const char* caption, UINT type) {
            boxes.push_back({ text, caption, type });
            if (std::strcmp(caption, "Cut MPG stream to disk") == 0 && during)
                during();
            return IDOK;
        });
    }

    static void typeKey(Qt::Key key)
    {
        QTest::keyClick(widgetOfWindow(player.mainWindow), key);
        for (MSG msg {}; PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT;) {
            if (!TranslateAcceleratorA(player.mainWindow, player.acceleratorTable, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }

    static int64_t validBytes()
    {
        int64_t total = 0;
        for (int i = 0; i < player.clipCount; ++i) {
            if (player.clipList[i].valid)
                total += player.clipList[i].endByte - player.clipList[i].startByte;
        }
        return total;
    }

    static void expectJobEndedWithEmptyList()
    {
        EXPECT_EQ(player.savingClips, 0);
        EXPECT_EQ(player.breakRequested, 1);
        EXPECT_EQ(player.clipCount, 0);
        EXPECT_EQ(player.recording, 0);
        EXPECT_EQ(player.markIn, 0);
        EXPECT_EQ(player.markOut, 0);
        EXPECT_TRUE(GetMenuState(player.mainMenu, cmdSkipRecording, MF_BYCOMMAND) & MF_GRAYED);
    }
};

TEST_F(CutJobTest, F12CutsTheClipsIntoTheNextFreeNumberAndEndsARecordingClipFirst)
{
    std::ofstream(cuts() / "00000001.mpg") << "taken";
    std::ofstream(cuts() / "00000002.mpg") << "taken";
    openMedia("pal_vcd_open.mpg", "MOVIES/PAL.MPG");
    recordClip(1000, 4000);
    seekTo(6000);
    toggleRecording(); // still recording when F12 comes
    seekTo(9000);
    std::string expected;
    onAnnouncement([&] {
        EXPECT_EQ(player.savingClips, 1);
        EXPECT_EQ(player.recording, 0);
        ASSERT_EQ(player.clipCount, 2);
        EXPECT_EQ(player.clipList[1].endMs, 9000);
        expected
            = "Press ESC to break Cutting\r\nSaving File: C:\\CUTS\\00000003.mpg\r\nClips: 2 , "
              "File Size: "
            + std::to_string(validBytes());
    });
    typeKey(Qt::Key_F12);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, expected);
    const fs::path out = cuts() / "00000003.mpg";
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(readAll(out).substr(0, 4), std::string("\0\0\1\xBA", 4)); // no RIFF header
    EXPECT_EQ(decodeErrors(out), "");
    // Six seconds of clips; each starts at its first GOP and ends before its last one.
    const int frames = decodedFrames(out);
    EXPECT_GE(frames, 6 * framesPerSecond - 4 * gopFrames);
    EXPECT_LE(frames, 6 * framesPerSecond + gopFrames);
    expectJobEndedWithEmptyList();

    char next[outputNameSize];
    makeOutputName(".bmp", next, sizeof next);
    EXPECT_STREQ(next, "C:\\CUTS\\00000004.bmp");
}

// The system MPEG device of the device submenu plays with the same engine and stream index as
// the program's own device: F9 marks byte positions of the file and F12 cuts them.
TEST_F(CutJobTest, F9AndF12WorkOnTheSystemMpegDevice)
{
    const fs::path target = prefix / "drive_c/PAL.MPG";
    fs::copy_file(std::string(TOVALINDER_MEDIA_DIR) + "/pal_vcd_open.mpg", target,
        fs::copy_options::overwrite_existing);
    chosenFile = target.string();
    player.deviceCount = 1;
    std::strcpy(player.otherDevices[0].deviceName, "MpegVideo");
    player.otherDevices[0].isCompound = 1;
    dispatchCommand(WORD(cmdDeviceFirst));
    ASSERT_EQ(player.deviceOpen, 1) << (boxes.empty() ? "" : boxes.front().text);
    ASSERT_STREQ(player.deviceType, "MpegVideo");
    ASSERT_EQ(player.isMpegMedium, 1);
    seekTo(2000);
    typeKey(Qt::Key_F9);
    seekTo(7000);
    typeKey(Qt::Key_F9);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    ASSERT_EQ(player.clipCount, 1);
    // About 174 KB a second: byte offsets, not milliseconds.
    const int64_t size = int64_t(fs::file_size(target));
    EXPECT_GT(player.clipList[0].startByte, 2 * size / 12 - size / 12);
    EXPECT_LT(player.clipList[0].endByte, 7 * size / 12 + size / 12);
    EXPECT_GT(player.clipList[0].endByte - player.clipList[0].startByte, 4 * size / 12);
    onAnnouncement(nullptr);
    typeKey(Qt::Key_F12);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Cut MPG stream to disk");
    const fs::path out = cuts() / "00000001.mpg";
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(decodeErrors(out), "");
    const int frames = decodedFrames(out);
    EXPECT_GE(frames, 5 * framesPerSecond - 2 * gopFrames);
    EXPECT_LE(frames, 5 * framesPerSecond + gopFrames);
    expectJobEndedWithEmptyList();
}

// Two files joined end to end (ffmpeg's 320x240 stream, then a 352x288 Video CD stream), clips
// marked with F9 in the second and then back in the first: each clip's pictures keep the
// sequence header of their own stream, and F12's output decodes cleanly.
TEST_F(CutJobTest, F9AndF12OnStreamsOfOtherSizesJoinedEndToEnd)
{
    const std::string first = readAll(std::string(TOVALINDER_MEDIA_DIR) + "/ps_default.mpg");
    const fs::path target = prefix / "drive_c/JOINED.MPG";
    std::ofstream(target, std::ios::binary)
        << first + readAll(std::string(TOVALINDER_MEDIA_DIR) + "/pal_vcd_open.mpg");
    chosenFile = target.string();
    dispatchCommand(cmdOpenVideo);
    ASSERT_EQ(player.deviceOpen, 1) << (boxes.empty() ? "" : boxes.front().text);
    for (int ms : { 8000, 11000, 1000, 4000 }) {
        seekTo(ms);
        typeKey(Qt::Key_F9);
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    ASSERT_EQ(player.clipCount, 2);
    EXPECT_GT(player.clipList[0].startByte, int64_t(first.size()));
    EXPECT_LT(player.clipList[1].endByte, int64_t(first.size()));
    onAnnouncement(nullptr);
    typeKey(Qt::Key_F12);
    ASSERT_EQ(boxes.size(), 1u);
    const fs::path out = cuts() / "00000001.mpg";
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(decodeErrors(out), "");
    const int frames = decodedFrames(out);
    EXPECT_GE(frames, 6 * framesPerSecond - 4 * gopFrames);
    EXPECT_LE(frames, 6 * framesPerSecond + gopFrames);
    expectJobEndedWithEmptyList();
}

TEST_F(CutJobTest, VideoCdTrackGivesRiffCdxaOutputInAWorkDirectoryWithoutBackslash)
{
    openMedia("vcd_track.dat", "MPEGAV/AVSEQ01.DAT");
    std::strcpy(player.WD, "C:\\CUTS");
    recordClip(2000, 6000);
    saveRecording();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Saving File: C:\\CUTS\\00000001.mpg\r\n"), std::string::npos);
    const fs::path out = cuts() / "00000001.mpg";
    const std::string bytes = readAll(out);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "CDXA");
    EXPECT_EQ((bytes.size() - 44) % 2352, 0u);
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
    EXPECT_EQ(decodeErrors(out), "");
    const int frames = decodedFrames(out);
    EXPECT_GE(frames, 4 * framesPerSecond - 2 * gopFrames);
    EXPECT_LE(frames, 4 * framesPerSecond + gopFrames);
    expectJobEndedWithEmptyList();
}

TEST_F(CutJobTest, EscapeInTheFirstOfThreeClipsLeavesAValidShorterOutput)
{
    openMedia("pal_vcd_open.mpg", "PAL.MPG");
    recordClip(1000, 4000);
    recordClip(5000, 8000);
    recordClip(9000, 11000);
    // The job handles one message per block read, behind 400 notifications of the device queued
    // at its start. Escape is typed as Qt key events about 100 blocks into the first clip's 225:
    // it must not wait behind the notifications.
    DelayedKey escape(widgetOfWindow(player.mainWindow), 200, Qt::Key_Escape, "\x1b");
    onAnnouncement([&] {
        for (int i = 0; i < 400; ++i)
            mciSendStringA("status xyzmpeg mode wait notify", nullptr, 0, player.mainWindow);
        escape.start();
    });
    saveRecording();

    const fs::path out = cuts() / "00000001.mpg";
    EXPECT_EQ(decodeErrors(out), "");
    const int frames = decodedFrames(out);
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 3 * framesPerSecond); // part of the first clip, none of the others
    expectJobEndedWithEmptyList();
    EXPECT_EQ(player.exitRequested, 0); // that Escape only ended the job
}

TEST_F(CutJobTest, RefusedJobsOnlyWarnOrBeepAndKeepTheList)
{
    openMedia("pal_vcd_open.mpg", "PAL.MPG");
    recordClip(1000, 3000);
    const fs::path source = prefix / "drive_c/PAL.MPG";
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string box; // the first box shown, if any
        const char* emptyOutput; // the output left behind, if any
    } cases[] = {
        { "medium not opened from a file", [] { player.deviceIsCompound = 0; },
            "Using Ctrl+O to reopen MPG file !!!", nullptr },
        // The source is looked at before anything is announced or created.
        { "source gone",
            [&] {
                player.deviceIsCompound = 1;
                fs::rename(source, prefix / "moved.mpg");
            },
            "", nullptr },
        { "work directory missing", [] { std::strcpy(player.WD, "C:\\NOWHERE\\"); }, "", nullptr },
    };
    for (const auto& c : cases) {
        c.prepare();
        boxes.clear();
        const int beeps = beepCount();
        playMedium();
        saveRecording();
        EXPECT_EQ(beepCount(), beeps + 1) << c.name;
        if (!c.box.empty()) {
            ASSERT_FALSE(boxes.empty()) << c.name;
            EXPECT_EQ(boxes[0].text, c.box) << c.name;
        }
        EXPECT_EQ(player.isPlaying, 0) << c.name;
        EXPECT_EQ(player.clipCount, 1) << c.name;
        EXPECT_EQ(player.clipList[0].valid, 1) << c.name;
        EXPECT_EQ(player.savingClips, 0) << c.name;
        EXPECT_EQ(player.breakRequested, 1) << c.name;
        if (c.emptyOutput) {
            EXPECT_EQ(fs::file_size(cuts() / c.emptyOutput), 0u) << c.name;
        }
    }
    EXPECT_EQ(fs::exists(cuts() / "00000001.mpg"), false);
}

// A source that is no MPEG-1 system stream (any more), or no longer holds its clips, is refused
// in words before the announcement; no output file is made and the list is emptied.
TEST_F(CutJobTest, ForeignOrShrunkSourceIsRefusedBeforeTheAnnouncement)
{
    const struct {
        const char* name;
        const char* replacement; // a fixture, or nullptr for the source cut short
        const char* found;
    } cases[] = {
        { "MP4", "foreign.mp4", "found an MP4 or QuickTime movie" },
        { "MPEG-2", "foreign.vob", "found an MPEG-2 program stream" },
        { "shrunk", nullptr, "fewer than its clips need" },
    };
    for (const auto& c : cases) {
        openMedia("pal_vcd_open.mpg", "PAL.MPG");
        recordClip(4000, 9000);
        const fs::path source = prefix / "drive_c/PAL.MPG";
        if (c.replacement)
            fs::copy_file(std::string(TOVALINDER_MEDIA_DIR) + "/" + c.replacement, source,
                fs::copy_options::overwrite_existing);
        else
            fs::resize_file(source, 1000);
        boxes.clear();
        saveRecording();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_NE(boxes[0].text.find("PAL.MPG"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(c.found), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].text.find("Press ESC"), std::string::npos) << c.name;
        EXPECT_EQ(fs::exists(cuts() / "00000001.mpg"), false) << c.name;
        EXPECT_EQ(player.clipCount, 0) << c.name;
        EXPECT_EQ(player.savingClips, 0) << c.name;
    }
}

// A clip too short to hold a group of pictures puts nothing of the input in the output: the job
// says so in a box after the announcement and leaves no file.
TEST_F(CutJobTest, ClipsWithoutAGroupOfPicturesAreRefusedAndLeaveNoFile)
{
    openMedia("pal_vcd_open.mpg", "PAL.MPG");
    recordClip(1000, 1200); // GOPs begin 0.72 s apart, at 0.72 and 1.44 s
    boxes.clear();
    saveRecording();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("Press ESC"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[1].caption, "error");
    EXPECT_NE(boxes[1].text.find("PAL.MPG"), std::string::npos) << boxes[1].text;
    EXPECT_NE(boxes[1].text.find("hold no whole group of pictures: nothing was written"),
        std::string::npos)
        << boxes[1].text;
    EXPECT_EQ(fs::exists(cuts() / "00000001.mpg"), false);
    expectJobEndedWithEmptyList();
}

TEST_F(CutJobTest, F12WithAnAviOpenDoesNothing)
{
    const fs::path avi = prefix / "drive_c/MOVIE.AVI";
    ASSERT_EQ(run("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=160x120:rate=25 -t 2 "
                  "-c:v mjpeg '"
                  + avi.string() + "' 2>&1"),
        "");
    chosenFile = avi.string();
    dispatchCommand(cmdOpenVideo);
    ASSERT_EQ(player.deviceOpen, 1);
    ASSERT_EQ(player.isMpegMedium, 0);
    player.clipList[0] = { 0, 1000, 1, 0, 100000, -1, -1 }; // a list the job would otherwise cut
    player.clipCount = 1;
    playMedium();
    boxes.clear();
    const int beeps = beepCount();
    typeKey(Qt::Key_F12);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(beepCount(), beeps);
    EXPECT_EQ(player.isPlaying, 1); // not even stopped
    EXPECT_EQ(player.clipCount, 1);
    EXPECT_TRUE(fs::is_empty(cuts()));
}

TEST_F(CutJobTest, CommandsThatWouldOpenOrCloseTheMediumAreRefusedDuringTheJob)
{
    openMedia("pal_vcd_open.mpg", "PAL.MPG");
    recordClip(1000, 5000);
    // A device of the device submenu, which would reopen the medium through the Open dialog.
    player.deviceCount = 1;
    std::strcpy(player.otherDevices[0].deviceName, "TeskVideo");
    player.otherDevices[0].isCompound = 1;
    const WORD refused[] = { cmdOpenVideo, cmdPlayVideoCd, cmdNextEntry, cmdPreviousEntry, cmdAbout,
        cmdCaptureRange, WORD(cmdDeviceFirst) };
    const int refusedButtons[] = { 0, 4, 11 }; // last and next file, About
    int beeps = 0;
    onAnnouncement([&] {
        beeps = beepCount();
        for (WORD id : refused)
            PostMessageA(player.mainWindow, WM_COMMAND, id, 0);
        for (int index : refusedButtons) {
            const LPARAM at = MAKELPARAM(
                skinButtons[index].x + buttonWidth / 2, skinButtons[index].y + buttonHeight / 2);
            PostMessageA(player.mainWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
            PostMessageA(player.mainWindow, WM_LBUTTONUP, 0, at);
        }
        // Play and a second save do nothing while the job runs.
        PostMessageA(player.mainWindow, WM_COMMAND, cmdPlay, 0);
        PostMessageA(player.mainWindow, WM_COMMAND, cmdSaveRecording, 0);
    });
    dialogCalls = 0;
    const int fileNumber = player.fileNumber;
    saveRecording();

    EXPECT_EQ(beepCount() - beeps, int(std::size(refused) + std::size(refusedButtons)));
    EXPECT_EQ(dialogCalls, 0);
    EXPECT_EQ(player.deviceOpen, 1);
    EXPECT_STREQ(player.currentPath, "C:\\PAL.MPG");
    EXPECT_EQ(player.isPlaying, 0);
    EXPECT_EQ(player.fileNumber, fileNumber + 1); // no picture series took names
    EXPECT_EQ(boxes.size(), 1u); // the announcement only
    const fs::path out = cuts() / "00000001.mpg";
    EXPECT_EQ(decodeErrors(out), "");
    EXPECT_GE(decodedFrames(out), 4 * framesPerSecond - 2 * gopFrames);
    expectJobEndedWithEmptyList();
}

TEST_F(CutJobTest, ShortWriteShowsDiskFullStopsTheJobAndExitsAfterIt)
{
    openMedia("pal_vcd_open.mpg", "PAL.MPG");
    recordClip(1000, 8000);
    // A real short write on an ordinary file system: while the job runs, the process's file size
    // limit makes every write beyond 100000 bytes of a file fail (EFBIG; SIGXFSZ is ignored).
    constexpr rlim_t limitBytes = 100000;
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_IGN);
    onAnnouncement([&] {
        rlimit small = saved;
        small.rlim_cur = limitBytes;
        setrlimit(RLIMIT_FSIZE, &small);
    });
    saveRecording();
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Disk FUll ???, I will exit !!!");
    EXPECT_EQ(boxes[1].caption, "ERROR");
    EXPECT_LE(fs::file_size(cuts() / "00000001.mpg"), limitBytes);
    EXPECT_EQ(player.savingClips, 0);
    EXPECT_EQ(player.exitRequested, 1);
    // The exit waited for the job; the next tick performs it.
    ASSERT_TRUE(IsWindow(player.mainWindow));
    pollPlayback();
    EXPECT_FALSE(IsWindow(player.mainWindow));
    EXPECT_EQ(player.workBuffer, nullptr);
}

// Clip marks are byte positions: on a device that cannot report them F9 is refused with a
// message and the beep, and no clip is begun; a device that reports them gets its clip.
TEST_F(PlayerSession, F9IsRefusedOnADeviceWithoutBytePositions)
{
    const std::string medium = "status xyzmpeg length wait => 0 60000\n"
                               "status xyzmpeg window handle wait => 0 ${window}\n"
                               "where xyzmpeg source wait => 0 0 0 352 288\n";
    const struct {
        const char* name;
        const char* script;
        bool marks;
    } cases[] = {
        { "no bytes time format", "set xyzmpeg time format bytes wait => 293\n", false },
        { "no position", "status xyzmpeg position wait => 275\n", false },
        { "byte positions", "status xyzmpeg position wait => 0 123456\n", true },
    };
    useScriptedDecoder(medium);
    for (const auto& c : cases) {
        if (player.deviceOpen)
            closeMedium();
        setScript(medium + c.script); // read at the open
        openScriptedList("C:\\MOVIE.MPG");
        ASSERT_EQ(player.deviceOpen, 1) << c.name;
        boxes.clear();
        const int beeps = beepCount();
        toggleRecording();
        EXPECT_EQ(player.recording, c.marks ? 1 : 0) << c.name;
        if (c.marks) {
            EXPECT_EQ(player.clipList[0].startByte, 123456) << c.name;
            toggleRecording();
            EXPECT_EQ(player.clipCount, 1) << c.name;
            EXPECT_TRUE(boxes.empty()) << c.name;
            EXPECT_EQ(beepCount(), beeps) << c.name;
            continue;
        }
        EXPECT_EQ(player.clipCount, 0) << c.name;
        EXPECT_EQ(beepCount(), beeps + 1) << c.name;
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text,
            "TeskVideo cannot mark clips: it does not report positions in bytes of the file.");
        EXPECT_EQ(boxes[0].caption, "Warning");
        // The menu entry for skipping clips stays grayed: nothing was recorded.
        EXPECT_TRUE(GetMenuState(player.mainMenu, cmdSkipRecording, MF_BYCOMMAND) & MF_GRAYED);
    }
}

TEST(ClipLabel, NamesTheClipAndKeepsItsEndWhenTooLong)
{
    const std::string longName = "C:\\" + std::string(60, 'D') + "\\00000001.mpg";
    const struct {
        std::string name;
        int index, count;
        std::string label;
    } cases[] = {
        { "c:\\00000001.mpg", 0, 3, "c:\\00000001.mpg 1/3" },
        { "c:\\00000001.mpg", 9, 12, "c:\\00000001.mpg 10/12" },
        { longName, 1, 2, (longName + " 2/2").substr(longName.size() + 4 - 63) },
    };
    for (const auto& c : cases) {
        char label[clipLabelSize];
        formatClipLabel(label, sizeof label, c.name.c_str(), c.index, c.count);
        EXPECT_EQ(std::string(label), c.label);
        EXPECT_LE(std::strlen(label), 63u);
    }
}

} // namespace
