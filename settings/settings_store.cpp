// The settings store: one table of the 26 settings drives the first-run write, the load and the
// two page saves; the registry and the decoder INI file are reached through the platform calls.
#include "settings/settings_store.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/player_state.h"
#include "platform/dos_path.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace {

// Keeps the settings as text values in the registry under the current user and copies them to and
// from player, guided by one table. loadSettings creates the chain of keys where needed, then
// fills a new key from player or reads an existing one into it. The page saves merely open that
// chain, so they store nothing unless it already exists. A decoder save also writes four values to
// an INI file, and a load ends with the driver entries.
constexpr DWORD valueBufferBytes = 64; // the load reads each value into a buffer of this size
constexpr UINT windowsDirectoryBytes = 64;
constexpr size_t workDirectoryChars = sizeof(PlayerState::WD) - 1;

// A timeStep is held in milliseconds in player but stored as whole seconds; the other kinds are
// stored as they are.
enum class SettingKind { number, timeStep, text };

// The member pointer lets a table row name a field of PlayerState without an object; storeSetting
// and readSetting apply it to player.
struct Setting {
    const char* name;
    SettingKind kind;
    int32_t PlayerState::*field; // the number, or timeStepMs; unused for WD
};

constexpr Setting settingTable[] = {
    { "FU", SettingKind::number, &PlayerState::FU },
    { "PC", SettingKind::number, &PlayerState::PC },
    { "PX", SettingKind::number, &PlayerState::PX },
    { "PY", SettingKind::number, &PlayerState::PY },
    { "PW", SettingKind::number, &PlayerState::PW },
    { "PH", SettingKind::number, &PlayerState::PH },
    { "AT", SettingKind::number, &PlayerState::AT },
    { "AD", SettingKind::number, &PlayerState::AD },
    { "MB", SettingKind::number, &PlayerState::MB },
    { "JP", SettingKind::number, &PlayerState::JP },
    { "AV", SettingKind::number, &PlayerState::AV },
    { "EX", SettingKind::number, &PlayerState::EX },
    { "WD", SettingKind::text, nullptr },
    { "TS", SettingKind::timeStep, &PlayerState::timeStepMs },
    { "SB", SettingKind::number, &PlayerState::SB },
    { "QU", SettingKind::number, &PlayerState::QU },
    { "MO", SettingKind::number, &PlayerState::MO },
    { "RA", SettingKind::number, &PlayerState::RA },
    { "SR", SettingKind::number, &PlayerState::SR },
    { "ST", SettingKind::number, &PlayerState::ST },
    { "HA", SettingKind::number, &PlayerState::HA },
    { "UM", SettingKind::number, &PlayerState::UM },
    { "DQ", SettingKind::number, &PlayerState::DQ },
    { "HR", SettingKind::number, &PlayerState::HR },
    { "CK", SettingKind::number, &PlayerState::CK },
    { "AS", SettingKind::number, &PlayerState::AS },
    { "VD", SettingKind::number, &PlayerState::VD },
};

// Names are looked up in settingTable, and one that is not there is skipped without notice. The
// two lists overlap, so a save on one page also writes the current values of settings that the
// other page edits.
constexpr const char* decoderPageValues[]
    = { "AS", "SB", "QU", "MO", "CK", "DQ", "HA", "HR", "RA", "SR", "ST", "UM", "VD", "FU" };
constexpr const char* optionsPageValues[] = { "AV", "JP", "PC", "PX", "PY", "PW", "PH", "AS", "DQ",
    "HA", "HR", "RA", "SR", "ST", "UM", "VD", "FU", "CK", "AD", "AT", "MB", "WD", "TS" };

struct DriverEntry {
    const char* subKey;
    const char* file;
};
constexpr DriverEntry driverEntries[] = {
    { "CDTeskxr", "\\system\\qxtesk.dll" },
    { "CDTAll", "\\system\\qxall.dll" },
    { "CDTDriver", "\\system\\qxdriver.dll" },
    { "CDTSound", "\\system\\qxsound.dll" },
    { "CDTVideo", "\\system\\qxvideo.dll" },
};

const Setting* findSetting(std::string_view name)
{
    // Comparing through string_view compares characters; two equal literals need not share an
    // address.
    for (const Setting& setting : settingTable) {
        if (name == setting.name)
            return &setting;
    }
    return nullptr;
}

