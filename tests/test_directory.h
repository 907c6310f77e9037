// Temporary directories of the tests: under $TMPDIR (default /tmp), with mkdtemp's unique names.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

// Makes a new, empty directory "$TMPDIR/<first two letters of stem>XXXXXX" and returns its path;
// the test removes it. The name has eight letters and digits, so it is its own DOS short name:
// a generated alias ("DESKTO~1") would change while parallel tests add and remove siblings.
inline std::string makeTestDirectory(const std::string& stem)
{
    std::string pattern
        = (std::filesystem::temp_directory_path() / (stem.substr(0, 2) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a test directory from " + pattern);
    return pattern;
}
