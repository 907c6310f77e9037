// Temporary directories of the tests: under $TMPDIR (default /tmp), with mkdtemp's unique names.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

// Makes a new, empty directory "$TMPDIR/<stem>XXXXXX" and returns its path; the test removes it.
inline std::string makeTestDirectory(const std::string& stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a test directory from " + pattern);
    return pattern;
}