// Stores one setting from memory as REG_SZ text whose size counts its zero.
void storeSetting(HKEY key, const Setting& setting)
{
    // Large enough for a full WD as well as for the longest number, "-2147483648".
    char text[sizeof(PlayerState::WD) + 16];
    switch (setting.kind) {
    case SettingKind::number:
        std::snprintf(text, sizeof text, "%d", int(player.*setting.field));
        break;
    case SettingKind::timeStep:
        std::snprintf(text, sizeof text, "%d", int(player.timeStepMs / 1000));
        break;
    case SettingKind::text:
        // The precision stops the copy after as many characters as WD can hold besides its zero.
        std::snprintf(text, sizeof text, "%.*s", int(workDirectoryChars), player.WD);
        break;
    }
    RegSetValueExA(key, setting.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
        DWORD(std::strlen(text) + 1));
}

// Takes a stored work directory. An empty text would put output files in whatever directory is
// current, so it is not taken; a directory without its trailing backslash gets one, since output
// names are formed by appending a file name.
void takeWorkDirectory(const char* text)
{
    size_t length = std::strlen(text);
    if (length == 0 || length > workDirectoryChars)
        return;
    std::memcpy(player.WD, text, length + 1);
    // The backslash is added where both it and the new zero still fit into WD.
    if (player.WD[length - 1] != '\\' && length < workDirectoryChars) {
        player.WD[length] = '\\';
        player.WD[length + 1] = '\0';
    }
}

// Reads one setting; a missing value or one that needs more than the buffer leaves it as it is.
void readSetting(HKEY key, const Setting& setting)
{
    // The extra byte is reserved for the zero set below, so that even a value filling the whole
    // buffer can be terminated.
    char text[valueBufferBytes + 1];
    DWORD size = valueBufferBytes;
    DWORD type = 0;
    if (RegQueryValueExA(key, setting.name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size)
        != ERROR_SUCCESS)
        return;
    // The query returns the number of bytes read in size. "75" stored with its zero gives 3 and
    // stored without it gives 2; the zero written here ends the text correctly in both cases.
    text[size <= valueBufferBytes ? size : valueBufferBytes]
        = '\0'; // stored text may lack its zero
    switch (setting.kind) {
    case SettingKind::number:
        player.*setting.field = parseDecimal(text);
        break;
    case SettingKind::timeStep: {
        int64_t ms = int64_t(parseDecimal(text)) * 1000;
        // 2147484 seconds would be 2147484000 ms, just above the limit, and becomes 2147483647.
        player.timeStepMs = int32_t(ms > INT32_MAX ? INT32_MAX : ms < INT32_MIN ? INT32_MIN : ms);
        break;
    }
    case SettingKind::text:
        takeWorkDirectory(text);
        break;
    }
}

// The driver file entries, once per machine: nothing is written when Software\Tesk exists.
void writeDriverEntries()
{
    char windows[windowsDirectoryBytes];
    UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    // The call returns 0 on failure, and the size it needs when the buffer is too small; both end
    // the work before a path is built from an unusable buffer.
    if (length == 0 || length >= sizeof windows)
        return;
    HKEY software = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, "Software", &software) != ERROR_SUCCESS)
        return;
    HKEY existing = nullptr;
    // The key itself marks the work as done, and this test must come before the creation below,
    // which would open an existing key just as well.
    if (RegOpenKeyA(software, "Tesk", &existing) == ERROR_SUCCESS) {
        RegCloseKey(existing);
        RegCloseKey(software);
        return;
    }
    // Both start as null so that the closing code can tell which keys were obtained.
    HKEY outer = nullptr;
    HKEY inner = nullptr;
    if (RegCreateKeyA(software, "Tesk", &outer) == ERROR_SUCCESS
        && RegCreateKeyA(outer, "Tesk", &inner) == ERROR_SUCCESS) {
        for (const DriverEntry& entry : driverEntries) {
            char path[windowsDirectoryBytes + 32];
            std::snprintf(path, sizeof path, "%s%s", windows, entry.file);
            // RegSetValueA creates the subkey and sets its default value. It takes the length
            // without the zero, whereas storeSetting counts the zero for RegSetValueExA.
            RegSetValueA(inner, entry.subKey, REG_SZ, path, DWORD(std::strlen(path)));
        }
    }
    if (inner)
        RegCloseKey(inner);
    if (outer)
        RegCloseKey(outer);
    RegCloseKey(software);
}

