// Puts a driver file into the test prefix's system directory and names it in system.ini's [mci]
// section, as the installer does for the program's own driver.
#pragma once

#include <filesystem>
#include <string>

#include "platform/dos_path.h"
#include "platform/profile.h"

inline bool installDriverFile(
    const std::string& builtFile, const char* fileName, const char* deviceType)
{
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    std::string target;
    if (!resolveDosPath((std::string(system) + "\\" + fileName).c_str(), target))
        return false;
    std::error_code error;
    std::filesystem::copy_file(
        builtFile, target, std::filesystem::copy_options::overwrite_existing, error);
    return !error && WritePrivateProfileStringA("mci", deviceType, fileName, "system.ini");
}
