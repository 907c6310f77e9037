// The "Options" and "MPEG Decoder" pages. A press of "&Set" takes the typed fields into the
// settings at once, checks them in a fixed order, and on the first invalid field resets that one
// field and setting, beeps and saves nothing; otherwise it takes the buttons and saves the page's
// subset of the settings.
#include "settings/options_pages.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/player_state.h"
#include "platform/dos_path.h"
#include "platform/file_io.h"
#include "platform/win32_window.h"
#include "playback/opening.h"
#include "settings/settings_store.h"

namespace {

// Moves settings between the shared player state and the controls of two dialog pages. Creating a
// page loads the store into player and shows the page's part of it; a button press goes through
// runPageButton to the page's own apply or defaults function. The apply functions rely on this
// order: typed fields, checks, remaining buttons, save, because the save writes whatever player
// holds at that moment. A refused press can thus leave typed values in player that the store does
// not have.
constexpr int idSet = 1;
constexpr int idDefault = 132;

// Options page.
constexpr int idFullSize = 118;
// CheckRadioButton clears the buttons from the first id to the last before it checks one. The ids
// of a radio group must therefore stay consecutive, with no foreign button between them.
constexpr int idKeepRatio = 119;
constexpr int idDisplaySize = 122;
constexpr int idCenter = 150;
constexpr int idCutMpg = 152;
constexpr int idCutM1v = 153;
constexpr int idCutMp3 = 154;
constexpr int idAutoPlay = 156;
constexpr int idAutoRewind = 157;
constexpr int idMergePic = 158;
constexpr int idWorkDirectory = 159;
constexpr int idTimeStep = 160;
constexpr int idSaveBmp = 175;
constexpr int idSaveJpg = 176;

// Decoder page.
constexpr int idRateOn = 134;
constexpr int idRateOff = 135;
constexpr int idDirectDraw = 136;
constexpr int idMmx = 137;
constexpr int idRate11k = 138;
constexpr int idRate22k = 139;
constexpr int idRate44k = 140;
constexpr int idStereo = 141;
constexpr int idMono = 142;
constexpr int idHighQuality = 145;
constexpr int idHighResolution = 146;
constexpr int idSystemDecoder = 161;
constexpr int idOwnDecoder = 162;
constexpr int idStepFrames = 163;
constexpr int idJpegQuality = 164;

constexpr int editChars = 255; // the most read back from one edit
constexpr int32_t defaultTimeStepMs = 25000;
constexpr int32_t defaultStepFrames = 10;
constexpr int32_t defaultJpegQuality = 75;

void check(HWND page, int id, int32_t on)
{
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

int32_t isChecked(HWND page, int id)
{
    // The result goes straight into a numeric setting, so it is exactly 1 or 0; a third,
    // indeterminate state would count as off.
    return IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0;
}

// The leading number of an edit.
int32_t leadingNumber(HWND page, int id)
{
    char text[editChars + 1];
    // The size includes the closing zero, so at most 255 characters arrive. An empty edit, or one
    // that starts with a word, reads as 0.
    GetDlgItemTextA(page, id, text, sizeof text);
    return parseDecimal(text);
}

void showDisplaySize(HWND page)
{
    char text[128];
    // The hint behind the numbers may stay in the edit when it is read back, since scanDisplaySize
    // stops after the fourth number.
    std::snprintf(text, sizeof text, "%d,%d,%d,%d (? -> Resize the movie window in full size mode)",
        int(player.PX), int(player.PY), int(player.PW), int(player.PH));
    SetDlgItemTextA(page, idDisplaySize, text);
}

void showTimeStep(HWND page)
{
    char text[32];
    // Whole seconds are shown, so 25999 ms appears as "25 sec". The unit does no harm on the way
    // back: leadingNumber stops at the blank and gives 25.
    std::snprintf(text, sizeof text, "%d sec", int(player.timeStepMs / 1000));
    SetDlgItemTextA(page, idTimeStep, text);
}

void showStepFrames(HWND page)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d frames", int(player.SB));
    SetDlgItemTextA(page, idStepFrames, text);
}

void showJpegQuality(HWND page)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d (1-100)", int(player.QU));
    SetDlgItemTextA(page, idJpegQuality, text);
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// "X:\", "\" and the likes of "X:\A\..\" name the root of a drive; a relative path never does.
bool namesDriveRoot(const char* path)
{
    const char* p = path;
    if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':')
        p += 2;
    // Without a separator here the path depends on a current directory, as "C:" and "C:A\" do, and
    // does not count as a root.
    if (!isSeparator(*p))
        return false;
    // Counts how far below the root the path ends. "C:\A\..\" goes to 1 and back to 0, so it is a
    // root; "C:\A\B\..\" ends at 1 and is not.
    int depth = 0;
    while (*p) {
        while (isSeparator(*p))
            ++p;
        const char* start = p;
        while (*p && !isSeparator(*p))
            ++p;
        size_t length = size_t(p - start);
        // A trailing separator leaves an empty component, and "." stays in the same directory;
        // neither changes the depth.
        if (length == 0 || (length == 1 && start[0] == '.'))
            continue;
        // ".." at the root stays at the root, so the depth stops at 0. If it went negative,
        // "C:\..\" would no longer be recognised.
        if (length == 2 && start[0] == '.' && start[1] == '.')
            depth = depth > 0 ? depth - 1 : 0;
        else
            ++depth;
    }
    return depth == 0;
}

