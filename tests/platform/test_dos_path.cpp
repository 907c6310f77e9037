// DOS path layer on a real temporary tree: prefix creation, drives, case-insensitive resolution,
// short names, searches and drive types.
#include <chrono>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/dos_drive_table.h"
#include "platform/dos_mounts.h"
#include "platform/dos_short_name.h"
#include "platform/file_io.h"
#include "tests/platform/dos_test_prefix.h"

namespace {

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
    // On success the length leaves out the terminating null: C:\WINDOWS is 10 characters, and
    // \SYSTEM makes it 17. The call with too small a buffer counts the null and so asks for 11.
    EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS");
    EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 17u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS\\SYSTEM");
    EXPECT_EQ(GetWindowsDirectoryA(buffer, 5), 11u); // too small: the size needed
    // The file does not exist, yet it resolves: directories are matched to their names on disk and
    // the last part is kept as given.
    EXPECT_EQ(resolved("C:\\WINDOWS\\system\\qxvideo.ini"),
        (prefix / "drive_c/windows/system/qxvideo.ini").string());

    // An existing system.ini is left as it is.
    touch(prefix / "drive_c/windows/system.ini", "[mci]\r\nTeskVideo=QXTESK.DLL\r\n");
    // Makes the next prefixDirectory call set up the prefix again, now over the edited file, as a
    // restart would.
    resetPrefixForTesting();
    prefixDirectory();
    EXPECT_EQ(readAll(prefix / "drive_c/windows/system.ini"), "[mci]\r\nTeskVideo=QXTESK.DLL\r\n");
}

