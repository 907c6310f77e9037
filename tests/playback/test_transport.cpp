// The transport commands on a medium opened on the scripted driver: the exact command strings and
// their order, the play state they leave, the beeps of failed commands, the volume clamp, the
// audio channel cycle with its text line, and the main window of a medium without video window.
#include <functional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "playback/transport.h"
#include "skin/display.h"
#include "skin/window_sizing.h"
#include "tests/playback/player_session.h"

namespace {

using Lines = std::vector<std::string>;

// Each line pairs a command with a result code and the reply text. Commands address the medium by
// its alias, not its path, so whatever file a test opens is 60000 ms long and has a video window.
const char* mediumScript = "status xyzmpeg length wait => 0 60000\n"
                           "status xyzmpeg window handle wait => 0 ${window}\n"
                           "capability xyzmpeg windows wait => 0 1\n"
                           "where xyzmpeg source wait => 0 0 0 352 288\n"
                           "status xyzmpeg mode wait => 0 playing\n";

// The commands playMedium sends after "play xyzmpeg" with audio mode 0 and a video window.
const Lines playTail = { "setaudio xyzmpeg on wait", "setaudio xyzmpeg source to stereo wait",
    "update xyzmpeg paint wait" };

// Takes the first list by value, so appending to it leaves a shared list such as playTail
// unchanged.
Lines concat(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Transport : public PlayerSession {
protected:
    void SetUp() override
    {
        PlayerSession::SetUp();
        player.AT = 0;
        useScriptedDecoder(mediumScript);
    }
    // Opens a 60 s medium (the script must be set before) and forgets the open's commands.
    void open()
    {
        openScriptedList("C:\\MOVIE.MPG");
        // A failed ASSERT returns from open() alone, so the calling test goes on with its own
        // checks.
        ASSERT_EQ(player.deviceOpen, 1);
        clearLog();
    }
};

TEST_F(Transport, PlaySendsPlayThenTheChannelAndRepaintAndArmsTheTimer)
{
    open();
    playMedium();
    // The whole log is compared, so an extra, missing or reordered command fails the test.
    EXPECT_EQ(loggedCommands(), concat({ "play xyzmpeg" }, playTail));
    EXPECT_EQ(player.isPlaying, 1);
    EXPECT_NE(player.displayTimerId, 0u);
    EXPECT_TRUE(IsWindowVisible(player.mainWindow));
}

TEST_F(Transport, TimeStepSeeksStayWithinTheMediumAndPlay)
{
    // The target is clamped to the medium: 10000 - 25000 = -15000 becomes 0, and 55000 + 25000 =
    // 80000 becomes the length, 60000. The other two rows stay inside and give the plain sum or
    // difference.
    const struct {
        int fromMs, stepMs;
        bool forward;
        int toMs;
    } cases[] = {
        { 10000, 25000, false, 0 },
        { 30000, 25000, false, 5000 },
        { 55000, 25000, true, 60000 },
        { 30000, 5000, true, 35000 },
    };
    open();
    for (const auto& c : cases) {
        // The start position is written directly, so a row does not depend on where the previous
        // seek ended.
        player.positionMs = c.fromMs;
        player.timeStepMs = c.stepMs;
        clearLog();
        c.forward ? seekForward() : seekBackward();
        // A step is a seek followed by the full play sequence, so playback restarts after the
        // jump.
        EXPECT_EQ(loggedCommands(),
            concat({ "seek xyzmpeg to " + std::to_string(c.toMs) + " wait", "play xyzmpeg" },
                playTail))
            << c.fromMs << (c.forward ? " +" : " -") << c.stepMs;
        EXPECT_EQ(player.positionMs, c.toMs);
        EXPECT_EQ(player.isPlaying, 1);
    }
}

TEST_F(Transport, SeekToTenthTruncatesAndActsOnlyWhileOpen)
{
    open();
    // The target is length * tenth / 10 with the fraction dropped: 999 * 3 / 10 = 299.7 gives 299,
    // not 300.
    const struct {
        int lengthMs, tenth, toMs;
    } cases[] = { { 999, 3, 299 }, { 60000, 9, 54000 }, { 4440000, 1, 444000 } };
    for (const auto& c : cases) {
        // Replaces the 60000 ms taken from the script at the open, which shows that the seek works
        // from the stored length.
        player.lengthMs = c.lengthMs;
        clearLog();
        seekToTenth(c.tenth);
        const Lines log = loggedCommands();
        // Guards the two indexed reads below. The commands after the play are left unchecked here.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], "seek xyzmpeg to " + std::to_string(c.toMs) + " wait");
        EXPECT_EQ(log[1], "play xyzmpeg");
        EXPECT_EQ(player.positionMs, c.toMs);
    }
    // The commands of the close itself are cleared from the log, so what remains could come only
    // from the dispatched seek.
    closeMedium();
    clearLog();
    dispatchCommand(cmdSeekTenthFirst + 2);
    EXPECT_TRUE(loggedCommands().empty());
}

TEST_F(Transport, StepsStopAPlayingMediumFirstAndKeepThePosition)
{
    // The direction shows only in the sign of the frame count. The stop comes first when the
    // medium was playing, because the device is stepped from a stopped state, and it is left out
    // when playback had already ended.
    const struct {
        bool playing, forward;
        Lines commands;
    } cases[] = {
        { true, false, { "stop xyzmpeg wait", "step xyzmpeg by -9 wait" } },
        { false, false, { "step xyzmpeg by -9 wait" } },
        { true, true, { "stop xyzmpeg wait", "step xyzmpeg by 9 wait" } },
        { false, true, { "step xyzmpeg by 9 wait" } },
    };
    player.SB = 9;
    open();
    for (const auto& c : cases) {
        // Sets the flag alone, without a play command, because the flag decides whether the stop
        // is sent.
        player.isPlaying = c.playing;
        player.positionMs = 7000;
        clearLog();
        c.forward ? stepForward() : stepBackward();
        EXPECT_EQ(loggedCommands(), c.commands) << c.playing << c.forward;
        EXPECT_EQ(player.isPlaying, 0);
        // A step moves the device by frames but does not update the stored milliseconds.
        EXPECT_EQ(player.positionMs, 7000);
    }
}

TEST_F(Transport, GoToStartAndEndStopSeekAndPlayOnlyWithAutoPlay)
{
    // The two jumps differ in form: the start is sent as position 0, while the end is sent by name
    // and also asks for a notification. The stored position after the end jump is the medium
    // length, 60000.
    const struct {
        bool toEnd;
        int autoPlay;
        Lines commands;
        int positionMs;
    } cases[] = {
        { false, 0, { "stop xyzmpeg wait", "seek xyzmpeg to 0 wait" }, 0 },
        { false, 1,
            concat({ "stop xyzmpeg wait", "seek xyzmpeg to 0 wait", "play xyzmpeg" }, playTail),
            0 },
        { true, 0, { "stop xyzmpeg wait", "seek xyzmpeg to end wait notify" }, 60000 },
        { true, 1,
            concat({ "stop xyzmpeg wait", "seek xyzmpeg to end wait notify", "play xyzmpeg" },
                playTail),
            60000 },
    };
    open();
    for (const auto& c : cases) {
        player.AT = c.autoPlay;
        // Starts away from both ends, so an unchanged position could not pass for 0 or 60000.
        player.positionMs = 30000;
        player.isPlaying = 1;
        clearLog();
        c.toEnd ? goToEnd() : goToStart();
        EXPECT_EQ(loggedCommands(), c.commands) << c.toEnd << c.autoPlay;
        EXPECT_EQ(player.positionMs, c.positionMs);
        // The stop clears the flag and the optional play sets it again, so it ends equal to the
        // row's setting.
        EXPECT_EQ(player.isPlaying, c.autoPlay);
    }
}

// The Pause key pauses when pauseNext is 1, else resumes; a new open keeps pauseNext.
TEST_F(Transport, PauseKeyAlternatesAndItsTurnSurvivesANewOpen)
{
    open();
    playMedium();
    clearLog();
    dispatchCommand(cmdPauseResume);
    EXPECT_EQ(player.isPlaying, 0);
    EXPECT_EQ(player.pauseNext, 0);
    dispatchCommand(cmdPauseResume);
    EXPECT_EQ(player.isPlaying, 1);
    EXPECT_EQ(player.pauseNext, 1);
    dispatchCommand(cmdPauseResume);
    // Three presses are an odd number, so pauseNext ends at 0. The second half of the test needs
    // that value.
    EXPECT_EQ(loggedCommands(), (Lines { "pause xyzmpeg", "resume xyzmpeg", "pause xyzmpeg" }));

    player.AT = 1;
    closeMedium();
    openScriptedList("C:\\OTHER.MPG");
    ASSERT_EQ(player.isPlaying, 1);
    // The new medium is already playing, yet the kept 0 makes the first press below send a resume.
    // The second press then pauses.
    EXPECT_EQ(player.pauseNext, 0);
    clearLog();
    dispatchCommand(cmdPauseResume);
    dispatchCommand(cmdPauseResume);
    EXPECT_EQ(loggedCommands(), (Lines { "resume xyzmpeg", "pause xyzmpeg" }));
}

// Every transport command fails on this device: some beep, the rest are silent, and the state is
// set as if the device had obeyed.
TEST_F(Transport, FailedCommandsBeepOrNotAndStillChangeTheState)
{
    // The failing patterns stand before the normal replies because the earlier matching line wins.
    // The status and capability queries match none of them, so the open still succeeds.
    setScript(std::string("pause * => 263\nresume * => 263\nplay * => 263\nseek * => 263\n"
                          "stop * => 263\nstep * => 263\nsetaudio * => 263\n")
        + mediumScript);
    // The seek row expects one beep although both its seek and the play after it fail, because a
    // failed play is silent. That play still sets isPlaying to 1, while the jump to the end leaves
    // it at 0.
    const struct {
        const char* name;
        // A std::function holds plain functions as well as the lambda that supplies the seek
        // target.
        std::function<void()> run;
        int beeps;
        int isPlaying;
        int positionMs;
    } cases[] = {
        { "pause", pauseMedium, 1, 0, 30000 },
        { "resume", resumeMedium, 1, 1, 30000 },
        { "fast", playFast, 1, 0, 30000 },
        { "slow", playSlow, 1, 0, 30000 },
        { "seek", [] { seekTo(1234); }, 1, 1, 1234 },
        { "end", goToEnd, 1, 0, 60000 },
        { "play", playMedium, 0, 1, 30000 },
        { "step", stepForward, 0, 0, 30000 },
        { "volume", applyVolume, 0, 1, 30000 },
    };
    open();
    for (const auto& c : cases) {
        player.isPlaying = 1;
        player.positionMs = 30000;
        // beepCount() is a running total, so each row is judged by its difference.
        const int before = beepCount();
        c.run();
        EXPECT_EQ(beepCount() - before, c.beeps) << c.name;
        EXPECT_EQ(player.isPlaying, c.isPlaying) << c.name;
        EXPECT_EQ(player.positionMs, c.positionMs) << c.name;
    }
    // No failure in the table raised a message box.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Transport, VolumeIsClampedStoredAndSentWithTheChannel)
{
    open();
    // Values outside 0 to 1000 move to the nearer bound, so 1100 becomes 1000 and -100 becomes 0.
    // Values inside and on the bound pass unchanged.
    for (auto [given, sent] :
        { std::pair { 1100, 1000 }, { -100, 0 }, { 500, 500 }, { 1000, 1000 } }) {
        player.volume = given;
        clearLog();
        applyVolume();
        EXPECT_EQ(loggedCommands(),
            (Lines { "setaudio xyzmpeg volume to " + std::to_string(sent) + " wait notify",
                "setaudio xyzmpeg on wait", "setaudio xyzmpeg source to stereo wait" }))
            << given;
        // The clamped value is written back, so later volume changes start from a valid number.
        EXPECT_EQ(player.volume, sent);
    }
}

// Tab cycles the audio mode: each press shows its text on the display and sends its channel
// setting; the fourth returns to both channels.
TEST_F(Transport, AudioChannelCycleShowsTextAndSendsTheChannelCommands)
{
    // The single-channel settings switch audio off before they switch it on and select the source.
    // Silence needs just the off command, and the return to both channels sends no off.
    const struct {
        int left, right;
        const char* text;
        Lines commands;
    } presses[] = {
        { 0, 1, "  AUDIO TO RIGHT     ",
            { "setaudio xyzmpeg off wait", "setaudio xyzmpeg on wait",
                "setaudio xyzmpeg source to right wait" } },
        { 1, 0, "  AUDIO TO LEFT      ",
            { "setaudio xyzmpeg off wait", "setaudio xyzmpeg on wait",
                "setaudio xyzmpeg source to left wait" } },
        { 0, 0, "  AUDIO ALL OFF      ", { "setaudio xyzmpeg off wait" } },
        { 1, 1, "  AUDIO ALL ON       ",
            { "setaudio xyzmpeg on wait", "setaudio xyzmpeg source to stereo wait" } },
    };
    open();
    for (const auto& p : presses) {
        // Fills the line with other characters first, so the comparison below proves that the key
        // press redrew it.
        updateDisplay("#####################", displayTextLine);
        const std::vector<COLORREF> before = textLinePixels();
        clearLog();
        dispatchCommand(cmdAudioChannel);
        EXPECT_EQ(loggedCommands(), p.commands) << p.text;
        EXPECT_EQ(player.leftOn, p.left) << p.text;
        EXPECT_EQ(player.rightOn, p.right) << p.text;
        const std::vector<COLORREF> shown = textLinePixels();
        EXPECT_NE(shown, before) << p.text;
        // Draws the expected text through the same display function and compares pixels, so the
        // test needs no knowledge of the glyph shapes.
        updateDisplay(p.text, displayTextLine);
        EXPECT_EQ(shown, textLinePixels()) << p.text;
    }
    // Four presses complete the cycle, so the mode is again a multiple of 4.
    EXPECT_EQ(player.audioMode % 4, 0);
}

TEST_F(Transport, PlayIsRefusedWhileClipsAreSaved)
{
    open();
    player.savingClips = 1;
    // The timer id is kept to show that a refused play neither starts nor replaces the display
    // timer.
    const UINT_PTR timer = player.displayTimerId;
    playMedium();
    EXPECT_TRUE(loggedCommands().empty());
    EXPECT_EQ(player.isPlaying, 0);
    EXPECT_EQ(player.displayTimerId, timer);
    // The checks above are EXPECTs, which do not leave the test, so this reset runs even when one
    // fails.
    player.savingClips = 0;
}

// A device without video window: the main window hides while playing and stop shows it again;
// there is no picture to repaint.
TEST_F(Transport, WindowlessMediumHidesTheMainWindowWhilePlaying)
{
    // This line precedes the script's own answer to the same query and overrides it, so the open
    // finds no video window.
    setScript(std::string("capability xyzmpeg windows wait => 0 0\n") + mediumScript);
    open();
    ASSERT_EQ(player.videoWindow, nullptr);
    // The window must be visible beforehand, or the hidden state after the play would prove
    // nothing.
    ASSERT_TRUE(IsWindowVisible(player.mainWindow));
    playMedium();
    EXPECT_FALSE(IsWindowVisible(player.mainWindow));
    // The list equals playTail without its final update command.
    EXPECT_EQ(loggedCommands(),
        (Lines { "play xyzmpeg", "setaudio xyzmpeg on wait",
            "setaudio xyzmpeg source to stereo wait" }));
    stopPlayback(0);
    EXPECT_TRUE(IsWindowVisible(player.mainWindow));
    EXPECT_EQ(player.isPlaying, 0);
}

} // namespace
