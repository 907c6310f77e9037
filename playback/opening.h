// Device choice, the device scan, the Open dialog, the media list, opening and closing.
#pragma once

void scanMciDevices();
void chooseDevice(int row);
void openVideoFile();
void openMedium();
void openNextEntry();
void openPreviousEntry();
void closeMedium();
void showJobProgress(const char* name, int done, int total);
