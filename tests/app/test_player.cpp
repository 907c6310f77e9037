// The program from start-up to exit on the real platform (offscreen Qt, a fresh prefix): the first
// state and window, the main menu, hot keys typed as real key events, the Escape protocol, and the
// exit that waits for a long job. The subsystem operations are recording stand-ins. Like the
// program, each test starts the player once per process (CTest runs every test on its own).
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/message_loop.h"
#include "app/player_state.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "platform/dos_path.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "platform/win32_entry.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "platform/window_internal.h"
#include "resources/program_resources.h"
#include "tests/app/operation_log.h"

namespace {

// A 640 x 480 screen unless TOVALINDER_TEST_SCREEN_WIDTH asks for another width; set before the
// Qt application exists.
struct ScreenSetup {
    ScreenSetup()
    {
        const char* width = std::getenv("TOVALINDER_TEST_SCREEN_WIDTH");
        FILE* file = std::fopen(config.c_str(), "w");
        std::fprintf(file,
            "{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":%s,\"height\":480,"
            "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}",
            width ? width : "640");
        std::fclose(file);
        std::string platform = "offscreen:configfile=" + config;
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    }
    ~ScreenSetup() { std::filesystem::remove(config); }
    std::string config = std::filesystem::temp_directory_path()
        / ("tovalinder-screen-" + std::to_string(::getpid()) + ".json");
} screenSetup;

struct Box {
    std::string text;
    std::string caption;
    UINT type;
};

class Player : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefix = std::filesystem::temp_directory_path()
            / ("tovalinder-app-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(prefix);
        setenv("TOVALINDER_PREFIX", prefix.c_str(), 1);
        // The user's videos directory, where outputs go by default, lies in the prefix too.
        videos = prefix / "my videos";
        std::filesystem::create_directories(videos);
        std::filesystem::create_directories(prefix / "config");
        std::ofstream(prefix / "config/user-dirs.dirs")
            << "# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"" << videos.string() << "\"\n";
        setenv("XDG_CONFIG_HOME", (prefix / "config").c_str(), 1);
        resetPrefixForTesting();
        prefixDirectory();
        // The decoder device is registered already, so start-up shows no restart notice.
        WritePrivateProfileStringA("mci", "TeskVideo", "QXTESK.DLL", "system.ini");
        registerProgramResources();
        boxes.clear();
        setMessageBoxHook([this](HWND, const char* text, const char* caption, UINT type) {
            boxes.push_back({ text, caption, type });
            return IDOK;
        });
        operationLog().clear();
    }
    void TearDown() override
    {
        if (player.mainWindow && IsWindow(player.mainWindow))
            DestroyWindow(player.mainWindow);
        drainQueue();
        setMessageBoxHook(nullptr);
        setPopupMenuHook(nullptr);
        std::filesystem::remove_all(prefix);
    }

    bool start(const char* arguments = "", HINSTANCE previous = nullptr)
    {
        int code = -1;
        bool running = startPlayer(GetModuleHandleA(nullptr), previous,
            const_cast<char*>(arguments), SW_SHOWNORMAL, code);
        EXPECT_EQ(code, 0);
        return running;
    }

