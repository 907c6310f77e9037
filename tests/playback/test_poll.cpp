// The after-open set-up, the playback poll, the Video Info box and the decoder speed test, on the
// scripted driver (exact commands and replies) and, for a measured speed, on the real decoder
// driver playing a media fixture.
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/commands.h"
#include "playback/poll.h"
#include "playback/transport.h"
#include "tests/driver/driver_install.h"
#include "tests/playback/player_session.h"

namespace {

using Lines = std::vector<std::string>;

// A 60 s medium with a 352 x 288 video window that plays at 10 s.
const std::string mediumScript = "status xyzmpeg length wait => 0 60000\n"
                                 "status xyzmpeg window handle wait => 0 ${window}\n"
                                 "capability xyzmpeg windows wait => 0 1\n"
                                 "where xyzmpeg source wait => 0 0 0 352 288\n"
                                 "status xyzmpeg position wait => 0 10000\n"
                                 "status xyzmpeg mode wait => 0 playing\n";

// Returns the log from the first line equal to the given one through to its end, so a comparison
// also notices surplus commands at the end. If the line is missing the result is empty and the
// comparison fails.
Lines after(const Lines& log, const std::string& first)
{
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i] == first)
            return Lines(log.begin() + long(i), log.end());
    return {};
}

// Fixture for tests that change single replies of the 60 s medium. They call pollPlayback
// themselves instead of waiting for its timer, so a log cleared just before holds the commands of
// one poll.
class Poll : public PlayerSession {
protected:
    void SetUp() override
    {
        PlayerSession::SetUp();
        player.AT = 0;
        installScriptedDriver("qxtesk.dll");
        setMciDevices({ { "TeskVideo", "qxtesk.dll" } });
    }
    // (Re)opens a medium answering from `lines` before the 60 s medium's script; the log then
    // starts with the open.
    void openWith(const std::string& lines, const char* list = "C:\\MOVIE.MPG")
    {
        // Tests that loop over cases come here with the last case still open. Closing it before
        // the log is cleared keeps its close out of the new log.
        if (player.deviceOpen)
            closeMedium();
        // The first matching line answers, so the lines given replace those of the 60 s medium,
        // and the remaining ones stay in force.
        setScript(lines + mediumScript);
        clearLog();
        openScriptedList(list);
        ASSERT_EQ(player.deviceOpen, 1);
    }
    // Opens as above, playing, and runs one poll; returns its commands.
    Lines pollOnce(const std::string& lines)
    {
        openWith(lines);
        // The set-up used here leaves the medium open but not playing, and a poll sends nothing
        // unless isPlaying is 1.
        player.isPlaying = 1;
        clearLog();
        pollPlayback();
        return loggedCommands();
    }
};

