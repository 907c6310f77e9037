// The program file's entry: registers the compiled-in resources and runs WinMain on the platform.
#include <cstdio>

#include "app/command_line.h"
#include "app/startup.h"
#include "platform/win32_entry.h"
#include "resources/program_resources.h"

int main(int argc, char** argv)
{
    // Answered before any window system is needed, so they work without a display too.
    if (answerInformationOption(argc, argv, stdout))
        return 0;
    registerProgramResources();
    return runWinMain(argc, argv, WinMain);
}
