// The entry: the Win32 command line and argument string handed to WinMain, and the previous
// instance test across two processes sharing one prefix.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos_path.h"
#include "platform/win32_entry.h"
#include "platform/win32_window.h"
#include "platform/window_internal.h"

extern char** environ;

namespace {

char* programFile = nullptr;

struct Seen {
    HINSTANCE instance = nullptr;
    bool previous = false;
    std::string arguments;
    int show = -1;
} seen;

bool leftWindowDestroyed = false;

int recordingWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show)
{
    seen = Seen { instance, previous != nullptr, arguments, show };
    // A window and a timer still alive when WinMain returns are taken down with the application.
    registerInternalWindowClass("LEFTOVER", [](HWND window, UINT message, WPARAM w, LPARAM l) {
        leftWindowDestroyed = leftWindowDestroyed || message == WM_DESTROY;
        return DefWindowProcA(window, message, w, l);
    });
    HWND window = CreateWindowExA(0, "LEFTOVER", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
        nullptr, instance, nullptr);
    SetTimer(window, 200, 1000, nullptr);
    return 42;
}

// The second process reports through its exit code whether it saw a previous instance.
int childWinMain(HINSTANCE, HINSTANCE previous, LPSTR, int)
{
    return previous ? 3 : 4;
}

TEST(Entry, WinMainGetsTheCommandLineAndThenThePreviousInstanceIsSeen)
{
    char pattern[] = "/tmp/entryXXXXXX";
    std::string root = mkdtemp(pattern);
    setenv("TOVALINDER_PREFIX", (root + "/prefix").c_str(), 1);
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

    // This process keeps its lock; a second one with the same prefix sees a previous instance.
    char child[] = "--child";
    char* childArgv[] = { programFile, child, nullptr };
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, childArgv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

} // namespace

int main(int argc, char** argv)
{
    programFile = argv[0];
    if (argc > 1 && std::string(argv[1]) == "--child")
        return runWinMain(argc, argv, childWinMain);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
