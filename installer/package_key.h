// The package key text, shared by the builder and the installer: a setting with the built-in text
// as its default, so that packages made with the default keep working.
#pragma once

#include "installer/package_format.h"

// Where the setting lives: a REG_SZ value of exactly eight characters.
constexpr const char* packageKeyRegistryPath = "Software\\Tesk\\Tesk";
constexpr const char* packageKeyValueName = "PackageKey";

// Reads the key text into keyText (eight characters and a zero): the registry value when it holds
// exactly eight non-zero characters, else builtInPackageKeyText.
void loadPackageKeyText(char keyText[packageKeyTextSize + 1]);
