// Feeds arbitrary command lines to the start-up's reading of the program path and its split into
// directory and file name, with the buffer sizes of the player: every result is zero-terminated
// within its buffer, and directory and name together are the path as far as they fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/player_state.h"
#include "app/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string commandLine(reinterpret_cast<const char*>(data), size);
    // A command line holds no zero byte; the text up to the first one is the command line.
    char path[programPathSize];
    std::memset(path, 0x55, sizeof path);
    programPathFromCommandLine(commandLine.c_str(), path, sizeof path);
    if (!std::memchr(path, 0, sizeof path))
        std::abort();
    char directory[sizeof(PlayerState::programDirectory)];
    char name[programPathSize];
    std::memset(directory, 0x55, sizeof directory);
    std::memset(name, 0x55, sizeof name);
    splitProgramPath(path, directory, sizeof directory, name, sizeof name);
    if (!std::memchr(directory, 0, sizeof directory) || !std::memchr(name, 0, sizeof name))
        std::abort();
    const size_t pathLength = std::strlen(path), directoryLength = std::strlen(directory);
    if (directoryLength + 1 < sizeof directory
        && std::string(directory) + name != std::string(path))
        std::abort();
    if (std::strncmp(directory, path, directoryLength) != 0 || pathLength > programPathSize - 1)
        std::abort();
    return 0;
}
