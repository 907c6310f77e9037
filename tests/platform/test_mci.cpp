// The MCI string channel: parsing, sysinfo over system.ini, driver loading from the system
// directory, the alias table, notifications through the message queue and "wait", with the real
// TeskVideo driver file, the built-in system devices and the scripted test driver.
#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "platform/dos_path.h"
#include "platform/mci.h"
#include "platform/mci_parser.h"
#include "platform/win32_window.h"
#include "platform/window_internal.h"
#include "tests/driver/driver_install.h"
#include "tests/driver/movie_fixtures.h"

namespace {

// Runs MCI command strings against a private directory tree and checks error codes, reply texts,
// windows and posted notifications. SetUp() points the platform at an empty prefix and creates the
// window that serves as video parent and notification target. A test then usually installs a
// driver, opens a movie under the alias xyzmpeg with openMovie(), and goes on through send() or
// ask(). Since the alias is fixed, a device must be closed before the next one is opened.
// notifications() is the part that runs the event loop and reads the queue.
class MciChannel : public testing::Test {
protected:
    std::filesystem::path prefix;
    HWND mainWindow = nullptr;

    void SetUp() override
    {
        // Process id and test name keep tests that run at the same time out of each other's
        // directories. What an earlier run left under the same name is removed first.
        prefix = std::filesystem::temp_directory_path()
            / ("mci-test-" + std::to_string(getpid()) + "-"
                + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(prefix);
        // The variable has to be set before resetPrefixForTesting(), so that the prefix in use
        // afterwards is this one.
        setenv("TOVALINDER_PREFIX", prefix.c_str(), 1);
        setenv("TOVALINDER_AUDIO", "null", 1);
        resetPrefixForTesting();
        ensurePlatformApplication();
        // SetUp() runs for each test, but the static registers the class once per process. The
        // window procedure does nothing of its own, because the tests read notifications straight
        // from the queue.
        static ATOM atom = registerInternalWindowClass("MciTestMain",
            [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); });
        (void)atom;
        mainWindow = CreateWindowExA(
            0, "MciTestMain", "main", WS_POPUP, 0, 0, 368, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mainWindow, nullptr);
    }
    void TearDown() override
    {
        // Devices are closed while their parent window still exists. The queue is emptied last, so
        // that no message left by this test is counted by the next.
        mciCloseAllDevices();
        DestroyWindow(mainWindow);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) { }
        std::filesystem::remove_all(prefix);
    }
    MCIERROR send(const std::string& command, std::string* reply = nullptr, HWND callback = nullptr)
    {
        // The buffer starts as an empty string, so a command that writes no answer gives an empty
        // reply. The reply is copied on failure too.
        char buffer[256] = "";
        MCIERROR result = mciSendStringA(command.c_str(), buffer, sizeof buffer, callback);
        if (reply)
            *reply = buffer;
        return result;
    }
    std::string ask(const std::string& command)
    {
        std::string reply;
        // Folds failure into the text "error", which keeps it distinct from a command that
        // succeeds with an empty answer.
        return send(command, &reply) == 0 ? reply : "error";
    }
    // The MM_MCINOTIFY messages that arrive within the time.
    std::vector<MSG> notifications(int waitMs, size_t count = 1)
    {
        // Returns as soon as count messages are found, otherwise when the time is up, so a check
        // that nothing arrives costs the full wait. Qt events are processed in each turn to let
        // playback go on. Other messages taken from the queue are dropped without being
        // dispatched.
        std::vector<MSG> found;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (found.size() < count && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                if (msg.message == MM_MCINOTIFY)
                    found.push_back(msg);
        }
        return found;
    }
    std::string openMovie(const char* file, const char* type)
    {
        std::string dos = dosPathFromLinux(moviePath(file));
        char text[512];
        // The parent handle travels through the command string as a decimal number, which is why
        // it goes through valueOfHwnd().
        snprintf(text, sizeof text, "open %s type %s alias xyzmpeg parent %d style child wait",
            dos.c_str(), type, int(valueOfHwnd(mainWindow)));
        return text;
    }
};

