// Device choice, the device scan, the Open dialog, the media list, the open chains and closing.
#include "playback/opening.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/player_state.h"
#include "platform/common_dialog.h"
#include "platform/dos_path.h"
#include "platform/dos_short_name.h"
#include "platform/win32_window.h"
#include "playback/mci_channel.h"
#include "playback/poll.h"
#include "playback/transport.h"
#include "skin/display.h"
#include "skin/window_sizing.h"

namespace {

constexpr int maxPathLength = 127; // currentPath
// Zero-based, as MF_BYPOSITION counts: the third entry of mainMenu.
constexpr int useOtherDevicePosition = 2;
constexpr WORD speedTestCommand = 561;

// The parent clause of an MCI open string takes the window handle as a decimal number, so the
// pointer is narrowed to int to match the %d in the open commands.
int handleValue(HWND window)
{
    return int(reinterpret_cast<uintptr_t>(window));
}

// The title line: one space, the last 13 characters of the name (or all of it) in a 13-character
// field, two spaces, then index and count as " %2.2d/%2.2d"-style figures; upper case.
void writeTitleLine(const char* name, int index, int count)
{
    // Example: "C:\VIDEO\HOLIDAY1.MPG" as entry 2 of 5 keeps its last 13 characters and gives "
    // \HOLIDAY1.MPG  02/05". A shorter name is padded on the right, so the figures stay in the
    // same columns.
    size_t length = std::strlen(name);
    const char* tail = length > 13 ? name + length - 13 : name;
    std::snprintf(
        player.displayText, sizeof player.displayText, " %-13s  %2.2d/%2.2d", tail, index, count);
    upperCaseText(player.displayText);
}

// Writes the device's product reply into the row, with " ..." for a compound device; a text too
// long for the row is cut so that the suffix still fits.
void storeProductText(OtherDevice& row, const char* product, bool compound)
{
    // For a 128-byte row this leaves 127 characters, or 123 when the four of " ..." must follow;
    // the terminator always has its place.
    const size_t room = sizeof row.productText - 1 - (compound ? 4 : 0);
    std::snprintf(row.productText, sizeof row.productText, "%.*s%s", int(room), product,
        compound ? " ..." : "");
}

// The path of entry fileIndex of the media list: the single path, or the directory, a backslash
// and the fileIndex-th name; empty for a simple device.
std::string entryPath()
{
    if (!player.deviceIsCompound)
        return "";
    std::string list = player.fileList;
    if (player.fileCount <= 1)
        return list;
    // Layout of a list with several files: directory, blank, name, blank, name. With "C:\V A.MPG
    // B.MPG" and fileIndex 2 the loop moves start from the first blank to the second, and the
    // result is "C:\V\B.MPG".
    size_t firstSpace = list.find(' ');
    std::string path = list.substr(0, firstSpace) + "\\";
    size_t start = firstSpace;
    for (int i = 1; i < player.fileIndex && start != std::string::npos; ++i)
        start = list.find(' ', start + 1);
    if (start == std::string::npos)
        return path;
    // The last name has no blank after it, so it runs to the end of the list.
    size_t end = list.find(' ', start + 1);
    return path
        + list.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// The comparison is case-sensitive and knows upper case only, so the caller must pass an
// upper-cased path, as openNextEntry does. A path that matches no rule counts as MPEG and gets the
// current deviceType; that pointer leads into player, so openNextEntry copies the text before
// using it.
const char* deviceTypeForPath(const char* path, int& isMpeg)
{
    const struct {
        const char* text;
        const char* type;
    } rules[] = { { ".AVI", "avivideo" }, { ".MOV", "QTWVideo" }, { ".FLI", "Animation1" },
        { ".FLC", "Animation1" } };
    for (const auto& rule : rules) {
        if (std::strstr(path, rule.text)) {
            isMpeg = 0;
            return rule.type;
        }
    }
    isMpeg = 1;
    return player.deviceType;
}

// A file named on the command line or by a later launch takes the place of the Open dialog's
// choice while openVideoFileNamed runs.
const char* namedFile = nullptr;

// Leaves the choice in player.fileList. An empty list means that nothing was chosen or found, and
// openMedium then returns without closing the medium that is open.
void chooseMovieFile()
{
    player.fileList[0] = 0;
    if (namedFile) {
        // As the dialog takes only a file that exists, so does a named file; its short path also
        // keeps blanks, which would end the name, out of the open command.
        char* shortPath = reinterpret_cast<char*>(player.ioBlock);
        // ioBlock serves as scratch space here. GetShortPathNameA returns 0 on failure, otherwise
        // a length without the terminator, so a length equal to the size of fileList is already
        // too long.
        DWORD length = GetShortPathNameA(namedFile, shortPath, ioBlockSize);
        if (length == 0 || length >= sizeof player.fileList) {
            char text[mciBufferSize + 32];
            std::snprintf(text, sizeof text, "File not found:\r\n%.*s", 200, namedFile);
            MessageBoxA(player.mainWindow, text, "Open File for playing", MB_ICONHAND);
            return;
        }
        std::memcpy(player.fileList, shortPath, length + 1);
        return;
    }
    OPENFILENAMEA dialog {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = player.mainWindow;
    // The filter is a sequence of pairs, description then patterns, closed by an empty string. The
    // terminator that the compiler adds to the literal supplies that last null byte, so the
    // explicit \0 at the end must stay.
    dialog.lpstrFilter = "movie file (*.mpg;*.mpv;*.m1v;*.dat;*.avi;*.mov;*.flc;*.fli )\0"
                         "*.mpg;*.mpv;*.m1v;*.dat;*.avi;*.mov;*.fli;*.flc\0"
                         "all file (*.*)\0*.*\0";
    dialog.nFilterIndex = 1;
    // The dialog also reads this buffer as the initial file name, which is why it has to be
    // emptied before the call.
    dialog.lpstrFile = player.fileList;
    dialog.nMaxFile = sizeof player.fileList;
    dialog.lpstrTitle = "Open File for playing";
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    dialog.lpstrDefExt = "*";
    BOOL chosen = GetOpenFileNameA(&dialog);
    if (!chosen) {
        player.fileList[0] = 0;
        // GetOpenFileNameA returns FALSE both for Cancel and for an error; code 0 means that the
        // user cancelled, which needs no message.
        DWORD code = CommDlgExtendedError();
        if (code != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "GetOpenFileName returned Error #%lu",
                static_cast<unsigned long>(code));
            MessageBoxA(player.mainWindow, text, "WARNING", MB_ICONHAND);
        }
    }
    InvalidateRect(player.mainWindow, nullptr, TRUE);
    if (chosen) {
        char* shortPath = reinterpret_cast<char*>(player.ioBlock);
        // Blanks separate the entries of fileList, so the chosen path is replaced by its short
        // form. If there is none, or it does not fit, the path from the dialog stays as it is.
        DWORD length = GetShortPathNameA(player.fileList, shortPath, ioBlockSize);
        if (length > 0 && length < sizeof player.fileList)
            std::memcpy(player.fileList, shortPath, length + 1);
    }
}

// Tries ever plainer forms of the open command; the || chain stops at the first one the device
// accepts, so at most one open succeeds under the alias. The last form also drops wait and names
// the main window as callback.
bool openSimpleDevice()
{
    const char* type = player.deviceType;
    const int parent = handleValue(player.mainWindow);
    return sendMci(nullptr, nullptr, "open ==CDI type %s alias xyzmpeg parent %d style child wait",
               type, parent)
        == 0
        || sendMci(nullptr, nullptr, "open ==CDI type %s alias xyzmpeg style child wait", type) == 0
        || sendMci(nullptr, nullptr, "open ==CDI type %s alias xyzmpeg wait", type) == 0
        || sendMci(nullptr, nullptr, "open %s alias xyzmpeg wait", type) == 0
        || sendMci(nullptr, player.mainWindow, "open %s alias xyzmpeg", type) == 0;
}

// The same descending order as openSimpleDevice, but the last attempt gives up the requested type
// and tries MpegVideo. The path goes into the command without quotes, so it must not contain
// blanks.
bool openFileEntry(const char* path, const char* type)
{
    const int parent = handleValue(player.mainWindow);
    return sendMci(nullptr, nullptr, "open %s type %s alias xyzmpeg parent %d style child wait",
               path, type, parent)
        == 0
        || sendMci(nullptr, nullptr, "open %s type %s alias xyzmpeg style child wait", path, type)
        == 0
        || sendMci(nullptr, nullptr, "open %s type %s alias xyzmpeg wait", path, type) == 0
        || sendMci(nullptr, nullptr, "open %s type %s alias xyzmpeg parent %d style child wait",
               path, "MpegVideo", parent)
        == 0;
}

} // namespace

void upperCaseText(char* text)
{
    // toupper is undefined for negative values other than EOF, and a plain char above 0x7F may be
    // negative; hence the cast.
    for (char* p = text; *p; ++p)
        *p = char(std::toupper(static_cast<unsigned char>(*p)));
}

// Centres panel and backdrop as one block. On an 800 x 600 screen with a 300 x 100 panel and a
// backdrop 240 high, windowX is 250 and windowY is 130.
void setIdleRestingPosition()
{
    player.windowX = (player.screenWidth - player.panelWidth) / 2;
    player.windowY = (player.screenHeight - player.panelHeight - player.backdropHeight) / 2;
}

void enableSpeedTestItem()
{
    // ModifyMenuA replaces the item's state along with its text, so leaving out MF_GRAYED is what
    // enables it. The command is given twice: to find the item, and as the identifier it keeps.
    ModifyMenuA(player.mainMenu, speedTestCommand, MF_BYCOMMAND | MF_STRING, speedTestCommand,
        "&Speed Test");
}

// A list of several files has one blank before each name, so the blanks count the names: "C:\V
// A.MPG B.MPG" gives 2. A single path without blanks counts as 1. fileIndex starts at 0 because
// openNextEntry adds 1 before it opens anything.
void countListEntries()
{
    int spaces = 0;
    for (const char* p = player.fileList; *p; ++p)
        spaces += *p == ' ';
    player.fileCount = spaces > 0 ? spaces : 1;
    player.fileIndex = 0;
}

// Sets fields only and sends nothing to the device, so an open medium must go through closeMedium
// first; afterwards deviceOpen no longer tells that there is one. Count and index 1 suit a simple
// device; for files countListEntries replaces them.
void resetMediumState()
{
    player.deviceOpen = 0;
    player.isPlaying = 0;
    player.recording = 0;
    player.fileCount = 1;
    player.fileIndex = 1;
    player.fullSize = 0;
    player.videoWindow = nullptr;
    player.displayText[0] = 0;
    player.positionMs = 0;
    player.markIn = 0;
    player.markOut = 0;
    player.lengthMs = 1;
}

// Opens each candidate under the alias xyzmpeg to question it, and closes it again before the
// next. The alias is the one playback uses, so no medium may be open during the scan.
void scanMciDevices()
{
    player.deviceCount = 0;
    if (sendMci(player.mciReply, player.mainWindow, "sysinfo all quantity wait notify") != 0) {
        MessageBoxA(
            nullptr, "No MCI Driver Installed !\r\n Program will Exit !", "WARNING", MB_ICONHAND);
        DestroyWindow(player.mainWindow);
        return;
    }
    const int quantity = replyNumber(player.mciReply);
    for (int k = 1; k <= quantity && k <= maxOtherDevices; ++k) {
        if (sendMci(player.mciReply, nullptr, "sysinfo all name %d wait", k) != 0)
            continue;
        const char* name = player.mciReply;
        // TeskVideo is the type openVideoFile selects by itself, so it is not offered as another
        // device; the other two names are left out in the same way.
        if (equalsIgnoringCase(name, "TeskVideo") || std::strcmp(name, "MpegMovie") == 0
            || std::strcmp(name, "VCDVideo") == 0)
            continue;
        // The row is filled in before it is known whether the device qualifies. deviceCount grows
        // only for a device that is kept, so the next candidate overwrites a rejected row.
        OtherDevice& row = player.otherDevices[player.deviceCount];
        if (std::strlen(name) >= sizeof row.deviceName)
            continue; // a cut name would open another device or none
        std::strcpy(row.deviceName, name);
        if (sendMci(nullptr, nullptr, "open %s alias xyzmpeg wait", row.deviceName) != 0)
            continue;
        sendMci(player.mciInfoReply, nullptr, "info xyzmpeg product wait");
        char product[mciBufferSize];
        // Copied out because the capability queries below reuse mciInfoReply.
        std::strcpy(product, player.mciInfoReply);
        sendMci(player.mciInfoReply, nullptr, "capability xyzmpeg compound device wait");
        const bool compound = replyHasCapability(player.mciInfoReply);
        row.isCompound = compound ? 1 : 0;
        storeProductText(row, product, compound);
        // A device is kept only if it reports both video and window support; a failed query counts
        // as a missing capability.
        bool keep = sendMci(player.mciInfoReply, nullptr, "capability xyzmpeg has video wait") == 0
            && replyHasCapability(player.mciInfoReply);
        if (keep) {
            keep = sendMci(player.mciInfoReply, nullptr, "capability xyzmpeg windows wait") == 0
                && replyHasCapability(player.mciInfoReply);
        }
        // Needed for rejected devices too: while the alias is taken, the next open would fail.
        sendMci(nullptr, player.mainWindow, "close xyzmpeg");
        if (keep)
            ++player.deviceCount;
    }
    if (player.deviceCount > 0) {
        ModifyMenuA(player.mainMenu, useOtherDevicePosition, MF_BYPOSITION | MF_POPUP | MF_STRING,
            UINT_PTR(player.deviceMenu), "&Use Other Device\tCtrl+U");
        // The command identifier carries the row: row 0 becomes 700, row 3 becomes 703. The base
        // must agree with the code that turns the command back into a row for chooseDevice.
        for (int r = 0; r < player.deviceCount; ++r)
            AppendMenuA(player.deviceMenu, MF_STRING, 700 + r, player.otherDevices[r].productText);
    }
}

// row is a zero-based index into otherDevices; anything outside the scanned rows is ignored. Type
// and compound flag must both be set before openMedium, which reads them to decide between a file
// choice and a direct open.
void chooseDevice(int row)
{
    if (row < 0 || row >= player.deviceCount)
        return;
    std::strcpy(player.deviceType, player.otherDevices[row].deviceName);
    player.deviceIsCompound = player.otherDevices[row].isCompound;
    openMedium();
}

// Sets the device type back to the file player, so that a device picked earlier through
// chooseDevice does not handle the file.
void openVideoFile()
{
    std::strcpy(player.deviceType, "TeskVideo");
    player.deviceIsCompound = 1;
    player.isMpegMedium = 1;
    if (player.isPlaying == 1)
        stopPlayback(0);
    openMedium();
}

void openVideoFileNamed(const char* dosPath)
{
    // Set for the duration of this call only. The caller's text need not outlive it, and the next
    // openVideoFile shows the dialog again.
    namedFile = dosPath;
    openVideoFile();
    namedFile = nullptr;
}

void openMedium()
{
    if (player.isPlaying == 1)
        stopPlayback(0);
    if (player.deviceIsCompound) {
        // The choice comes before any closing, so a cancelled dialog leaves the current medium
        // open, though stopped.
        chooseMovieFile();
        if (player.fileList[0] == 0)
            return;
        if (player.deviceOpen)
            closeMedium();
        // The order matters: closeMedium must still see the old state, and countListEntries must
        // follow the reset, which would otherwise put fileIndex back to 1 and make openNextEntry
        // start with the second entry.
        resetMediumState();
        setIdleRestingPosition();
        upperCaseText(player.fileList);
        enableSpeedTestItem();
        countListEntries();
        openNextEntry();
        return;
    }
    if (player.deviceOpen)
        closeMedium();
    resetMediumState();
    setIdleRestingPosition();
    player.isMpegMedium = 1;
    if (!openSimpleDevice()) {
        beep();
        char text[mciBufferSize];
        std::snprintf(text, sizeof text, "Error: open %s device", player.deviceType);
        MessageBoxA(nullptr, text, "WARNING", MB_ICONHAND);
        return;
    }
    sendMci(player.mciInfoReply, player.mainWindow, "status xyzmpeg number of tracks wait notify");
    enableSpeedTestItem();
    setUpOpenedMedium();
    writeTitleLine("Playing VCD", 1, 1);
}

// Advances to the next entry, from the last back to the first, and opens it. pollPlayback calls
// this at the end of a medium, so a list plays round and round.
void openNextEntry()
{
    player.fileIndex += 1;
    if (player.fileIndex > player.fileCount)
        player.fileIndex = 1;
    // With a single entry the next one is the same file, so the open device is kept and not opened
    // again.
    if (player.fileCount == 1 && player.deviceOpen) {
        stopPlayback(0);
        if (player.AD)
            seekTo(0);
        if (player.AT)
            playMedium();
        return;
    }
    if (player.deviceOpen)
        closeMedium();
    if (player.AT)
        stopPlayback(0);
    // Stays 0 if the open below fails; pollPlayback then leaves the device alone.
    // setUpOpenedMedium sets it to 1 after a success.
    player.deviceOpen = 0;
    player.isPlaying = 0;

    std::string path = entryPath();
    path = upperAscii(path);
    int isMpeg = 1;
    const char* type = deviceTypeForPath(path.c_str(), isMpeg);
    player.isMpegMedium = isMpeg;
    char chosenType[sizeof player.deviceType];
    std::snprintf(chosenType, sizeof chosenType, "%s", type);
    // A path that does not fit currentPath (and so the cut job's source) is refused like a
    // failed open instead of being cut to another file's name.
    const bool fits = path.size() <= maxPathLength;
    std::snprintf(player.currentPath, sizeof player.currentPath, "%s", fits ? path.c_str() : "");
    if (!fits || !openFileEntry(path.c_str(), chosenType)) {
        char text[mciBufferSize + 64];
        std::snprintf(
            text, sizeof text, "Error: open %s device with %.*s", chosenType, 160, path.c_str());
        MessageBoxA(nullptr, text, "error", MB_ICONHAND);
        beep();
        return;
    }
    writeTitleLine(path.c_str(), player.fileIndex, player.fileCount);
    setUpOpenedMedium();
}

// Steps back two because openNextEntry adds one. With 5 entries, entry 3 goes to 1 and opens 2;
// entry 1 goes to -1, is set to 4 and opens 5.
void openPreviousEntry()
{
    player.fileIndex -= 2;
    if (player.fileIndex < 0)
        player.fileIndex = player.fileCount - 1;
    openNextEntry();
}

// Leaves fileList, fileCount and fileIndex alone, since openNextEntry closes one entry and goes on
// to another of the same list. The result of the close command is not examined: the medium counts
// as closed either way.
void closeMedium()
{
    stopPlayback(0);
    player.isPlaying = 0;
    player.deviceOpen = 0;
    player.positionMs = 0;
    player.videoWindow = nullptr;
    player.lengthMs = 1;
    sendMci(nullptr, nullptr, "close xyzmpeg");
    const WindowPlacement idle = idleLayout(); // the screen size read afresh
    player.windowX = idle.x;
    player.windowY = idle.y;
}

void formatJobProgress(char* line, size_t size, const char* name, int done, int total)
{
    size_t length = std::strlen(name);
    const char* tail = length > 15 ? name + length - 15 : name;
    // 100.0 makes the product a double; in int, done * 100 would overflow above about 21 million.
    // Truncation gives 66 for 2 of 3 and 99 for 199 of 200, so 100 appears only once done reaches
    // total.
    std::snprintf(line, size, " %-15s %3d%%", tail, int(done * 100.0 / total));
}

void showJobProgress(char* name, int done, int total)
{
    // A job without a name or with no known total shows nothing, which also keeps the division by
    // total valid.
    if (!name || total <= 0)
        return;
    upperCaseText(name);
    char line[64];
    formatJobProgress(line, sizeof line, name, done, total);
    updateDisplay(line, displayTextLine);
}
