// Output names in the work directory and the disk-full exit.
#include "capture/output_name.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/player_state.h"
#include "app/shutdown.h"
#include "platform/desktop_paths.h"
#include "platform/file_io.h"
#include "platform/win32_window.h"

// Counts fileNumber up until a name is free, and leaves it at the number used. WD must bring its
// own trailing separator, as none is added: with fileNumber 4 the first try ends in 00000005 plus
// the extension.
void makeOutputName(const char* extension, char* name, size_t nameSize)
{
    do {
        player.fileNumber += 1;
        snprintf(name, nameSize, "%.127s%8.8d%s", player.WD, player.fileNumber, extension);
    } while (dosFileExists(name));
}

void reportDiskFull()
{
    MessageBoxA(nullptr, "Disk FUll ???, I will exit !!!", "ERROR", MB_OK);
    // Both flags are set before shutdownPlayer runs, so code it reaches already sees them.
    player.exitRequested = 1;
    player.breakRequested = 1;
    shutdownPlayer();
}

bool reportOutputNotCreated(const char* outputName, int error)
{
    std::string linuxPath;
    std::string problem = directoryProblem(player.WD, linuxPath);
    // A problem with the directory takes precedence over error; with neither, false tells the
    // caller that no message was shown.
    if (problem.empty()) {
        if (error == 0)
            return false;
        problem = std::strerror(error);
        // Lower case because the text continues a sentence after a colon; the cast keeps negative
        // char values out of tolower.
        if (!problem.empty())
            problem[0] = char(std::tolower(static_cast<unsigned char>(problem[0])));
    }
    // The file is named as the user knows it: its name inside the work directory.
    const size_t directoryLength = std::strlen(player.WD);
    const char* fileName = std::strncmp(outputName, player.WD, directoryLength) == 0
        ? outputName + directoryLength
        : outputName;
    char text[1024];
    // An overlong text is cut to fit the buffer.
    std::snprintf(text, sizeof text,
        "Cannot create %s in the work directory: %s.\r\n\r\nWork directory: %s\r\nLinux "
        "path: %s\r\n\r\nChoose another work directory on the Options page (F1).",
        fileName, problem.c_str(), player.WD, linuxPath.empty() ? "(none)" : linuxPath.c_str());
    MessageBoxA(nullptr, text, "Work Directory", MB_OK | MB_ICONHAND);
    return true;
}