TEST_F(Poll, SetUpQueriesInOrderAndLaysOutTheVideo)
{
    openWith("");
    // The order matters for the units: the rates are asked while the time format is frames, and
    // the length only after the change to milliseconds, so that lengthMs really holds
    // milliseconds.
    const Lines expected
        = { "set xyzmpeg time format frames wait", "status xyzmpeg audio bitrate wait",
              "status xyzmpeg bitrate wait", "status xyzmpeg video bitrate wait",
              "status xyzmpeg nominal frame rate wait", "set xyzmpeg time format milliseconds wait",
              "status xyzmpeg length wait", "status xyzmpeg window handle wait",
              "capability xyzmpeg windows wait", "where xyzmpeg source wait",
              "setaudio xyzmpeg volume to 1000 wait notify", "setaudio xyzmpeg on wait",
              "setaudio xyzmpeg source to stereo wait", "update xyzmpeg paint wait" };
    EXPECT_EQ(after(loggedCommands(), expected[0]), expected);
    EXPECT_EQ(player.isPlaying, 0);
    EXPECT_EQ(player.lengthMs, 60000);
    // The layout is centred on a 640 x 480 screen. The width is that of the panel; the height is
    // the panel, the 288 lines of video and another 14.
    EXPECT_EQ(player.windowX, (640 - player.panelWidth) / 2);
    EXPECT_EQ(player.windowY, (480 - 14 - 288 - player.panelHeight) / 2);
    char text[64] = {};
    GetMenuStringA(player.mainMenu, cmdVideoInfo, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Video &Information");
    EXPECT_FALSE(GetMenuState(player.mainMenu, cmdVideoInfo, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(boxes.empty());

    player.AT = 1;
    openWith("");
    EXPECT_EQ(player.isPlaying, 1);
    EXPECT_EQ(loggedCommands().back(), "update xyzmpeg paint wait");
    // From the play to the end there are four commands: the play itself, two more, and the paint
    // update, which stays last.
    EXPECT_EQ(after(loggedCommands(), "play xyzmpeg").size(), 4u);
}

// Figures are kept only from queries that succeed; the box shows the last open's figures with
// seven-digit rates and the frame rate as frames per second.
TEST_F(Poll, VideoInfoShowsTheFiguresOfTheLastOpen)
{
    // The bitrate query fails with 263 but still carries a number. The box must show 0000000 for
    // the system rate, which proves that the text of a failed reply is not used.
    openWith("status xyzmpeg audio bitrate wait => 0 224000\n"
             "status xyzmpeg bitrate wait => 263 1411200\n"
             "status xyzmpeg video bitrate wait => 0 1150000\n"
             "status xyzmpeg nominal frame rate wait => 0 25000\n"
             "where xyzmpeg source wait => 0 0 0 720 576\n");
    // The picture is limited to 352 x 288 on the screen, while the box below reports the 720 x 576
    // that the device gave.
    EXPECT_EQ(player.videoWidth, 352);
    EXPECT_EQ(player.videoHeight, 288);
    // The box is asked for after the close: the figures outlive the medium.
    closeMedium();
    dispatchCommand(cmdVideoInfo);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
        "source width\t= 720\r\nsource height\t= 576\r\naudio  rate = 0224000 (bits/sec)\r\n"
        "video  rate = 1150000 (bits/sec)\r\nsystem rate = 0000000 (bits/sec)\r\n"
        "frame  rate = 25.000 (frames/sec)");
    EXPECT_EQ(boxes[0].caption, "Video Info");
    EXPECT_EQ(boxes[0].type, UINT(MB_OK));
}

TEST_F(Poll, FrameRateIsFramesPerSecondUpTo100ElsePerThousandSeconds)
{
    // A reply up to 100 is taken as whole frames per second, a larger one as thousandths: 100
    // gives 100.000, but 101 gives 0.101 and 29970 gives 29.970. The number is padded to six
    // characters, hence the blank before 0.101.
    const struct {
        const char* reply;
        const char* shown;
    } cases[] = { { "25", "25.000" }, { "25000", "25.000" }, { "100", "100.000" },
        { "101", " 0.101" }, { "29970", "29.970" }, { "0", " 0.000" } };
    for (const auto& c : cases) {
        openWith(std::string("status xyzmpeg nominal frame rate wait => 0 ") + c.reply + "\n");
        boxes.clear();
        showVideoInfo();
        ASSERT_EQ(boxes.size(), 1u);
        const std::string& text = boxes[0].text;
        // The frame rate is the last figure in the box, so the text after the last equals sign and
        // its blank is the number with any padding still in front.
        EXPECT_EQ(text.substr(text.rfind("= ") + 2), std::string(c.shown) + " (frames/sec)")
            << c.reply;
    }
}

TEST_F(Poll, FailedTimeFormatsBeepAndAMissingLengthBecomes74Minutes)
{
    // 74 minutes are 74 * 60 * 1000 = 4440000 ms. They replace a length that is zero, negative or
    // from a failed query, even one that carries 90000, and this makes no beep. The pattern in the
    // last case fails both time format commands, one beep each, while the length is still read.
    const struct {
        const char* lines;
        int lengthMs;
        int beeps;
    } cases[] = {
        { "status xyzmpeg length wait => 0 0\n", 4440000, 0 },
        { "status xyzmpeg length wait => 0 -5\n", 4440000, 0 },
        { "status xyzmpeg length wait => 263 90000\n", 4440000, 0 },
        { "set xyzmpeg time format * => 263\n", 60000, 2 },
    };
    for (const auto& c : cases) {
        // The beep count runs on through the cases, so only the difference counts.
        const int before = beepCount();
        openWith(c.lines);
        EXPECT_EQ(player.lengthMs, c.lengthMs) << c.lines;
        EXPECT_EQ(beepCount() - before, c.beeps) << c.lines;
    }
}

// The windows capability needs the character "1"; without it the device counts as windowless.
TEST_F(Poll, WindowsCapabilityDecidesWhetherTheVideoWindowIsUsed)
{
    // Only the first character decides: 10 passes as 1 does, while 2 and the word true do not. A
    // failed query counts as no.
    const struct {
        const char* reply;
        bool kept;
    } cases[] = { { "0 1", true }, { "0 10", true }, { "0 0", false }, { "0 2", false },
        { "0 true", false }, { "263", false } };
    for (const auto& c : cases) {
        openWith(std::string("capability xyzmpeg windows wait => ") + c.reply + "\n");
        // The script still offers a window handle in each case, but without the capability it is
        // dropped, the width stays 0 and the source size is not asked for.
        EXPECT_EQ(player.videoWindow != nullptr, c.kept) << c.reply;
        EXPECT_EQ(player.videoWidth, c.kept ? 352 : 0) << c.reply;
        const Lines log = loggedCommands();
        EXPECT_EQ(
            std::find(log.begin(), log.end(), "where xyzmpeg source wait") != log.end(), c.kept)
            << c.reply;
    }
}

TEST_F(Poll, SourceSizeIsLimitedAndAZeroWidthLeavesThePanelOnly)
{
    // Width and height are limited separately, without keeping the proportions: 351 x 600 becomes
    // 351 x 288.
    const struct {
        const char* source;
        int width, height;
    } cases[] = { { "0 0 720 576", 352, 288 }, { "0 0 320 240", 320, 240 },
        { "0 0 352 288", 352, 288 }, { "0 0 351 600", 351, 288 } };
    for (const auto& c : cases) {
        openWith(std::string("where xyzmpeg source wait => 0 ") + c.source + "\n");
        EXPECT_EQ(player.videoWidth, c.width) << c.source;
        EXPECT_EQ(player.videoHeight, c.height) << c.source;
    }

    // A device can have a window and still report no picture. The window is then kept, but the
    // layout is that of the panel alone.
    openWith("where xyzmpeg source wait => 0 0 0 0 0\n");
    EXPECT_NE(player.videoWindow, nullptr);
    EXPECT_EQ(player.videoWidth, 0);
    EXPECT_EQ(player.windowX, (640 - player.panelWidth) / 2);
    // Unlike the layout with a picture, neither the 288 lines nor the further 14 are taken off the
    // height here.
    EXPECT_EQ(player.windowY, (480 - player.panelHeight) / 2);
    RECT r {};
    GetWindowRect(player.mainWindow, &r);
    EXPECT_EQ(r.right - r.left, player.panelWidth);
    EXPECT_EQ(r.bottom - r.top, player.panelHeight);
    const Lines log = loggedCommands();
    // With a width of 0 the set-up also leaves the volume as it is, so no volume command may
    // appear.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                  [](const std::string& l) { return l.rfind("setaudio xyzmpeg volume", 0) == 0; }),
        0);
}

TEST_F(Poll, ExitRequestShutsDownFirst)
{
    openWith("");
    // The request is carried out by the poll itself: although a medium is open and playing, the
    // poll ends with the device closed and the main window destroyed.
    player.exitRequested = 1;
    player.isPlaying = 1;
    clearLog();
    pollPlayback();
    EXPECT_EQ(loggedCommands().back(), "close");
    EXPECT_FALSE(IsWindow(player.mainWindow));
    EXPECT_EQ(player.deviceOpen, 0);
}

TEST_F(Poll, NothingHappensUnlessOpenAndPlaying)
{
    openWith("");
    // The value 2 shows that the poll looks for exactly 1 and not just for something other than
    // zero.
    for (int playing : { 0, 2 }) {
        player.isPlaying = playing;
        clearLog();
        pollPlayback();
        EXPECT_TRUE(loggedCommands().empty()) << playing;
    }
    closeMedium();
    // isPlaying alone is not enough either: with no device open the poll must not send even the
    // position query.
    player.isPlaying = 1;
    clearLog();
    pollPlayback();
    EXPECT_TRUE(loggedCommands().empty());
}

// The mode reply says whether the device still plays; when not, the poll skips a second on.
TEST_F(Poll, ModeOtherThanPlayingSkipsOneSecond)
{
    // The whole word must match, in upper or lower case: playing2 and play both count as stopped.
    const struct {
        const char* mode;
        bool playing;
    } cases[] = { { "0 playing", true }, { "0 PLAYING", true }, { "0 Playing", true },
        { "0 \xB2\xA5\xB7\xC5\xD6\xD0", true }, { "0 stopped", false }, { "0 paused", false },
        { "0 playing2", false }, { "0 play", false },
        { "263", true } }; // a failed query does not count as a stop
    for (const auto& c : cases) {
        const Lines log = pollOnce(std::string("status xyzmpeg mode wait => ") + c.mode + "\n");
        // The polled position is 10000. A stopped device adds 1000, and positionMs takes the new
        // value at once, without waiting for the next poll.
        EXPECT_EQ(player.positionMs, c.playing ? 10000 : 11000) << c.mode;
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], "status xyzmpeg position wait");
        EXPECT_EQ(log[1], "status xyzmpeg mode wait");
        if (c.playing) {
            EXPECT_EQ(log.size(), 2u) << c.mode;
        } else {
            ASSERT_GE(log.size(), 4u) << c.mode;
            // The seek has to come before the play, which then starts from the new position.
            EXPECT_EQ(log[2], "seek xyzmpeg to 11000 wait");
            EXPECT_EQ(log[3], "play xyzmpeg");
            EXPECT_EQ(player.isPlaying, 1);
        }
    }
}