TEST(MciParser, SplitsWordsAndOpenKeywords)
{
    std::vector<std::string> words;
    // Runs of spaces and tabs count as one separator, and those at the ends give no empty words.
    EXPECT_EQ(splitMciWords("  play   xyzmpeg\tfrom 0 ", words), 0u);
    EXPECT_EQ(words, (std::vector<std::string> { "play", "xyzmpeg", "from", "0" }));
    EXPECT_EQ(splitMciWords("capture x as \"C:\\A B.BMP\" wait", words), 0u);
    // A quoted part is one word without its quotes. Index 3 also shows that the list is replaced,
    // not appended to: "0" from the first call would otherwise still stand there.
    EXPECT_EQ(words.at(3), "C:\\A B.BMP");

    // A missing value has its own error for text options and for the numeric parent. A parent must
    // be an unsigned number to its last character and in range, so 12x is refused, not read as 12.
    const struct {
        const char* text;
        MCIERROR error;
    } errors[] = {
        { "", MCIERR_MISSING_COMMAND_STRING },
        { "   ", MCIERR_MISSING_COMMAND_STRING },
        { "play", MCIERR_MISSING_DEVICE_NAME },
        { "capture x as \"C:\\A", MCIERR_NO_CLOSING_QUOTE },
        { "open a.mpg type", MCIERR_MISSING_STRING_ARGUMENT },
        { "open a.mpg alias", MCIERR_MISSING_STRING_ARGUMENT },
        { "open a.mpg parent", MCIERR_MISSING_PARAMETER },
        { "open a.mpg parent -5", MCIERR_BAD_INTEGER },
        { "open a.mpg parent 12x", MCIERR_BAD_INTEGER },
        { "open a.mpg parent 99999999999999999999999", MCIERR_BAD_INTEGER },
        { "open a.mpg style sideways", MCIERR_BAD_CONSTANT },
        { "open a.mpg colour red", MCIERR_UNRECOGNIZED_KEYWORD },
    };
    MciCommandLine line;
    for (const auto& e : errors)
        EXPECT_EQ(parseMciCommand(e.text, line), e.error) << e.text;
    EXPECT_EQ(parseMciCommand(std::string(maxMciCommandChars + 1, 'a').c_str(), line),
        MCIERR_PARAM_OVERFLOW);
    // The verb and device already make two words, so adding maxMciWords more goes past the limit.
    std::string many = "status x";
    for (size_t i = 0; i < maxMciWords; i++)
        many += " w";
    EXPECT_EQ(parseMciCommand(many.c_str(), line), MCIERR_PARAM_OVERFLOW);

    // Keywords are recognized in any case and the verb is stored in lower case, while device, type
    // and alias keep the spelling they were given.
    ASSERT_EQ(
        parseMciCommand("OPEN ==CDI Type TeskVideo ALIAS xyzmpeg parent 42 style child WAIT", line),
        0u);
    EXPECT_EQ(line.verb, "open");
    EXPECT_EQ(line.device, "==CDI");
    EXPECT_EQ(line.type, "TeskVideo");
    EXPECT_EQ(line.alias, "xyzmpeg");
    EXPECT_TRUE(
        line.hasParent && line.parent == 42 && line.styleChild && line.wait && !line.notify);
    // wait and notify become flags and are taken out of the arguments, which keep the remaining
    // words in order.
    ASSERT_EQ(parseMciCommand("step xyzmpeg by 1 key wait notify", line), 0u);
    EXPECT_EQ(line.arguments, (std::vector<std::string> { "by", "1", "key" }));
    EXPECT_TRUE(line.wait && line.notify);
}

TEST_F(MciChannel, SysinfoListsTheDeviceTypesOfSystemIni)
{
    std::string reply;
    // wait and notify can be combined: the reply is there on return, and the notification is still
    // posted to the callback window.
    ASSERT_EQ(send("sysinfo all quantity wait notify", &reply, mainWindow), 0u);
    EXPECT_EQ(reply, "7");
    auto posted = notifications(200);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, MCI_NOTIFY_SUCCESSFUL);
    // Names are numbered from 1, so with 7 entries both 0 and 8 are out of range.
    EXPECT_EQ(ask("sysinfo all name 1 wait"), "MpegVideo");
    EXPECT_EQ(ask("sysinfo all name 7 wait"), "Sequencer");
    EXPECT_EQ(send("sysinfo all name 8 wait"), MCIERR_OUTOFRANGE);
    EXPECT_EQ(send("sysinfo all name 0 wait"), MCIERR_OUTOFRANGE);
    EXPECT_EQ(send("sysinfo all name x wait"), MCIERR_BAD_INTEGER);
    // Installing a driver also adds its type to the list, at the end, which turns 7 entries into
    // 8.
    ASSERT_TRUE(installDriverFile(QXTESK_PATH, "qxtesk.dll", "TeskVideo"));
    EXPECT_EQ(ask("sysinfo all quantity wait"), "8");
    EXPECT_EQ(ask("sysinfo all name 8 wait"), "TeskVideo");
    EXPECT_EQ(ask("sysinfo all quantity open wait"), "0");
    // Room for one character and the terminator. A reply that does not fit is an error, not a
    // shortened text.
    char small[2];
    EXPECT_EQ(mciSendStringA("sysinfo all name 1 wait", small, sizeof small, nullptr),
        MCIERR_PARAM_OVERFLOW);
}

