// The program's entry: sets up the platform (Qt application, prefix, previous-instance test) and
// calls the program's WinMain with its instance, the previous-instance indication, the argument
// string and the show command; returns WinMain's exit code.
#pragma once

#include "platform/win32_types.h"

typedef int (*WinMainFunction)(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show);

int runWinMain(int argc, char** argv, WinMainFunction winMain);
