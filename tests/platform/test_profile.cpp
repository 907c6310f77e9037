// INI files with Win32 profile semantics, on real files in a fresh prefix.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>

#include "platform/dos_path.h"
#include "platform/profile.h"
#include "tests/test_directory.h"

namespace fs = std::filesystem;

namespace {

// Writes INI files byte for byte, runs the private profile functions on them and compares values,
// counts and the file afterwards. SetUp points the prefix into a new directory, so that the DOS
// path in iniPath and the host path in file lead to the same file. put and contents go around the
// profile code in binary mode, which makes line endings part of the comparison, while get goes
// through it.
constexpr const char* iniPath = "C:\\WINDOWS\\system\\test.ini";

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeTestDirectory("profile");
        setenv("TOVALINDER_PREFIX", (root / "prefix").c_str(), 1);
        // The reset stands between setenv and prefixDirectory(), so that the path below is worked
        // out from the new variable.
        resetPrefixForTesting();
        file = fs::path(prefixDirectory()) / "drive_c/windows/system/test.ini";
    }
    void TearDown() override
    {
        resetPrefixForTesting();
        fs::remove_all(root);
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // bytes are written before the profile code looks.
    void put(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string contents() const
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Also checks on each call that the returned count is the length of the text without its
    // closing zero.
    static std::string get(const char* section, const char* key, const char* fallback = "<def>",
        const char* path = iniPath)
    {
        char buffer[256];
        DWORD n = GetPrivateProfileStringA(section, key, fallback, buffer, sizeof buffer, path);
        EXPECT_EQ(n, std::strlen(buffer));
        return buffer;
    }

    fs::path root;
    fs::path file;
};

TEST_F(ProfileTest, ReadsValuesByWin32Rules)
{
    put("top=orphan\r\n"
        "[Drivers]\r\n"
        "  DCI = dciman.drv  \r\n"
        "quoted=\"  spaced  \"\r\n"
        "single='x'\r\n"
        "half=\"open\r\n"
        "; comment=no\r\n"
        "empty=\r\n"
        "novalue\r\n"
        "dup=first\r\n"
        "dup=second\r\n"
        "[ mci ]\n" // LF line ending in a CRLF file
        "TeskVideo=QXTESK.DLL\n"
        "[drivers]\r\n"
        "late=ignored\r\n");
    // Names match in any case and blanks around names and values go. A matching pair of quotes is
    // removed but the blanks inside stay, and a lone quote is kept. A line without '=' is no key,
    // while "empty=" is found and gives an empty text, not the default.
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        { "drivers", "dci", "dciman.drv" },
        { "DRIVERS", "quoted", "  spaced  " },
        { "Drivers", "single", "x" },
        { "Drivers", "half", "\"open" },
        { "Drivers", "; comment", "<def>" },
        { "Drivers", "empty", "" },
        { "Drivers", "novalue", "<def>" },
        { "Drivers", "dup", "first" },
        { "Drivers", "late", "<def>" }, // only the first section of a name counts
        { "MCI", "teskvideo", "QXTESK.DLL" },
        { "Drivers", "top", "<def>" },
        { "absent", "x", "<def>" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(get(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, DefaultsTruncationAndMissingFiles)
{
    EXPECT_EQ(get("s", "k", "fallback  "), "fallback"); // trailing blanks of the default go
    // A null default counts as an empty text.
    EXPECT_EQ(get("s", "k", nullptr), "");
    EXPECT_FALSE(fs::exists(file)); // reading never creates the file

    put("[s]\nk=0123456789\n");
    char buffer[5];
    // Five bytes hold four characters and the zero, and the count is what was stored, not the ten
    // characters of the value.
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buffer, sizeof buffer, iniPath), 4u);
    EXPECT_STREQ(buffer, "0123");
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buffer, 0, iniPath), 0u);

    // Bare file names live in the Windows directory.
    std::ofstream(fs::path(prefixDirectory()) / "drive_c/windows/bare.ini") << "[a]\r\nb=c\r\n";
    // The name is given in capitals and still finds the lower-case file.
    EXPECT_EQ(get("a", "b", "<def>", "BARE.INI"), "c");
}