TEST_F(MciChannel, DriverFilesLoadFromTheSystemDirectory)
{
    // The same command is sent at each stage below; what changes is the [mci] entry and the file
    // behind it.
    std::string open = openMovie("plain.mpg", "TeskVideo");
    // Not in [mci] at all, then named there but the file is missing.
    EXPECT_EQ(send(open), MCIERR_INVALID_DEVICE_NAME);
    // Writes just the entry, without putting a file in the system directory.
    ASSERT_TRUE(WritePrivateProfileStringA("mci", "TeskVideo", "qxtesk.dll", "system.ini"));
    EXPECT_EQ(send(open), MCIERR_CANNOT_LOAD_DRIVER);
    // The open chain's last resort, the system's MPEG device, still plays the file.
    EXPECT_EQ(send(openMovie("plain.mpg", "MpegVideo")), 0u);
    // The system device opens the movie but does not know this command.
    EXPECT_EQ(send("ratecontrol xyzmpeg off wait"), MCIERR_UNRECOGNIZED_COMMAND);
    EXPECT_EQ(send("close xyzmpeg"), 0u);
    // A file that is no driver.
    ASSERT_TRUE(installDriverFile(MAKE_MOVIES_SCRIPT, "qxtesk.dll", "TeskVideo"));
    EXPECT_EQ(send(open), MCIERR_CANNOT_LOAD_DRIVER);
    ASSERT_TRUE(installDriverFile(QXTESK_PATH, "qxtesk.dll", "TeskVideo"));
    ASSERT_EQ(send(open), 0u);
    // The first open still holds the alias, so an identical one is refused.
    EXPECT_EQ(send(open), MCIERR_DEVICE_OPEN);
    EXPECT_EQ(ask("info xyzmpeg product wait"), "TeskVideo MPEG-1 Decoder");
    EXPECT_EQ(send("status nosuchalias length wait"), MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(send("close nosuchalias"), MCIERR_INVALID_DEVICE_NAME);
    // A driver file path in [mci] never leaves the system directory.
    ASSERT_TRUE(WritePrivateProfileStringA("mci", "Other", "..\\qxtesk.dll", "system.ini"));
    EXPECT_EQ(send("open Other alias other wait"), MCIERR_CANNOT_LOAD_DRIVER);
}

// Steps of any size, from the command string, stop at the first or the last frame.
TEST_F(MciChannel, HugeStepsStopAtTheEnds)
{
    ASSERT_TRUE(installDriverFile(QXTESK_PATH, "qxtesk.dll", "TeskVideo"));
    ASSERT_EQ(send(openMovie("plain.mpg", "TeskVideo")), 0u);
    // With frames as the unit, the positions below can be compared as frame numbers.
    ASSERT_EQ(send("set xyzmpeg time format frames wait"), 0u);
    // Frames count from 0, so the last is the length less one: the movie that ends at 99 in the
    // notification test has 100 frames.
    const std::string last = std::to_string(std::stoll(ask("status xyzmpeg length wait")) - 1);
    // The step sizes are the limits of a signed 64-bit integer, where adding to the position or
    // negating the step would overflow. Reverse does not turn a negative step into a forward one:
    // from 50, both signs with reverse end at 0.
    const struct {
        const char* before;
        const char* step;
        std::string position;
    } cases[] = {
        { "seek xyzmpeg to end wait", "step xyzmpeg by 9223372036854775807 wait", last },
        { "seek xyzmpeg to 50 wait", "step xyzmpeg by -9223372036854775808 wait", "0" },
        { "seek xyzmpeg to 50 wait", "step xyzmpeg by -9223372036854775808 reverse wait", "0" },
        { "seek xyzmpeg to 50 wait", "step xyzmpeg by 9223372036854775807 reverse wait", "0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // Steps are relative, so each case first seeks to a known frame.
        ASSERT_EQ(send(c.before), 0u);
        EXPECT_EQ(send(c.step), 0u);
        EXPECT_EQ(ask("status xyzmpeg position wait"), c.position);
    }
}

TEST_F(MciChannel, VideoWindowIsAChildOfTheParentAndShowsFrames)
{
    ASSERT_TRUE(installDriverFile(QXTESK_PATH, "qxtesk.dll", "TeskVideo"));
    ASSERT_EQ(send(openMovie("AVSEQ01.DAT", "TeskVideo")), 0u);
    // The handle comes back as decimal text and has to be converted before it can be used as a
    // window.
    HWND video = hwndFromValue(uintptr_t(atoll(ask("status xyzmpeg window handle wait").c_str())));
    ASSERT_TRUE(IsWindow(video));
    EXPECT_EQ(GetParent(video), mainWindow);
    EXPECT_EQ(ask("where xyzmpeg source wait"), "0 0 352 288");
    EXPECT_EQ(ask("capability xyzmpeg windows wait"), "1");
    ASSERT_EQ(send("seek xyzmpeg to 2000 wait"), 0u);
    MoveWindow(video, 0, 70, 176, 144, TRUE);
    // Paints the current frame at the new size; the window image is read only after this.
    ASSERT_EQ(send("update xyzmpeg paint wait"), 0u);
    QImage* image = windowImage(video);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(176, 144));
    // Every 8th pixel in both directions gives 22 by 18, or 396 samples. More than 50 of them must
    // be brighter than 40, which a black window cannot reach.
    int bright = 0;
    for (int y = 0; y < image->height(); y += 8)
        for (int x = 0; x < image->width(); x += 8)
            bright += qGray(image->pixel(x, y)) > 40;
    EXPECT_GT(bright, 50);
    EXPECT_EQ(send("close xyzmpeg"), 0u);
    // The video window belongs to the device and goes away with it.
    EXPECT_FALSE(IsWindow(video));
}

TEST_F(MciChannel, NotifyArrivesThroughTheQueueAfterTheCommand)
{
    ASSERT_TRUE(installDriverFile(QXTESK_PATH, "qxtesk.dll", "TeskVideo"));
    ASSERT_EQ(send(openMovie("plain.mpg", "TeskVideo")), 0u);
    EXPECT_EQ(ask("sysinfo all quantity open wait"), "1");
    // The callback window has to be passed along, as it is where the notification is posted.
    ASSERT_EQ(send("set xyzmpeg time format frames wait notify", nullptr, mainWindow), 0u);
    auto posted = notifications(200);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, mainWindow);
    EXPECT_EQ(posted[0].wParam, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_GT(posted[0].lParam, 0);
    // A failing command posts nothing.
    EXPECT_NE(send("seek xyzmpeg to 100000 wait notify", nullptr, mainWindow), 0u);
    EXPECT_TRUE(notifications(50).empty());

    // Play without wait returns at once; the notification comes when the end is reached.
    ASSERT_EQ(send("seek xyzmpeg to 90 wait"), 0u);
    // Starting at frame 90 leaves a short stretch to the end at 99, well within the 5 seconds
    // allowed below.
    ASSERT_EQ(send("play xyzmpeg notify", nullptr, mainWindow), 0u);
    // Asked before any notification is awaited: the mode shows that play returned while the movie
    // was still running.
    EXPECT_EQ(ask("status xyzmpeg mode wait"), "playing");
    posted = notifications(5000);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(ask("status xyzmpeg mode wait"), "stopped");
    // After the end the position stays on the last frame and does not move one past it.
    EXPECT_EQ(ask("status xyzmpeg position wait"), "99");
    // Playing to a frame with wait returns when it is shown.
    ASSERT_EQ(send("play xyzmpeg from 0 to 30 wait"), 0u);
    EXPECT_EQ(ask("status xyzmpeg position wait"), "30");
    // A stop aborts a pending play notification.
    ASSERT_EQ(send("play xyzmpeg notify", nullptr, mainWindow), 0u);
    // The stop itself asks for no notification, so the single message found afterwards belongs to
    // the interrupted play.
    ASSERT_EQ(send("stop xyzmpeg wait"), 0u);
    posted = notifications(200);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, MCI_NOTIFY_ABORTED);
}

