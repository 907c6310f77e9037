// Recording stand-ins for the operations of the playback, capture, recording, cut job, options and
// window sizing subsystems, linked instead of them by the command table tests.
#include "tests/app/operation_log.h"

#include "app/player_state.h"
#include "app/shutdown.h"
#include "capture/capture.h"
#include "cutter/cut_job.h"
#include "cutter/exact_job.h"
#include "cutter/recording_list.h"
#include "playback/opening.h"
#include "playback/poll.h"
#include "playback/transport.h"
#include "playback/video_cd.h"
#include "settings/options_sheet.h"

std::vector<std::string>& operationLog()
{
    // Built on the first call and kept for the whole process, so the returned reference stays
    // valid and every caller shares one log.
    static std::vector<std::string> log;
    return log;
}

namespace {
// The unnamed namespace keeps this helper local, so the function of the same name in
// skin_doubles.cpp does not clash with it at link time.
void record(std::string name) { operationLog().push_back(std::move(name)); }
}

void playMedium() { record("playMedium"); }
void pauseMedium() { record("pauseMedium"); }
void resumeMedium() { record("resumeMedium"); }
// The argument follows the name after one space, so seekTo(1500) logs "seekTo 1500"; tests compare
// this text exactly.
void seekTo(int ms) { record("seekTo " + std::to_string(ms)); }
void seekForward() { record("seekForward"); }
void seekBackward() { record("seekBackward"); }
void seekToTenth(int k) { record("seekToTenth " + std::to_string(k)); }
void playSlow() { record("playSlow"); }
void playFast() { record("playFast"); }
void stepForward() { record("stepForward"); }
void stepBackward() { record("stepBackward"); }
void goToStart() { record("goToStart"); }
void goToEnd() { record("goToEnd"); }
void applyVolume() { record("applyVolume"); }
void cycleAudioChannel() { record("cycleAudioChannel"); }
void repaintVideo() { record("repaintVideo"); }
void showAudioChannel() { record("showAudioChannel"); }
void scanMciDevices() { record("scanMciDevices"); }
void chooseDevice(int row) { record("chooseDevice " + std::to_string(row)); }
void openVideoFile() { record("openVideoFile"); }
// The path must be a non-null, terminated string, because it is appended to the entry as it
// stands.
void openVideoFileNamed(const char* path) { record(std::string("openVideoFileNamed ") + path); }
void openMedium() { record("openMedium"); }
void openNextEntry() { record("openNextEntry"); }
void openPreviousEntry() { record("openPreviousEntry"); }
void closeMedium() { record("closeMedium"); }
// The arguments are dropped and the buffer is left untouched.
void showJobProgress(char*, int, int) { record("showJobProgress"); }
void countListEntries() { record("countListEntries"); }
void resetMediumState() { record("resetMediumState"); }
void playVideoCd() { record("playVideoCd"); }
// The tick's stand-in still performs the exit, so the program can end as it does for real.
void pollPlayback()
{
    // Recorded before the exit check, so the log shows the tick even when it ends the player.
    record("pollPlayback");
    if (player.exitRequested)
        shutdownPlayer();
}
void setUpOpenedMedium() { record("setUpOpenedMedium"); }
void showVideoInfo() { record("showVideoInfo"); }
void runSpeedTest() { record("runSpeedTest"); }
void capturePicture() { record("capturePicture"); }
void captureRange() { record("captureRange"); }
void setMarkIn() { record("setMarkIn"); }
void setMarkOut() { record("setMarkOut"); }
void seekToMarkIn() { record("seekToMarkIn"); }
void seekToMarkOut() { record("seekToMarkOut"); }
void markInToStart() { record("markInToStart"); }
void markOutToEnd() { record("markOutToEnd"); }
void toggleRecording() { record("toggleRecording"); }
void skipRecordings() { record("skipRecordings"); }
void saveRecording() { record("saveRecording"); }
void saveRecordingExact() { record("saveRecordingExact"); }
void showOptionsSheet() { record("showOptionsSheet"); }
