// The capture operations and marks on the real TeskVideo driver file playing a movie made with
// ffmpeg, and on the scripted test driver for the exact command strings of a picture series.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/commands.h"
#include "app/player_state.h"
#include "capture/capture.h"
#include "platform/dos_path.h"
#include "platform/mci.h"
#include "platform/testing.h"
#include "platform/win32_window.h"
#include "platform/window_internal.h"
#include "playback/poll.h"
#include "resources/program_resources.h"
#include "tests/capture/picture_fixtures.h"
#include "tests/driver/driver_install.h"
#include "tests/driver/movie_fixtures.h"
#include "tests/platform/delayed_key.h"
#include "tests/test_directory.h"

namespace fs = std::filesystem;

namespace {

// When set, the next notification that arrives during a long job plays the Escape key's part.
bool escapeOnNotify = false;

class CaptureOperations : public testing::Test {
protected:
    fs::path root, driveC;

    void SetUp() override
    {
        root = makeTestDirectory("capture-ops");
        setenv("TOVALINDER_PREFIX", (root / "prefix").c_str(), 1);
        setenv("TOVALINDER_AUDIO", "null", 1);
        resetPrefixForTesting();
        std::string c;
        ASSERT_TRUE(resolveDosPath("C:\\", c));
        driveC = c;
        ensurePlatformApplication();
        static ATOM atom = registerInternalWindowClass(
            "CaptureTestMain", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                if (m == MM_MCINOTIFY && escapeOnNotify && player.breakRequested == 0) {
                    escapeOnNotify = false;
                    player.breakRequested = 1;
                }
                return DefWindowProcA(w, m, wp, lp);
            });
        (void)atom;
        // The program's own window procedure for what a series meets: hot keys through the
        // command table, and the playback tick on every notification of the device.
        static ATOM programAtom = registerInternalWindowClass(
            "CaptureTestProgram", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                if (m == WM_COMMAND) {
                    dispatchCommand(LOWORD(wp));
                    return 0;
                }
                if (m == MM_MCINOTIFY) {
                    pollPlayback();
                    return 0;
                }
                return DefWindowProcA(w, m, wp, lp);
            });
        (void)programAtom;
        registerProgramResources();
        initPlayerState(player);
        player.mainWindow = CreateWindowExA(0, "CaptureTestMain", "Tovalinder", WS_POPUP, 0, 0, 368,
            372, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(player.mainWindow, nullptr);
        std::strcpy(player.WD, "C:\\");
        player.QU = 75;
        setBeepHook([](UINT) {});
    }
    void TearDown() override
    {
        mciCloseAllDevices();
        DestroyWindow(player.mainWindow);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) { }
        setBeepHook(nullptr);
        unsetenv("TOVALINDER_SCRIPT");
        unsetenv("TOVALINDER_SCRIPT_LOG");
        resetPrefixForTesting();
        fs::remove_all(root);
    }
    // Opens a movie fixture on the device type as the program does, with the main window as
    // parent, and marks it open as an MPEG medium.
    void openMovie(const char* file, const char* type)
    {
        char command[512];
        snprintf(command, sizeof command,
            "open %s type %s alias xyzmpeg parent %d style child wait",
            dosPathFromLinux(moviePath(file)).c_str(), type, int(valueOfHwnd(player.mainWindow)));
        ASSERT_EQ(mciSendStringA(command, nullptr, 0, nullptr), 0u) << command;
        mciSendStringA("set xyzmpeg time format milliseconds wait", nullptr, 0, nullptr);
        player.deviceOpen = 1;
        player.isMpegMedium = 1;
        player.lengthMs = 4000;
    }
    void openTeskVideo()
    {
        ASSERT_TRUE(installDriverFile(QXTESK_PATH, "qxtesk.dll", "TeskVideo"));
        openMovie("plain.mpg", "TeskVideo");
    }
    // The file names in C:\, as they are on disk: a picture has the letter case of the name
    // the program made for it.
    std::vector<std::string> filesOnC()
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(driveC))
            if (e.is_regular_file())
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Handles every pending message as the message loop does; returns how many were the
    // device's notifications.
    int runPendingMessages()
    {
        int notifications = 0;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) {
            notifications += msg.message == MM_MCINOTIFY;
            if (!TranslateAcceleratorA(player.mainWindow, player.acceleratorTable, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        return notifications;
    }
    fs::path onC(const std::string& name)
    {
        std::string linux;
        return resolveDosPath(("C:\\" + name).c_str(), linux) ? fs::path(linux) : fs::path();
    }
    long devicePosition()
    {
        char reply[256] = "";
        mciSendStringA("status xyzmpeg position wait", reply, sizeof reply, nullptr);
        return atol(reply);
    }
};

TEST_F(CaptureOperations, OneCaptureGivesOnePictureAsTheSettingsSay)
{
    openTeskVideo();
    const struct {
        int mb, jp;
        const char* file;
        bool jpeg;
        int width, height, nextNumber;
    } cases[] = {
        { 0, 0, "00000001.bmp", false, 352, 288, 1 },
        { 0, 1, "00000002.jpg", true, 352, 288, 2 },
        { 1, 0, "00000003.bmp", false, 704, 576, 6 },
        { 1, 1, "00000007.jpg", true, 704, 576, 10 },
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        player.MB = c.mb;
        player.JP = c.jp;
        capturePicture();
        expected.push_back(c.file);
        EXPECT_EQ(filesOnC(), expected) << c.file;
        Picture picture = c.jpeg ? decodeJpeg(onC(c.file)) : decodeBmp(onC(c.file));
        EXPECT_EQ(picture.width, c.width) << c.file;
        EXPECT_EQ(picture.height, c.height) << c.file;
        EXPECT_EQ(player.fileNumber, c.nextNumber) << c.file;
        if (c.mb == 1 && !c.jpeg) {
            // Four successive key frames of a moving picture: no quadrant repeats the one before.
            auto quadrant = [&](int k) {
                std::vector<Bgr> pixels;
                for (int y = 0; y < 288; y++)
                    for (int x = 0; x < 352; x++)
                        pixels.push_back(picture.at(x + 352 * (k % 2), y + 288 * (k / 2)));
                return pixels;
            };
            for (int k = 1; k < 4; k++)
                EXPECT_NE(quadrant(k), quadrant(k - 1)) << k;
        }
    }
    EXPECT_EQ(beepCount(), 0);
}

TEST_F(CaptureOperations, WorkDirectoryWithSpacesHoldsThePicture)
{
    openTeskVideo();
    fs::create_directories(driveC / "my films");
    std::strcpy(player.WD, "C:\\my films\\");
    player.MB = 0;
    player.JP = 1;
    capturePicture();
    EXPECT_EQ(decodeJpeg(driveC / "my films" / "00000001.jpg").width, 352);
    EXPECT_EQ(beepCount(), 0);
}

TEST_F(CaptureOperations, RefusalsOnlyBeep)
{
    openTeskVideo();
    int beeps = beepCount();
    player.isMpegMedium = 0;
    capturePicture();
    player.markIn = 1000;
    player.markOut = 3000;
    captureRange();
    player.isMpegMedium = 1;
    player.markOut = 1000; // marks not in order
    captureRange();
    player.markOut = 3000;
    player.timeStepMs = 0; // a series that would never advance
    captureRange();
    EXPECT_EQ(beepCount() - beeps, 4);
    EXPECT_TRUE(filesOnC().empty());
    EXPECT_EQ(player.fileNumber, 0);
    EXPECT_EQ(player.breakRequested, 1);
}

TEST_F(CaptureOperations, SeriesCapturesEveryTimeStepAndEscapeEndsIt)
{
    openTeskVideo();
    player.MB = 0;
    player.JP = 0;
    const struct {
        int markIn, markOut, stepMs;
        bool escape;
        size_t pictures;
    } cases[] = {
        { 1000, 3000, 1000, false, 2 }, { 0, 4000, 1500, false, 3 },
        { 0, 4000, 1000, true, 1 }, // Escape during the first picture: the series ends after it
    };
    for (const auto& c : cases) {
        for (const std::string& file : filesOnC())
            fs::remove(onC(file));
        player.markIn = c.markIn;
        player.markOut = c.markOut;
        player.timeStepMs = c.stepMs;
        int beeps = beepCount();
        escapeOnNotify = c.escape;
        captureRange();
        EXPECT_EQ(filesOnC().size(), c.pictures) << c.markIn << "-" << c.markOut;
        EXPECT_EQ(beepCount() - beeps, 1); // the end of the series
        EXPECT_EQ(player.markIn, 0);
        EXPECT_EQ(player.markOut, 0);
        EXPECT_EQ(player.breakRequested, 1);
        EXPECT_EQ(player.longJobDepth, 0);
    }
}

// Escape typed while the series runs reaches the window as Qt key events, behind the notifications
// that every picture's commands leave queued: the series ends after the picture being taken, and
// the key never becomes an exit request once the series is over.
TEST_F(CaptureOperations, EscapeTypedDuringASeriesEndsItBehindQueuedNotifications)
{
    DestroyWindow(player.mainWindow);
    player.mainWindow = CreateWindowExA(0, "CaptureTestProgram", "Tovalinder",
        WS_POPUP | WS_VISIBLE, 0, 0, 368, 372, nullptr, nullptr, nullptr, nullptr);
    player.acceleratorTable = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(1800));
    ASSERT_NE(player.acceleratorTable, nullptr);
    openTeskVideo();
    runPendingMessages();
    player.MB = 0;
    player.JP = 0;
    player.markIn = 0;
    player.markOut = 6000;
    player.timeStepMs = 100; // 60 pictures
    // Escape is typed some way into the series, when the series' pump has let Qt's event loop
    // run 20 times.
    size_t picturesWhenTyped = 0;
    DelayedKey escape(widgetOfWindow(player.mainWindow), 20, Qt::Key_Escape, "\x1b",
        [&] { picturesWhenTyped = filesOnC().size(); });
    escape.start();
    captureRange();
    const size_t pictures = filesOnC().size();
    EXPECT_GE(picturesWhenTyped, 3u);
    // The picture being taken when the key came is finished; no further one is begun.
    EXPECT_LE(pictures, picturesWhenTyped + 1) << "the series went on after Escape";
    EXPECT_EQ(player.breakRequested, 1);
    EXPECT_EQ(player.markIn, 0);
    EXPECT_EQ(player.markOut, 0);
    // The notifications were still queued when the series ended; handling them and whatever
    // else is pending leaves the program running.
    EXPECT_GT(runPendingMessages(), 0);
    EXPECT_EQ(player.exitRequested, 0);
}