    // Handles every message pending now, as the message loop would.
    static void drainQueue()
    {
        for (int i = 0; i < 1000; ++i) {
            MSG msg {};
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                return;
            if (msg.message == WM_QUIT)
                return;
            if (!TranslateAcceleratorA(player.mainWindow, player.acceleratorTable, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }

    static void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(widgetOfWindow(player.mainWindow), key, modifiers);
        drainQueue();
    }

    std::filesystem::path prefix;
    std::filesystem::path videos;
    std::vector<Box> boxes;
    static inline int counter = 0;
};

TEST_F(Player, StartsIdleWithTheFirstState)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(boxes.empty()) << boxes.front().text; // a 640-wide screen: no warning

    char expected[displayTextSize];
    std::memset(expected, ' ', sizeof expected);
    std::memcpy(expected, "TOVALINDER V1.72 1998", 22);
    EXPECT_EQ(std::memcmp(player.displayText, expected, sizeof expected), 0);
    EXPECT_EQ(player.lengthMs, 1);
    EXPECT_EQ(player.PW, 652);
    EXPECT_EQ(player.PH, 489);
    EXPECT_EQ(player.timeStepMs, 25000);
    EXPECT_EQ(player.breakRequested, 1);
    EXPECT_EQ(player.displayTimerId, 200u);

    RECT rect {};
    ASSERT_TRUE(GetWindowRect(player.mainWindow, &rect));
    EXPECT_EQ(rect.left, 136);
    EXPECT_EQ(rect.top, 54);
    EXPECT_EQ(rect.right - rect.left, 368);
    EXPECT_EQ(rect.bottom - rect.top, 372);

    // The program path comes from the quoted command line. The work directory is the user's
    // videos directory, stored as such on this first run, and the options page's fallback.
    const std::string path = player.programPath;
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.find('"'), std::string::npos);
    EXPECT_EQ(std::string(player.programDirectory), path.substr(0, path.find_last_of('\\') + 1));
    const std::string videosDos = dosPathFromLinux(videos.string()) + "\\";
    EXPECT_EQ(std::string(player.WD), videosDos);
    EXPECT_EQ(std::string(player.defaultWorkDirectory), videosDos);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tesk\\Tesk\\Settings", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    char stored[128] = "";
    DWORD size = sizeof stored;
    ASSERT_EQ(RegQueryValueExA(key, "WD", nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size),
        ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(std::string(stored), videosDos);
}

TEST_F(Player, AStoredWorkDirectoryIsKept)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tesk\\Tesk\\Settings", 0, nullptr,
                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const char stored[] = "C:\\CLIPS\\";
    ASSERT_EQ(
        RegSetValueExA(key, "WD", 0, REG_SZ, reinterpret_cast<const BYTE*>(stored), sizeof stored),
        ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(start());
    EXPECT_STREQ(player.WD, stored);
    EXPECT_EQ(std::string(player.defaultWorkDirectory), dosPathFromLinux(videos.string()) + "\\");
}

TEST_F(Player, MainMenuHasItsTextsAndStates)
{
    ASSERT_TRUE(start());
    const struct {
        const char* text;
        bool grayed;
    } items[] = {
        { "&Open Video\tCtrl+O", false },
        { "Play &VideoCD \tCtrl+V", false },
        { "&Use Other Device\tCtrl+U", true },
        { "Skip All &Recording\tCtrl+N", true },
        { "Driver &Speed Test", true },
        { "Video &Information", true },
        { "&About Tovalinder", false },
        { "&Exit", false },
    };
    ASSERT_EQ(GetMenuItemCount(player.mainMenu), 8);
    for (int i = 0; i < 8; ++i) {
        char text[128] = {};
        GetMenuStringA(player.mainMenu, UINT(i), text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, items[i].text);
        const bool grayed = GetMenuState(player.mainMenu, UINT(i), MF_BYPOSITION) & MF_GRAYED;
        EXPECT_EQ(grayed, items[i].grayed) << items[i].text;
    }
    EXPECT_EQ(GetSubMenu(player.mainMenu, 2), player.deviceMenu);
    EXPECT_EQ(GetMenuItemCount(player.deviceMenu), 0); // no scan with MO 1 and no "/d"
}

TEST_F(Player, CtrlDOpensTheMenuAtTheMainMenuButton)
{
    ASSERT_TRUE(start());
    POINT shown { -1, -1 };
    setPopupMenuHook([&](HMENU menu, int x, int y) -> UINT {
        EXPECT_EQ(menu, player.mainMenu);
        shown = { x, y };
        return cmdAbout;
    });
    typeKey(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(shown.x, 136 + 37);
    EXPECT_EQ(shown.y, 54 + 37);
    EXPECT_EQ(operationLog(), std::vector<std::string> { "showOptionsSheet" });
}

TEST_F(Player, HotKeysReachTheirCommands)
{
    ASSERT_TRUE(start());
    player.deviceOpen = 1;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* operation;
    } keys[] = {
        { Qt::Key_F9, Qt::NoModifier, "toggleRecording" },
        { Qt::Key_F12, Qt::NoModifier, "saveRecording" },
        { Qt::Key_F12, Qt::ShiftModifier, "saveRecordingExact" },
        { Qt::Key_PageDown, Qt::NoModifier, "seekForward" },
        { Qt::Key_Up, Qt::NoModifier, "stepForward" },
        { Qt::Key_Delete, Qt::NoModifier, "openNextEntry" },
        { Qt::Key_F5, Qt::ControlModifier, "seekToMarkIn" },
        { Qt::Key_5, Qt::ControlModifier, "seekToTenth 5" },
        { Qt::Key_Plus, Qt::KeypadModifier, "applyVolume" },
        { Qt::Key_O, Qt::ControlModifier, "openVideoFile" },
        { Qt::Key_B, Qt::ControlModifier, "captureRange" },
        { Qt::Key_Tab, Qt::NoModifier, "cycleAudioChannel" },
    };
    for (const auto& k : keys) {
        operationLog().clear();
        typeKey(k.key, k.modifiers);
        ASSERT_FALSE(operationLog().empty()) << k.operation;
        EXPECT_EQ(operationLog().front(), k.operation);
    }
    typeKey(Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(player.timeStepMs, 3000);
    typeKey(Qt::Key_0, Qt::AltModifier);
    EXPECT_EQ(player.timeStepMs, 25000);
}

TEST_F(Player, RightClickDoesNothing)
{
    ASSERT_TRUE(start());
    player.deviceOpen = 1;
    QWidget* widget = widgetOfWindow(player.mainWindow);
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, QPoint(60, 44));
    drainQueue();
    EXPECT_EQ(player.draggingPosition, 0);
    EXPECT_TRUE(operationLog().empty());
}

TEST_F(Player, EscapeWithoutAJobExitsWithinASecond)
{
    ASSERT_TRUE(start());
    typeKey(Qt::Key_Escape);
    EXPECT_EQ(player.exitRequested, 1);
    const auto before = std::chrono::steady_clock::now();
    const int code = runMessageLoop();
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_EQ(code, 0);
    // The exit takes about a second of timer ticks; the bound is loose so that a loaded machine
    // does not fail it, while an exit that waits for something else still does.
    EXPECT_LT(seconds, 5.0);
    EXPECT_FALSE(IsWindow(player.mainWindow));
    EXPECT_EQ(player.workBuffer, nullptr);
}

TEST_F(Player, EscapeDuringALongJobOnlyEndsTheJob)
{
    ASSERT_TRUE(start());
    beginLongJob();
    typeKey(Qt::Key_Escape);
    EXPECT_EQ(player.breakRequested, 1);
    EXPECT_EQ(player.exitRequested, 0);
    endLongJob();
    typeKey(Qt::Key_Escape); // the job has ended: the second Escape requests the exit
    EXPECT_EQ(player.exitRequested, 1);
}

TEST_F(Player, EscapeTypedAsAJobEndsNeverRequestsTheExit)
{
    ASSERT_TRUE(start());
    beginLongJob();
    // Typed during the job's last step, after its last look at the queue: the key was meant to
    // stop the job, and is taken only after the job has ended.
    QTest::keyClick(widgetOfWindow(player.mainWindow), Qt::Key_Escape);
    QTest::keyClick(widgetOfWindow(player.mainWindow), Qt::Key_Escape);
    endLongJob();
    drainQueue();
    EXPECT_EQ(player.breakRequested, 1);
    EXPECT_EQ(player.exitRequested, 0);
    typeKey(Qt::Key_Escape); // typed after the job: the exit
    EXPECT_EQ(player.exitRequested, 1);
}

TEST_F(Player, TheExitWaitsForARunningJob)
{
    ASSERT_TRUE(start());
    uint8_t* buffer = player.workBuffer;
    beginLongJob();
    runButtonAction(12); // Power off while the job pumps messages
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1300);
    while (std::chrono::steady_clock::now() < until)
        pumpOneMessage();
    EXPECT_TRUE(IsWindow(player.mainWindow)); // the tick came and left the job its resources
    EXPECT_EQ(player.workBuffer, buffer);
    endLongJob();
    EXPECT_EQ(runMessageLoop(), 0);
    EXPECT_FALSE(IsWindow(player.mainWindow));
}

