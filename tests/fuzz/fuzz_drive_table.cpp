// Feeds arbitrary text to the drive table reader of drives.ini: each drive's directory is absolute
// and lexically normal, and the table written back by driveTableText reads as the same table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos_drive_table.h"

namespace {

bool sameTable(const DosDriveTable& a, const DosDriveTable& b)
{
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].has_value() != b[i].has_value())
            return false;
        if (a[i] && (a[i]->dir != b[i]->dir || a[i]->cdrom != b[i]->cdrom))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* prefix : { "/home/user/.local/share/tovalinder", "/" }) {
        const DosDriveTable table = parseDriveTable(text, prefix);
        for (const auto& drive : table) {
            if (!drive)
                continue;
            const std::string& dir = drive->dir;
            if (dir.empty() || dir[0] != '/'
                || std::filesystem::path(dir).lexically_normal().string() != dir
                || (dir.size() > 1 && dir.back() == '/'))
                std::abort();
        }
        if (!sameTable(parseDriveTable(driveTableText(table, prefix), prefix), table))
            std::abort();
    }
    return 0;
}
