// The options sheet driven for real on an offscreen 640 x 480 screen, in a fresh prefix with a real
// registry database and INI file: what each page shows, the checks of invalid entries, the subsets
// that "&Set" saves, OK and Cancel saving nothing, the help texts, the one-second timer ticking
// while the sheet is open, and the shipped dialog templates. Playback's operations are recording
// stand-ins.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "app/player_state.h"
#include "platform/dialog_internal.h"
#include "platform/dos_path.h"
#include "platform/profile.h"
#include "platform/property_sheet.h"
#include "platform/registry.h"
#include "platform/resource_table.h"
#include "platform/testing.h"
#include "platform/win32_window.h"
#include "platform/window_internal.h"
#include "resources/program_resources.h"
#include "settings/options_help.h"
#include "settings/options_pages.h"
#include "settings/options_sheet.h"
#include "settings/settings_store.h"
#include "tests/test_directory.h"

namespace fs = std::filesystem;

// Stand-ins for the playback operations the sheet calls.
std::vector<std::string> operations;
// Writes the argument into the recorded entry, so a test that compares the whole list with
// "stopPlayback 0" checks the number of calls, their order and the value passed, all at once.
void stopPlayback(int relayout)
{
    operations.push_back("stopPlayback " + std::to_string(relayout));
}
void closeMedium()
{
    operations.push_back("closeMedium");
}
void scanMciDevices()
{
    operations.push_back("scanMciDevices");
    // Makes the scan look successful. SystemDecoderRescansOnlyWhileNoOtherDeviceIsKnown starts
    // from a count of 0 and relies on this change, so that its second "&Set" finds devices known
    // and does not scan again.
    player.deviceCount = 2;
}

namespace {

// Built as a static object, so the configuration file and QT_QPA_PLATFORM are in place before main
// runs. Qt reads that variable when the application object is created, and setting it from a test
// would be too late to give the 640 x 480 screen.
struct ScreenSetup {
    ScreenSetup()
    {
        FILE* file = std::fopen(config.c_str(), "w");
        std::fputs("{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":640,\"height\":480,"
                   "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}",
            file);
        std::fclose(file);
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    }
    ~ScreenSetup() { fs::remove(config); }
    // The process id keeps test programs running at the same time from overwriting or removing one
    // another's file. The member initializer runs before the constructor's body, which already
    // needs the path.
    std::string config = fs::temp_directory_path()
        / ("tovalinder-sheet-screen-" + std::to_string(::getpid()) + ".json");
} screenSetup;

constexpr const char* settingsPath = "Software\\Tesk\\Tesk\\Settings";
constexpr const char* programDirectory = "C:\\TOVAL\\";
// The names that storedNames asks for, 26 in all. A value saved under a name missing here goes
// unnoticed by the subset checks, so a new setting has to be added to this list as well as to the
// subset it belongs to.
constexpr const char* allNames[]
    = { "FU", "PC", "PX", "PY", "PW", "PH", "AT", "AD", "MB", "JP", "AV", "WD", "TS", "SB", "QU",
          "MO", "RA", "SR", "ST", "HA", "UM", "DQ", "HR", "CK", "AS", "VD" };
// What "&Set" on the options page must write: the 26 names without SB, QU and MO, which leaves 23.
// The tests compare for equality, so a name too many fails just like a missing one.
const std::set<std::string> optionsSubset = { "AV", "JP", "PC", "PX", "PY", "PW", "PH", "AS", "DQ",
    "HA", "HR", "RA", "SR", "ST", "UM", "VD", "FU", "CK", "AD", "AT", "MB", "WD", "TS" };
// What "&Set" on the decoder page must write, 14 names. Eleven of them are also in optionsSubset,
// so both pages save those; SB, QU and MO are saved from here alone.
const std::set<std::string> decoderSubset
    = { "AS", "SB", "QU", "MO", "CK", "DQ", "HA", "HR", "RA", "SR", "ST", "UM", "VD", "FU" };

// Tells which page's window to ask about a button. An id not listed is looked for on the decoder
// page, so a new button of the options page that a test checks must be added here.
bool onOptionsPage(int id)
{
    const std::set<int> ids = { 118, 119, 150, 152, 153, 154, 156, 157, 158, 175, 176 };
    return ids.count(id) != 0;
}

// The values are the tab positions handed to PropSheet_SetCurSel, so they must follow the order of
// the tabs.
enum Page { optionsPage = 0, decoderPage = 1, operationPage = 2, tipsPage = 3 };

class OptionsSheet : public ::testing::Test {
protected:
    // Also called by hand from the tests that loop over cases, so it must rebuild everything a
    // case can change. The environment variable is set before the prefix is reset and before
    // prefixDirectory() is used, which makes the new directory the one in effect.
    void SetUp() override
    {
        root = makeTestDirectory("optionssheet");
        setenv("TOVALINDER_PREFIX", (root / "prefix").c_str(), 1);
        resetPrefixForTesting();
        registerProgramResources();
        initPlayerState(player);
        std::strcpy(player.programDirectory, programDirectory);
        std::strcpy(player.WD, programDirectory);
        // Gives 652 x 489, the size that the tests expect in the display size field as
        // "0,0,652,489" and in the player when a typed size cannot be read.
        player.PW = 640 + 12;
        player.PH = 480 + 9;
        operations.clear();
        // An empty hook in place of a real beep. The tests look at beepCount() instead.
        setBeepHook([](UINT) {});
        // The directory behind C:\WORK\, which the cases use as an existing work directory. It is
        // lower case on disk while the tests type both C:\WORK and c:\work\, so the lookup has to
        // ignore case.
        fs::create_directories(fs::path(prefixDirectory()) / "drive_c/work");
    }
    void TearDown() override
    {
        // The hook left by runSheet refers to that call's parameters, which are gone by now, so it
        // must not stay installed for a later sheet.
        setPropertySheetHookForTesting(nullptr);
        setBeepHook(nullptr);
        resetPrefixForTesting();
        fs::remove_all(root);
    }

