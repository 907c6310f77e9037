// The frame-exact cut job in the running program: the real TeskVideo driver plays a stream made by
// the fixtures script, clips are marked at pictures in the middle of groups of pictures, Shift+F12
// cuts them, and the output's first and last pictures of each clip are the pictures the device
// showed at the marks. One test per process.
#include <QTest>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/commands.h"
#include "cutter/exact_job.h"
#include "cutter/recording_list.h"
#include "platform/common_dialog.h"
#include "platform/window_internal.h"
#include "playback/transport.h"
#include "tests/cutter/command_output.h"
#include "tests/driver/driver_install.h"
#include "tests/playback/player_session.h"

namespace {

namespace fs = std::filesystem;

// The luma planes of every picture ffmpeg decodes, in display order.
std::vector<std::string> lumaPictures(const fs::path& file)
{
    std::string raw = run("ffmpeg -nostdin -v error -i '" + file.string()
        + "' -map 0:v:0 -vsync passthrough -f rawvideo -pix_fmt gray - 2>/dev/null");
    std::vector<std::string> pictures;
    const size_t size = 352 * 288;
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

std::string chosenFile;
const char* chooseFile(const OPENFILENAMEA*)
{
    return chosenFile.c_str();
}

class ExactJobTest : public PlayerSession {
protected:
    void SetUp() override
    {
        PlayerSession::SetUp();
        ASSERT_TRUE(installDriverFile(TOVALINDER_TESK_DRIVER, "qxtesk.dll", "TeskVideo"));
        player.AT = 0;
        fs::create_directories(prefix / "drive_c/CUTS");
        std::strcpy(player.WD, "C:\\CUTS\\");
        setOpenFileDialogHookForTesting(chooseFile);
        boxes.clear();
    }
    void TearDown() override
    {
        setOpenFileDialogHookForTesting(nullptr);
        PlayerSession::TearDown();
    }

    void openMedia(const char* fixture, const char* asName)
    {
        fs::path target = prefix / "drive_c" / asName;
        fs::copy_file(std::string(TOVALINDER_MEDIA_DIR) + "/" + fixture, target,
            fs::copy_options::overwrite_existing);
        source = target;
        chosenFile = target.string();
        dispatchCommand(cmdOpenVideo);
        ASSERT_EQ(player.deviceOpen, 1) << (boxes.empty() ? "" : boxes.front().text);
    }

    static void recordClip(int fromMs, int toMs)
    {
        seekTo(fromMs);
        toggleRecording();
        seekTo(toMs);
        toggleRecording();
    }

    fs::path source;
};

TEST_F(ExactJobTest, ShiftF12CutsFromThePictureShownAtTheFirstMarkToTheOneAtTheSecond)
{
    openMedia("pal_vcd_open.mpg", "PAL.MPG");
    recordClip(1220, 3500); // pictures 30 and 87 at 25 a second, both inside groups of 18
    recordClip(6100, 6900);
    ASSERT_EQ(player.clipCount, 2);
    int64_t marks[2][2];
    for (int i = 0; i < 2; ++i) {
        marks[i][0] = player.clipList[i].startFrame;
        marks[i][1] = player.clipList[i].endFrame;
        EXPECT_NEAR(double(marks[i][0]), player.clipList[i].startMs * 25 / 1000.0, 1) << i;
        EXPECT_NEAR(double(marks[i][1]), player.clipList[i].endMs * 25 / 1000.0, 1) << i;
    }
    QTest::keyClick(widgetOfWindow(player.mainWindow), Qt::Key_F12, Qt::ShiftModifier);
    for (MSG msg {}; PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT;) {
        if (!TranslateAcceleratorA(player.mainWindow, player.acceleratorTable, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Cut MPG stream to disk");
    const fs::path out = prefix / "drive_c/CUTS/00000001.mpg";
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + out.string() + "' -f null - 2>&1"), "");
    std::vector<std::string> src = lumaPictures(source), got = lumaPictures(out);
    ASSERT_EQ(int64_t(got.size()), marks[0][1] - marks[0][0] + 1 + marks[1][1] - marks[1][0] + 1);
    size_t k = 0;
    for (auto& mark : marks) {
        for (int64_t p : { mark[0], mark[1] }) {
            size_t at = p == mark[0] ? k : k + size_t(mark[1] - mark[0]);
            double own = psnr(got[at], src[size_t(p)]);
            EXPECT_GE(own, 30) << "picture " << p;
            EXPECT_GT(own, psnr(got[at], src[size_t(p - 1)]) + 1) << "picture " << p;
            EXPECT_GT(own, psnr(got[at], src[size_t(p + 1)]) + 1) << "picture " << p;
        }
        k += size_t(mark[1] - mark[0] + 1);
    }
    EXPECT_EQ(player.clipCount, 0);
    EXPECT_EQ(player.savingClips, 0);
    EXPECT_EQ(player.breakRequested, 1);
}

// Escape while the first of three clips is cut: the job stops after the group of pictures being
// written, and the output ends there, sound; the list is emptied and the program keeps running.
TEST_F(ExactJobTest, EscapeInTheFirstClipLeavesASoundShorterOutput)
{
    openMedia("pal_vcd_open.mpg", "PAL.MPG");
    recordClip(1220, 6100);
    recordClip(7000, 8000);
    recordClip(9000, 11000);
    // One message is handled per group written: Escape comes with the third group.
    setMessageBoxHook([this](HWND, const char* text, const char* caption, UINT type) {
        boxes.push_back({ text, caption, type });
        if (std::strcmp(caption, "Cut MPG stream to disk") == 0) {
            PostMessageA(player.mainWindow, WM_NULL, 0, 0);
            PostMessageA(player.mainWindow, WM_NULL, 0, 0);
            PostMessageA(player.mainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
        }
        return IDOK;
    });
    saveRecordingExact();

    const fs::path out = prefix / "drive_c/CUTS/00000001.mpg";
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + out.string() + "' -f null - 2>&1"), "");
    size_t pictures = lumaPictures(out).size();
    EXPECT_GT(pictures, 0u);
    EXPECT_LT(pictures, size_t(4.88 * 25)); // part of the first clip only
    EXPECT_EQ(player.clipCount, 0);
    EXPECT_EQ(player.savingClips, 0);
    EXPECT_EQ(player.exitRequested, 0);
}

} // namespace