// --- Options page ---

void initOptionsPage(HWND page)
{
    // Loading first replaces values that a refused press left in player with the stored ones, so
    // the page opens on what was last saved.
    loadSettings();
    showDisplaySize(page);
    showTimeStep(page);
    SetDlgItemTextA(page, idWorkDirectory, player.WD);
    CheckRadioButton(page, idFullSize, idKeepRatio, player.FU ? idFullSize : idKeepRatio);
    CheckRadioButton(page, idSaveBmp, idSaveJpg, player.JP ? idSaveJpg : idSaveBmp);
    const int cutIds[] = { idCutMpg, idCutM1v, idCutMp3 };
    // AV may come from the registry with any number. One outside 0 to 2 would index past cutIds,
    // so it leaves the group as the template made it.
    if (player.AV >= 0 && player.AV <= 2)
        CheckRadioButton(page, idCutMpg, idCutMp3, cutIds[player.AV]);
    check(page, idCenter, player.PC);
    check(page, idMergePic, player.MB);
    check(page, idAutoPlay, player.AT);
    check(page, idAutoRewind, player.AD);
}

// The work directory a rejected entry and "&Default" give: the first-run default (the user's
// videos directory), or the program directory where start-up set none.
const char* fallbackWorkDirectory()
{
    return player.defaultWorkDirectory[0] ? player.defaultWorkDirectory : player.programDirectory;
}

void rejectWorkDirectory(HWND page)
{
    std::snprintf(player.WD, sizeof player.WD, "%s", fallbackWorkDirectory());
    SetDlgItemTextA(page, idWorkDirectory, fallbackWorkDirectory());
    MessageBeep(0xFFFFFFFF);
}

