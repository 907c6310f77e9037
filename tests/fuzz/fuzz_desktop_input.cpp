// Feeds arbitrary text to the parsers of what the desktop hands the program: the user-dirs.dirs
// file behind the videos directory, a command-line word as a Linux path or file:// URI, and the
// Win32 argument string with its file and switches. Nothing may crash or read out of bounds; a
// videos directory found is an existing absolute directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "app/command_line.h"
#include "app/player_state.h"
#include "platform/desktop_paths.h"
#include "tests/test_directory.h"

// The command line's open and beep are not reached by the parsers; they only need to link.
PlayerState player;
void openVideoFileNamed(const char*) { }
void beep() { }

namespace {

std::string root;

void removeRoot()
{
    std::error_code error;
    std::filesystem::remove_all(root, error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    root = makeTestDirectory("fuzzdesktop");
    std::atexit(removeRoot);
    setenv("TOVALINDER_PREFIX", (root + "/prefix").c_str(), 1);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    unsetenv("XDG_VIDEOS_DIR");
    std::filesystem::create_directories(root + "/home/Videos");
    std::filesystem::create_directories(root + "/config");
    return 0;
}

// Input layout: user-dirs.dirs text \x01 command-line word \x01 argument string.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    auto take = [&rest]() {
        size_t cut = rest.find('\x01');
        std::string field(rest.substr(0, cut));
        rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
        return field;
    };
    const std::string userDirs = take();
    const std::string word = take();
    const std::string arguments = take();

    std::ofstream(root + "/config/user-dirs.dirs", std::ios::binary | std::ios::trunc) << userDirs;
    const std::string videos = userVideosDirectory();
    struct stat info {};
    if (videos.empty() || videos[0] != '/' || stat(videos.c_str(), &info) != 0
        || !S_ISDIR(info.st_mode))
        std::abort();
    userVideosDosDirectory(127);

    dosPathOfArgument(word);
    std::string linuxPath;
    directoryProblem(word.c_str(), linuxPath);

    const CommandLine line = parseCommandLine(arguments.c_str());
    if (line.file.size() > arguments.size() || line.switches.size() > arguments.size())
        std::abort();
    return 0;
}
