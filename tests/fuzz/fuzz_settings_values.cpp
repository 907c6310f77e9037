// Feeds arbitrary registry values to the settings load, on a real registry database: values of
// any type where text is expected (REG_DWORD, REG_BINARY), huge numbers, texts of 100 KB and more.
// The work directory stays a terminated text ending in a backslash, and what the two pages save
// loads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/player_state.h"
#include "platform/dos_path.h"
#include "platform/registry.h"
#include "settings/settings_store.h"

namespace fs = std::filesystem;

namespace {

std::string database; // the registry database, emptied through a connection of its own

constexpr const char* names[]
    = { "FU", "PC", "PX", "PY", "PW", "PH", "AT", "AD", "MB", "JP", "AV", "WD", "TS", "SB", "QU",
          "MO", "RA", "SR", "ST", "HA", "UM", "DQ", "HR", "CK", "AS", "VD", "wd", "" };

void startUp()
{
    initPlayerState(player);
    std::strcpy(player.programDirectory, "C:\\TOVAL\\");
    std::strcpy(player.WD, player.programDirectory);
    player.PW = 652;
    player.PH = 489;
}

// The settings that the two pages save, as one comparable record.
std::vector<int64_t> savedFields()
{
    return { player.FU, player.PC, player.PX, player.PY, player.PW, player.PH, player.AT, player.AD,
        player.MB, player.JP, player.AV, player.timeStepMs, player.SB, player.QU, player.MO,
        player.RA, player.SR, player.ST, player.HA, player.UM, player.DQ, player.HR, player.CK,
        player.AS, player.VD };
}

void checkWorkDirectory()
{
    const size_t length = strnlen(player.WD, sizeof player.WD);
    if (length == sizeof player.WD || length == 0)
        std::abort();
    if (player.WD[length - 1] != '\\' && length < sizeof player.WD - 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/fuzzsettingsXXXXXX";
    const fs::path root = mkdtemp(pattern);
    setenv("TOVALINDER_PREFIX", (root / "prefix").c_str(), 1);
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key) != ERROR_SUCCESS)
        std::abort(); // creates the database
    RegCloseKey(key);
    database = prefixDirectory() + "/" + registryDatabaseName();
    return 0;
}

// Input: records of [name index][type][length, 2 bytes][repeat] and length data bytes; the data
// is repeated (repeat x 400) times, so that a short input makes a long value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every input starts from an empty registry, as on a first run.
    sqlite3* wiper = nullptr;
    if (sqlite3_open(database.c_str(), &wiper) != SQLITE_OK)
        std::abort();
    sqlite3_busy_timeout(wiper, 5000);
    if (sqlite3_exec(wiper, "DELETE FROM reg_values; DELETE FROM reg_keys WHERE id > 2", nullptr,
            nullptr, nullptr)
        != SQLITE_OK)
        std::abort();
    sqlite3_close(wiper);

    size_t at = 0;
    HKEY key = nullptr;
    while (at + 5 <= size) {
        const char* name = names[data[at] % (sizeof names / sizeof names[0])];
        const DWORD type = data[at + 1] < 250 ? data[at + 1] % 5 : data[at + 1];
        size_t length = size_t(data[at + 2]) | size_t(data[at + 3]) << 8;
        const size_t repeat = data[at + 4] ? size_t(data[at + 4]) * 400 : 1;
        at += 5;
        length = std::min(length, size - at);
        std::vector<BYTE> value;
        for (size_t r = 0; r < repeat && value.size() < 300000; ++r)
            value.insert(value.end(), data + at, data + at + length);
        at += length;
        if (!key && RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Tesk\\Tesk\\Settings", &key))
            return 0;
        RegSetValueExA(key, name, 0, type, value.data(), DWORD(value.size()));
    }
    if (key)
        RegCloseKey(key);

    startUp();
    loadSettings();
    checkWorkDirectory();
    // Saved and loaded twice, the record settles after the first save (a time step is stored in
    // whole seconds) and then stays as it is.
    for (int round = 0; round < 2; ++round) {
        std::vector<int64_t> before = savedFields();
        std::string workDirectory = player.WD;
        saveDecoderSettings();
        saveOptionsSettings();
        startUp();
        loadSettings();
        checkWorkDirectory();
        if (round == 1 && (savedFields() != before || workDirectory != player.WD))
            std::abort();
    }
    return 0;
}