void applyOptionsPage(HWND page)
{
    char text[editChars + 2]; // room for an appended backslash

    GetDlgItemTextA(page, idDisplaySize, text, editChars + 1);
    int32_t* const rectangle[4] = { &player.PX, &player.PY, &player.PW, &player.PH };
    // The count returned is not used: "10,20" sets PX and PY and leaves PW and PH as they were.
    scanDisplaySize(text, rectangle);

    // Milliseconds that do not fit 32 bits count as invalid, like a negative step.
    int64_t stepMs = int64_t(leadingNumber(page, idTimeStep)) * 1000;
    // The product is formed in 64 bits so that it cannot overflow. 3000000 seconds gives
    // 3000000000 ms, above the limit of 2147483647, and the step is marked as not fitting.
    bool stepFits = stepMs >= INT32_MIN && stepMs <= INT32_MAX;
    // The clamped number is what player keeps if the directory or the size is refused first;
    // otherwise the step check below replaces it.
    player.timeStepMs = int32_t(stepMs > INT32_MAX ? INT32_MAX
            : stepMs < INT32_MIN                   ? INT32_MIN
                                                   : stepMs);

    GetDlgItemTextA(page, idWorkDirectory, text, editChars + 1);
    size_t length = std::strlen(text);
    // The length test comes first so that an empty text is not read at index -1. Empty input
    // becomes "\", which is a drive root and is refused below. With 255 characters the backslash
    // lands at index 255 and the zero at 256, the last byte of the buffer.
    if (length == 0 || text[length - 1] != '\\') {
        text[length++] = '\\';
        text[length] = 0;
        SetDlgItemTextA(page, idWorkDirectory, text);
    }
    // A directory too long for WD is refused like one that does not exist.
    if (length >= sizeof player.WD) {
        rejectWorkDirectory(page);
        return;
    }
    std::memcpy(player.WD, text, length + 1);

    if (!workDirectoryAccepted(player.WD)) {
        rejectWorkDirectory(page);
        return;
    }
    // Width and height must be at least 1; PX and PY may be negative. If either size is bad, the
    // whole rectangle is reset, position included.
    if (player.PW < 1 || player.PH < 1) {
        player.PX = 0;
        player.PY = 0;
        player.PW = GetSystemMetrics(SM_CXSCREEN) + 8;
        player.PH = GetSystemMetrics(SM_CYSCREEN) + 6;
        showDisplaySize(page);
        MessageBeep(0xFFFFFFFF);
        return;
    }
    // A step of 0 passes. The second test is needed because a step that is too large was clamped
    // to a positive number and would pass the first.
    if (player.timeStepMs < 0 || !stepFits) {
        player.timeStepMs = defaultTimeStepMs;
        showTimeStep(page);
        MessageBeep(0xFFFFFFFF);
        return;
    }

    // The buttons are read after the last check, so a refused press leaves these settings alone.
    player.PC = isChecked(page, idCenter);
    player.AT = isChecked(page, idAutoPlay);
    player.AD = isChecked(page, idAutoRewind);
    player.MB = isChecked(page, idMergePic);
    const int cutIds[] = { idCutMpg, idCutM1v, idCutMp3 };
    // If no button of the group is checked, AV keeps its value.
    for (int kind = 0; kind < 3; ++kind) {
        if (isChecked(page, cutIds[kind]))
            player.AV = kind;
    }
    player.FU = isChecked(page, idFullSize);
    player.JP = isChecked(page, idSaveJpg);
    saveOptionsSettings();
}

void defaultOptionsPage(HWND page)
{
    player.PX = 0;
    player.PY = 0;
    // On a 1920 by 1080 screen this gives 1932 by 1089, whereas the reset after an invalid size
    // gives 1928 by 1086.
    player.PW = GetSystemMetrics(SM_CXSCREEN) + 12;
    player.PH = GetSystemMetrics(SM_CYSCREEN) + 9;
    player.timeStepMs = defaultTimeStepMs;
    showDisplaySize(page);
    showTimeStep(page);
    // The directory goes into the edit alone, while the rectangle and the step are already changed
    // in player. WD follows when the page is next applied, and nothing is saved before that.
    SetDlgItemTextA(page, idWorkDirectory, fallbackWorkDirectory());
}

// --- Decoder page ---

void initDecoderPage(HWND page)
{
    loadSettings();
    showStepFrames(page);
    showJpegQuality(page);
    CheckRadioButton(page, idRateOn, idRateOff, player.RA ? idRateOn : idRateOff);
    CheckRadioButton(
        page, idSystemDecoder, idOwnDecoder, player.MO ? idOwnDecoder : idSystemDecoder);
    CheckRadioButton(page, idStereo, idMono, player.ST ? idStereo : idMono);
    CheckRadioButton(
        page, idHighQuality, idHighResolution, player.DQ ? idHighQuality : idHighResolution);
    // SR runs against the ids: SR 0 selects id 140 and SR 2 selects id 138. applyDecoderPage uses
    // the same order, and the two arrays must stay alike.
    const int rateIds[] = { idRate44k, idRate22k, idRate11k }; // SR 0, 1, 2
    if (player.SR >= 0 && player.SR <= 2)
        CheckRadioButton(page, idRate11k, idRate44k, rateIds[player.SR]);
    check(page, idDirectDraw, player.HA);
    check(page, idMmx, player.UM);
}

