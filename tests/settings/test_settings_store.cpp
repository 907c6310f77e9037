// The settings store on a real registry database and INI file in a fresh prefix: the first run,
// later loads, the two page saves, the driver file entries and a damaged database.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <stdlib.h>
#include <string>

#include "app/player_state.h"
#include "platform/dos_path.h"
#include "platform/registry.h"
#include "settings/settings_store.h"
#include "tests/test_directory.h"

namespace fs = std::filesystem;

namespace {

// Existence of this key under HKEY_CURRENT_USER steers the store: a load that finds it missing
// writes the defaults and creates it, a load that finds it reads what is there and adds nothing,
// and a save without it leaves the registry alone. The tests therefore differ mainly in what they
// put here before the first load or save.
constexpr const char* settingsPath = "Software\\Tesk\\Tesk\\Settings";
// Ends in a backslash because the loaded WD is expected to carry one. It serves both as the
// start-up directory and as the expected WD text, so a rejected WD can be recognised by this
// value.
constexpr const char* programDirectory = "C:\\TOVAL\\";

// The 26 values as the first run stores them with the start-up defaults of a 640 x 480 screen.
const std::map<std::string, std::string> firstRunTexts = {
    { "FU", "1" },
    { "PC", "1" },
    { "PX", "0" },
    { "PY", "0" },
    { "PW", "652" },
    { "PH", "489" },
    { "AT", "1" },
    { "AD", "1" },
    { "MB", "1" },
    { "JP", "1" },
    { "AV", "0" },
    { "EX", "0" },
    { "WD", programDirectory },
    { "TS", "25" },
    { "SB", "9" },
    { "QU", "75" },
    { "MO", "1" },
    { "RA", "1" },
    { "SR", "1" },
    { "ST", "1" },
    { "HA", "1" },
    { "UM", "1" },
    { "DQ", "1" },
    { "HR", "0" },
    { "CK", "1" },
    { "AS", "0" },
    { "VD", "0" },
};

// Gives each test its own prefix directory and a player in the start-up state. The helpers go to
// the registry directly rather than through the settings store, so what the store wrote is checked
// independently of its own load.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeTestDirectory("settings");
        // The variable is set before the reset, so that whatever is looked up afterwards belongs
        // to this test's directory and not to the previous one.
        setenv("TOVALINDER_PREFIX", (root / "prefix").c_str(), 1);
        resetPrefixForTesting();
        startUp();
    }
    void TearDown() override
    {
        // The reset comes before the removal, so prefix state is dropped while its files still
        // exist.
        resetPrefixForTesting();
        fs::remove_all(root);
    }
    // The state start-up has before it loads the settings.
    static void startUp()
    {
        initPlayerState(player);
        std::strcpy(player.programDirectory, programDirectory);
        std::strcpy(player.WD, programDirectory);
        // Gives 652 and 489, the PW and PH texts expected in firstRunTexts; change both places
        // together.
        player.PW = 640 + 12;
        player.PH = 480 + 9;
    }
    // Opens without creating, so a null result shows that the key is absent. The caller must close
    // a key it gets. The parameter hides the fixture's directory member of the same name.
    static HKEY openKey(HKEY root, const char* path)
    {
        HKEY key = nullptr;
        return RegOpenKeyA(root, path, &key) == ERROR_SUCCESS ? key : nullptr;
    }
    // The stored text of a value, "<none>" when absent; checks that the size counts the zero.
    static std::string stored(
        const char* name, HKEY root = HKEY_CURRENT_USER, const char* path = settingsPath)
    {
        HKEY key = openKey(root, path);
        if (!key)
            return "<no key>";
        char buffer[256];
        // One byte is held back so that the terminator written at buffer[size] stays inside the
        // array even for a full read.
        DWORD size = sizeof buffer - 1;
        LONG rc
            = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS)
            return "<none>";
        buffer[size] = '\0';
        // The registry returns the byte count as stored, so "25" must report 3. A writer that left
        // out the terminator would report 2 and fail here.
        EXPECT_EQ(std::strlen(buffer) + 1, size) << name;
        return buffer;
    }
    // Creates the key if needed, so it also works before a first load. The ASSERT macros need a
    // void function and leave only this helper on failure; the calling test goes on.
    static void store(const char* name, const std::string& text)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, settingsPath, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      DWORD(text.size() + 1)),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Gives every setting a value that differs from its default.
    static void changeEverySetting()
    {
        int32_t PlayerState::*fields[]
            = { &PlayerState::FU, &PlayerState::PC, &PlayerState::PX, &PlayerState::PY,
                  &PlayerState::PW, &PlayerState::PH, &PlayerState::AT, &PlayerState::AD,
                  &PlayerState::MB, &PlayerState::JP, &PlayerState::AV, &PlayerState::SB,
                  &PlayerState::QU, &PlayerState::MO, &PlayerState::RA, &PlayerState::SR,
                  &PlayerState::ST, &PlayerState::HA, &PlayerState::UM, &PlayerState::DQ,
                  &PlayerState::HR, &PlayerState::CK, &PlayerState::AS, &PlayerState::VD };
        // One number for all fields lets the page test expect "7" everywhere; 7999 ms also becomes
        // "7" because the division by 1000 drops the remainder.
        for (auto field : fields)
            player.*field = 7;
        player.timeStepMs = 7999; // stored as whole seconds
        std::strcpy(player.WD, "D:\\CLIPS\\");
    }
    // Builds the path anew on each call, since the page test changes the prefix halfway through.
    // It is the host path of C:\WINDOWS\system\qxvideo.ini.
    fs::path iniFile() const
    {
        return fs::path(prefixDirectory()) / "drive_c/windows/system/qxvideo.ini";
    }

    fs::path root;
};