TEST_F(Poll, StopPastTheEndOpensTheNextEntry)
{
    // The device stops at 59500. One second on would be 60500, beyond the length of 60000, so the
    // poll opens the next entry instead of seeking.
    setScript(std::string("status xyzmpeg position wait => 0 59500\n"
                          "status xyzmpeg mode wait => 0 stopped\n")
        + mediumScript);
    openScriptedList("C:\\MOVIES A.MPG B.MPG");
    ASSERT_EQ(player.deviceOpen, 1);
    player.isPlaying = 1;
    clearLog();
    pollPlayback();
    const Lines log = loggedCommands();
    EXPECT_NE(std::find(log.begin(), log.end(), "close"), log.end());
    EXPECT_STREQ(player.currentPath, "C:\\MOVIES\\B.MPG");
    EXPECT_EQ(player.fileIndex, 2);
    // The position of the old entry must not be carried over into the new one.
    EXPECT_EQ(player.positionMs, 0);
}

TEST_F(Poll, RecordingCarriesMarkOutAlong)
{
    openWith("");
    player.isPlaying = 1;
    player.recording = 1;
    // Starts from 0 so that the change shows: while recording is set, the poll copies the position
    // it has just read, 10000, into markOut.
    player.markOut = 0;
    pollPlayback();
    EXPECT_EQ(player.markOut, 10000);
    // The player is shared by the tests, so the flag is put back by hand.
    player.recording = 0;
}