void applyDecoderPage(HWND page)
{
    // Unlike the buttons further down, these two are taken before the checks, so they stay changed
    // in player even when a number is refused.
    player.HA = isChecked(page, idDirectDraw);
    player.UM = isChecked(page, idMmx);
    player.SB = leadingNumber(page, idStepFrames);
    player.QU = leadingNumber(page, idJpegQuality);
    // Text without a leading number reads as 0 and ends here too. The quality has not been checked
    // yet at this point.
    if (player.SB < 1) {
        player.SB = defaultStepFrames;
        showStepFrames(page);
        MessageBeep(0xFFFFFFFF);
        return;
    }
    // Both ends of the range are valid: 1 and 100 pass, 0 and 101 bring back 75.
    if (player.QU < 1 || player.QU > 100) {
        player.QU = defaultJpegQuality;
        showJpegQuality(page);
        MessageBeep(0xFFFFFFFF);
        return;
    }
    const int rateIds[] = { idRate44k, idRate22k, idRate11k };
    for (int rate = 0; rate < 3; ++rate) {
        if (isChecked(page, rateIds[rate]))
            player.SR = rate;
    }
    if (isChecked(page, idSystemDecoder)) {
        player.MO = 0;
        // The other devices are found once; the open medium must go before the scan opens them.
        if (player.deviceCount == 0) {
            closeMedium();
            scanMciDevices();
        }
    } else {
        player.MO = 1;
    }
    player.ST = isChecked(page, idStereo);
    // DQ and HR come from one pair of radio buttons. initDecoderPage picks the button from DQ
    // alone, so the two settings have to be stored together.
    player.DQ = isChecked(page, idHighQuality);
    player.HR = isChecked(page, idHighResolution);
    player.RA = isChecked(page, idRateOn);
    saveDecoderSettings();
}

void defaultDecoderPage(HWND page)
{
    // Both numbers change in player at once but are not saved; the radio buttons and check boxes
    // of the page stay as they are.
    player.SB = defaultStepFrames;
    player.QU = defaultJpegQuality;
    showStepFrames(page);
    showJpegQuality(page);
}

// The two buttons both pages have; true when the command was one of them.
bool runPageButton(HWND page, WPARAM wParam, void (*apply)(HWND), void (*defaults)(HWND))
{
    // Edits send WM_COMMAND as well, for instance on each change of their text. The notification
    // code in the high word keeps those apart from a button click.
    if (HIWORD(wParam) != BN_CLICKED)
        return false;
    switch (LOWORD(wParam)) {
    case idSet:
        apply(page);
        return true;
    case idDefault:
        defaults(page);
        return true;
    default:
        return false;
    }
}

} // namespace

int scanDisplaySize(const char* text, int32_t* const fields[4])
{
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            // The comma must follow the number directly: "10 ,20" stops here with one field read.
            if (*p != ',')
                return i;
            ++p;
        }
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        const char* number = p;
        if (*p == '+' || *p == '-')
            ++p;
        // A sign without a digit ends the scan before the field is written, so that field and
        // those after it keep their old values.
        if (*p < '0' || *p > '9')
            return i;
        *fields[i] = parseDecimal(number);
        // parseDecimal returns a value but no end position, so the digits are passed over here.
        // This also steps past the digits of a number it clamped.
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    return 4;
}

bool workDirectoryAccepted(const char* directory)
{
    // This must come before the root test, which would refuse it. The match is on the exact text,
    // so "c:/" goes on to that test and fails.
    if (strcasecmp(directory, "c:\\") == 0)
        return true;
    if (namesDriveRoot(directory))
        return false;
    // With the dot added, "C:\CLIPS\" is looked up as "C:\CLIPS\.", the directory itself. The
    // array size already counts the zero of WD, so the dot fits.
    char entry[sizeof PlayerState::WD + 2];
    std::snprintf(entry, sizeof entry, "%s.", directory);
    DWORD attributes = GetFileAttributesA(entry);
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass the directory test, so a failed
    // lookup must be ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

INT_PTR optionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        initOptionsPage(page);
        return 1;
    }
    if (message == WM_COMMAND)
        return runPageButton(page, wParam, applyOptionsPage, defaultOptionsPage) ? 1 : 0;
    return 0;
}

INT_PTR decoderPageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        initDecoderPage(page);
        return 1;
    }
    if (message == WM_COMMAND)
        return runPageButton(page, wParam, applyDecoderPage, defaultDecoderPage) ? 1 : 0;
    return 0;
}