TEST_F(SettingsStoreTest, FirstRunStoresAllDefaultsAndTheDriverEntries)
{
    loadSettings();
    for (const auto& [name, text] : firstRunTexts)
        EXPECT_EQ(stored(name.c_str()), text) << name;
    EXPECT_EQ(player.timeStepMs, 25000);
    EXPECT_STREQ(player.WD, programDirectory);

    const char* entries[][2] = { { "CDTeskxr", "qxtesk.dll" }, { "CDTAll", "qxall.dll" },
        { "CDTDriver", "qxdriver.dll" }, { "CDTSound", "qxsound.dll" },
        { "CDTVideo", "qxvideo.dll" } };
    for (const auto& entry : entries) {
        std::string path = std::string("Software\\Tesk\\Tesk\\") + entry[0];
        // A null value name reads the key's default value, which is where each driver entry keeps
        // its path.
        EXPECT_EQ(stored(nullptr, HKEY_CLASSES_ROOT, path.c_str()),
            std::string("C:\\WINDOWS\\system\\") + entry[1]);
    }
    EXPECT_FALSE(fs::exists(iniFile()));
}

// An absent value leaves the player's field as start-up set it, and the load does not fill the gap
// in the registry.
TEST_F(SettingsStoreTest, ExistingEmptyKeyWritesNothingAndKeepsDefaults)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, settingsPath, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    loadSettings();
    for (const auto& entry : firstRunTexts)
        EXPECT_EQ(stored(entry.first.c_str()), "<none>") << entry.first;
    EXPECT_EQ(player.QU, 75);
    EXPECT_EQ(player.PW, 652);
    EXPECT_EQ(player.timeStepMs, 25000);
    EXPECT_STREQ(player.WD, programDirectory);
}

