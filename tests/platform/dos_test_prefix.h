// A fresh prefix and a scratch tree for the tests of the DOS path layer.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>

#include "platform/dos_path.h"
#include "tests/test_directory.h"

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes missing parent directories first and replaces the content of an existing file.
inline void touch(const fs::path& path, const std::string& content = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

class DosPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeTestDirectory("dospath");
        prefix = root / "prefix";
        tree = root / "tree";
        fs::create_directories(tree);
        setenv("TOVALINDER_PREFIX", prefix.c_str(), 1);
        // The variable is set before the reset, so that the layer's next use finds the new prefix;
        // creating that directory is left to the layer.
        resetPrefixForTesting();
        oldCwd = fs::current_path();
        fs::current_path(tree);
    }
    void TearDown() override
    {
        // Leaves the tree before removing it, so the process does not stay in a deleted directory.
        fs::current_path(oldCwd);
        resetPrefixForTesting();
        fs::remove_all(root);
    }
    std::string dos(const fs::path& linuxPath) { return dosPathFromLinux(linuxPath.string()); }
    std::string resolved(const std::string& dosPath)
    {
        std::string linuxPath;
        return resolveDosPath(dosPath.c_str(), linuxPath) ? linuxPath : std::string("<none>");
    }
    std::string shortOf(const std::string& dosPath)
    {
        char buffer[1024];
        DWORD length = GetShortPathNameA(dosPath.c_str(), buffer, sizeof buffer);
        return length && length < sizeof buffer ? std::string(buffer, length)
                                                : std::string("<none>");
    }

    fs::path root, prefix, tree, oldCwd;
};