    // A settings key that exists but holds no values: nothing is written until a page saves.
    static void makeEmptySettingsKey()
    {
        HKEY key = nullptr;
        // A fatal assertion leaves just this helper, not the test that called it. It also compiles
        // only in a function returning void, which is why the helper hands nothing back.
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, settingsPath, &key), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void store(const char* name, const std::string& text)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, settingsPath, &key), ERROR_SUCCESS);
        // The size of a REG_SZ value includes its terminating zero, so "300" is stored as 4 bytes.
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
            DWORD(text.size() + 1));
        RegCloseKey(key);
    }
    static std::string stored(const char* name)
    {
        HKEY key = nullptr;
        if (RegOpenKeyA(HKEY_CURRENT_USER, settingsPath, &key) != ERROR_SUCCESS)
            return "<no key>";
        char buffer[256];
        DWORD size = sizeof buffer - 1;
        LONG rc
            = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS)
            return "<none>";
        buffer[size] = 0;
        return buffer;
    }
    static std::set<std::string> storedNames()
    {
        std::set<std::string> names;
        for (const char* name : allNames) {
            if (stored(name) != "<none>")
                names.insert(name);
        }
        return names;
    }
    static std::string iniValue(const char* key)
    {
        char text[64];
        GetPrivateProfileStringA(
            "TeskMpeg", key, "<none>", text, sizeof text, "C:\\WINDOWS\\system\\qxvideo.ini");
        return text;
    }

    // Opens the sheet with showOptionsSheet, runs the script on it from inside its modal loop,
    // then closes it with the given button unless the script did.
    static void runSheet(std::function<void(HWND sheet)> script, int closeWith = PSBTN_OK)
    {
        // Capturing by reference works because showOptionsSheet is modal: script and closeWith
        // live until the sheet has closed.
        setPropertySheetHookForTesting([&](HWND sheet) {
            script(sheet);
            // A script may have closed the sheet itself, and then there is no button left to
            // press. When a fatal assertion ends a script early, this still closes the sheet, so
            // the test fails instead of waiting in the modal loop.
            if (QApplication::activeModalWidget())
                PropSheet_PressButton(sheet, closeWith);
        });
        // Returns after the sheet is closed, so what a test checks after runSheet is the state the
        // sheet left behind.
        showOptionsSheet();
    }
    // Selecting a page creates it if it has not been shown yet. Handles of pages shown earlier
    // stay usable, and tests keep reading the options page after moving to the decoder page.
    static HWND showPage(HWND sheet, Page page)
    {
        EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, page));
        return PropSheet_GetCurrentPageHwnd(sheet);
    }
    static std::string text(HWND page, int id)
    {
        // GetDlgItemTextA cuts longer text to fit. The help pages are compared whole through this
        // buffer, so their texts must stay below 4096 characters.
        char buffer[4096];
        GetDlgItemTextA(page, id, buffer, sizeof buffer);
        return buffer;
    }
    static bool checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
    // Real input: the user selects the field's text and types over it.
    static void type(HWND page, int id, const std::string& typed)
    {
        auto* line = qobject_cast<QLineEdit*>(widgetOfDialogWindow(GetDlgItem(page, id)));
        ASSERT_NE(line, nullptr) << id;
        line->setFocus();
        line->selectAll();
        // keyClicks with an empty string sends no key at all and would leave the selected text in
        // place, so an empty entry is made with Delete.
        if (typed.empty())
            QTest::keyClick(line, Qt::Key_Delete);
        else
            QTest::keyClicks(line, QString::fromLatin1(typed.c_str()));
    }
    // Presses the middle of the control with the mouse. Among the ids the tests pass, 1 is "&Set"
    // and 132 is "&Default" on both settings pages.
    static void click(HWND page, int id)
    {
        QWidget* widget = widgetOfDialogWindow(GetDlgItem(page, id));
        ASSERT_NE(widget, nullptr) << id;
        QTest::mouseClick(
            widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
    }

    fs::path root;
};