TEST_F(SettingsStoreTest, StoredTextsLoadByTheDecimalParse)
{
    loadSettings(); // the first run
    // 3 + 60 + 1 characters make 64, which with the terminator is one byte more than the 64 that
    // fit.
    const std::string longDirectory = "C:\\" + std::string(60, 'D') + "\\"; // 64 characters
    struct Case {
        const char* name;
        std::string text;
        int32_t PlayerState::*field;
        int32_t expected;
    } cases[] = {
        { "TS", "7", &PlayerState::timeStepMs, 7000 },
        { "ts", "12", &PlayerState::timeStepMs, 12000 }, // names are case-insensitive
        { "TS", "abc", &PlayerState::timeStepMs, 0 },
        { "TS", " -3x", &PlayerState::timeStepMs, -3000 },
        { "TS", "9999999", &PlayerState::timeStepMs, INT32_MAX }, // beyond 32 bits: clamped
        { "QU", "500", &PlayerState::QU, 500 }, // the load checks no ranges
        { "SB", "  12 frames", &PlayerState::SB, 12 }, { "AV", "-1", &PlayerState::AV, -1 },
        { "EX", "1", &PlayerState::EX, 1 },
        { "PX", "+5", &PlayerState::PX, 5 }, { "PW", "99999999999", &PlayerState::PW, INT32_MAX },
        { "PH", "", &PlayerState::PH, 0 },
        { "MO", std::string(64, '1'), &PlayerState::MO, 0 }, // does not fit: unchanged (0 here)
    };
    // Each round changes one value, reloads from start-up state and puts the first-run text back,
    // so no case sees another's text. TS is scaled after parsing: 9999999 x 1000 exceeds
    // 2147483647 and is clamped. An empty text parses as 0, unlike an absent value, which keeps
    // the default.
    for (const Case& c : cases) {
        store(c.name, c.text);
        startUp();
        // The start-up value of MO is replaced by 0, so that the text that does not fit can be
        // seen to leave the field untouched.
        player.MO = 0;
        loadSettings();
        EXPECT_EQ(player.*c.field, c.expected) << c.name << " = \"" << c.text << "\"";
        // The map's lookup is case-sensitive although registry names are not, hence the
        // translation of "ts".
        store(c.name, firstRunTexts.at(c.name[0] == 't' ? "TS" : c.name));
    }

    struct DirectoryCase {
        std::string text;
        std::string expected;
    } directories[] = {
        { "D:\\CLIPS\\", "D:\\CLIPS\\" },
        { "C:\\" + std::string(59, 'D') + "\\", "C:\\" + std::string(59, 'D') + "\\" }, // 63 fit
        { longDirectory, programDirectory }, // 64 characters and the zero do not fit 64 bytes
        { "D:\\CLIPS", "D:\\CLIPS\\" }, // output names need the trailing backslash
        { "", programDirectory }, // an empty directory is not taken
    };
    for (const DirectoryCase& c : directories) {
        store("WD", c.text);
        // Puts WD back to the program directory, so a text that is not taken shows up as that
        // directory and not as the previous case's result.
        startUp();
        loadSettings();
        EXPECT_EQ(std::string(player.WD), c.expected) << "WD = \"" << c.text << "\"";
    }
}

TEST_F(SettingsStoreTest, EachPageSavesItsOwnSubsetAndTheyLoadAfterARestart)
{
    struct Case {
        const char* page;
        void (*save)();
        std::string unsaved; // the values this page leaves alone
    } cases[] = {
        { "decoder", saveDecoderSettings, "WD TS PX PY PW PH AV JP PC AD AT MB EX" },
        { "options", saveOptionsSettings, "SB QU MO EX" }, // EX is set outside the sheet
    };
    for (const Case& c : cases) {
        // Called by hand inside the test; the pairs still balance, because the framework's own
        // SetUp came before the loop and its TearDown follows the last round.
        TearDown(); // a fresh machine for each page
        SetUp();
        loadSettings();
        changeEverySetting();
        c.save();
        for (const auto& [name, text] : firstRunTexts) {
            // A plain substring search works because the names are two letters long and separated
            // by spaces, so no match can straddle two of them. Several values, such as RA and UM,
            // are in neither list and are saved by both pages.
            bool saved = c.unsaved.find(name) == std::string::npos;
            std::string expected = !saved ? text : name == "WD" ? "D:\\CLIPS\\" : "7";
            EXPECT_EQ(stored(name.c_str()), expected) << c.page << " page, " << name;
        }
        // A restart loads what was saved.
        startUp();
        loadSettings();
        EXPECT_EQ(player.QU, c.save == saveDecoderSettings ? 7 : 75) << c.page;
        EXPECT_EQ(player.timeStepMs, c.save == saveOptionsSettings ? 7000 : 25000) << c.page;
        EXPECT_STREQ(player.WD, c.save == saveOptionsSettings ? "D:\\CLIPS\\" : programDirectory);
    }
}