TEST_F(MciChannel, SystemDevicesForEveryFormat)
{
    const struct {
        const char* file;
        const char* type;
        const char* source;
    } cases[] = {
        { "movie.avi", "avivideo", "0 0 320 240" },
        { "movie.mov", "QTWVideo", "0 0 320 240" },
        { "anim.flc", "Animation1", "0 0 160 120" },
        { "plain.mpg", "MpegVideo", "0 0 352 288" },
    };
    // Each round closes its device, which frees the alias for the next type.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(send(openMovie(c.file, c.type)), 0u);
        EXPECT_EQ(ask("where xyzmpeg source wait"), c.source);
        // Of the system devices only the MPEG one gives byte positions, from its stream index.
        EXPECT_EQ(send("set xyzmpeg time format bytes wait"),
            std::string(c.type) == "MpegVideo" ? 0u : MCIERR_BAD_TIME_FORMAT);
        EXPECT_NE(send("status xyzmpeg bitrate wait"), 0u);
        EXPECT_NE(send("capture xyzmpeg as C:\\X.BMP wait notify"), 0u);
        EXPECT_EQ(send("close xyzmpeg"), 0u);
    }
    // The simple devices open without a file, and a scan drops them for want of video.
    for (const char* type : { "CDAudio", "WaveAudio", "Sequencer" }) {
        ASSERT_EQ(send(std::string("open ") + type + " alias xyzmpeg wait"), 0u) << type;
        EXPECT_EQ(ask("capability xyzmpeg has video wait"), "false");
        EXPECT_EQ(send("close xyzmpeg"), 0u);
    }
    EXPECT_NE(send("open ==CDI type MpegVideo alias xyzmpeg parent 1 style child wait"), 0u);
}

