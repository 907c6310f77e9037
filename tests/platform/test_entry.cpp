// The entry: the Win32 command line and argument string handed to WinMain, the previous instance
// test across two processes sharing one prefix, and the hand-over of a later launch's file over
// the socket in the runtime directory.
#include <QtGlobal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/dos_path.h"
#include "platform/instance_channel.h"
#include "platform/win32_entry.h"
#include "platform/win32_window.h"
#include "platform/window_internal.h"
#include "tests/test_directory.h"

extern char** environ;

namespace {

char* programFile = nullptr;
const char* childFile = "";

struct Seen {
    HINSTANCE instance = nullptr;
    bool previous = false;
    std::string arguments;
    int show = -1;
} seen;

bool leftWindowDestroyed = false;
std::string handedOver;
int childStatus = -1;

// Starts this program again as a later launch that hands `file` over, and handles messages until
// it has ended and the file has arrived (or a generous bound has passed).
void runLaterLaunch(const char* file)
{
    char child[] = "--child";
    std::string argument = file;
    char* childArgv[] = { programFile, child, argument.data(), nullptr };
    pid_t pid;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, childArgv, environ) != 0)
        return;
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 3000 && !(ended && !handedOver.empty()); ++i) {
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            childStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        }
        MSG msg {};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        usleep(10000);
    }
    if (!ended)
        waitpid(pid, &status, 0);
}

int recordingWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show)
{
    seen = Seen { instance, previous != nullptr, arguments, show };
    // A window and a timer still alive when WinMain returns are taken down with the application.
    registerInternalWindowClass(
        "LEFTOVER", [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
            leftWindowDestroyed = leftWindowDestroyed || message == WM_DESTROY;
            if (message == WM_COPYDATA) {
                const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
                if (data->dwData == copyDataOpenFile)
                    handedOver.assign(static_cast<const char*>(data->lpData), data->cbData - 1);
                return 1;
            }
            return DefWindowProcA(window, message, w, l);
        });
    HWND window = CreateWindowExA(0, "LEFTOVER", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
        nullptr, instance, nullptr);
    SetTimer(window, 200, 1000, nullptr);
    // A later launch finds this instance by its socket in the runtime directory.
    receiveHandOvers(window);
    runLaterLaunch("Z:\\films\\a b.mpg");
    return 42;
}

// The later launch reports through its exit code whether it saw a previous instance (3 or 4)
// and whether that instance took its file (3).
int childWinMain(HINSTANCE, HINSTANCE previous, LPSTR, int)
{
    if (!previous)
        return 4;
    return handOverToRunningInstance(childFile) ? 3 : 5;
}

TEST(Entry, WinMainGetsTheCommandLineAndALaterLaunchHandsItsFileOver)
{
    std::string root = makeTestDirectory("entry");
    setenv("TOVALINDER_PREFIX", (root + "/prefix").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    resetPrefixForTesting();

    char arg1[] = "/d";
    char arg2[] = "my movie.mpg";
    char* argv[] = { programFile, arg1, arg2, nullptr };
    EXPECT_EQ(runWinMain(3, argv, recordingWinMain), 42);
    EXPECT_TRUE(leftWindowDestroyed);
    EXPECT_EQ(seen.arguments, "/d \"my movie.mpg\"");
    EXPECT_FALSE(seen.previous);
    EXPECT_EQ(seen.show, SW_SHOWNORMAL);
    EXPECT_TRUE(seen.instance);
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    std::string expected
        = "\"" + dosPathFromLinux(std::string(self, size_t(length))) + "\" /d \"my movie.mpg\"";
    EXPECT_EQ(std::string(GetCommandLineA()), expected);
    EXPECT_EQ(expected.rfind("\"Z:\\", 0), 0u) << expected;

    // The later launch saw the running instance, which took the file with its space.
    EXPECT_EQ(childStatus, 3);
    EXPECT_EQ(handedOver, "Z:\\films\\a b.mpg");
    // The socket lives in the runtime directory, only while the instance runs.
    const std::string socket = instanceSocketPath();
    EXPECT_EQ(socket.rfind(root + "/tovalinder-", 0), 0u) << socket;
    EXPECT_FALSE(std::filesystem::exists(socket));

    // This process keeps its lock; another launch with the same prefix still sees it, but with
    // no one listening its hand-over fails.
    char child[] = "--child";
    char nothing[] = "";
    char* childArgv[] = { programFile, child, nothing, nullptr };
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, childArgv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
    std::filesystem::remove_all(root);
}

// Runs this program with `mode` as a later process would, its stderr into a file; returns the exit
// status and the text it printed there.
std::pair<int, std::string> runDiagnosing(const char* mode, bool debug, const std::string& root)
{
    const std::string errPath = root + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "TOVALINDER_DEBUG=", 17) != 0)
            env.push_back(*e);
    }
    if (debug)
        env.push_back("TOVALINDER_DEBUG=1");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string modeText = mode;
    char* argv[] = { programFile, modeText.data(), nullptr };
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data()) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(errPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, text };
}

TEST(Entry, QtDiagnosticsStayOffTheTerminalButFatalOnesAreShown)
{
    std::string root = makeTestDirectory("entry-diagnostics");
    setenv("TOVALINDER_PREFIX", (root + "/prefix").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);

    auto quiet = runDiagnosing("--warn", false, root);
    EXPECT_EQ(quiet.first, 0);
    EXPECT_EQ(quiet.second, "");
    auto told = runDiagnosing("--warn", true, root);
    EXPECT_EQ(told.first, 0);
    EXPECT_NE(told.second.find("a warning for developers"), std::string::npos) << told.second;

    // A fatal message after the start is shown as it is, without the display hint, and ends the
    // program with 1 instead of an abort.
    auto fatal = runDiagnosing("--fatal", false, root);
    EXPECT_EQ(fatal.first, 1);
    EXPECT_EQ(fatal.second, "the end of the program\n");
    std::filesystem::remove_all(root);
}

} // namespace

int main(int argc, char** argv)
{
    programFile = argv[0];
    if (argc > 1 && std::string(argv[1]) == "--warn") {
        return runWinMain(argc, argv, [](HINSTANCE, HINSTANCE, LPSTR, int) {
            qWarning("a warning for developers");
            return 0;
        });
    }
    if (argc > 1 && std::string(argv[1]) == "--fatal") {
        return runWinMain(argc, argv, [](HINSTANCE, HINSTANCE, LPSTR, int) {
            qFatal("the end of the program");
            return 0;
        });
    }
    if (argc > 1 && std::string(argv[1]) == "--child") {
        childFile = argc > 2 ? argv[2] : "";
        return runWinMain(argc, argv, childWinMain);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
