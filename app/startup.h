// Start-up: the program's WinMain, the window classes and the main window.
#pragma once

#include <cstddef>

#include "platform/win32_types.h"

// WinMain under its Win32 name, as the platform entry calls it.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand);

// Start-up steps up to and including the main window; returns true when the message loop should
// run, false with the exit code in `exitCode` when start-up ended the program.
bool startPlayer(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand,
    int& exitCode);
// Defines the window classes "CMDLG" and "SHOWBOX" and loads the accelerator table; returns the
// result of the "SHOWBOX" registration.
int setUpWindowClasses(HINSTANCE instance);
// Loads the skin, creates, shows and paints the main window and starts the one-second timer;
// returns 0 when the window could not be created.
int createMainWindow(HINSTANCE instance, int showCommand);

// The program path as typed on a command line: a leading double quote is skipped and the text is
// cut at the next double quote. Writes at most `size` bytes including the zero.
void programPathFromCommandLine(const char* commandLine, char* path, size_t size);
// Splits a DOS path into drive + directory (ending with a backslash, or empty) and file name with
// extension, as the C runtime's path splitting does.
void splitProgramPath(const char* path, char* directory, size_t directorySize, char* fileName,
    size_t fileNameSize);