TEST_F(CaptureOperations, MarksFollowTheDevicePosition)
{
    openTeskVideo();
    mciSendStringA("seek xyzmpeg to 2000 wait", nullptr, 0, nullptr);
    setMarkIn();
    EXPECT_EQ(player.markIn, 2000);
    EXPECT_EQ(player.positionMs, 2000);
    mciSendStringA("seek xyzmpeg to 3000 wait", nullptr, 0, nullptr);
    setMarkOut();
    EXPECT_EQ(player.markOut, 3000);
    EXPECT_EQ(player.positionMs, 3000);

    const struct {
        void (*operation)();
        int positionMs, markIn, markOut;
    } cases[] = {
        { seekToMarkIn, 2000, 2000, 3000 },
        { seekToMarkOut, 3000, 2000, 3000 },
        { markInToStart, 0, 0, 3000 },
        { markOutToEnd, 4000, 0, 4000 },
    };
    for (const auto& c : cases) {
        c.operation();
        EXPECT_EQ(player.positionMs, c.positionMs);
        EXPECT_EQ(player.markIn, c.markIn);
        EXPECT_EQ(player.markOut, c.markOut);
        if (c.positionMs < 4000) {
            EXPECT_EQ(devicePosition(), c.positionMs);
        }
    }
}

TEST_F(CaptureOperations, SeriesSendsSeekStepAndCaptureAndGoesOnAfterAFailedCapture)
{
    ASSERT_TRUE(installDriverFile(SCRIPTED_DRIVER_PATH, "scripted.dll", "TeskVideo"));
    std::string script = (root / "script.txt").string(), log = (root / "log.txt").string();
    std::ofstream(script) << "capture xyzmpeg as C:\\00000002.jpg wait notify => 277\n";
    setenv("TOVALINDER_SCRIPT", script.c_str(), 1);
    setenv("TOVALINDER_SCRIPT_LOG", log.c_str(), 1);
    openMovie("plain.mpg", "TeskVideo");
    fs::remove(log);
    player.MB = 0;
    player.JP = 1;
    player.markIn = 10000;
    player.markOut = 40000;
    player.timeStepMs = 10000;
    int beeps = beepCount();
    captureRange();
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<std::string> expected { "stop xyzmpeg wait" };
    for (int k = 1; k <= 3; k++) {
        expected.push_back("seek xyzmpeg to " + std::to_string(k * 10000) + " wait");
        expected.push_back("stop xyzmpeg wait notify");
        expected.push_back("step xyzmpeg by 1 key wait notify");
        expected.push_back(
            "capture xyzmpeg as C:\\0000000" + std::to_string(k) + ".jpg wait notify");
    }
    EXPECT_EQ(lines, expected);
    // The failed capture beeps; the series goes on and beeps once at its end.
    EXPECT_EQ(beepCount() - beeps, 2);
    EXPECT_EQ(player.fileNumber, 3);
}

} // namespace
