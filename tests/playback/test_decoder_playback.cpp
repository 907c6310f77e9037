// The program on the real decoder driver with real movies, driven by real key events through the
// message queue, the playback poll running on its timer: End with Auto Play starts the movie
// again, End on the first Video CD track goes on to the second, and Pause, Up, Pause plays on
// from the stepped frame without a skip.
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "platform/mci.h"
#include "platform/window_internal.h"
#include "playback/poll.h"
#include "tests/driver/driver_install.h"
#include "tests/playback/player_session.h"

namespace {

class DecoderPlayback : public PlayerSession {
protected:
    void SetUp() override
    {
        PlayerSession::SetUp();
        ASSERT_TRUE(installDriverFile(TOVALINDER_TESK_DRIVER, "qxtesk.dll", "TeskVideo"));
        player.AT = 1;
    }
    void TearDown() override
    {
        if (player.deviceOpen)
            closeMedium();
        PlayerSession::TearDown();
    }

    // Handles the pending messages as the message loop would.
    static void drainQueue()
    {
        for (int i = 0; i < 1000; ++i) {
            MSG msg {};
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) || msg.message == WM_QUIT)
                return;
            if (!TranslateAcceleratorA(player.mainWindow, player.acceleratorTable, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
    // Runs the message loop until done holds, for at most about eight seconds (several poll
    // ticks).
    static bool runUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 1600; ++i) {
            drainQueue();
            if (done())
                return true;
            usleep(5000);
        }
        return done();
    }
    static void typeKey(Qt::Key key)
    {
        QTest::keyClick(widgetOfWindow(player.mainWindow), key);
        drainQueue();
    }
    static std::string ask(const char* command)
    {
        char reply[128] = {};
        if (mciSendStringA(command, reply, sizeof reply, nullptr) != 0)
            return "error";
        return reply;
    }
    static long devicePosition() { return std::atol(ask("status xyzmpeg position wait").c_str()); }

    std::string copyMedium(const char* fixture, const std::string& relative)
    {
        std::filesystem::path target = prefix / relative;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(std::string(TOVALINDER_MEDIA_DIR) + "/" + fixture, target,
            std::filesystem::copy_options::overwrite_existing);
        return target.string();
    }
};

// End, and PageDown with a time step longer than what is left, both reach the end; the play that
// follows ends at once and the poll restarts the single entry.
TEST_F(DecoderPlayback, EndWithAutoPlayStartsTheMovieAgain)
{
    copyMedium("pal_vcd_open.mpg", "drive_c/PAL.MPG");
    openScriptedList("C:\\PAL.MPG");
    ASSERT_EQ(player.deviceOpen, 1) << (boxes.empty() ? "" : boxes[0].text);
    ASSERT_GT(player.timeStepMs, player.lengthMs);
    for (Qt::Key key : { Qt::Key_End, Qt::Key_PageDown, Qt::Key_End }) {
        SCOPED_TRACE(key == Qt::Key_End ? "End" : "PageDown");
        ASSERT_TRUE(runUntil([] { return devicePosition() > 500; }));
        typeKey(key);
        ASSERT_TRUE(runUntil([] {
            return player.isPlaying == 1 && ask("status xyzmpeg mode wait") == "playing"
                && devicePosition() < player.lengthMs / 2;
        })) << "mode "
            << ask("status xyzmpeg mode wait") << " at " << devicePosition();
        EXPECT_STREQ(player.currentPath, "C:\\PAL.MPG");
        EXPECT_TRUE(runUntil([] { return devicePosition() > 200; }));
    }
}

TEST_F(DecoderPlayback, EndOnTheFirstVideoCdTrackGoesOnToTheSecond)
{
    const std::filesystem::path drive = prefix / "cdrom";
    copyMedium("vcd_track.dat", "cdrom/MPEGAV/AVSEQ01.DAT");
    copyMedium("vcd_track.dat", "cdrom/MPEGAV/AVSEQ02.DAT");
    ASSERT_TRUE(setDriveForTesting('D', drive.string(), true));
    QTest::keyClick(widgetOfWindow(player.mainWindow), Qt::Key_V, Qt::ControlModifier);
    drainQueue();
    ASSERT_EQ(player.deviceOpen, 1) << (boxes.empty() ? "" : boxes[0].text);
    ASSERT_EQ(player.fileIndex, 1);
    ASSERT_TRUE(runUntil([] { return devicePosition() > 500; }));
    typeKey(Qt::Key_End);
    ASSERT_TRUE(runUntil([] {
        return player.fileIndex == 2 && player.isPlaying == 1
            && ask("status xyzmpeg mode wait") == "playing";
    })) << "entry "
        << player.fileIndex << ", mode " << ask("status xyzmpeg mode wait");
    EXPECT_STREQ(player.currentPath, "D:\\MPEGAV\\AVSEQ02.DAT");
    EXPECT_LT(devicePosition(), player.lengthMs / 2);
}

TEST_F(DecoderPlayback, PauseUpPausePlaysOnFromTheSteppedFrame)
{
    copyMedium("pal_vcd_open.mpg", "drive_c/PAL.MPG");
    openScriptedList("C:\\PAL.MPG");
    ASSERT_EQ(player.deviceOpen, 1);
    ASSERT_TRUE(runUntil([] { return devicePosition() > 1000; }));
    typeKey(Qt::Key_Pause);
    ASSERT_EQ(ask("status xyzmpeg mode wait"), "paused");
    const long paused = devicePosition();
    typeKey(Qt::Key_Up);
    // SB frames of 40 ms further, still paused.
    const long stepped = devicePosition();
    EXPECT_EQ(stepped, paused + player.SB * 40);
    EXPECT_EQ(ask("status xyzmpeg mode wait"), "paused");
    typeKey(Qt::Key_Pause);
    EXPECT_EQ(player.isPlaying, 1);
    EXPECT_EQ(ask("status xyzmpeg mode wait"), "playing");
    // The next poll follows the play; a device that stopped would make it skip a second.
    pollPlayback();
    EXPECT_GE(player.positionMs, stepped);
    EXPECT_LT(player.positionMs, stepped + 800);
    EXPECT_EQ(ask("status xyzmpeg mode wait"), "playing");
    ASSERT_TRUE(runUntil([&] { return devicePosition() > stepped + 400; }));
    EXPECT_EQ(player.isPlaying, 1);
}

} // namespace