// Fast view plays the first t seconds of each half minute, then jumps to the next one.
TEST_F(Poll, FastViewJumpsToTheNextHalfMinute)
{
    // The time step is the span played. The jump comes once the offset into the half minute is
    // greater than the step: 5000 with a step of 5000 stays, 6000 jumps. It adds 30000 less the
    // step, so with a step of 10000, 11000 goes to 31000 and 29000 to 49000. With a step of 30000
    // or more no offset is large enough and the film plays through.
    const struct {
        int stepMs, positionMs, toMs; // toMs 0: no jump
    } cases[] = {
        { 5000, 6000, 31000 },
        { 5000, 36000, 61000 },
        { 5000, 5000, 0 },
        { 5000, 35000, 0 },
        { 25000, 26000, 31000 },
        { 10000, 11000, 31000 },
        { 10000, 29000, 49000 },
        { 10000, 30000, 0 },
        { 10000, 40000, 0 },
        { 10000, 41000, 61000 },
        { 10000, 59000, 79000 },
        { 30000, 45000, 0 },
        { 30000, 59000, 0 },
        { 45000, 50000, 0 },
    };
    for (const auto& c : cases) {
        player.fastView = 1;
        player.timeStepMs = c.stepMs;
        const Lines log
            = pollOnce("status xyzmpeg position wait => 0 " + std::to_string(c.positionMs) + "\n");
        const std::string label = std::to_string(c.stepMs) + " at " + std::to_string(c.positionMs);
        if (c.toMs) {
            // The device reports that it is playing, so these extra commands come from fast view
            // and not from the skip after a stop. They follow the usual position and mode queries.
            ASSERT_GE(log.size(), 4u) << label;
            EXPECT_EQ(log[2], "seek xyzmpeg to " + std::to_string(c.toMs) + " wait") << label;
            EXPECT_EQ(log[3], "play xyzmpeg") << label;
            EXPECT_EQ(player.positionMs, c.toMs) << label;
        } else {
            EXPECT_EQ(log.size(), 2u) << label;
            EXPECT_EQ(player.positionMs, c.positionMs) << label;
        }
    }
    player.fastView = 0;
}

