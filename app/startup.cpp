// Start-up: screen check, command line, work buffer, program directory, settings, switches,
// window classes, main window, timer, then the message loop.
#include "app/startup.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/message_loop.h"
#include "app/player_state.h"
#include "platform/desktop_paths.h"
#include "platform/win32_entry.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "settings/settings_store.h"
#include "skin/tooltip.h"

namespace {

constexpr int panelBitmapId = 1804;
constexpr int spriteBitmapId = 1805;
constexpr int backdropBitmapId = 1806;
constexpr int iconId = 1801;
constexpr int acceleratorId = 1800;
constexpr const char* startupText = "TOVALINDER V1.72 1998";

// Cuts the text to size - 1 bytes and ends it with a zero, so a 200-byte directory copied into a
// 128-byte field keeps its first 127 bytes. The source must hold at least `length` readable bytes
// and must not overlap the target.
void copyBounded(char* target, size_t size, const char* source, size_t length)
{
    // With a size of 0 there is no room even for the terminator, and size - 1 would wrap to a huge
    // value.
    if (size == 0)
        return;
    if (length >= size)
        length = size - 1;
    std::memcpy(target, source, length);
    target[length] = 0;
}

} // namespace

// Skips an opening quote and takes everything up to the next one, or to the end of the string if
// there is none. A null command line gives an empty path.
void programPathFromCommandLine(const char* commandLine, char* path, size_t size)
{
    const char* start = commandLine ? commandLine : "";
    if (*start == '"')
        ++start;
    const char* quote = std::strchr(start, '"');
    size_t length = quote ? size_t(quote - start) : std::strlen(start);
    copyBounded(path, size, start, length);
}

void splitProgramPath(const char* path, char* directory, size_t directorySize, char* fileName,
    size_t fileNameSize)
{
    // Drive and directory end at the last backslash (or slash, or the drive colon).
    const char* lastSeparator = nullptr;
    for (const char* p = path; *p; ++p) {
        // A colon counts only as the second character, where a drive letter precedes it: C:T.EXE
        // splits into C: and T.EXE.
        if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1))
            lastSeparator = p;
    }
    // Without a separator the directory is empty and the whole path is the file name.
    size_t directoryLength = lastSeparator ? size_t(lastSeparator - path + 1) : 0;
    copyBounded(directory, directorySize, path, directoryLength);
    const char* name = path + directoryLength;
    copyBounded(fileName, fileNameSize, name, std::strlen(name));
}

// Registers both window classes from one record, changing only the procedure and the name in
// between. It must run before createMainWindow, which names "CMDLG". The result is that of the
// "SHOWBOX" registration.
int setUpWindowClasses(HINSTANCE instance)
{
    WNDCLASSA windowClass {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(iconId));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = CreateSolidBrush(RGB(0, 6, 0));

    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.lpszClassName = "CMDLG";
    RegisterClassA(&windowClass);

    // The message loop translates hot keys through this table, so it is loaded before the loop
    // starts.
    player.acceleratorTable = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(acceleratorId));

    windowClass.lpfnWndProc = tooltipWindowProc;
    windowClass.lpszClassName = "SHOWBOX";
    return RegisterClassA(&windowClass);
}

// The bitmaps come first because the window takes its size from them: as wide as the panel and as
// high as panel and backdrop together. A panel 400 wide on a 640 screen would start at x = (640 -
// 400) / 2 = 120.
int createMainWindow(HINSTANCE instance, int showCommand)
{
    player.spriteBitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(spriteBitmapId));
    player.panelBitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(panelBitmapId));
    player.backdropBitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(backdropBitmapId));
    BITMAP size {};
    if (GetObjectA(player.panelBitmap, sizeof size, &size)) {
        player.panelWidth = size.bmWidth;
        player.panelHeight = size.bmHeight;
    }
    if (GetObjectA(player.backdropBitmap, sizeof size, &size)) {
        player.backdropWidth = size.bmWidth;
        player.backdropHeight = size.bmHeight;
    }

    player.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    player.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    player.windowX = (player.screenWidth - player.panelWidth) / 2;
    player.windowY = (player.screenHeight - player.panelHeight - player.backdropHeight) / 2;

    // WM_CREATE is handled inside this call, before it returns. handleCreate then reads MO and
    // useOtherDevices to decide on the device scan, so settings and switches must already be in
    // `player`.
    player.mainWindow = CreateWindowExA(0, "CMDLG", "Tovalinder", WS_POPUP, player.windowX,
        player.windowY, player.panelWidth, player.panelHeight + player.backdropHeight, nullptr,
        nullptr, instance, nullptr);
    if (!player.mainWindow)
        return 0;

    ShowWindow(player.mainWindow, showCommand);
    // Paints at once instead of waiting for the message loop to start.
    UpdateWindow(player.mainWindow);
    // Each tick, one per second, runs pollPlayback. The identifier is kept because shutdownPlayer
    // needs it to stop the timer.
    player.displayTimerId = SetTimer(player.mainWindow, displayTimerIdValue, 1000, nullptr);
    return 1;
}

