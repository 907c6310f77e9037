// The drive table drives.ini of the prefix: section [drives] with lines "C=drive_c" (relative to
// the prefix), "Z=/", "D=/some/dir,cdrom". Pure text rules, no file system access.
#pragma once

#include <array>
#include <optional>
#include <string>

struct DosDrive {
    std::string dir; // Linux directory, absolute, lexically normal, no trailing slash except "/"
    bool cdrom = false;
};
using DosDriveTable = std::array<std::optional<DosDrive>, 26>;

// A directory made absolute against base (when relative) and lexically normal, without a trailing
// slash except for "/".
std::string normalDirectory(const std::string& path, const std::string& base);
// The drives of the [drives] section of text; prefix is the base of relative directories. Lines
// that are not "letter=directory[,cdrom]" are skipped; a later line for a letter replaces an
// earlier one.
DosDriveTable parseDriveTable(const std::string& text, const std::string& prefix);
// The text of a table that parseDriveTable reads back as the same table: directories under prefix
// relative to it, the others absolute.
std::string driveTableText(const DosDriveTable& table, const std::string& prefix);