TEST_F(Player, WindowManagerCloseTakesTheOrderlyExit)
{
    ASSERT_TRUE(start());
    PostMessageA(player.mainWindow, WM_CLOSE, 0, 0);
    drainQueue();
    EXPECT_TRUE(IsWindow(player.mainWindow));
    EXPECT_EQ(player.exitRequested, 1);
    EXPECT_EQ(runMessageLoop(), 0);
}

TEST_F(Player, ScreenSaverIsRefusedOnlyWhilePlaying)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(SendMessageA(player.mainWindow, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    player.deviceOpen = 1;
    EXPECT_EQ(SendMessageA(player.mainWindow, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    player.isPlaying = 1;
    EXPECT_EQ(SendMessageA(player.mainWindow, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
    player.deviceOpen = 0;
}

TEST_F(Player, TheCommandLineFileAndHandedOverFilesAreOpened)
{
    // A relative path, taken against the current directory; the switch still counts.
    const std::string here = std::filesystem::current_path().string();
    ASSERT_TRUE(start("/d \"a movie.mpg\""));
    EXPECT_EQ(player.useOtherDevices, 1);
    const std::string named = dosPathFromLinux(here + "/a movie.mpg");
    ASSERT_FALSE(operationLog().empty());
    EXPECT_EQ(operationLog().back(), "openVideoFileNamed " + named);

    // A later launch's file arrives as WM_COPYDATA and is opened the same way, except while a
    // cut job runs, when it is refused with the beep as Ctrl+O is.
    std::string path = "Z:\\films\\b.mpg";
    COPYDATASTRUCT data { copyDataOpenFile, DWORD(path.size() + 1), path.data() };
    operationLog().clear();
    EXPECT_EQ(SendMessageA(player.mainWindow, WM_COPYDATA, 0, LPARAM(&data)), 1);
    EXPECT_EQ(operationLog(), std::vector<std::string> { "openVideoFileNamed Z:\\films\\b.mpg" });
    operationLog().clear();
    player.savingClips = 1;
    const int beeps = beepCount();
    SendMessageA(player.mainWindow, WM_COPYDATA, 0, LPARAM(&data));
    player.savingClips = 0;
    EXPECT_TRUE(operationLog().empty());
    EXPECT_EQ(beepCount(), beeps + 1);
}

TEST_F(Player, UsageBoxEndsTheStartWithoutAWindow)
{
    EXPECT_FALSE(start("/dummy /?"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Help Msg");
    EXPECT_EQ(boxes[0].text,
        "Usage: TOVAL [option]\r\noption:\r\n\t/d\tAlso using other device\r\n\t/?\tThis help "
        "message");
    EXPECT_EQ(boxes[0].type, MB_ICONQUESTION);
    EXPECT_EQ(player.useOtherDevices, 1); // "/d" inside the longer switch "/dummy" counts
    EXPECT_EQ(player.mainWindow, nullptr);
}

TEST_F(Player, APreviousInstanceOnlyBeeps)
{
    const int beeps = beepCount();
    EXPECT_FALSE(start("", reinterpret_cast<HINSTANCE>(1)));
    EXPECT_EQ(beepCount(), beeps + 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(player.mainWindow, nullptr);
}

TEST_F(Player, ScreenWidthOtherThan640IsWarnedAbout)
{
    if (!std::getenv("TOVALINDER_TEST_SCREEN_WIDTH"))
        GTEST_SKIP() << "runs in the 800-wide screen variant";
    ASSERT_TRUE(start());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "Best setting for Tovalinder\r\nis 640 x 480 screen resolution");
    EXPECT_EQ(boxes[0].caption, "Warning !!!");
    EXPECT_EQ(player.PW, 812);
}

} // namespace