TEST_F(OptionsSheet, OpensOnTheOptionsPageAfterStoppingPlaybackAndCreatesPagesWhenShown)
{
    // Shows that the script really ran. If the hook were never called, the expectations inside it
    // would be skipped and the test would pass without checking anything.
    bool ran = false;
    runSheet([&](HWND) {
        ran = true;
        // Read before anything is clicked: opening the sheet has already stopped playback, once,
        // and has touched neither the medium nor the device list.
        EXPECT_EQ(operations, std::vector<std::string> { "stopPlayback 0" });
        auto* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "propertySheet");
        EXPECT_EQ(dialog->windowTitle(), "About Tovalinder");
        auto* tabs = dialog->findChild<QTabWidget*>("propertySheetTabs");
        ASSERT_NE(tabs, nullptr);
        const char* titles[] = { "Options", "MPEG Decoder", "Operation", "Tips And Bugs" };
        ASSERT_EQ(tabs->count(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(tabs->tabText(i), titles[i]);
            // The comparison covers both sides: the first tab must have an icon and the other
            // three must have none.
            EXPECT_EQ(tabs->tabIcon(i).isNull(), i != 0) << i;
        }
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_FALSE(dialog->findChild<QWidget*>("propertySheetApply")->isEnabled());
        // Only the page shown exists; a tab click creates the next one.
        EXPECT_NE(dialog->findChild<QWidget*>("dlgItem159"), nullptr);
        // Control 163 is the step field of the decoder page, so its absence here and its presence
        // after the click show that the page is built by the click.
        EXPECT_EQ(dialog->findChild<QWidget*>("dlgItem163"), nullptr);
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(decoderPage).center());
        EXPECT_EQ(tabs->currentIndex(), int(decoderPage));
        EXPECT_NE(dialog->findChild<QWidget*>("dlgItem163"), nullptr);
        // The sheet fits the screen.
        EXPECT_TRUE(QRect(0, 0, 640, 480).contains(dialog->frameGeometry()));
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// What the pages show for the stored settings.
TEST_F(OptionsSheet, PagesShowTheStoredSettings)
{
    // The values are stored over the defaults; the strings are the exact field texts expected, and
    // the id lists give the buttons that must be on or off across both pages.
    struct Case {
        std::vector<std::pair<const char*, const char*>> values;
        std::string displaySize, timeStep, workDirectory, stepFrames, quality;
        std::vector<int> checkedIds, uncheckedIds;
    };
    // The second case shows that stored values are displayed as they are: QU 500 appears as "500
    // (1-100)" although it lies outside the range, and PX, PY, PW and PH become "-4,2,300,200". In
    // the third, AV 5 clears 152 to 154 and SR -1 clears 138 to 140, while the fields keep their
    // defaults.
    const Case cases[] = {
        // First run: the defaults.
        { {}, "0,0,652,489 (? -> Resize the movie window in full size mode)", "25 sec",
            programDirectory, "9 frames", "75 (1-100)",
            { 118, 176, 152, 150, 158, 156, 157, 134, 162, 141, 145, 139, 136, 137 },
            { 119, 175, 153, 154, 135, 161, 142, 146, 138, 140 } },
        { { { "FU", "0" }, { "JP", "0" }, { "AV", "2" }, { "PC", "0" }, { "MB", "0" },
              { "AT", "0" }, { "AD", "3" }, { "TS", "7" }, { "WD", "C:\\WORK\\" }, { "PX", "-4" },
              { "PY", "2" }, { "PW", "300" }, { "PH", "200" }, { "SB", "4" }, { "QU", "500" },
              { "RA", "0" }, { "MO", "0" }, { "ST", "0" }, { "DQ", "0" }, { "SR", "2" },
              { "HA", "0" }, { "UM", "0" } },
            "-4,2,300,200 (? -> Resize the movie window in full size mode)", "7 sec", "C:\\WORK\\",
            "4 frames", "500 (1-100)", { 119, 175, 154, 157, 135, 161, 142, 146, 138 },
            { 118, 176, 152, 153, 150, 158, 156, 134, 162, 141, 145, 139, 140, 136, 137 } },
        // Values without a radio of their own leave the whole group unchecked.
        { { { "AV", "5" }, { "SR", "-1" } },
            "0,0,652,489 (? -> Resize the movie window in full size mode)", "25 sec",
            programDirectory, "9 frames", "75 (1-100)", {}, { 152, 153, 154, 138, 139, 140 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displaySize + " " + c.timeStep);
        // The fixture is set up once for the whole test, so each case tears it down and builds a
        // new prefix. Otherwise values stored by one case would show up in the next.
        TearDown();
        SetUp();
        loadSettings(); // the first run stores the defaults
        // Comes after loadSettings because store creates the settings key itself, and a key that
        // already exists is no longer a first run that stores the defaults.
        for (const auto& [name, value] : c.values)
            store(name, value);
        player.timeStepMs = 3000; // a hot key's unsaved choice is replaced by the stored one
        runSheet([&](HWND sheet) {
            HWND options = PropSheet_GetCurrentPageHwnd(sheet);
            EXPECT_EQ(text(options, 122), c.displaySize);
            EXPECT_EQ(text(options, 160), c.timeStep);
            EXPECT_EQ(text(options, 159), c.workDirectory);
            HWND decoder = showPage(sheet, decoderPage);
            EXPECT_EQ(text(decoder, 163), c.stepFrames);
            EXPECT_EQ(text(decoder, 164), c.quality);
            for (int id : c.checkedIds)
                EXPECT_TRUE(checked(onOptionsPage(id) ? options : decoder, id)) << id;
            for (int id : c.uncheckedIds)
                EXPECT_FALSE(checked(onOptionsPage(id) ? options : decoder, id)) << id;
        });
    }
}

// Each press of "&Set" with an invalid field resets that one field and setting, beeps and saves
// nothing; the checks run work directory, display size, time step.
TEST_F(OptionsSheet, OptionsSetChecksTheFieldsInOrder)
{
    // 134 characters: the 3 of the drive, 130 letters and the closing backslash.
    const std::string tooLong = "C:\\" + std::string(130, 'A') + "\\";
    // The size put in after an empty rectangle: 640 + 8 by 480 + 6. It differs from the 652 x 489
    // of SetUp, so the test can tell a newly set size from the old one left standing.
    const std::string refilled = "0,0,648,486 (? -> Resize the movie window in full size mode)";
    // The fields ending in After are the texts shown once "&Set" was pressed; pw and stepMs are
    // what the player holds then, whether or not the entry was saved.
    struct Case {
        std::string rect, step, directory;
        bool saved;
        std::string rectAfter, stepAfter, directoryAfter;
        int32_t pw, stepMs;
    };
    const std::string work = "C:\\WORK\\";
    const std::string rect = "1,2,300,200";
    // All fields are read into the player before the checks stop at the first bad one. With
    // "0,0,0,0", "-5" and a missing directory, only the directory is reset, and PW is 0 and the
    // step -5000 ms. "9999999 sec" would be 9,999,999,000 ms, beyond 32 bits, and turns into 25
    // sec. "C:\WORK" is accepted and gains its closing backslash. "5,6" has no width, so PW stays
    // 652.
    const Case cases[] = {
        { "0,0,0,0", "5 sec", work, false, refilled, "5 sec", work, 648, 5000 },
        { rect, "-5", work, false, rect, "25 sec", work, 300, 25000 },
        { rect, "9999999 sec", work, false, rect, "25 sec", work, 300, 25000 },
        { rect, "0", "C:\\WORK", true, rect, "0", work, 300, 0 },
        { rect, "3", "c:\\", true, rect, "3", "c:\\", 300, 3000 },
        { rect, "3", "c:\\work\\", true, rect, "3", "c:\\work\\", 300, 3000 },
        // Only the first invalid field is reset: the display size and step stay as typed.
        { "0,0,0,0", "-5", "C:\\NOPE\\", false, "0,0,0,0", "-5", programDirectory, 0, -5000 },
        { rect, "3", "Z:\\", false, rect, "3", programDirectory, 300, 3000 },
        { rect, "3", "", false, rect, "3", programDirectory, 300, 3000 },
        { rect, "3", tooLong, false, rect, "3", programDirectory, 300, 3000 },
        // Numbers that cannot be read keep the previous values.
        { "5,6", "3", work, true, "5,6", "3", work, 652, 3000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect + " | " + c.step + " | " + c.directory);
        TearDown();
        SetUp();
        makeEmptySettingsKey();
        // SetUp does not set the count back, so the test compares the difference made by this one
        // press.
        int beeps = beepCount();
        runSheet([&](HWND sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet);
            type(page, 122, c.rect);
            type(page, 160, c.step);
            type(page, 159, c.directory);
            click(page, 1);
            EXPECT_EQ(text(page, 122), c.rectAfter);
            EXPECT_EQ(text(page, 160), c.stepAfter);
            EXPECT_EQ(text(page, 159), c.directoryAfter);
        });
        EXPECT_EQ(beepCount() - beeps, c.saved ? 0 : 1);
        EXPECT_EQ(player.PW, c.pw);
        EXPECT_EQ(player.timeStepMs, c.stepMs);
        // A rejected case has either the valid C:\WORK\, which the player has already taken when a
        // later field fails, or a bad directory, which is replaced by the program's.
        EXPECT_EQ(player.WD,
            c.saved                   ? c.directoryAfter
                : c.directory == work ? work
                                      : programDirectory);
        if (c.saved) {
            EXPECT_EQ(storedNames(), optionsSubset);
            EXPECT_EQ(stored("WD"), c.directoryAfter);
            // The registry holds whole seconds and the player milliseconds, so 3000 is stored as
            // "3".
            EXPECT_EQ(stored("TS"), std::to_string(c.stepMs / 1000));
        } else {
            EXPECT_TRUE(storedNames().empty());
        }
    }
}

TEST_F(OptionsSheet, OptionsSetSavesTheButtonsAndItsSubsetOnly)
{
    makeEmptySettingsKey();
    player.SB = 4; // not on this page: must not be written
    runSheet([&](HWND sheet) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        // The first three are radio buttons and the other four are check boxes that start checked,
        // so a click turns those off. That is why PC, MB, AT and AD are expected as "0" below.
        for (int id : { 119, 175, 154, 150, 158, 156, 157 })
            click(page, id);
        type(page, 159, "C:\\WORK");
        click(page, 1);
        EXPECT_TRUE(checked(page, 119));
        EXPECT_FALSE(checked(page, 118));
        EXPECT_FALSE(checked(page, 152));
    });
    EXPECT_EQ(storedNames(), optionsSubset);
    // The display size and time step were not typed, so PW 652 and TS 25 are read back from the
    // shown texts: the words after the numbers must not disturb the reading.
    const std::pair<const char*, const char*> expected[] = { { "FU", "0" }, { "JP", "0" },
        { "AV", "2" }, { "PC", "0" }, { "MB", "0" }, { "AT", "0" }, { "AD", "0" },
        { "WD", "C:\\WORK\\" }, { "TS", "25" }, { "PW", "652" }, { "PH", "489" } };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(stored(name), value) << name;
}

// Where start-up found the user's videos directory, a rejected work directory and "&Default" give
// that directory rather than the program's.
TEST_F(OptionsSheet, WorkDirectoryFallsBackToTheFirstRunDefault)
{
    makeEmptySettingsKey();
    std::strcpy(player.defaultWorkDirectory, "C:\\VIDEOS\\");
    runSheet([&](HWND sheet) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        type(page, 159, "C:\\NOWHERE");
        click(page, 1);
        EXPECT_EQ(text(page, 159), "C:\\VIDEOS\\");
        EXPECT_STREQ(player.WD, "C:\\VIDEOS\\");
        // A valid directory is typed first because the field already shows C:\VIDEOS\; without
        // this, "&Default" would have nothing visible to change.
        type(page, 159, "C:\\");
        click(page, 132);
        EXPECT_EQ(text(page, 159), "C:\\VIDEOS\\");
    });
    EXPECT_TRUE(storedNames().empty());
    // The player is global and outlives this test, so the directory is cleared for the tests that
    // expect the program's.
    player.defaultWorkDirectory[0] = 0;
}

