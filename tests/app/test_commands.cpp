// The command table and the button table: every identifier reaches its operation, rows guarded by
// an open medium do nothing without one, and the state-only commands change the right fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands.h"
#include "app/player_state.h"
#include "tests/app/operation_log.h"

namespace {

struct CommandCase {
    WORD id;
    // Copied to player.deviceOpen before the command is sent.
    bool open;
    bool playing;
    // The complete log in call order; an empty list means the command must reach no operation.
    std::vector<std::string> expected;
};

class CommandTable : public ::testing::Test {
protected:
    // Runs before every test body, so each test starts with no medium open and an empty log.
    void SetUp() override
    {
        initPlayerState(player);
        operationLog().clear();
    }
};

using Ops = std::vector<std::string>;

TEST_F(CommandTable, EveryIdentifierReachesItsOperation)
{
    // Some identifiers appear twice because state picks the operation: 526 stops while playing and
    // plays otherwise, and 566 skips recordings only with a medium but turns the "rec" text off
    // either way. The tenth keys map 1301 to 1 and 1309 to 9, so 1300 and 1310 probe just outside
    // both ends of that range.
    const CommandCase cases[] = {
        { 503, true, false, { "playMedium" } },
        { 506, false, false, { "openVideoFile" } },
        { 508, true, false, { "seekForward" } },
        { 509, true, false, { "seekBackward" } },
        { 510, true, false, { "playSlow" } },
        { 511, true, false, { "playFast" } },
        { 512, true, false, { "stepForward" } },
        { 515, false, false, { "showOptionsSheet" } },
        { 516, true, false, { "goToEnd" } },
        { 517, true, false, { "goToStart" } },
        { 521, true, false, { "setMarkIn" } },
        { 522, true, false, { "setMarkOut" } },
        { 523, true, false, { "openNextEntry" } },
        { 524, true, false, { "openPreviousEntry" } },
        { 526, true, true, { "stopPlayback 1" } },
        { 526, true, false, { "playMedium" } },
        { 529, true, false, { "capturePicture", "playMedium" } },
        { 530, true, false, { "toggleRecording" } },
        { 543, true, false, { "setFullSize 1", "playMedium" } },
        { 549, true, false, { "captureRange" } },
        { 551, false, false, { "cycleAudioChannel" } },
        { 552, true, false, { "markInToStart" } },
        { 553, true, false, { "markOutToEnd" } },
        { 556, true, false, { "applyVolume" } },
        { 557, true, false, { "applyVolume" } },
        { 558, false, false, { "playVideoCd" } },
        { 559, true, false, { "stepBackward" } },
        { 561, true, false, { "runSpeedTest" } },
        { 564, false, false, { "showVideoInfo" } },
        { 565, true, false, { "saveRecording" } },
        { 567, true, false, { "saveRecordingExact" } },
        { 566, true, false, { "skipRecordings", "showRecText off" } },
        { 566, false, false, { "showRecText off" } },
        { 568, true, false, { "seekToMarkIn" } },
        { 569, true, false, { "seekToMarkOut" } },
        { 1301, true, false, { "seekToTenth 1" } },
        { 1309, true, false, { "seekToTenth 9" } },
        { 504, true, false, {} },
        { 570, true, false, {} },
        { 1300, true, false, {} },
        { 1310, true, false, {} },
        { 700, true, false, {} }, // no devices found: no device item
    };
    for (const CommandCase& c : cases) {
        // Commands change the player, as 556 does with the volume, so each row starts afresh; the
        // reset must come before the two flags are set, or it would overwrite them.
        initPlayerState(player);
        player.deviceOpen = c.open;
        player.isPlaying = c.playing;
        operationLog().clear();
        dispatchCommand(c.id);
        // Comparing whole vectors also catches an extra, missing or swapped call, and the
        // identifier in the message tells which row failed.
        EXPECT_EQ(operationLog(), c.expected) << "command " << c.id;
    }
}

TEST_F(CommandTable, GuardedRowsDoNothingWithoutAMedium)
{
    // Commands that act without a medium, such as 506 or the time step keys, do not belong here.
    // 505 does, although the table above omits it because its operation depends on pauseNext.
    const WORD guarded[] = { 503, 505, 508, 509, 510, 511, 512, 516, 517, 521, 522, 523, 524, 526,
        529, 530, 543, 549, 552, 553, 559, 561, 565, 568, 569, 1301, 1305, 1309 };
    for (WORD id : guarded) {
        // Cleared for each identifier so that one stray entry does not fail all the later ones.
        operationLog().clear();
        dispatchCommand(id);
        EXPECT_TRUE(operationLog().empty()) << "command " << id;
    }
}

TEST_F(CommandTable, PauseKeyAlternatesByPauseNext)
{
    player.deviceOpen = 1;
    player.pauseNext = 1;
    dispatchCommand(505);
    player.pauseNext = 0;
    dispatchCommand(505);
    EXPECT_EQ(operationLog(), (Ops { "pauseMedium", "resumeMedium" }));
}

TEST_F(CommandTable, TimeStepKeysWorkWithoutAMedium)
{
    const struct {
        WORD id;
        int ms;
    } cases[] = { { 533, 1000 }, { 535, 3000 }, { 541, 9000 }, { 542, 25000 } };
    for (auto c : cases) {
        // No row expects 7, so a command that leaves the step alone cannot pass on the value from
        // the row before.
        player.timeStepMs = 7;
        dispatchCommand(c.id);
        EXPECT_EQ(player.timeStepMs, c.ms) << "command " << c.id;
    }
    // The loop never clears the log, so this one check covers all four keys.
    EXPECT_TRUE(operationLog().empty());
}

TEST_F(CommandTable, VolumeKeysChangeVolumeWithoutBounds)
{
    player.volume = 1000;
    dispatchCommand(556);
    // One key press moves the volume by 100, and neither 1100 nor -100 is clamped.
    EXPECT_EQ(player.volume, 1100);
    player.volume = 0;
    dispatchCommand(557);
    EXPECT_EQ(player.volume, -100);
    EXPECT_TRUE(operationLog().empty()); // applied only while a medium is open
}

TEST_F(CommandTable, FastViewToggles)
{
    // The flag starts at 0 after the reset, so two presses bring it back to where it began.
    dispatchCommand(550);
    EXPECT_EQ(player.fastView, 1);
    dispatchCommand(550);
    EXPECT_EQ(player.fastView, 0);
}

TEST_F(CommandTable, DeviceItemsChooseTheirRow)
{
    // Rows count from identifier 700, so three devices make 700 to 702 valid: 702 chooses row 2,
    // while 703 would be row 3 and is ignored.
    player.deviceCount = 3;
    dispatchCommand(702);
    dispatchCommand(703); // beyond the rows found
    EXPECT_EQ(operationLog(), (Ops { "chooseDevice 2" }));
}

TEST_F(CommandTable, EscapeEndsALongJobFirstThenRequestsTheExit)
{
    // The value 0 stands for a running job and 1 for none, so the first Escape sets it to 1 and
    // goes no further; the second finds 1 and requests the exit.
    player.breakRequested = 0; // a long job runs
    dispatchCommand(507);
    EXPECT_EQ(player.breakRequested, 1);
    EXPECT_EQ(player.exitRequested, 0);
    EXPECT_TRUE(operationLog().empty());

    dispatchCommand(507); // the job has ended: now the exit
    EXPECT_EQ(player.exitRequested, 1);
    EXPECT_EQ(operationLog(), (Ops { "stopPlayback 0" }));
}

TEST_F(CommandTable, ButtonsActThroughTheButtonTable)
{
    // Each row gives the button index, the playing flag and the expected log; a medium is open in
    // all of them. Button 3 stops with relayout 0, whereas command 526 passes 1.
    const struct {
        int index;
        bool playing;
        Ops expected;
    } cases[] = {
        { 0, false, { "openPreviousEntry" } },
        { 1, false, { "playMedium" } },
        { 2, false, { "pauseMedium" } },
        { 3, true, { "stopPlayback 0" } },
        { 3, false, {} },
        { 4, false, { "openNextEntry" } },
        { 5, false, { "seekBackward" } },
        { 6, false, { "seekForward" } },
        { 7, false, { "saveRecording" } },
        { 8, false, { "capturePicture" } }, // no play afterwards, unlike F2
        { 9, false, { "toggleRecording" } },
        { 10, false, { "setFullSize 1", "playMedium" } },
        { 11, false, { "showOptionsSheet" } },
        { 12, false, { "stopPlayback 0" } },
    };
    for (const auto& c : cases) {
        initPlayerState(player);
        player.deviceOpen = 1;
        player.isPlaying = c.playing;
        operationLog().clear();
        runButtonAction(c.index);
        EXPECT_EQ(operationLog(), c.expected) << "button " << c.index;
    }
    // Holds only because button 12 is the last row: another pass through the loop would reset the
    // player and lose the request.
    EXPECT_EQ(player.exitRequested, 1); // Power off, even with a long job running

    initPlayerState(player); // EX 1: the Save recording button cuts frame-exact
    player.deviceOpen = 1;
    player.EX = 1;
    operationLog().clear();
    runButtonAction(7);
    EXPECT_EQ(operationLog(), (Ops { "saveRecordingExact" }));

    initPlayerState(player); // without a medium only About, Power off and Main menu act
    operationLog().clear();
    // Indexes 0 to 10 share one log that must stay empty, which also lets the check after button
    // 11 expect exactly one entry.
    for (int i = 0; i <= 10; ++i)
        runButtonAction(i);
    EXPECT_TRUE(operationLog().empty());
    runButtonAction(11);
    EXPECT_EQ(operationLog(), (Ops { "showOptionsSheet" }));
}

} // namespace
