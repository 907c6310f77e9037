// Feeds arbitrary text to DOS path resolution, short names and wildcard searches over a small
// scratch tree: nothing may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dos_path.h"
#include "platform/dos_short_name.h"
#include "tests/test_directory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::filesystem::path root = makeTestDirectory("fuzzdos");
    setenv("TOVALINDER_PREFIX", (root / "prefix").c_str(), 1);
    for (const char* name : { "drive_c/Long Name One.mpg", "drive_c/LONGNA~1.MPG", "drive_c/a.mpg",
             "drive_c/A.MPG", "drive_c/MPEGAV/AVSEQ01.DAT" }) {
        std::filesystem::create_directories((root / "prefix" / name).parent_path());
        std::ofstream(root / "prefix" / name) << "x";
    }
    chdir((root / "prefix/drive_c").c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string linuxPath;
    resolveDosPath(text.c_str(), linuxPath);
    char buffer[MAX_PATH];
    GetShortPathNameA(text.c_str(), buffer, sizeof buffer);
    GetDriveTypeA(text.c_str());
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(text.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        while (FindNextFileA(search, &found)) { }
        FindClose(search);
    }

    // The same bytes as a pattern and a name, and as a directory listing split at newlines.
    size_t split = text.find('\n');
    if (split != std::string::npos)
        matchesWildcard(text.substr(0, split), text.substr(split + 1));
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size() && names.size() < 64) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    shortNamesOfDirectory(names);
    return 0;
}
