// Start-up: the command line, the program directory, the switches and the first state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/startup.h"

namespace {

TEST(ProgramPath, QuotedAndPlainCommandLines)
{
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
        splitProgramPath(path, directory, sizeof directory, file, sizeof file);
        EXPECT_STREQ(directory, c.directory) << c.commandLine;
        EXPECT_STREQ(file, c.file) << c.commandLine;
    }
}

TEST(ProgramPath, LongPathsAreCutToTheBuffer)
{
    std::string longLine = "\"C:\\" + std::string(300, 'x') + "\\A.EXE\"";
    char path[128];
    programPathFromCommandLine(longLine.c_str(), path, sizeof path);
    EXPECT_EQ(std::strlen(path), 127u);
    char directory[16];
    char file[16];
    splitProgramPath("C:\\DIRECTORY\\LONGER\\THAN.EXE", directory, sizeof directory, file,
        sizeof file);
    EXPECT_STREQ(directory, "C:\\DIRECTORY\\LO");
    EXPECT_STREQ(file, "THAN.EXE");
}

} // namespace