TEST_F(SettingsStoreTest, DecoderIniFileAppearsWithTheDecoderSaveOnly)
{
    loadSettings();
    saveOptionsSettings();
    EXPECT_FALSE(fs::exists(iniFile()));
    // SR is given 2 to show that it lands in the SA line; HA supplies DI. The file is read in
    // binary so that the CR LF line ends are compared too.
    player.RA = 0;
    player.SR = 2;
    player.ST = 1;
    player.HA = 0;
    saveDecoderSettings();
    std::ifstream in(iniFile(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "[TeskMpeg]\r\nRA=0\r\nSA=2\r\nST=1\r\nDI=0\r\n");
}

TEST_F(SettingsStoreTest, SaveWithoutTheSettingsKeysSavesNothing)
{
    // No load has run, so the key is missing, and neither save may create even its top-level
    // parent.
    saveOptionsSettings();
    saveDecoderSettings();
    EXPECT_EQ(openKey(HKEY_CURRENT_USER, "Software"), nullptr);

    HKEY key = nullptr;
    // The parent key alone is not enough: the options save must not add the Settings key beneath
    // it.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Tesk\\Tesk", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    saveOptionsSettings();
    EXPECT_EQ(openKey(HKEY_CURRENT_USER, settingsPath), nullptr);
}

TEST_F(SettingsStoreTest, DriverEntriesAreWrittenOncePerMachine)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "Software\\Tesk\\Tesk", &key), ERROR_SUCCESS);
    // Writes the default value of the subkey CDTAll, creating that subkey. One existing entry must
    // survive and also keep the other entries from being added, while the user's settings are
    // handled separately.
    ASSERT_EQ(RegSetValueA(key, "CDTAll", REG_SZ, "elsewhere", 0), ERROR_SUCCESS);
    RegCloseKey(key);
    loadSettings();
    EXPECT_EQ(stored(nullptr, HKEY_CLASSES_ROOT, "Software\\Tesk\\Tesk\\CDTAll"), "elsewhere");
    EXPECT_EQ(openKey(HKEY_CLASSES_ROOT, "Software\\Tesk\\Tesk\\CDTeskxr"), nullptr);
    EXPECT_EQ(stored("TS"), "25"); // the settings themselves are still stored
}

// A registry database that is not a database is replaced: the first run's values are written,
// and what the options sheet saves is there after a restart.
TEST_F(SettingsStoreTest, DamagedDatabaseStartsAsOnAFirstRun)
{
    fs::create_directories(prefixDirectory());
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the load opens it. The directory has to be created first because nothing has used the
    // prefix yet.
    std::ofstream(fs::path(prefixDirectory()) / registryDatabaseName(), std::ios::binary)
        << std::string(8192, '\x13');
    loadSettings();
    for (const auto& [name, text] : firstRunTexts)
        EXPECT_EQ(stored(name.c_str()), text) << name;
    EXPECT_EQ(stored(nullptr, HKEY_CLASSES_ROOT, "Software\\Tesk\\Tesk\\CDTAll"),
        "C:\\WINDOWS\\system\\qxall.dll");
    changeEverySetting();
    saveOptionsSettings();
    startUp();
    // Resetting the prefix as well as the player makes the next load start from the database file,
    // which proves that the replacement was really written to disk.
    resetPrefixForTesting();
    loadSettings();
    EXPECT_EQ(player.timeStepMs, 7000);
    EXPECT_EQ(player.QU, 75); // not on the options page
    EXPECT_EQ(player.AT, 7);
    EXPECT_STREQ(player.WD, "D:\\CLIPS\\");
}

} // namespace