TEST_F(ProfileTest, ListsSectionAndKeyNames)
{
    put("[One]\r\na=1\r\nB=2\r\n[two]\r\n");
    char buffer[64];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, iniPath);
    // The count takes in the zero after each name but not the one that ends the list: "One" and
    // "two" give 4 + 4 = 8, so n + 1 covers all nine bytes.
    EXPECT_EQ(std::string(buffer, n + 1), std::string("One\0two\0\0", 9));
    n = GetPrivateProfileStringA("one", nullptr, "", buffer, sizeof buffer, iniPath);
    EXPECT_EQ(std::string(buffer, n + 1), std::string("a\0B\0\0", 5));
    // A list that does not fit is cut and still ends with two zeros.
    n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 7, iniPath);
    // Of seven bytes two are kept for the closing zeros, which leaves five: "One", its zero and
    // the "t" of "two".
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(buffer, 7), std::string("One\0t\0\0", 7));
}

TEST_F(ProfileTest, IntegersReadTheLeadingNumber)
{
    put("[n]\na=42\nb=-7\nc=12abc\nd=abc\ne=99999999999\n");
    // The default of 5 is for a missing key; a value without a leading number gives 0. A number
    // too large stops at 2147483647.
    struct Case {
        const char* key;
        int expected;
    } cases[] = { { "a", 42 }, { "b", -7 }, { "c", 12 }, { "d", 0 }, { "e", 2147483647 },
        { "missing", 5 } };
    // The function returns a UINT, so -7 arrives as a large unsigned number and the cast to int
    // turns it back.
    for (const Case& c : cases)
        EXPECT_EQ(int(GetPrivateProfileIntA("n", c.key, 5, iniPath)), c.expected) << c.key;
}

TEST_F(ProfileTest, WritesKeepTheRestOfTheFileByteForByte)
{
    // A null value deletes the key, and a null key with it the whole section. New lines take the
    // file's own line ending, and an unfinished last line is completed first: "k=1" becomes
    // "k=1\n" before "n=2\n" follows. A new key goes in front of the blank lines that close its
    // section.
    struct Case {
        const char* name;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        { "replace keeps the key's spelling and the other lines",
            "; top\r\n[mci]\r\nCDAudio=mcicda.drv\r\nTeskVideo = old \r\n\r\n[x]\r\n", "MCI",
            "teskvideo", "QXTESK.DLL",
            "; top\r\n[mci]\r\nCDAudio=mcicda.drv\r\nTeskVideo=QXTESK.DLL\r\n\r\n[x]\r\n" },
        { "new key after the last line of its section", "[a]\r\nk=1\r\n\r\n[b]\r\n", "A", "n", "2",
            "[a]\r\nk=1\r\nn=2\r\n\r\n[b]\r\n" },
        { "new key in an LF file at the end without a line break", "[a]\nk=1", "a", "n", "2",
            "[a]\nk=1\nn=2\n" },
        { "new key after a last line that ends in a lone CR", "[a]\r\nk=1\r", "a", "n", "2",
            "[a]\r\nk=1\r\nn=2\r\n" },
        { "new section appended", "[a]\nk=1\n", "TeskMpeg", "RA", "1",
            "[a]\nk=1\n[TeskMpeg]\nRA=1\n" },
        { "delete a key", "[a]\r\nk=1\r\nm=2\r\n", "a", "K", nullptr, "[a]\r\nm=2\r\n" },
        { "delete a section", "[a]\r\nk=1\r\n[b]\r\nm=2\r\n", "A", nullptr, nullptr,
            "[b]\r\nm=2\r\n" },
        { "delete of an absent key changes nothing", "[a]\r\nk=1", "a", "x", nullptr,
            "[a]\r\nk=1" },
    };
    for (const Case& c : cases) {
        put(c.before);
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, iniPath)) << c.name;
        EXPECT_EQ(contents(), c.after) << c.name;
    }
}