TEST_F(DosPathTest, UnwritablePrefixKeepsTheDefaultDrives)
{
    // A regular file stands where the prefix's parent directory would have to be, so creating the
    // prefix fails whatever the user's rights.
    touch(tree / "plain");
    setenv("TOVALINDER_PREFIX", (tree / "plain/prefix").c_str(), 1);
    resetPrefixForTesting();
    EXPECT_EQ(resolved("z:\\"), "/");
    EXPECT_EQ(GetDriveTypeA("Z:\\"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_FALSE(dosFileExists("C:\\WINDOWS\\system.ini"));
}

// Z: covers the whole file system, so a path inside the prefix or under E: has two possible DOS
// forms; the drive with the deeper directory has to win.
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
    // The length comes without the null when the path fits, and one higher, the size needed, when
    // it does not.
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    EXPECT_EQ(std::string(buffer, length), dos(tree));
    EXPECT_EQ(GetCurrentDirectoryA(1, buffer), length + 1);
}

TEST_F(DosPathTest, ResolutionIgnoresCaseAndPrefersExactNames)
{
    // These two names differ in letter case alone, so the tree must lie on a case-sensitive file
    // system for both to exist.
    touch(tree / "Movies/a.mpg", "lower");
    touch(tree / "Movies/A.MPG", "upper");
    touch(tree / "Movies/Mixed Case File.Mpg");
    std::string base = dos(tree);
    // In the row with sub/.. the directory sub does not exist, so a part cancelled by ".." need
    // not be there. For "movies\A.mpg" neither file matches exactly, and A.MPG is taken because
    // 'A' sorts before 'a'. The last row has a drive letter without a backslash, which means
    // relative to the current directory, here the tree.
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

// Refusals are checked by value first; the loop then passes odd strings to several path calls and
// checks no result, so those calls just have to return.
TEST_F(DosPathTest, HostileInputsAreRefusedOrClamped)
{
    std::string linuxPath;
    EXPECT_FALSE(resolveDosPath(nullptr, linuxPath));
    EXPECT_FALSE(resolveDosPath("", linuxPath));
    EXPECT_FALSE(resolveDosPath("\\\\server\\share", linuxPath));
    EXPECT_FALSE(resolveDosPath(std::string(40000, 'a').c_str(), linuxPath));
    EXPECT_EQ(resolved("\\\\\\"), "<none>");
    // At the root of a drive ".." has no effect, so the path cannot climb out of drive_c.
    EXPECT_EQ(resolved("C:\\..\\..\\..\\windows"), (prefix / "drive_c/windows").string());
    for (std::string odd : { std::string("C:\\\x01\x7f\xff*?<>|\""), std::string("::::"),
             std::string("C:") + std::string(5000, '\\'), std::string(3000, '.'),
             std::string("C:\\") + std::string(300, 'x') + "\\y", std::string("..\\..\\..") }) {
        resolveDosPath(odd.c_str(), linuxPath);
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

TEST(ShortNames, AliasesAreStableDistinctAndNeverARealName)
{
    // Real names come first: LONGNA~1.MPG is in the first listing, so the long names there start
    // at ~2. A.MPG keeps its name, and a.mpg, which would collide with it, becomes A~1.MPG. The
    // three bytes of one non-ASCII character turn into a single underscore.
    struct Case {
        std::vector<std::string> names;
        std::map<std::string, std::string> expected; // a subset of the result
    } cases[] = {
        { { "Long Name One.mpg", "Long Name Two.mpg", "LONGNA~1.MPG" },
            { { "LONGNA~1.MPG", "LONGNA~1.MPG" }, { "Long Name One.mpg", "LONGNA~2.MPG" },
                { "Long Name Two.mpg", "LONGNA~3.MPG" } } },
        { { "longna~1.mpg", "Long Name.mpg" },
            { { "longna~1.mpg", "LONGNA~1.MPG" }, { "Long Name.mpg", "LONGNA~2.MPG" } } },
        { { "a.mpg", "A.MPG" }, { { "A.MPG", "A.MPG" }, { "a.mpg", "A~1.MPG" } } },
        { { "movie.mpg", "README" }, { { "movie.mpg", "MOVIE.MPG" }, { "README", "README" } } },
        { { "my.file.name.txt", "archive.tar.gz", "ab+c.jpeg", ".bashrc", "\xe6\x97\xa5.mpg" },
            { { "my.file.name.txt", "MYFILE~1.TXT" }, { "archive.tar.gz", "ARCHIV~1.GZ" },
                { "ab+c.jpeg", "ABC~1.JPE" }, { ".bashrc", "BASHRC~1" },
                { "\xe6\x97\xa5.mpg", "_~1.MPG" } } },
        { { "Long Name 01.mpg", "Long Name 02.mpg", "Long Name 03.mpg", "Long Name 04.mpg",
              "Long Name 05.mpg", "Long Name 06.mpg", "Long Name 07.mpg", "Long Name 08.mpg",
              "Long Name 09.mpg", "Long Name 10.mpg", "Long Name 11.mpg" },
            { { "Long Name 09.mpg", "LONGNA~9.MPG" }, { "Long Name 10.mpg", "LONGN~10.MPG" },
                { "Long Name 11.mpg", "LONGN~11.MPG" } } },
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> result = shortNamesOfDirectory(c.names);
        for (const auto& [name, shortName] : c.expected)
            EXPECT_EQ(result[name], shortName) << name;
        // The listing order does not matter.
        std::vector<std::string> reversed(c.names.rbegin(), c.names.rend());
        EXPECT_EQ(shortNamesOfDirectory(reversed), result);
        // Aliases are compared ignoring case, since two that differ in case alone would be the
        // same DOS name.
        std::vector<std::string> seen;
        for (const auto& [name, shortName] : result) {
            EXPECT_TRUE(isValidShortName(shortName)) << shortName;
            for (const std::string& other : seen)
                EXPECT_FALSE(equalsIgnoringCase(other, shortName)) << name;
            seen.push_back(shortName);
        }
    }
}

TEST(OpticalMounts, OnlyIso9660AndUdfMountPointsAreTaken)
{
    // In this layout, that of /proc/mounts, a blank in a path is written \040 and a backslash
    // \134. \04 lacks a third octal digit and stays as it is. The relative mount point and the
    // short line are skipped, a trailing slash is dropped, and the last line counts without a
    // newline.
    std::string mounts = "/dev/sda1 / ext4 rw,relatime 0 0\n"
                         "/dev/sr0 /media/cdrom iso9660 ro,nosuid 0 0\n"
                         "/dev/sr1 /media/My\\040Disc/ udf ro 0 0\n"
                         "/dev/loop0 /mnt/a\\134b iso9660 ro 0 0\n"
                         "tmpfs /tmp tmpfs rw 0 0\n"
                         "/dev/sr2 relative iso9660 ro 0 0\n"
                         "short line\n"
                         "/dev/sr3 /mnt/odd\\04 iso9660 ro 0 0";
    EXPECT_EQ(opticalMountPointsOf(mounts),
        (std::vector<std::string> {
            "/media/cdrom", "/media/My Disc", "/mnt/a\\b", "/mnt/odd\\04" }));
    EXPECT_TRUE(opticalMountPointsOf("").empty());
}

TEST(Wildcards, MatchIgnoringCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        { "*.dat", "AVSEQ01.DAT", true },
        { "*.DAT", "avseq01.dat", true },
        { "*.dat", "x.data", false },
        { "avseq??.dat", "AVSEQ01.DAT", true },
        { "avseq??.dat", "AVSEQ1.DAT", false },
        { "*.*", "README", true },
        { "*a*b", "xaYab", true },
        { "*a*b", "xaYbc", false },
        { "*", "", true },
        { "?", "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST_F(DosPathTest, ShortPathsHaveNoSpacesAndResolveBack)
{
    // The contents differ, so that reading through a short path shows which file it led to.
    touch(tree / "My Movies/Long Name One.mpg", "one");
    touch(tree / "My Movies/Long Name Two.mpg", "two");
    touch(tree / "My Movies/LONGNA~1.MPG", "real");
    ASSERT_TRUE(setDriveForTesting('E', tree.string(), false));

    // My Movies loses its blank and so gets a tail, although MYMOVIES would fit in eight
    // characters.
    EXPECT_EQ(shortOf("e:\\my movies\\long name one.mpg"), "E:\\MYMOVI~1\\LONGNA~2.MPG");
    EXPECT_EQ(shortOf("E:\\My Movies\\Long Name Two.mpg"), "E:\\MYMOVI~1\\LONGNA~3.MPG");
    EXPECT_EQ(shortOf("E:\\My Movies\\LONGNA~1.MPG"), "E:\\MYMOVI~1\\LONGNA~1.MPG");
    EXPECT_EQ(shortOf("E:\\My Movies\\missing.mpg"), "<none>");
    EXPECT_EQ(shortOf("E:\\"), "E:\\");
    for (const char* name : { "Long Name One.mpg", "Long Name Two.mpg", "LONGNA~1.MPG" }) {
        std::string shortPath = shortOf(std::string("E:\\My Movies\\") + name);
        EXPECT_EQ(readAll(resolved(shortPath)), readAll(tree / "My Movies" / name)) << shortPath;
        EXPECT_EQ(shortOf(shortPath), shortPath); // short of short is itself
    }

    // Buffer rule: the size needed when it does not fit, the buffer untouched.
    char small[4] = "abc";
    // E:\MYMOVI~1 is 3 + 8 = 11 characters, and the null makes 12.
    EXPECT_EQ(GetShortPathNameA("E:\\My Movies", small, sizeof small), 12u);
    EXPECT_STREQ(small, "abc");
}

TEST_F(DosPathTest, ConfiguredCdromDriveIsFoundAndSearched)
{
    touch(tree / "disc/mpegav/avseq02.dat", "22");
    touch(tree / "disc/mpegav/AVSEQ01.DAT", "1");
    touch(tree / "disc/mpegav/avseq03.DAT", "333");
    touch(tree / "disc/mpegav/readme.txt");
    // The long name does not match *.DAT; the file is found by its alias MUSICV~1.DAT.
    touch(tree / "disc/mpegav/Music Video.data", "4444");
    // A directory with a matching name is found too, with size 0 and the attribute value 16.
    fs::create_directories(tree / "disc/mpegav/sub.dat");
    ASSERT_TRUE(setDriveForTesting('D', (tree / "disc").string(), true));
    ASSERT_TRUE(setDriveForTesting('F', (tree / "gone").string(), false));

    EXPECT_EQ(GetDriveTypeA("D:\\"), DRIVE_CDROM);
    EXPECT_EQ(GetDriveTypeA("d:"), DRIVE_CDROM);
    EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeA("Z:\\"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeA("F:\\"), DRIVE_NO_ROOT_DIR); // its directory does not exist
    EXPECT_EQ(GetDriveTypeA("Q:\\"), DRIVE_NO_ROOT_DIR);
    // The call takes a drive's root, with or without the backslash; a directory below it is
    // refused even though it exists.
    EXPECT_EQ(GetDriveTypeA("D:\\mpegav"), DRIVE_NO_ROOT_DIR);
    DWORD drives = GetLogicalDrives();
    // Bit 0 stands for A:, so C:, D:, F: and Z: are bits 2, 3, 5 and 25. F: is in the mask but not
    // in the expected value, as its directory is missing. Other letters are not checked.
    EXPECT_EQ(drives & ((1u << 2) | (1u << 3) | (1u << 5) | (1u << 25)),
        (1u << 2) | (1u << 3) | (1u << 25));

    // Matches by long or short name, in name order; the short name when it differs.
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA("D:\\MPEGAV\\*.DAT", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::string> found;
    // FindFirstFileA has already filled data with the first match, so the body runs before another
    // is asked for.
    do {
        found.push_back(std::string(data.cFileName) + "|" + data.cAlternateFileName + "|"
            + std::to_string(data.nFileSizeLow) + "|"
            + std::to_string(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY));
    } while (FindNextFileA(search, &data));
    EXPECT_TRUE(FindClose(search));
    // The order ignores letter case: Music Video.data comes after avseq03.DAT, though 'M' is
    // before 'a' in byte order. AVSEQ01.DAT is its own short name, which leaves the alias empty.
    EXPECT_EQ(found,
        (std::vector<std::string> { "AVSEQ01.DAT||1|0", "avseq02.dat|AVSEQ02.DAT|2|0",
            "avseq03.DAT|AVSEQ03.DAT|3|0", "Music Video.data|MUSICV~1.DAT|4|0",
            "sub.dat|SUB.DAT|0|16" }));

    EXPECT_EQ(FindFirstFileA("D:\\MPEGAV\\*.mp3", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFileA("D:\\nothere\\*.dat", &data), INVALID_HANDLE_VALUE);
    // A relative pattern searches the current directory.
    fs::current_path(tree / "disc");
    search = FindFirstFileA("mpegav\\avseq0?.dat", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "AVSEQ01.DAT");
    FindClose(search);
}

TEST_F(DosPathTest, HandWrittenDriveTableIsRead)
{
    touch(tree / "x");
    // Written after SetUp's reset and before the first drive query, so no further reset is needed.
    // The section name ignores case, blanks around the path and the mark are dropped, and D= under
    // [other] does not count.
    touch(prefix / "drives.ini",
        "; the drives\n[other]\nD=nowhere\n[Drives]\r\nc = drive_c\r\nM=" + tree.string()
            + " , CDROM\r\nZ=/\r\nbad line\r\nAB=/tmp\r\n");
    EXPECT_EQ(GetDriveTypeA("M:\\"), DRIVE_CDROM);
    EXPECT_EQ(GetDriveTypeA("D:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(resolved("m:\\X"), (tree / "x").string());
    EXPECT_EQ(dos(tree / "x"), "M:\\x");
}

// Directories whose names end in a blank or in what reads as the CD-ROM mark are written so that
// the table reads back the same after a restart.
TEST_F(DosPathTest, DriveTableReadsBackWhatWasSet)
{
    // D's name itself ends in the mark though it is no CD-ROM, E has both such a name and the
    // mark, and F and G have blanks that trimming would lose.
    const struct {
        char letter;
        const char* dir;
        bool cdrom;
    } cases[] = {
        { 'D', "films,cdrom", false },
        { 'E', "films, CDROM", true },
        { 'F', "trailing ", false },
        { 'G', " leading", false },
    };
    for (const auto& c : cases) {
        fs::create_directories(tree / c.dir);
        ASSERT_TRUE(setDriveForTesting(c.letter, (tree / c.dir).string(), c.cdrom));
    }
    // A directory inside the prefix can be written relative to it, as in C=drive_c, and its
    // leading blank would then follow the equals sign directly.
    fs::create_directories(prefix / " inside");
    ASSERT_TRUE(setDriveForTesting('H', (prefix / " inside").string(), false));
    // Forgets the drives held in memory, so the checks below depend on what drives.ini says.
    resetPrefixForTesting();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(GetDriveTypeA((std::string(1, c.letter) + ":\\").c_str()),
            c.cdrom ? DRIVE_CDROM : DRIVE_FIXED);
        EXPECT_EQ(resolved((std::string(1, c.letter) + ":\\").c_str()), (tree / c.dir).string());
    }
    EXPECT_EQ(resolved("H:\\"), (prefix / " inside").string());
}

// A drives.ini beyond the size read is cut at its last whole line: a line cut in two is not read
// as a shorter directory.
TEST_F(DosPathTest, OverlongDriveTableDropsTheLineItCuts)
{
    // Both directories exist, so reading the cut line as ".../dir" would give a usable but wrong
    // drive.
    fs::create_directories(tree / "dir");
    fs::create_directories(tree / "directory");
    std::string text
        = "[drives]\r\nC=drive_c\r\nZ=/\r\nE=" + (tree / "directory").string() + "\r\n";
    // With T the length of the tree's path, the text is 65536 - 6 - T long after this line's end.
    // "E=" and the tree's path bring it to 65536 - 4, and "/dir" fills the last four bytes, so the
    // limit falls between "dir" and "ectory".
    text += std::string(65536 - text.size() - 8 - tree.string().size(), ';') + "\r\n";
    text += "E=" + (tree / "directory").string() + "\r\n"; // crosses the limit after ".../dir"
    touch(prefix / "drives.ini", text);
    resetPrefixForTesting();
    EXPECT_EQ(resolved("E:\\"), (tree / "directory").string());
}

// Sets a directory's modification time an hour (plus seconds) back, as for a directory not touched
// for a while.
void ageDirectory(const fs::path& dir, int seconds)
{
    // The extra seconds can make a later call set an older time than the one before, so a change
    // has to be noticed without the time moving forward.
    fs::last_write_time(dir,
        fs::file_time_type::clock::now() - std::chrono::hours(1) - std::chrono::seconds(seconds));
}

// A directory that has not changed is listed once however often paths through it resolve; any
// change to it (a new entry, a renamed one) is seen at the next resolution.
TEST_F(DosPathTest, ListingsAreKeptWhileTheDirectoryIsUnchanged)
{
    touch(tree / "Pictures/a.jpg");
    touch(tree / "Pictures/Long picture name.jpg");
    ASSERT_TRUE(setDriveForTesting('E', tree.string(), false));
    // Both directories are aged because a listing of one changed moments ago is not kept, and the
    // count below would rise.
    ageDirectory(tree, 0);
    ageDirectory(tree / "Pictures", 0);
    const std::string picturesShort = shortOf("E:\\Pictures");
    const std::string longShort = shortOf("E:\\Pictures\\Long picture name.jpg");

    // Counting starts after the two shortOf calls; the loop's 12 lookups may add two listings at
    // the most.
    const unsigned long before = directoryListingsForTesting();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(resolved("E:\\PICTURES\\A.JPG"), (tree / "Pictures/a.jpg").string());
        EXPECT_EQ(resolved(longShort), (tree / "Pictures/Long picture name.jpg").string());
        EXPECT_EQ(shortOf("e:\\pictures\\Long picture name.jpg"), longShort);
        EXPECT_EQ(resolved(picturesShort + "\\NEW.JPG"), (tree / "Pictures/NEW.JPG").string());
    }
    EXPECT_LE(directoryListingsForTesting() - before, 2u); // the drive's directory and Pictures

    // A new entry with the exact name is found at once.
    touch(tree / "Pictures/A.JPG");
    EXPECT_EQ(resolved("E:\\PICTURES\\A.JPG"), (tree / "Pictures/A.JPG").string());
    // So is a rename, also once the directory has aged again.
    fs::rename(tree / "Pictures/A.JPG", tree / "Pictures/B.JPG");
    ageDirectory(tree / "Pictures", 5);
    // A.JPG is gone again, so the lookup falls back to a.jpg; an outdated listing would still give
    // A.JPG.
    EXPECT_EQ(resolved("E:\\PICTURES\\A.JPG"), (tree / "Pictures/a.jpg").string());
    fs::remove(tree / "Pictures/a.jpg");
    ageDirectory(tree / "Pictures", 10);
    EXPECT_EQ(resolved("E:\\PICTURES\\A.JPG"), (tree / "Pictures/A.JPG").string()); // missing
    EXPECT_EQ(resolved("E:\\pictures\\b.jpg"), (tree / "Pictures/B.JPG").string());
    // A directory replaced by another of that name is listed afresh.
    fs::rename(tree / "Pictures", tree / "Old");
    touch(tree / "Pictures/b.JPG");
    ageDirectory(tree / "Pictures", 10);
    ageDirectory(tree, 0);
    // The old directory held B.JPG, exactly the name asked for, so its listing would give that
    // instead of b.JPG.
    EXPECT_EQ(resolved("E:\\pictures\\B.JPG"), (tree / "Pictures/b.JPG").string());
}

// On a file system that keeps whole seconds (FAT, ext4 with small inodes) a change within those
// seconds leaves the directory's time as it was: a listing taken then is not kept, and a file
// made after the lookup is found by letter case and by short name.
TEST_F(DosPathTest, ListingsOfDirectoriesWithTimesInWholeSecondsWaitOutTheirGranularity)
{
    touch(tree / "Coarse/a.jpg");
    ASSERT_TRUE(setDriveForTesting('E', tree.string(), false));
    ageDirectory(tree, 0);
    const fs::path dir = tree / "Coarse";
    for (int secondsBack : { 0, 1 }) { // times FAT may still keep for a change made now
        SCOPED_TRACE(secondsBack);
        // Blanks and length give this name an alias, so the lookup by short name is tested as well
        // as the one by letter case.
        const std::string name = "Later picture " + std::to_string(secondsBack) + ".jpg";
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        // Access time first, then modification time; zero nanoseconds imitate a file system that
        // keeps whole seconds.
        const struct timespec whole[2]
            = { { now.tv_sec - secondsBack, 0 }, { now.tv_sec - secondsBack, 0 } };
        ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), whole, 0), 0);
        // Lists the directory before the new file exists; this is the listing that must not be
        // reused.
        EXPECT_EQ(resolved("E:\\COARSE\\A.JPG"), (dir / "a.jpg").string());
        touch(dir / name);
        ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), whole, 0), 0); // the time the file system keeps
        // With an outdated listing the name would count as missing and come back in capitals, as
        // LATER PICTURE 0.JPG.
        EXPECT_EQ(resolved("E:\\COARSE\\" + upperAscii(name)), (dir / name).string());
        EXPECT_EQ(resolved(shortOf("E:\\Coarse\\" + name)), (dir / name).string());
    }
}

} // namespace