TEST_F(OptionsSheet, OptionsDefaultFillsTheFieldsAndSavesNothing)
{
    // Stores the full set of defaults first, so that the four values below differ from them and JP
    // keeps its stored "1".
    loadSettings();
    store("PW", "300");
    store("TS", "7");
    store("WD", "C:\\WORK\\");
    store("FU", "0");
    runSheet([&](HWND sheet) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        click(page, 175); // BMP
        click(page, 132);
        EXPECT_EQ(text(page, 122), "0,0,652,489 (? -> Resize the movie window in full size mode)");
        EXPECT_EQ(text(page, 160), "25 sec");
        EXPECT_EQ(text(page, 159), programDirectory);
        // "&Default" puts the size and the time step into the player at once, unlike the work
        // directory, and leaves the buttons as they were clicked or loaded.
        EXPECT_EQ(player.PW, 652);
        EXPECT_EQ(player.timeStepMs, 25000);
        EXPECT_STREQ(player.WD, "C:\\WORK\\"); // only the next "&Set" takes it
        EXPECT_TRUE(checked(page, 175));
        EXPECT_TRUE(checked(page, 119));
        // A page created now reloads the stored settings.
        showPage(sheet, decoderPage);
        // The reload replaces what "&Default" had put into the player: 652 becomes the stored 300
        // again, and 25000 ms becomes 7 x 1000.
        EXPECT_EQ(player.PW, 300);
        EXPECT_EQ(player.timeStepMs, 7000);
    });
    EXPECT_EQ(stored("PW"), "300");
    EXPECT_EQ(stored("TS"), "7");
    EXPECT_EQ(stored("JP"), "1");
}