// Opens Software, Tesk, Tesk and Settings for a save; false (with everything closed) when one of
// them cannot be opened.
bool openSettingsForSave(HKEY chain[4])
{
    const char* names[4] = { "Software", "Tesk", "Tesk", "Settings" };
    HKEY parent = HKEY_CURRENT_USER;
    for (int i = 0; i < 4; ++i) {
        // Values are written in the last key alone, so that one is asked for no more than the
        // right to set them.
        REGSAM access = i == 3 ? KEY_SET_VALUE : KEY_ALL_ACCESS;
        if (RegOpenKeyExA(parent, names[i], 0, access, &chain[i]) != ERROR_SUCCESS) {
            // Closes just the keys opened before the failure: if i is 2, chain[1] and then
            // chain[0] are closed, and the caller must not close them again.
            while (i-- > 0)
                RegCloseKey(chain[i]);
            return false;
        }
        parent = chain[i];
    }
    return true;
}

// Taking the list as an array reference keeps its length, so the loop needs no separate count.
template <size_t N> void saveValues(const char* const (&names)[N])
{
    HKEY chain[4];
    if (!openSettingsForSave(chain))
        return;
    for (const char* name : names) {
        if (const Setting* setting = findSetting(name))
            storeSetting(chain[3], *setting);
    }
    for (int i = 3; i >= 0; --i)
        RegCloseKey(chain[i]);
}

} // namespace

// Reads as far as the first character that is not a digit and gives 0 when there is none: " -12
// sec" yields -12. Callers cannot tell a typed 0 from text without a number.
int32_t parseDecimal(const char* text)
{
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Holding the value at 2147483648 keeps long digit strings from overflowing 64 bits, yet
        // still lets "-2147483648" come out exactly. A positive value is cut to 2147483647 at the
        // end.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    return int32_t(value > INT32_MAX ? INT32_MAX : value);
}

void loadSettings()
{
    const char* names[4] = { "Software", "Tesk", "Tesk", "Settings" };
    HKEY chain[4] = {};
    DWORD disposition = 0;
    bool opened = true;
    HKEY parent = HKEY_CURRENT_USER;
    for (int i = 0; i < 4 && opened; ++i) {
        // The first failure ends the loop, and keys not reached stay null for the closing loop
        // below.
        opened = RegCreateKeyExA(parent, names[i], 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_ALL_ACCESS, nullptr, &chain[i], &disposition)
            == ERROR_SUCCESS;
        parent = chain[i];
    }
    if (opened) {
        HKEY settings = chain[3];
        for (const Setting& setting : settingTable) {
            // disposition comes from the last call, so it speaks for the Settings key alone. When
            // that key is new, whatever player holds becomes the stored values, so defaults must
            // be in player before the first load.
            if (disposition == REG_CREATED_NEW_KEY)
                storeSetting(settings, setting);
            else
                readSetting(settings, setting);
        }
    }
    for (int i = 3; i >= 0; --i) {
        if (chain[i])
            RegCloseKey(chain[i]);
    }
    // Runs even when the chain could not be opened, since these entries lie under a different root
    // key.
    writeDriverEntries();
}

void writeDecoderIniFile()
{
    char windows[windowsDirectoryBytes];
    UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    if (length == 0 || length >= sizeof windows)
        return;
    char path[windowsDirectoryBytes + 32];
    std::snprintf(path, sizeof path, "%s\\system\\qxvideo.ini", windows);
    // Two INI keys differ from the setting names: SA carries SR, and DI carries HA.
    const struct {
        const char* key;
        int32_t value;
    } keys[]
        = { { "RA", player.RA }, { "SA", player.SR }, { "ST", player.ST }, { "DI", player.HA } };
    for (const auto& entry : keys) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(entry.value));
        // Replaces this key alone and leaves the other contents of the INI file in place.
        WritePrivateProfileStringA("TeskMpeg", entry.key, text, path);
    }
}

void saveDecoderSettings()
{
    // The INI file does not depend on the registry: it is written even if saveValues then cannot
    // open the keys.
    writeDecoderIniFile();
    saveValues(decoderPageValues);
}

void saveOptionsSettings()
{
    // No INI write is needed here, because the options page does not change the four values that
    // file holds.
    saveValues(optionsPageValues);
}
