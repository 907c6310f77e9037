// DOS path layer on a real temporary tree: prefix creation, drives, case-insensitive resolution,
// short names, searches and drive types.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_io.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void touch(const fs::path& path, const std::string& content = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A fresh prefix and a scratch tree per test; the current directory is the scratch tree.
class DosPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/dospathXXXXXX";
        root = mkdtemp(pattern);
        prefix = root / "prefix";
        tree = root / "tree";
        fs::create_directories(tree);
        setenv("TOVALINDER_PREFIX", prefix.c_str(), 1);
        resetPrefixForTesting();
        oldCwd = fs::current_path();
        fs::current_path(tree);
    }
    void TearDown() override
    {
        fs::current_path(oldCwd);
        resetPrefixForTesting();
        fs::remove_all(root);
    }
    std::string dos(const fs::path& linux) { return dosPathFromLinux(linux.string()); }
    std::string resolved(const std::string& dosPath)
    {
        std::string linux;
        return resolveDosPath(dosPath.c_str(), linux) ? linux : std::string("<none>");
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

TEST_F(DosPathTest, PrefixIsCreatedWithWindowsDirectoryAndTables)
{
    EXPECT_EQ(prefixDirectory(), prefix.string());
    EXPECT_TRUE(fs::is_directory(prefix / "drive_c/windows/system"));
    std::string ini = readAll(prefix / "drive_c/windows/system.ini");
    EXPECT_NE(ini.find("[drivers]\r\n"), std::string::npos);
    for (const char* line : { "[mci]\r\n", "MpegVideo=mciqtz.drv\r\n", "avivideo=mciavi.drv\r\n",
             "QTWVideo=mciqtw.drv\r\n", "Animation1=mcianim.drv\r\n", "CDAudio=mcicda.drv\r\n",
             "WaveAudio=mciwave.drv\r\n", "Sequencer=mciseq.drv\r\n" })
        EXPECT_NE(ini.find(line), std::string::npos) << line;
    EXPECT_TRUE(fs::exists(prefix / "drives.ini"));

    char buffer[64];
    EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS");
    EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 17u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS\\SYSTEM");
    EXPECT_EQ(GetWindowsDirectoryA(buffer, 5), 11u); // too small: the size needed
    EXPECT_EQ(resolved("C:\\WINDOWS\\system\\qxvideo.ini"),
        (prefix / "drive_c/windows/system/qxvideo.ini").string());

    // An existing system.ini is left as it is.
    touch(prefix / "drive_c/windows/system.ini", "[mci]\r\nTeskVideo=QXTESK.DLL\r\n");
    resetPrefixForTesting();
    prefixDirectory();
    EXPECT_EQ(readAll(prefix / "drive_c/windows/system.ini"), "[mci]\r\nTeskVideo=QXTESK.DLL\r\n");
}

TEST_F(DosPathTest, LinuxPathsMapToDrives)
{
    EXPECT_EQ(dos(prefix / "drive_c/windows/system"), "C:\\windows\\system");
    EXPECT_EQ(dos(prefix / "drive_c"), "C:\\");
    EXPECT_EQ(dos("/usr/share/A Long Name.mpg"), "Z:\\usr\\share\\A Long Name.mpg");
    EXPECT_EQ(dos("/"), "Z:\\");
    ASSERT_TRUE(setDriveForTesting('E', (tree / "e").string(), false));
    fs::create_directories(tree / "e/sub");
    EXPECT_EQ(dos(tree / "e/sub"), "E:\\sub");

    char buffer[1024];
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    EXPECT_EQ(std::string(buffer, length), dos(tree));
    EXPECT_EQ(GetCurrentDirectoryA(1, buffer), length + 1);
}

TEST_F(DosPathTest, ResolutionIgnoresCaseAndPrefersExactNames)
{
    touch(tree / "Movies/a.mpg", "lower");
    touch(tree / "Movies/A.MPG", "upper");
    touch(tree / "Movies/Mixed Case File.Mpg");
    std::string base = dos(tree);
    struct Case {
        std::string dosPath;
        std::string expected; // relative to tree, or "<none>"
    } cases[] = {
        { base + "\\Movies\\a.mpg", "Movies/a.mpg" },
        { base + "\\Movies\\A.MPG", "Movies/A.MPG" },
        { base + "\\MOVIES\\mixed case file.MPG", "Movies/Mixed Case File.Mpg" },
        { base + "/movies/./sub/../Mixed Case File.Mpg", "Movies/Mixed Case File.Mpg" },
        { base + "\\movies\\New File.BMP", "Movies/New File.BMP" }, // missing last keeps its case
        { base + "\\nodir\\x.mpg", "<none>" },
        { base + "\\Movies\\a.mpg\\x", "<none>" }, // a file is no directory
        { "movies\\A.mpg", "Movies/A.MPG" }, // relative; the first case-insensitive match by name
        { std::string(1, base[0]) + ":movies\\a.mpg", "Movies/a.mpg" },
    };
    for (const Case& c : cases) {
        std::string expected = c.expected == "<none>" ? c.expected : (tree / c.expected).string();
        EXPECT_EQ(resolved(c.dosPath), expected) << c.dosPath;
    }
    EXPECT_EQ(resolved("z:\\"), "/");
    EXPECT_EQ(resolved("c:\\"), (prefix / "drive_c").string());
    EXPECT_EQ(resolved("Q:\\x"), "<none>");
}

TEST_F(DosPathTest, HostileInputsAreRefusedOrClamped)
{
    std::string linux;
    EXPECT_FALSE(resolveDosPath(nullptr, linux));
    EXPECT_FALSE(resolveDosPath("", linux));
    EXPECT_FALSE(resolveDosPath("\\\\server\\share", linux));
    EXPECT_FALSE(resolveDosPath(std::string(40000, 'a').c_str(), linux));
    EXPECT_EQ(resolved("\\\\\\"), "<none>");
    EXPECT_EQ(resolved("C:\\..\\..\\..\\windows"), (prefix / "drive_c/windows").string());
    for (std::string odd : { std::string("C:\\\x01\x7f\xff*?<>|\""), std::string("::::"),
             std::string("C:") + std::string(5000, '\\'), std::string(3000, '.'),
             std::string("C:\\") + std::string(300, 'x') + "\\y", std::string("..\\..\\..") }) {
        resolveDosPath(odd.c_str(), linux);
        char buffer[8];
        GetShortPathNameA(odd.c_str(), buffer, sizeof buffer);
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA(odd.c_str(), &data);
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
        GetDriveTypeA(odd.c_str());
        dosFileExists(odd.c_str());
    }
    EXPECT_EQ(GetShortPathNameA(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(FindNextFileA(nullptr, nullptr), FALSE);
    EXPECT_EQ(FindClose(INVALID_HANDLE_VALUE), FALSE);
}

} // namespace