TEST_F(OptionsSheet, DecoderSetChecksStepsAndQuality)
{
    struct Case {
        const char *steps, *quality;
        bool saved;
        const char *stepsAfter, *qualityAfter;
        int32_t sb, qu;
    };
    // Steps are checked before quality and one press resets one field. "0" becomes 10 frames while
    // the valid 80 is kept; "0 (1-100)" is read as 0 and becomes 75. With "-3" and "101" only the
    // steps are reset, so QU is still 101 in the player. The last case takes both a lower value of
    // 1 and the upper limit of 100.
    const Case cases[] = {
        { "0", "80", false, "10 frames", "80", 10, 80 },
        { "5", "101", false, "5", "75 (1-100)", 5, 75 },
        { "5", "0 (1-100)", false, "5", "75 (1-100)", 5, 75 },
        { "-3", "101", false, "10 frames", "101", 10, 101 },
        { "1 frames", "100 (1-100)", true, "1 frames", "100 (1-100)", 1, 100 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.steps) + " | " + c.quality);
        TearDown();
        SetUp();
        makeEmptySettingsKey();
        int beeps = beepCount();
        runSheet([&](HWND sheet) {
            HWND page = showPage(sheet, decoderPage);
            type(page, 163, c.steps);
            type(page, 164, c.quality);
            click(page, 1);
            EXPECT_EQ(text(page, 163), c.stepsAfter);
            EXPECT_EQ(text(page, 164), c.qualityAfter);
        });
        EXPECT_EQ(beepCount() - beeps, c.saved ? 0 : 1);
        EXPECT_EQ(player.SB, c.sb);
        EXPECT_EQ(player.QU, c.qu);
        EXPECT_EQ(storedNames(), c.saved ? decoderSubset : std::set<std::string> {});
        // The INI file is written together with the registry or not at all: a rejected entry
        // leaves RA missing there too.
        EXPECT_EQ(iniValue("RA"), c.saved ? "1" : "<none>");
    }
}

TEST_F(OptionsSheet, DecoderSetWritesTheIniFileAndItsSubset)
{
    makeEmptySettingsKey();
    player.PW = 999; // not on this page: must not be written
    runSheet([&](HWND sheet) {
        HWND page = showPage(sheet, decoderPage);
        // 136 is a check box that starts checked and goes off; the rest are radio buttons. UM, HR
        // and MO have no button clicked here and must come out as "1".
        for (int id : { 136, 135, 140, 142, 146 })
            click(page, id);
        click(page, 1);
    });
    EXPECT_EQ(storedNames(), decoderSubset);
    const std::pair<const char*, const char*> expected[]
        = { { "HA", "0" }, { "UM", "1" }, { "RA", "0" }, { "SR", "0" }, { "ST", "0" },
              { "DQ", "0" }, { "HR", "1" }, { "MO", "1" }, { "SB", "9" }, { "QU", "75" } };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(stored(name), value) << name;
    const std::pair<const char*, const char*> ini[]
        = { { "RA", "0" }, { "SA", "0" }, { "ST", "0" }, { "DI", "0" } };
    for (const auto& [key, value] : ini)
        EXPECT_EQ(iniValue(key), value) << key;
    // With MO still 1, "&Set" neither closes the medium nor scans for devices; the one entry comes
    // from opening the sheet.
    EXPECT_EQ(operations, std::vector<std::string> { "stopPlayback 0" });
}

