// The program's entry on Linux: the Qt application, the Win32 command line, the previous-instance
// test (an exclusive lock on a file of the prefix held for the process lifetime) and WinMain.
#include <QApplication>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "platform/dos_path.h"
#include "platform/qt_platform_choice.h"
#include "platform/win32_entry.h"
#include "platform/win32_window.h"
#include "platform/window_internal.h"
#include "platform/window_records.h"

namespace {

std::string commandLine;
bool commandLineBuilt = false;

std::string programFileLinuxPath(const char* argv0)
{
    char resolved[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (length > 0)
        return std::string(resolved, size_t(length));
    if (argv0 && realpath(argv0, resolved))
        return resolved;
    return argv0 ? argv0 : "";
}

void buildCommandLine(int argc, char** argv)
{
    commandLine
        = "\"" + dosPathFromLinux(programFileLinuxPath(argc > 0 ? argv[0] : nullptr)) + "\"";
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool quote = argument.find(' ') != std::string::npos || argument.empty();
        commandLine += quote ? " \"" + argument + "\"" : " " + argument;
    }
    commandLineBuilt = true;
}

// True when another process of the program holds the instance lock; the lock of this process is
// kept (its descriptor stays open) until the process ends.
bool previousInstanceRunning()
{
    std::string path = prefixDirectory() + "/instance.lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return false;
    bool held = errno == EWOULDBLOCK;
    close(fd);
    return held;
}

void silentMessageHandler(QtMsgType, const QMessageLogContext&, const QString&) { }

} // namespace

LPSTR GetCommandLineA()
{
    if (!commandLineBuilt)
        buildCommandLine(0, nullptr);
    return commandLine.data();
}

int runWinMain(int argc, char** argv, WinMainFunction winMain)
{
    static int qtArgc;
    qtArgc = argc;
    // Nothing goes to the terminal in normal operation, Qt's own diagnostics included.
    qInstallMessageHandler(silentMessageHandler);
    choosePlatformPlugin();
    QApplication application(qtArgc, argv);
    application.setQuitOnLastWindowClosed(false);
    setlocale(LC_NUMERIC, "C");
    buildCommandLine(qtArgc, argv);
    // The argument string is the command line without the program name and its following space.
    std::string::size_type end = commandLine.find('"', 1);
    static std::string arguments;
    arguments = commandLine.substr(std::min(commandLine.size(), end + 2));
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HINSTANCE previous = previousInstanceRunning() ? HINSTANCE(uintptr_t(0x400000)) : nullptr;
    int exitCode = winMain(instance, previous, arguments.data(), SW_SHOWNORMAL);
    killAllTimers();
    destroyAllWindows();
    return exitCode;
}