TEST_F(Poll, SpeedTestOfANonMpegMediumOnlyBeeps)
{
    openWith("");
    // The medium was opened as MPEG, so the mark is taken away by hand. The play is stopped before
    // the kind of medium is looked at, which is why the stop is sent even though no test follows.
    player.isMpegMedium = 0;
    player.isPlaying = 1;
    clearLog();
    const int before = beepCount();
    dispatchCommand(cmdSpeedTest);
    EXPECT_EQ(loggedCommands(), (Lines { "stop xyzmpeg wait" }));
    EXPECT_EQ(beepCount() - before, 1);
    EXPECT_TRUE(boxes.empty());
}

// The play of at most 600 frames, at full speed, between the commands that set the device up and
// back; a play that returns within the same millisecond gives the warning instead of a result.
TEST_F(Poll, SpeedTestPlaysAtMost600FramesAtFullSpeed)
{
    const std::regex result("System \\(Video Only\\) Speed: [0-9]+ \\(frames/sec\\)");
    for (auto [frames, played] : { std::pair { 400, 400 }, { 5000, 600 }, { 600, 600 } }) {
        // The same length line answers twice: during the open as milliseconds, and in the speed
        // test, after the change of time format, as frames. A length of 5000 is cut to 600, one of
        // 400 is played whole.
        openWith("status xyzmpeg length wait => 0 " + std::to_string(frames) + "\n");
        bool warned = false;
        // The scripted play returns at once: most runs measure 0 ms.
        for (int run = 0; run < 50 && !warned; ++run) {
            boxes.clear();
            clearLog();
            dispatchCommand(cmdSpeedTest);
            // Rate control goes off before the play, since the speed would otherwise be held to
            // that of the film, and the length is asked again because it is now needed in frames.
            // After the play both settings are put back, so that normal playback works in
            // milliseconds again.
            EXPECT_EQ(loggedCommands(),
                (Lines { "stop xyzmpeg wait", "ratecontrol xyzmpeg off wait",
                    "set xyzmpeg time format frames wait", "status xyzmpeg length wait",
                    "seek xyzmpeg to 0 wait", "update xyzmpeg paint wait",
                    "play xyzmpeg from 0 to " + std::to_string(played) + " wait",
                    "stop xyzmpeg wait", "ratecontrol xyzmpeg on wait",
                    "set xyzmpeg time format milliseconds wait" }))
                << frames;
            ASSERT_EQ(boxes.size(), 1u);
            warned = boxes[0].text == "error got !!!";
            if (warned) {
                EXPECT_EQ(boxes[0].caption, "warning");
            } else {
                EXPECT_TRUE(std::regex_match(boxes[0].text, result)) << boxes[0].text;
                EXPECT_EQ(boxes[0].caption, "Speed Test Result:");
            }
            EXPECT_EQ(boxes[0].type, UINT(MB_OK));
            EXPECT_EQ(player.isPlaying, 0);
        }
        // Fails if not one of the 50 runs gave the warning, as that branch would then have gone
        // untested.
        EXPECT_TRUE(warned) << frames;
    }
}

// The real decoder driver plays the frames of a 12 s PAL stream (300 frames) without rate control.
TEST_F(Poll, SpeedTestOnTheDecoderDriverShowsAMeasuredSpeed)
{
    // Takes the place of the scripted driver that SetUp installed under the same file name, so the
    // open and the speed test now reach real decoding and no replies are scripted.
    ASSERT_TRUE(installDriverFile(TOVALINDER_TESK_DRIVER, "qxtesk.dll", "TeskVideo"));
    const std::filesystem::path movie = prefix / "drive_c/PAL.MPG";
    std::filesystem::copy_file(std::string(TOVALINDER_MEDIA_DIR) + "/pal_vcd_open.mpg", movie);
    openScriptedList("C:\\PAL.MPG");
    ASSERT_EQ(player.deviceOpen, 1) << (boxes.empty() ? "" : boxes[0].text);
    // The 300 frames are fewer than the limit of 600, so the whole stream is played. Decoding
    // takes measurable time, and the box must therefore show a result and not the warning.
    dispatchCommand(cmdSpeedTest);
    ASSERT_EQ(boxes.size(), 1u);
    int speed = 0;
    // sscanf returns 1 as soon as the number has been read, so this checks the words before the
    // number but not those after it.
    ASSERT_EQ(
        std::sscanf(boxes[0].text.c_str(), "System (Video Only) Speed: %d (frames/sec)", &speed), 1)
        << boxes[0].text;
    EXPECT_GT(speed, 0);
    EXPECT_EQ(boxes[0].caption, "Speed Test Result:");
    EXPECT_EQ(player.isPlaying, 0);
    // The speed test leaves the medium open but stopped, ready to be played again.
    EXPECT_EQ(player.deviceOpen, 1);
}

} // namespace