TEST_F(OptionsSheet, SystemDecoderRescansOnlyWhileNoOtherDeviceIsKnown)
{
    loadSettings();
    // Zero known devices is the condition for the scan, so it is set after loadSettings and before
    // the sheet opens.
    player.deviceCount = 0;
    runSheet([&](HWND sheet) {
        HWND page = showPage(sheet, decoderPage);
        click(page, 161);
        click(page, 1);
        EXPECT_EQ(operations,
            (std::vector<std::string> { "stopPlayback 0", "closeMedium", "scanMciDevices" }));
        click(page, 1);
        EXPECT_EQ(operations.size(), 3u);
    });
    EXPECT_EQ(stored("MO"), "0");
}

TEST_F(OptionsSheet, DecoderDefaultKeepsTheButtonsAndSavesNothing)
{
    loadSettings();
    runSheet([&](HWND sheet) {
        HWND page = showPage(sheet, decoderPage);
        for (int id : { 135, 138, 142, 146, 137 })
            click(page, id);
        click(page, 132);
        // "&Default" gives 10 frames, while the value stored on a first run is 9. The difference
        // lets the test see that the registry was left alone.
        EXPECT_EQ(text(page, 163), "10 frames");
        EXPECT_EQ(text(page, 164), "75 (1-100)");
        EXPECT_EQ(player.SB, 10);
        for (int id : { 135, 138, 142, 146 })
            EXPECT_TRUE(checked(page, id)) << id;
        EXPECT_FALSE(checked(page, 137));
    });
    EXPECT_EQ(stored("SB"), "9");
    EXPECT_EQ(stored("RA"), "1");
}

