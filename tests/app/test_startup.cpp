// Start-up: the command line (program path, switches, the file to open, the information
// options) and the program directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/startup.h"

namespace {

// Checks how start-up reads its command line, by calling the parsing functions directly without
// starting the player. The program path is copied into a caller's buffer and then split at its
// last separator into directory and file; the remaining arguments are sorted into one file and the
// switches; the information options write their answer to a stream. The tests share no state and
// can run in any order.
TEST(ProgramPath, QuotedAndPlainCommandLines)
{
    // With a leading quote the path ends at the closing quote, so the "/d" after it is dropped.
    // The directory keeps its trailing separator, so directory and file joined give the path
    // again.
    const struct {
        const char* commandLine;
        const char* path;
        const char* directory;
        const char* file;
    } cases[] = {
        { "\"C:\\TOVAL\\QXMOV32.EXE\" /d", "C:\\TOVAL\\QXMOV32.EXE", "C:\\TOVAL\\", "QXMOV32.EXE" },
        { "\"Z:\\home\\a b\\qxmov32.exe\"", "Z:\\home\\a b\\qxmov32.exe", "Z:\\home\\a b\\",
            "qxmov32.exe" },
        // Without a leading quote the whole line is the path; the slash of "/?" then splits it.
        { "C:\\QXMOV32.EXE /?", "C:\\QXMOV32.EXE /?", "C:\\QXMOV32.EXE /", "?" },
        { "\"QXMOV32.EXE\"", "QXMOV32.EXE", "", "QXMOV32.EXE" },
        { "\"", "", "", "" },
        { "", "", "", "" },
    };
    for (const auto& c : cases) {
        char path[256];
        programPathFromCommandLine(c.commandLine, path, sizeof path);
        EXPECT_STREQ(path, c.path) << c.commandLine;
        char directory[256];
        char file[256];
        // Splits the path just extracted, so an error in the first step shows up in these checks
        // too.
        splitProgramPath(path, directory, sizeof directory, file, sizeof file);
        EXPECT_STREQ(directory, c.directory) << c.commandLine;
        EXPECT_STREQ(file, c.file) << c.commandLine;
    }
}

TEST(ProgramPath, LongPathsAreCutToTheBuffer)
{
    // The quoted path is 3 + 300 + 6 = 309 characters, far more than the 128-byte buffer holds.
    std::string longLine = "\"C:\\" + std::string(300, 'x') + "\\A.EXE\"";
    char path[128];
    programPathFromCommandLine(longLine.c_str(), path, sizeof path);
    // 127 characters and the terminating null fill the buffer exactly.
    EXPECT_EQ(std::strlen(path), 127u);
    char directory[16];
    char file[16];
    splitProgramPath("C:\\DIRECTORY\\LONGER\\THAN.EXE", directory, sizeof directory, file,
        sizeof file);
    // The full directory has 20 characters and is cut to 15 plus the null. The file name is still
    // whole, so it comes from the full path and not from the cut directory.
    EXPECT_STREQ(directory, "C:\\DIRECTORY\\LO");
    EXPECT_STREQ(file, "THAN.EXE");
}

TEST(CommandLineWords, FileAndSwitchesAreTold)
{
    // The switches come back as one string with their case kept and the blanks around them
    // removed.
    const struct {
        const char* arguments;
        const char* file;
        const char* switches;
    } cases[] = {
        { "", "", "" },
        { "/d", "", "/d" },
        { "/D /?", "", "/D /?" },
        { "/debug", "", "/debug" }, // a longer switch holding "/d" still counts as one
        { "movie.mpg", "movie.mpg", "" },
        { "/d \"my movie.mpg\"", "my movie.mpg", "/d" },
        { "\"/home/ann/my films/a.mpg\" /?", "/home/ann/my films/a.mpg", "/?" },
        // A path holding "/d" or "/?" is the file, not a switch.
        { "/data/demo.mpg", "/data/demo.mpg", "" },
        { "x/dummy", "x/dummy", "" },
        { "file:///d/a.mpg /d", "file:///d/a.mpg", "/d" },
        // Only the first file counts; later words are looked at as switches.
        { "a.mpg b/d.mpg", "a.mpg", "b/d.mpg" },
        { "\"\" /d", "", "/d" },
        { "  \t/d\t ", "", "/d" },
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.file, c.file) << c.arguments;
        EXPECT_EQ(line.switches, c.switches) << c.arguments;
    }
    // Quotes group characters but do not end a word: the blank inside them is kept, and the d
    // right after the closing quote joins the same word.
    EXPECT_EQ(splitArguments("a \"b c\"d e"), (std::vector<std::string> { "a", "b cd", "e" }));
}

TEST(CommandLineWords, HelpAndVersionAreAnsweredOnTheirOwn)
{
    const struct {
        std::vector<const char*> argv;
        bool answered;
        // Only the start of the output is compared, so text after it may change freely.
        const char* begins;
    } cases[] = {
        { { "tovalinder", "--help" }, true, "Usage: tovalinder [/d] [/?] [FILE]\n" },
        { { "tovalinder", "movie.mpg", "--version" }, true, "tovalinder " TOVALINDER_VERSION "\n" },
        { { "tovalinder", "/?" }, false, "" },
        { { "tovalinder", "-help" }, false, "" },
        { { "tovalinder" }, false, "" },
    };
    for (const auto& c : cases) {
        char* text = nullptr;
        size_t size = 0;
        // The stream allocates the buffer behind text and sets text and size when it is flushed or
        // closed, so fclose must come before they are read, and the test frees the buffer itself.
        FILE* out = open_memstream(&text, &size);
        // Unlike the argv of main, this one has no null pointer at its end, so the callee has to
        // go by the count.
        std::vector<char*> argv;
        for (const char* a : c.argv)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(answerInformationOption(int(argv.size()), argv.data(), out), c.answered);
        std::fclose(out);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(std::string(text, size).rfind(c.begins, 0), 0u) << std::string(text, size);
        std::free(text);
    }
}

} // namespace
