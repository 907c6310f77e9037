// Device choice, the device scan, the Open dialog, the media list, opening and closing.
#pragma once

void scanMciDevices();
void chooseDevice(int row);
void openVideoFile();
void openMedium();
void openNextEntry();
void openPreviousEntry();
void closeMedium();
void countListEntries();
void resetMediumState();
// Shows a running job's file name (upper-cased in place) and its percentage on the text line.
void showJobProgress(char* name, int done, int total);
