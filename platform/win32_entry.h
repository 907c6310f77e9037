// The program's entry: sets up the platform (Qt application, prefix, previous-instance test, the
// channel from later launches) and calls the program's WinMain with its instance, the
// previous-instance indication, the argument string and the show command; returns WinMain's exit
// code.
#pragma once

#include <cstdint>

#include "platform/win32_types.h"

typedef int (*WinMainFunction)(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show);

int runWinMain(int argc, char** argv, WinMainFunction winMain);

// Data handed from one program to another window (Win32 WM_COPYDATA; lParam points to it for the
// time of the call).
constexpr UINT WM_COPYDATA = 0x004A;
struct COPYDATASTRUCT {
    uintptr_t dwData;
    DWORD cbData;
    LPVOID lpData;
};
// dwData of a file handed over by a later launch: lpData holds its DOS path with the zero.
constexpr uintptr_t copyDataOpenFile = 1;

// Shows the window on top and gives it the input focus (as far as the window manager allows).
BOOL SetForegroundWindow(HWND window);

// A later launch (WinMain saw a previous instance): hands the DOS path of a file (or "" for none)
// to the running instance, which raises its window and opens the file. False when the running
// instance could not be reached.
bool handOverToRunningInstance(const char* dosPath);
// From now on `window` receives what later launches hand over: WM_COPYDATA with copyDataOpenFile
// for a file, after SetForegroundWindow; a launch without a file only raises it. Requests that
// arrived earlier are delivered now. While the window is active, it is also asked every second
// with WM_SYSCOMMAND / SC_SCREENSAVE whether the screen saver may start: a result of 1 holds the
// screen saver off until the window answers otherwise or the program ends.
void receiveHandOvers(HWND window);
