// The command table of hot keys and menu items, the button actions and the main popup menu.
#pragma once

#include "platform/win32_types.h"

// Command identifiers of the hot keys and menu items.
enum CommandId : WORD {
    cmdMainMenu = 502,
    cmdPlay = 503,
    cmdPauseResume = 505,
    cmdOpenVideo = 506,
    cmdExit = 507,
    cmdSeekForward = 508,
    cmdSeekBackward = 509,
    cmdPlaySlow = 510,
    cmdPlayFast = 511,
    cmdStepForward = 512,
    cmdAbout = 515,
    cmdGoToEnd = 516,
    cmdGoToStart = 517,
    cmdMarkIn = 521,
    cmdMarkOut = 522,
    cmdNextEntry = 523,
    cmdPreviousEntry = 524,
    cmdPlayStop = 526,
    cmdCapture = 529,
    cmdRecord = 530,
    cmdTimeStep1 = 533,
    cmdTimeStep9 = 541,
    cmdTimeStep25 = 542,
    cmdFullSize = 543,
    cmdCaptureRange = 549,
    cmdFastView = 550,
    cmdAudioChannel = 551,
    cmdMarkInToStart = 552,
    cmdMarkOutToEnd = 553,
    cmdVolumeUp = 556,
    cmdVolumeDown = 557,
    cmdPlayVideoCd = 558,
    cmdStepBackward = 559,
    cmdSpeedTest = 561,
    cmdVideoInfo = 564,
    cmdSaveRecording = 565,
    cmdSkipRecording = 566,
    cmdSaveRecordingExact = 567,
    cmdSeekToMarkIn = 568,
    cmdSeekToMarkOut = 569,
    cmdDeviceFirst = 700,
    cmdSeekTenthFirst = 1301,
    cmdSeekTenthLast = 1309,
};

// Acts on one command identifier (the low word of WM_COMMAND's wParam).
void dispatchCommand(WORD id);
// Runs the action of skin button `index` (0 to 13), as a release over it does.
void runButtonAction(int index);
// Creates the main popup menu with its eight items and the empty device submenu.
void createMainMenus();
// Pops up the main menu at the Main menu button's top right corner.
void showMainMenu();