// Typing and clicking without "&Set" changes no setting, however the sheet is closed.
TEST_F(OptionsSheet, ClosingWithoutSetChangesNothing)
{
    enum class Close { ok, cancel, escape, enter };
    for (Close close : { Close::ok, Close::cancel, Close::escape, Close::enter }) {
        SCOPED_TRACE(int(close));
        TearDown();
        SetUp();
        loadSettings();
        runSheet([&](HWND sheet) {
            HWND options = PropSheet_GetCurrentPageHwnd(sheet);
            type(options, 160, "9 sec");
            type(options, 159, "C:\\WORK\\");
            click(options, 119);
            click(options, 158);
            HWND decoder = showPage(sheet, decoderPage);
            type(decoder, 163, "3 frames");
            click(decoder, 161);
            QWidget* dialog = QApplication::activeModalWidget();
            // Edits on two pages have been made by now, and the Apply button still stays disabled;
            // saving goes through the pages' own "&Set".
            EXPECT_FALSE(dialog->findChild<QWidget*>("propertySheetApply")->isEnabled());
            switch (close) {
            case Close::ok:
                QTest::mouseClick(dialog->findChild<QWidget*>("propertySheetOk"), Qt::LeftButton);
                break;
            case Close::cancel:
                QTest::mouseClick(
                    dialog->findChild<QWidget*>("propertySheetCancel"), Qt::LeftButton);
                break;
            case Close::escape:
                // The key goes to the edit field, not to the dialog, so this also checks that a
                // field passes Escape on to close the sheet. Return is tested the same way.
                QTest::keyClick(widgetOfDialogWindow(GetDlgItem(decoder, 163)), Qt::Key_Escape);
                break;
            case Close::enter:
                QTest::keyClick(widgetOfDialogWindow(GetDlgItem(decoder, 163)), Qt::Key_Return);
                break;
            }
            // Checked inside the script, since runSheet would otherwise press OK and hide a sheet
            // that failed to close.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        });
        EXPECT_EQ(stored("TS"), "25");
        EXPECT_EQ(stored("FU"), "1");
        EXPECT_EQ(stored("MB"), "1");
        EXPECT_EQ(stored("SB"), "9");
        EXPECT_EQ(stored("MO"), "1");
        EXPECT_EQ(player.timeStepMs, 25000);
        EXPECT_EQ(player.FU, 1);
        EXPECT_EQ(player.SB, 9);
        // The click on 161 had no effect without "&Set": the medium was not closed and no scan was
        // made.
        EXPECT_EQ(operations, std::vector<std::string> { "stopPlayback 0" });
        EXPECT_FALSE(iniValue("RA") != "<none>");
    }
}

TEST_F(OptionsSheet, HelpPagesShowTheirTextsReadOnly)
{
    std::string operation = operationText();
    // rfind with position 0 can match at the very start only, so this compares the beginning of
    // the text.
    EXPECT_EQ(operation.rfind("\r\n\tHotKey Available for Tovalin\r\n\r\n F1\tAbout Tovalinder\r\n"
                              " F2\tCapture picture\r\n",
                  0),
        0u);
    EXPECT_NE(operation.find("\r\n F6\tSet mark in to start \r\n"), std::string::npos);
    EXPECT_NE(operation.find("\r\n Alt+I\tTime step in sec(i=1,2,...,9,0)\r\n\r\n Usage:\t"),
        std::string::npos);
    EXPECT_TRUE(operation.ends_with("\r\n Usage:\tTOVAL32  /? /D "));
    size_t lines = 0;
    for (size_t at = operation.find("\r\n"); at != std::string::npos;
         at = operation.find("\r\n", at + 2))
        ++lines;
    // 39 line ends: 3 for the heading with the blank lines around it, 35 for the key lines and 1
    // for the blank line before the usage. The usage line itself has none. Adding or removing a
    // key line changes the 35.
    EXPECT_EQ(lines, 3u + 35u + 1u);
    std::string tips = tipsText();
    EXPECT_EQ(tips.rfind("\r\n\tTips and bugs for Tovalin\r\n\r\n *tips1    Record MPG 7 steps\r\n"
                         "\t1  Open MPG for cut\r\n",
                  0),
        0u);
    EXPECT_NE(tips.find("\r\n\r\n *tips3    If you like to use other MPEG device...\r\n"),
        std::string::npos);
    EXPECT_TRUE(
        tips.ends_with("\tNT, or Tovalinder crash your system, you\r\n\tneed do that.\r\n\r\n"));

    runSheet([&](HWND sheet) {
        for (auto [page, expected] :
            { std::pair { operationPage, operation }, { tipsPage, tips } }) {
            HWND dialog = showPage(sheet, page);
            EXPECT_EQ(text(dialog, 147), expected);
            auto* box
                = qobject_cast<QPlainTextEdit*>(widgetOfDialogWindow(GetDlgItem(dialog, 147)));
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isReadOnly());
            // Types into the box as a user would, so the comparison after it shows that the text
            // cannot be changed, beyond the read-only flag being set.
            QTest::keyClicks(box, "typed");
            EXPECT_EQ(text(dialog, 147), expected);
        }
    });
}

// The program's messages keep flowing while the sheet is open: the one-second timer ticks.
LRESULT countingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Points at the counter of the test, passed as the last argument of CreateWindowExA and picked
    // up at WM_CREATE. It is shared by every window using this procedure and refers to a local
    // variable, so the window must be destroyed before that variable goes out of scope.
    static int* ticks = nullptr;
    if (message == WM_CREATE)
        ticks = static_cast<int*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    if (message == WM_TIMER && wParam == displayTimerIdValue && ticks)
        ++*ticks;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(OptionsSheet, TheOneSecondTimerTicksWhileTheSheetIsOpen)
{
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = countingProc;
    windowClass.lpszClassName = "SHEETTESTMAIN";
    RegisterClassA(&windowClass);
    int ticks = 0;
    player.mainWindow = CreateWindowExA(0, "SHEETTESTMAIN", "", WS_POPUP | WS_VISIBLE, 100, 100,
        200, 100, nullptr, nullptr, nullptr, &ticks);
    ASSERT_NE(player.mainWindow, nullptr);
    SetTimer(player.mainWindow, displayTimerIdValue, 1000, nullptr);
    loadSettings();
    // Waiting handles events, so the timer message can arrive inside the sheet's modal loop. Two
    // ticks show that the timer repeats; the 10 seconds are an upper limit, and the wait ends as
    // soon as the second tick has come.
    runSheet([&](HWND) { EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 10000)); });
    EXPECT_GE(ticks, 2);
    DestroyWindow(player.mainWindow);
    player.mainWindow = nullptr;
}