TEST_F(MciChannel, ScriptedDriverRecordsAndAnswers)
{
    ASSERT_TRUE(installDriverFile(SCRIPTED_DRIVER_PATH, "scripted.dll", "ScriptVideo"));
    std::string script = (prefix / "script.txt").string(), log = (prefix / "log.txt").string();
    // Each rule is a command pattern, then the result code and an optional reply; * matches any
    // run of characters. ${window} is replaced by a window handle. The stream is a temporary, so
    // the file is written and closed by the end of this statement, before the driver needs it.
    std::ofstream(script) << "# a device with a window and no bit rates\n"
                             "open ==CDI type ScriptVideo alias xyzmpeg parent * => 263\n"
                             "status xyzmpeg length* => 0 60000\n"
                             "status xyzmpeg window handle* => 0 ${window}\n"
                             "status * bitrate* => 274\n";
    // The driver learns both paths from the environment, so they are set before the first open.
    setenv("TOVALINDER_SCRIPT", script.c_str(), 1);
    setenv("TOVALINDER_SCRIPT_LOG", log.c_str(), 1);
    // The rule for an open with a parent answers 263. The failed open does not keep the alias, so
    // the next one, which has no parent and matches no rule, succeeds with it.
    EXPECT_EQ(send("open ==CDI type ScriptVideo alias xyzmpeg parent 5 style child wait"), 263u);
    ASSERT_EQ(send("open ==CDI type ScriptVideo alias xyzmpeg style child wait"), 0u);
    EXPECT_EQ(ask("status xyzmpeg length wait"), "60000");
    // The first * of the bitrate rule takes in "xyzmpeg video", so one rule covers the different
    // kinds of bit rate.
    EXPECT_EQ(send("status xyzmpeg video bitrate wait"), 274u);
    // No rule matches this query. It succeeds with an empty reply, since a failure would read
    // "error".
    EXPECT_EQ(ask("status xyzmpeg mode wait"), "");
    EXPECT_TRUE(IsWindow(
        hwndFromValue(uintptr_t(atoll(ask("status xyzmpeg window handle wait").c_str())))));
    EXPECT_EQ(send("close xyzmpeg"), 0u);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // The log holds the commands in the order sent, with the refused open among them. Closing is
    // recorded as the bare word, without the alias.
    EXPECT_EQ(text.str(),
        "open ==CDI type ScriptVideo alias xyzmpeg parent 5 style child wait\n"
        "open ==CDI type ScriptVideo alias xyzmpeg style child wait\n"
        "status xyzmpeg length wait\n"
        "status xyzmpeg video bitrate wait\n"
        "status xyzmpeg mode wait\n"
        "status xyzmpeg window handle wait\n"
        "close\n");
    // The environment belongs to the whole process, so the paths are removed before other tests
    // run in it.
    unsetenv("TOVALINDER_SCRIPT");
    unsetenv("TOVALINDER_SCRIPT_LOG");
}

} // namespace
