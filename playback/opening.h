// Device choice, the device scan, the Open dialog, the media list, opening and closing.
#pragma once

#include <cstddef>

void scanMciDevices();
void chooseDevice(int row);
void openVideoFile();
// Opens the file at a DOS path as openVideoFile opens the Open dialog's choice (short path, media
// list of one, auto play), for a file named on the command line or by a later launch.
void openVideoFileNamed(const char* dosPath);
void openMedium();
void openNextEntry();
void openPreviousEntry();
void closeMedium();
void countListEntries();
void resetMediumState();
// Shows a running job's file name (upper-cased in place) and its percentage on the text line.
void showJobProgress(char* name, int done, int total);
// The progress line of a job (total above 0): one space, the last 15 characters of the name
// left-aligned in a 15-character field, then the truncated percentage as " %3d%".
void formatJobProgress(char* line, size_t size, const char* name, int done, int total);

// Shared by the opens and the Video CD discovery: upper-cases a text in place; the main window's
// resting position of the idle layout (screen size recorded at window creation); the speed test
// menu item enabled as "&Speed Test".
void upperCaseText(char* text);
void setIdleRestingPosition();
void enableSpeedTestItem();