// Returns true only when the message loop should run. On false the program ends with exitCode,
// which stays 0 on every path here.
bool startPlayer(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand,
    int& exitCode)
{
    exitCode = 0;
    // Must come before any other write to `player`, since it zero-fills the whole record.
    initPlayerState(player);
    player.appInstance = instance;

    // Only a warning; start-up goes on at any screen width.
    if (GetSystemMetrics(SM_CXSCREEN) != 640) {
        MessageBoxA(nullptr, "Best setting for Tovalinder\r\nis 640 x 480 screen resolution",
            "Warning !!!", MB_OK);
    }
    // Set before loadSettings so that stored values can replace them. A 640 x 480 screen gives 652
    // and 489.
    player.PW = GetSystemMetrics(SM_CXSCREEN) + 12;
    player.PH = GetSystemMetrics(SM_CYSCREEN) + 9;

    char typedPath[programPathSize];
    programPathFromCommandLine(GetCommandLineA(), typedPath, sizeof typedPath);

    std::strcpy(player.deviceType, "TeskVideo");

    player.workBufferSize = workBufferInitialSize;
    player.workBuffer = static_cast<uint8_t*>(std::malloc(size_t(player.workBufferSize)));
    if (!player.workBuffer) {
        MessageBoxA(nullptr, "Out of memory", "Warning !!!", MB_OK);
        return false;
    }

    std::memset(player.displayText, ' ', sizeof player.displayText);
    // The terminator is copied too, so the text ends after its 21 characters although blanks fill
    // the rest of the buffer.
    std::memcpy(player.displayText, startupText, std::strlen(startupText) + 1);

    // programDirectory holds 128 bytes and WD 128: a longer directory is cut rather than allowed to
    // overrun them; programPath holds any path.
    char fileName[programPathSize];
    char directory[programPathSize];
    splitProgramPath(typedPath, directory, sizeof directory, fileName, sizeof fileName);
    copyBounded(player.programDirectory, sizeof player.programDirectory, directory,
        std::strlen(directory));
    // Joined from the uncut directory rather than from programDirectory, so a long directory does
    // not damage programPath.
    const std::string fullPath = std::string(directory) + fileName;
    copyBounded(player.programPath, sizeof player.programPath, fullPath.c_str(), fullPath.size());
    // Outputs go to the user's videos directory rather than beside the program file, which is
    // read-only once installed and goes away with a build tree.
    std::string workDirectory = userVideosDosDirectory(sizeof player.WD - 1);
    // Without a videos directory, outputs fall back to the program's own directory.
    if (workDirectory.empty())
        workDirectory = player.programDirectory;
    copyBounded(player.defaultWorkDirectory, sizeof player.defaultWorkDirectory,
        workDirectory.c_str(), workDirectory.size());
    // WD gets its default before the settings load, while defaultWorkDirectory keeps its own copy
    // for a later return to it.
    copyBounded(player.WD, sizeof player.WD, player.defaultWorkDirectory,
        std::strlen(player.defaultWorkDirectory));
    player.markIn = 0;
    player.markOut = 0;
    player.positionMs = 0;
    player.lengthMs = 1;

    loadSettings();

    // The switches are looked for in the words that are not the file to open.
    const CommandLine line = parseCommandLine(arguments);
    // Points into line.switches, so `line` must stay alive and unchanged while args is in use.
    const char* args = line.switches.c_str();
    // A substring test: any switch word that starts with /d or /D turns the other devices on. This
    // must happen before the window is created, as the device scan runs there.
    if (std::strstr(args, "/D") || std::strstr(args, "/d"))
        player.useOtherDevices = 1;
    if (std::strstr(args, "/?")) {
        MessageBoxA(nullptr,
            "Usage: TOVAL [option]\r\noption:\r\n\t/d\tAlso using other device\r\n\t/?\tThis help "
            "message",
            "Help Msg", MB_ICONQUESTION);
        return false;
    }
    const std::string file = line.file.empty() ? std::string() : dosPathOfArgument(line.file);
    // The hand-over is attempted even with no file, since it stands first in the test below. This
    // launch then ends without a window of its own.
    if (previous) {
        // The running instance opens the file and comes to the front; the beep is left for a
        // launch that has nothing to hand over or finds no one to take it.
        if (!handOverToRunningInstance(file.c_str()) || file.empty())
            MessageBeep(0xFFFFFFFF);
        return false;
    }
    if (!setUpWindowClasses(instance))
        return false;
    if (!createMainWindow(instance, showCommand))
        return false;
    // Needs the window's handle. Files from later launches then reach mainWindowProc as
    // WM_COPYDATA.
    receiveHandOvers(player.mainWindow);
    // Left until last, when the window, its menus and the timer exist.
    if (!file.empty())
        openFileFromCommandLine(file.c_str());
    return true;
}

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand)
{
    int exitCode = 0;
    if (!startPlayer(instance, previous, arguments, showCommand, exitCode))
        return exitCode;
    // The exit code comes from WM_QUIT, which handleDestroy posts with 0.
    return runMessageLoop();
}
