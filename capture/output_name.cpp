// Output names in the work directory and the disk-full exit.
#include "capture/output_name.h"

#include <cstdio>

#include "app/player_state.h"
#include "app/shutdown.h"
#include "platform/file_io.h"
#include "platform/win32_window.h"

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
    player.exitRequested = 1;
    player.breakRequested = 1;
    shutdownPlayer();
}
