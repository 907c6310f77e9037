// The program's entry on Linux: the Qt application and its diagnostics, the Win32 command line,
// the previous-instance test (an exclusive lock on a file of the prefix held for the process
// lifetime), the channel from later launches, the screen saver question, and WinMain.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "platform/desktop_session.h"
#include "platform/dos_path.h"
#include "platform/instance_channel.h"
#include "platform/qt_platform_choice.h"
#include "platform/win32_entry.h"
#include "platform/win32_window.h"
#include "platform/window_internal.h"
#include "platform/window_records.h"

#ifndef TOVALINDER_VERSION
#define TOVALINDER_VERSION "0"
#endif

namespace {

constexpr const char* applicationName = "tovalinder";
constexpr const char* noDisplayHint
    = "no X11 or Wayland display: set DISPLAY, or run under xvfb-run";
constexpr int screenSaverQuestionMs = 1000;
constexpr size_t heldDiagnostics = 8;

std::string commandLine;
bool commandLineBuilt = false;

// Qt diagnostics: printed as they come with TOVALINDER_DEBUG=1; otherwise the platform plugin's
// are held back and shown only with a fatal message, and everything else stays off the terminal.
bool debugOutput = false;
bool applicationStarting = false;
std::deque<std::string> heldPlatformMessages;

HWND handOverWindow = nullptr;
std::deque<std::string> pendingHandOvers;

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

void writeError(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stderr);
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const std::string text = message.toLocal8Bit().toStdString();
    if (debugOutput)
        writeError(qFormatLogMessage(type, context, message).toLocal8Bit().toStdString());
    if (type == QtFatalMsg) {
        if (!debugOutput) {
            for (const std::string& held : heldPlatformMessages)
                writeError(held);
            writeError(text);
        }
        // A fatal message while the application starts is the platform plugin failing: the
        // display is missing or unusable.
        if (applicationStarting)
            writeError(noDisplayHint);
        std::fflush(stderr);
        _exit(1);
    }
    const char* category = context.category ? context.category : "";
    if (!debugOutput && std::strncmp(category, "qt.qpa", 6) == 0) {
        heldPlatformMessages.push_back(text);
        if (heldPlatformMessages.size() > heldDiagnostics)
            heldPlatformMessages.pop_front();
    }
}

void deliverHandOver(const std::string& dosPath)
{
    if (!IsWindow(handOverWindow)) {
        pendingHandOvers.push_back(dosPath);
        return;
    }
    SetForegroundWindow(handOverWindow);
    if (dosPath.empty())
        return;
    std::string text = dosPath;
    COPYDATASTRUCT data { copyDataOpenFile, DWORD(text.size() + 1), text.data() };
    SendMessageA(handOverWindow, WM_COPYDATA, 0, LPARAM(&data));
}

// The Win32 screen saver question, asked of the active program window: SC_SCREENSAVE answered
// with 1 holds the screen saver off.
void askAboutScreenSaver()
{
    QWidget* widget = widgetOfWindow(handOverWindow);
    bool hold = widget && widget->window()->isActiveWindow()
        && SendMessageA(handOverWindow, WM_SYSCOMMAND, SC_SCREENSAVE, 0) == 1;
    holdOffScreenSaver(hold);
}

} // namespace

LPSTR GetCommandLineA()
{
    if (!commandLineBuilt)
        buildCommandLine(0, nullptr);
    return commandLine.data();
}

BOOL SetForegroundWindow(HWND window)
{
    QWidget* widget = widgetOfWindow(window);
    if (!widget)
        return FALSE;
    QWidget* top = widget->window();
    if (top->isMinimized())
        top->showNormal();
    top->raise();
    top->activateWindow();
    return TRUE;
}

bool handOverToRunningInstance(const char* dosPath)
{
    return sendToRunningInstance(dosPath ? dosPath : "");
}

void receiveHandOvers(HWND window)
{
    handOverWindow = window;
    while (!pendingHandOvers.empty()) {
        std::string path = pendingHandOvers.front();
        pendingHandOvers.pop_front();
        deliverHandOver(path);
    }
    static QTimer* question = nullptr;
    if (!question) {
        question = new QTimer(QCoreApplication::instance());
        QObject::connect(question, &QTimer::timeout, askAboutScreenSaver);
        question->start(screenSaverQuestionMs);
    }
}

int runWinMain(int argc, char** argv, WinMainFunction winMain)
{
    static int qtArgc;
    qtArgc = argc;
    const char* debug = std::getenv("TOVALINDER_DEBUG");
    debugOutput = debug && std::strcmp(debug, "1") == 0;
    qInstallMessageHandler(messageHandler);
    // The X window class is ("tovalinder", "tovalinder") whatever the program file is called, so
    // that desktops match the window to tovalinder.desktop.
    if (qEnvironmentVariableIsEmpty("RESOURCE_NAME"))
        qputenv("RESOURCE_NAME", applicationName);
    QApplication::setApplicationName(applicationName);
    QApplication::setApplicationVersion(TOVALINDER_VERSION);
    QApplication::setDesktopFileName(applicationName);
    choosePlatformPlugin();
    applicationStarting = true;
    QApplication application(qtArgc, argv);
    applicationStarting = false;
    heldPlatformMessages.clear();
    application.setQuitOnLastWindowClosed(false);
    setlocale(LC_NUMERIC, "C");
    buildCommandLine(qtArgc, argv);
    // The argument string is the command line without the program name and its following space.
    std::string::size_type end = commandLine.find('"', 1);
    static std::string arguments;
    arguments = commandLine.substr(std::min(commandLine.size(), end + 2));
    HINSTANCE instance = GetModuleHandleA(nullptr);
    const bool previousRunning = previousInstanceRunning();
    HINSTANCE previous = previousRunning ? HINSTANCE(uintptr_t(0x400000)) : nullptr;
    if (!previousRunning)
        listenForLaterLaunches(deliverHandOver);
    int exitCode = winMain(instance, previous, arguments.data(), SW_SHOWNORMAL);
    holdOffScreenSaver(false);
    stopListening();
    handOverWindow = nullptr;
    killAllTimers();
    destroyAllWindows();
    return exitCode;
}