TEST_F(ProfileTest, WriteCreatesTheFileAndRefusesWhatItCannotDo)
{
    EXPECT_TRUE(WritePrivateProfileStringA("TeskMpeg", "RA", nullptr, iniPath));
    EXPECT_FALSE(fs::exists(file)); // deleting from no file creates none
    EXPECT_TRUE(WritePrivateProfileStringA("TeskMpeg", "RA", "1", iniPath));
    EXPECT_TRUE(WritePrivateProfileStringA("TeskMpeg", "SA", "1", iniPath));
    // A file started from nothing gets CRLF, and the second key joins the section that the first
    // one made.
    EXPECT_EQ(contents(), "[TeskMpeg]\r\nRA=1\r\nSA=1\r\n");

    // A line break in any text would add lines the caller never wrote.
    EXPECT_FALSE(WritePrivateProfileStringA("TeskMpeg", "RA", "1\r\n[evil]", iniPath));
    EXPECT_FALSE(WritePrivateProfileStringA("Tesk\nMpeg", "RA", "1", iniPath));
    EXPECT_FALSE(WritePrivateProfileStringA("TeskMpeg", "R\rA", "1", iniPath));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "RA", "1", iniPath));
    // A missing directory is a failure; the write does not create it.
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", "C:\\NO\\SUCH\\DIR\\x.ini"));
    EXPECT_EQ(contents(), "[TeskMpeg]\r\nRA=1\r\nSA=1\r\n");
    // No temporary file is left beside it.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

// Files far larger than any real one, with lines that cross the blocks they are read in: keys
// at their ends read, and an edit changes only its own line.
TEST_F(ProfileTest, LargeFilesAreReadAndEditedLineByLine)
{
    std::string filler;
    // Each comment line is 70 letters longer than the one before, from none up to 27090 in the
    // 388th, where the filler passes 5 MiB. Line ends thus fall at many different distances from
    // each other.
    for (int i = 0; filler.size() < (size_t(5) << 20); ++i)
        filler += "; " + std::string(size_t(i % 997) * 70, char('a' + i % 26)) + "\r\n";
    const std::string head = "[drivers]\r\nDCI=vga.drv\r\n";
    const std::string tail = "[mci]\r\nMpegVideo=mciqtz.drv\r\n\r\n";
    put(head + filler + tail);
    EXPECT_EQ(get("mci", "MpegVideo"), "mciqtz.drv");
    EXPECT_EQ(get("drivers", "DCI"), "vga.drv");
    EXPECT_EQ(GetPrivateProfileIntA("mci", "missing", 9, iniPath), 9u);
    char list[64];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, iniPath);
    // 8 bytes for "drivers" and 4 for "mci", zeros included, make 12; the filler adds no names.
    EXPECT_EQ(std::string(list, n), std::string("drivers\0mci\0", 12));

    ASSERT_TRUE(WritePrivateProfileStringA("mci", "TeskVideo", "QXTESK.DLL", iniPath));
    // This edit lies before the filler and the new value is two characters longer, so all the text
    // behind it has to move along unchanged.
    ASSERT_TRUE(WritePrivateProfileStringA("drivers", "DCI", "other.drv", iniPath));
    EXPECT_EQ(contents(),
        "[drivers]\r\nDCI=other.drv\r\n" + filler
            + "[mci]\r\nMpegVideo=mciqtz.drv\r\nTeskVideo=QXTESK.DLL\r\n\r\n");
    EXPECT_EQ(get("mci", "TeskVideo"), "QXTESK.DLL");
    // No temporary file is left beside it, also when the edit changes nothing.
    ASSERT_TRUE(WritePrivateProfileStringA("mci", "TeskVideo", "QXTESK.DLL", iniPath));
    EXPECT_EQ(
        std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

// A line longer than any profile file holds (here a sparse file of zero bytes), or a directory
// of that name: read as absent, never rewritten.
TEST_F(ProfileTest, UnusableFilesAreNeitherReadNorRewritten)
{
    put("[s]\r\n");
    // The file keeps its first five bytes and grows with zeros, so its second line is
    // maxProfileLineBytes + 95 bytes long.
    fs::resize_file(file, maxProfileLineBytes + 100);
    // Appending keeps the zeros in place. The key stands on a line of its own after them, so
    // getting the default shows that the whole file is given up, not just the long line.
    std::ofstream(file, std::ios::binary | std::ios::app) << "\r\nk=v\r\n";
    const auto size = fs::file_size(file);
    EXPECT_EQ(get("s", "k"), "<def>");
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "w", iniPath));
    EXPECT_EQ(fs::file_size(file), size);

    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(get("s", "k"), "<def>");
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "w", iniPath));
    // A refused write must not put a file in the directory's place.
    EXPECT_TRUE(fs::is_directory(file));
}

} // namespace