// The shipped templates parse and carry the controls at their places; malformed text is refused.
TEST(DialogTemplates, ShippedTemplatesAndMalformedText)
{
    // This test does not use the fixture, so it has to register the resources itself before
    // findResource can find them.
    registerProgramResources();
    struct Expect {
        int resource, width, height;
        size_t items;
        int id;
        DialogItemKind kind;
        const char* text;
        int x, y, w, h;
        DWORD style;
    };
    const Expect shipped[] = {
        { 1812, 231, 128, 23, 1, DialogItemKind::button, "&Set", 141, 8, 32, 13, BS_PUSHBUTTON },
        { 1812, 231, 128, 23, 175, DialogItemKind::radioButton, "BMP", 76, 21, 27, 8,
            BS_AUTORADIOBUTTON | WS_GROUP },
        { 1812, 231, 128, 23, 122, DialogItemKind::edit, "", 141, 96, 67, 12, WS_BORDER },
        { 1811, 231, 128, 27, 146, DialogItemKind::radioButton, "High Resolution", 93, 96, 65, 8,
            BS_AUTORADIOBUTTON },
        { 1811, 231, 128, 27, 136, DialogItemKind::checkBox, " DDraw", 14, 26, 35, 9,
            BS_AUTOCHECKBOX },
        { 1814, 292, 160, 1, 147, DialogItemKind::edit, "", 11, 11, 195, 95,
            ES_MULTILINE | ES_READONLY | WS_BORDER | WS_HSCROLL | WS_VSCROLL },
    };
    for (const Expect& e : shipped) {
        SCOPED_TRACE(std::to_string(e.resource) + " " + std::to_string(e.id));
        const ResourceEntry* entry = findResource(ResourceType::dialog, e.resource);
        ASSERT_NE(entry, nullptr);
        DialogTemplate parsed;
        ASSERT_TRUE(parseDialogTemplate(entry->data, entry->size, parsed));
        EXPECT_EQ(parsed.width, e.width);
        EXPECT_EQ(parsed.height, e.height);
        EXPECT_EQ(parsed.pointSize, 8);
        EXPECT_EQ(parsed.fontName, "System");
        EXPECT_EQ(parsed.items.size(), e.items);
        const DialogItem* item = nullptr;
        for (const DialogItem& candidate : parsed.items) {
            if (candidate.id == e.id)
                item = &candidate;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->kind, e.kind);
        EXPECT_EQ(item->text, e.text);
        EXPECT_EQ(std::vector<int>({ item->x, item->y, item->width, item->height }),
            std::vector<int>({ e.x, e.y, e.w, e.h }));
        // Checks that the listed style bits are present; further bits in the template are allowed.
        EXPECT_EQ(item->style & e.style, e.style);
    }

    // A doubled quotation mark inside a text stands for one, giving say "hi". The line also covers
    // commas between the numbers, the id -1 and a style joined with a bar.
    const char* good = "DIALOG 10, 20\nLTEXT \"say \"\"hi\"\"\", -1, 1, 2, 3, 4 | WS_DISABLED\n";
    DialogTemplate parsed;
    ASSERT_TRUE(parseDialogTemplate(
        reinterpret_cast<const unsigned char*>(good), std::strlen(good), parsed));
    ASSERT_EQ(parsed.items.size(), 1u);
    EXPECT_EQ(parsed.items[0].text, "say \"hi\"");
    EXPECT_TRUE(parsed.items[0].style & WS_DISABLED);

    const char* malformed[] = {
        "", "; only a comment",
        "LTEXT \"x\" 1 0 0 1 1", // a control before DIALOG
        "DIALOG 10", // a missing number
        "DIALOG 10 10\nDIALOG 10 10", // two DIALOG lines
        "DIALOG 0 10", // out of range
        "DIALOG 10 10\nLTEXT \"open 1 0 0 1 1", // an unterminated text
        "DIALOG 10 10\nLTEXT \"x\" 1 0 0 1", // a missing height
        "DIALOG 10 10\nLTEXT \"x\" 1 0 0 1 99999", // beyond the limit
        "DIALOG 10 10\nLTEXT \"x\" 65536 0 0 1 1", // an id beyond 16 bits
        "DIALOG 10 10\nLTEXT \"x\" 1 0 0 1 1 WS_NOPE", // an unknown style
        "DIALOG 10 10\nCOMBOBOX 1 0 0 1 1", // an unknown control
        "DIALOG 10 10\nEDITTEXT \"x\" 1 0 0 1 1", // text where none belongs
        "DIALOG 10 10\nFONT 8 \"\"", // an empty font name
    };
    for (const char* text : malformed) {
        EXPECT_FALSE(parseDialogTemplate(
            reinterpret_cast<const unsigned char*>(text), std::strlen(text), parsed))
            << text;
    }
    // 256 characters are one too many, and the text is otherwise well formed, so the refusal comes
    // from its length.
    std::string longText = "DIALOG 10 10\nLTEXT \"" + std::string(256, 'x') + "\" 1 0 0 1 1";
    EXPECT_FALSE(parseDialogTemplate(
        reinterpret_cast<const unsigned char*>(longText.data()), longText.size(), parsed));
    // 256 controls are refused as well. Each line is valid by itself and uses the id -1, which
    // leaves the number of controls as the reason.
    std::string many = "DIALOG 10 10\n";
    for (int i = 0; i < 256; ++i)
        many += "LTEXT \"x\" -1 0 0 1 1\n";
    EXPECT_FALSE(parseDialogTemplate(
        reinterpret_cast<const unsigned char*>(many.data()), many.size(), parsed));
}

// Once the sheet closes, the player's window is active again with the keyboard focus, so the
// next hot key reaches it without the pointer being moved.
TEST_F(OptionsSheet, ThePlayerWindowHasTheFocusAgainAfterTheSheet)
{
    registerInternalWindowClass("SheetTestMain",
        [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); });
    player.mainWindow = CreateWindowExA(0, "SheetTestMain", "Tovalinder", WS_POPUP, 136, 54, 368,
        372, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(player.mainWindow, SW_SHOWNORMAL);
    QWidget* main = widgetOfWindow(player.mainWindow);
    // Activation arrives through events, so they are handled for up to 100 rounds until the window
    // is active. The assertion after the loop matters: had the window never been active, getting
    // the focus back would prove nothing.
    for (int i = 0; i < 100 && QApplication::activeWindow() != main; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(QApplication::activeWindow(), main);
    runSheet([](HWND sheet) {
        HWND options = PropSheet_GetCurrentPageHwnd(sheet);
        QTest::keyClick(widgetOfDialogWindow(GetDlgItem(options, 160)), Qt::Key_Escape);
    });
    // Activation and focus may come back through events still waiting when the sheet has closed,
    // so these are handled before the checks.
    for (int i = 0; i < 100 && QApplication::focusWidget() != main; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(QApplication::activeWindow(), main);
    EXPECT_EQ(QApplication::focusWidget(), main);
    DestroyWindow(player.mainWindow);
}

} // namespace
