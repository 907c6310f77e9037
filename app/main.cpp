// The program file's entry: registers the compiled-in resources and runs WinMain on the platform.
#include "app/startup.h"
#include "platform/win32_entry.h"
#include "resources/program_resources.h"

int main(int argc, char** argv)
{
    registerProgramResources();
    return runWinMain(argc, argv, WinMain);
}
