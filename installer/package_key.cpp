// The package key text read from its setting under HKEY_CLASSES_ROOT.
#include "installer/package_key.h"

#include <cstring>

#include "platform/registry.h"

void loadPackageKeyText(char keyText[packageKeyTextSize + 1])
{
    std::memcpy(keyText, builtInPackageKeyText, packageKeyTextSize + 1);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, packageKeyRegistryPath, 0, KEY_QUERY_VALUE, &key)
        != ERROR_SUCCESS)
        return;
    char data[packageKeyTextSize + 1] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof data;
    LONG result = RegQueryValueExA(
        key, packageKeyValueName, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    // The stored size may or may not count the zero; anything but eight characters is refused.
    if (result == ERROR_SUCCESS && type == REG_SZ && size >= packageKeyTextSize
        && strnlen(data, sizeof data) == packageKeyTextSize)
        std::memcpy(keyText, data, packageKeyTextSize);
}
