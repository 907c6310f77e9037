// The command table (hot keys and menu items), the skin buttons' actions and the main popup menu.
#include "app/commands.h"

#include "app/player_state.h"
#include "app/shutdown.h"
#include "capture/capture.h"
#include "cutter/cut_job.h"
#include "cutter/exact_job.h"
#include "cutter/recording_list.h"
#include "platform/win32_window.h"
#include "playback/mci_channel.h"
#include "playback/opening.h"
#include "playback/poll.h"
#include "playback/transport.h"
#include "playback/video_cd.h"
#include "settings/options_sheet.h"
#include "skin/skin.h"
#include "skin/tooltip.h"
#include "skin/window_sizing.h"

namespace {

constexpr int mainMenuButton = 13;

void pauseOrResume()
{
    if (player.pauseNext == 1)
        pauseMedium();
    else
        resumeMedium();
}

// The exit commands: Escape ends a running long job first; otherwise it requests the exit.
void escape()
{
    if (player.breakRequested == 0)
        player.breakRequested = 1;
    else
        requestExit();
}

void toggleFullSize()
{
    setFullSize(1);
    playMedium();
}

// While the cut job writes, the commands that would open or close a medium (an open clears the
// stream state the job works on; a close takes its source away; the options sheet may reopen the
// medium) and the picture series (a long job nested inside the cut, whose end would break it)
// are refused with the beep of refused commands.
bool refusedWhileCutting(WORD id)
{
    if (!player.savingClips)
        return false;
    const bool deviceChoice = id >= cmdDeviceFirst && id < cmdDeviceFirst + player.deviceCount;
    if (!deviceChoice && id != cmdOpenVideo && id != cmdPlayVideoCd && id != cmdNextEntry
        && id != cmdPreviousEntry && id != cmdAbout && id != cmdCaptureRange)
        return false;
    beep();
    return true;
}

// Rows guarded by "a medium is open" do nothing without one.
void ifOpen(void (*operation)())
{
    if (player.deviceOpen)
        operation();
}

} // namespace

void dispatchCommand(WORD id)
{
    if (refusedWhileCutting(id))
        return;
    if (id >= cmdDeviceFirst && id < cmdDeviceFirst + player.deviceCount) {
        chooseDevice(id - cmdDeviceFirst);
        return;
    }
    if (id >= cmdSeekTenthFirst && id <= cmdSeekTenthLast) {
        if (player.deviceOpen)
            seekToTenth(id - 1300);
        return;
    }
    if (id >= cmdTimeStep1 && id <= cmdTimeStep9) {
        player.timeStepMs = 1000 * (id - cmdTimeStep1 + 1);
        return;
    }
    switch (id) {
    case cmdMainMenu: showMainMenu(); break;
    case cmdPlay: ifOpen(playMedium); break;
    case cmdPauseResume: ifOpen(pauseOrResume); break;
    case cmdOpenVideo: openVideoFile(); break;
    case cmdExit: escape(); break;
    case cmdSeekForward: ifOpen(seekForward); break;
    case cmdSeekBackward: ifOpen(seekBackward); break;
    case cmdPlaySlow: ifOpen(playSlow); break;
    case cmdPlayFast: ifOpen(playFast); break;
    case cmdStepForward: ifOpen(stepForward); break;
    case cmdAbout: showOptionsSheet(); break;
    case cmdGoToEnd: ifOpen(goToEnd); break;
    case cmdGoToStart: ifOpen(goToStart); break;
    case cmdMarkIn: ifOpen(setMarkIn); break;
    case cmdMarkOut: ifOpen(setMarkOut); break;
    case cmdNextEntry: ifOpen(openNextEntry); break;
    case cmdPreviousEntry: ifOpen(openPreviousEntry); break;
    case cmdPlayStop:
        if (player.deviceOpen && player.isPlaying)
            stopPlayback(1);
        else if (player.deviceOpen)
            playMedium();
        break;
    case cmdCapture:
        if (player.deviceOpen) {
            capturePicture();
            playMedium();
        }
        break;
    case cmdRecord: ifOpen(toggleRecording); break;
    case cmdTimeStep25: player.timeStepMs = 25000; break;
    case cmdFullSize: ifOpen(toggleFullSize); break;
    case cmdCaptureRange: ifOpen(captureRange); break;
    case cmdFastView: player.fastView = !player.fastView; break;
    case cmdAudioChannel: cycleAudioChannel(); break;
    case cmdMarkInToStart: ifOpen(markInToStart); break;
    case cmdMarkOutToEnd: ifOpen(markOutToEnd); break;
    case cmdVolumeUp:
        player.volume += 100;
        ifOpen(applyVolume);
        break;
    case cmdVolumeDown:
        player.volume -= 100;
        ifOpen(applyVolume);
        break;
    case cmdPlayVideoCd: playVideoCd(); break;
    case cmdStepBackward: ifOpen(stepBackward); break;
    case cmdSpeedTest: ifOpen(runSpeedTest); break;
    case cmdVideoInfo: showVideoInfo(); break;
    case cmdSaveRecording: ifOpen(saveRecording); break;
    case cmdSaveRecordingExact: ifOpen(saveRecordingExact); break;
    case cmdSkipRecording:
        ifOpen(skipRecordings);
        showRecText(false);
        break;
    case cmdSeekToMarkIn: ifOpen(seekToMarkIn); break;
    case cmdSeekToMarkOut: ifOpen(seekToMarkOut); break;
    default: break; // identifiers without a row do nothing
    }
}

