// The desktop's side of paths: the XDG videos directory as xdg-user-dir reports it, files named
// on a command line, and the check of a directory that is to take new files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "platform/desktop_paths.h"
#include "platform/dos_path.h"
#include "tests/test_directory.h"

namespace fs = std::filesystem;

namespace {

class DesktopPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeTestDirectory("desktop-paths");
        home = root + "/home-of-the-test"; // a long name, so that its short form is shorter
        fs::create_directories(home + "/.config");
        setenv("TOVALINDER_PREFIX", (root + "/prefix").c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_VIDEOS_DIR");
        resetPrefixForTesting();
    }
    void TearDown() override
    {
        resetPrefixForTesting();
        fs::remove_all(root);
    }
    void writeUserDirs(const std::string& text)
    {
        std::ofstream(home + "/.config/user-dirs.dirs") << text;
    }
    std::string root, home;
};

TEST_F(DesktopPaths, VideosDirectoryAsXdgUserDirReportsIt)
{
    fs::create_directories(home + "/Filme");
    fs::create_directories(home + "/My \"Clips\"");
    fs::create_directories(root + "/elsewhere");
    const struct {
        std::string userDirs;
        std::string environment; // XDG_VIDEOS_DIR, unset when empty
        std::string expected;
    } cases[] = {
        { "# comment\nXDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n", "",
            home + "/Filme" },
        { "  XDG_VIDEOS_DIR=\"$HOME/Filme/\"\r\n", "", home + "/Filme" },
        { "XDG_VIDEOS_DIR=\"$HOME/My \\\"Clips\\\"\"\n", "", home + "/My \"Clips\"" },
        { "XDG_VIDEOS_DIR=\"" + root + "/elsewhere\"\n", "", root + "/elsewhere" },
        // The file wins over the environment, as when xdg-user-dir sources it.
        { "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n", "/nonexistent", home + "/Filme" },
        { "", root + "/elsewhere", root + "/elsewhere" },
        // Unset, relative, "$HOME" alone, or a directory that is gone: the home directory.
        { "", "", home },
        { "XDG_VIDEOS_DIR=\"Videos\"\n", "", home },
        { "XDG_VIDEOS_DIR=\"$HOME\"\n", "", home },
        { "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "", home },
        { "XDG_VIDEOS_DIRECTORY=\"$HOME/Filme\"\n", "", home },
    };
    for (const auto& c : cases) {
        writeUserDirs(c.userDirs);
        if (!c.environment.empty())
            setenv("XDG_VIDEOS_DIR", c.environment.c_str(), 1);
        else
            unsetenv("XDG_VIDEOS_DIR");
        EXPECT_EQ(userVideosDirectory(), c.expected) << c.userDirs;
    }
    unsetenv("XDG_VIDEOS_DIR");

    // XDG_CONFIG_HOME moves the file; the DOS form ends with a backslash.
    fs::create_directories(root + "/config");
    std::ofstream(root + "/config/user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    EXPECT_EQ(userVideosDirectory(), home + "/Filme");
    EXPECT_EQ(userVideosDosDirectory(127), dosPathFromLinux(home + "/Filme") + "\\");
    // Too long for the room given: the short form, or nothing when even that does not fit.
    const std::string shortForm = userVideosDosDirectory(dosPathFromLinux(home).size());
    EXPECT_FALSE(shortForm.empty());
    EXPECT_LT(shortForm.size(), dosPathFromLinux(home + "/Filme").size() + 1);
    std::string resolved;
    ASSERT_TRUE(resolveDosPath(shortForm.c_str(), resolved));
    EXPECT_EQ(fs::canonical(resolved), fs::canonical(home + "/Filme"));
    EXPECT_EQ(userVideosDosDirectory(3), "");
}

TEST_F(DesktopPaths, CommandLineFilesBecomeDosPaths)
{
    const std::string here = fs::current_path().string();
    const struct {
        std::string argument;
        std::string linuxPath; // "" when the argument names nothing the player can open
    } cases[] = {
        { "/media/films/a.mpg", "/media/films/a.mpg" },
        { "clip.mpg", here + "/clip.mpg" },
        { "./sub/../clip.mpg", here + "/clip.mpg" },
        { "file:///media/my%20films/a%2Fb.mpg", "/media/my films/a/b.mpg" },
        { "file://localhost/media/a.mpg", "/media/a.mpg" },
        { "FILE:///media/100%.mpg", "/media/100%.mpg" },
        { "file:/media/a.mpg", "/media/a.mpg" },
        { "file://otherhost/media/a.mpg", "" },
        { "http://example.org/a.mpg", "" },
        { "file:///media/a%00b.mpg", "" },
        { "", "" },
    };
    for (const auto& c : cases) {
        const std::string expected = c.linuxPath.empty() ? "" : dosPathFromLinux(c.linuxPath);
        EXPECT_EQ(dosPathOfArgument(c.argument), expected) << c.argument;
    }
    EXPECT_EQ(dosPathOfArgument("/media/films/a.mpg"), "Z:\\media\\films\\a.mpg");
}

} // namespace