void runButtonAction(int index)
{
    // The buttons that open or close a medium are refused as their commands are.
    const WORD sameCommand = index == 0 ? cmdPreviousEntry
        : index == 4                    ? cmdNextEntry
        : index == 11                   ? cmdAbout
                                        : 0;
    if (sameCommand && refusedWhileCutting(sameCommand))
        return;
    switch (index) {
    case 0: ifOpen(openPreviousEntry); break;
    case 1: ifOpen(playMedium); break;
    case 2: ifOpen(pauseOrResume); break;
    case 3:
        if (player.deviceOpen && player.isPlaying)
            stopPlayback(0);
        break;
    case 4: ifOpen(openNextEntry); break;
    case 5: ifOpen(seekBackward); break;
    case 6: ifOpen(seekForward); break;
    case 7: ifOpen(player.EX == 1 ? saveRecordingExact : saveRecording); break;
    case 8: ifOpen(capturePicture); break; // unlike F2, playback is not resumed
    case 9: ifOpen(toggleRecording); break;
    case 10: ifOpen(toggleFullSize); break;
    case 11: showOptionsSheet(); break;
    case 12: requestExit(); break; // Power off: no long-job test, the exit waits for the job
    case 13: showMainMenu(); break;
    default: break;
    }
}

void createMainMenus()
{
    HMENU menu = player.mainMenu;
    AppendMenuA(menu, MF_STRING, cmdOpenVideo, "&Open Video\tCtrl+O");
    AppendMenuA(menu, MF_STRING, cmdPlayVideoCd, "Play &VideoCD \tCtrl+V");
    AppendMenuA(menu, MF_POPUP | MF_GRAYED, UINT_PTR(player.deviceMenu),
        "&Use Other Device\tCtrl+U");
    AppendMenuA(menu, MF_GRAYED, cmdSkipRecording, "Skip All &Recording\tCtrl+N");
    AppendMenuA(menu, MF_GRAYED, cmdSpeedTest, "Driver &Speed Test");
    AppendMenuA(menu, MF_GRAYED, cmdVideoInfo, "Video &Information");
    AppendMenuA(menu, MF_STRING, cmdAbout, "&About Tovalinder");
    AppendMenuA(menu, MF_STRING, cmdExit, "&Exit");
}

void showMainMenu()
{
    if (player.deviceOpen && player.isPlaying)
        stopPlayback(0);
    const SkinButton& button = skinButtons[mainMenuButton];
    POINT point { button.x + buttonWidth, button.y };
    ClientToScreen(player.mainWindow, &point);
    TrackPopupMenu(player.mainMenu, 0, point.x, point.y, 0, player.mainWindow, nullptr);
}
