// Transport commands on the open medium: each sends its MCI command strings and keeps isPlaying
// and positionMs in line with what the device was told.
#include "playback/transport.h"

#include "app/player_state.h"
#include "platform/win32_window.h"
#include "playback/mci_channel.h"
#include "skin/display.h"
#include "skin/window_sizing.h"

namespace {

// These commands drive the device through sendMci and record the result in the shared player
// state, which the display then draws. Seeks all change positionMs, and most end by calling
// playMedium, which starts normal play again and re-applies the audio channels. State is updated
// whether or not the device accepts a command, so a failure is only heard as a beep or passes
// silently.
void redrawAll() { updateDisplay(player.displayText, displayAll); }

void applyAudioChannel(bool left, bool right)
{
    char* reply = player.mciReply;
    if (left && right) {
        sendMci(reply, nullptr, "setaudio xyzmpeg on wait");
        sendMci(reply, nullptr, "setaudio xyzmpeg source to stereo wait");
    } else if (left || right) {
        sendMci(reply, nullptr, "setaudio xyzmpeg off wait");
        sendMci(reply, nullptr, "setaudio xyzmpeg on wait");
        sendMci(reply, nullptr, left ? "setaudio xyzmpeg source to left wait"
                                     : "setaudio xyzmpeg source to right wait");
    } else {
        sendMci(reply, nullptr, "setaudio xyzmpeg off wait");
    }
}

// Normal play is stopped before the step, and a negative count steps backward. playSlow and
// playFast leave isPlaying at 0, so no stop is sent after them.
void step(int frames)
{
    if (player.isPlaying == 1) {
        player.isPlaying = 0;
        sendMci(nullptr, nullptr, "stop xyzmpeg wait");
    }
    sendMci(nullptr, nullptr, "step xyzmpeg by %d wait", frames);
}

} // namespace

void showAudioChannel()
{
    static const struct {
        int left;
        int right;
        const char* text;
    } modes[4] = {
        { 1, 1, "  AUDIO ALL ON       " },
        { 0, 1, "  AUDIO TO RIGHT     " },
        { 1, 0, "  AUDIO TO LEFT      " },
        { 0, 0, "  AUDIO ALL OFF      " },
    };
    // audioMode counts up without a limit, so the remainder picks the row: 5 gives row 1, right
    // only. C++ keeps the sign of a negative value, so -1 is moved up to row 3, all off.
    int mode = player.audioMode % 4;
    if (mode < 0)
        mode += 4;
    player.leftOn = modes[mode].left;
    player.rightOn = modes[mode].right;
    updateDisplay(modes[mode].text, displayTextLine);
    applyAudioChannel(player.leftOn, player.rightOn);
}

void playMedium()
{
    if (player.savingClips == 1)
        return;
    // Dropping the old timer lets the one set below start a full 1000 ms interval from this play
    // command.
    if (player.displayTimerId != 0) {
        KillTimer(player.mainWindow, player.displayTimerId);
        player.displayTimerId = 0;
    }
    if (!player.videoWindow)
        ShowWindow(player.mainWindow, SW_HIDE);
    sendMci(nullptr, nullptr, "play xyzmpeg");
    player.progressThumbSrc = { 229, 40 };
    player.volumeThumbSrc = { 196, 40 };
    player.isPlaying = 1;
    showAudioChannel();
    redrawAll();
    if (player.displayTimerId == 0)
        player.displayTimerId = SetTimer(player.mainWindow, displayTimerIdValue, 1000, nullptr);
    setFullSize(0);
}

// isPlaying and pauseNext change before the command is sent, and a refused command does not
// restore them. resumeMedium sets both back.
void pauseMedium()
{
    player.isPlaying = 0;
    player.pauseNext = 0;
    if (sendMci(nullptr, nullptr, "pause xyzmpeg") != 0)
        beep();
}

void resumeMedium()
{
    player.isPlaying = 1;
    player.pauseNext = 1;
    if (sendMci(nullptr, nullptr, "resume xyzmpeg") != 0)
        beep();
}

void playFast()
{
    player.isPlaying = 0;
    if (sendMci(nullptr, player.mainWindow, "play xyzmpeg fast") != 0)
        beep();
}

void playSlow()
{
    player.isPlaying = 0;
    if (sendMci(nullptr, nullptr, "play xyzmpeg slow") != 0)
        beep();
}

void stepForward() { step(player.SB); }
void stepBackward() { step(-player.SB); }

// The position is not range-checked here, so callers must keep it within 0 and lengthMs.
void seekTo(int positionMs)
{
    if (sendMci(nullptr, nullptr, "seek xyzmpeg to %d wait", positionMs) != 0)
        beep();
    player.positionMs = positionMs;
    redrawAll();
}

void seekBackward()
{
    // At 3000 ms with a step of 5000 the result is -2000, which becomes 0.
    player.positionMs -= player.timeStepMs;
    if (player.positionMs < 0)
        player.positionMs = 0;
    seekTo(player.positionMs);
    playMedium();
}

void seekForward()
{
    player.positionMs += player.timeStepMs;
    if (player.positionMs > player.lengthMs)
        player.positionMs = player.lengthMs;
    seekTo(player.positionMs);
    playMedium();
}

void goToStart()
{
    stopPlayback(0);
    seekTo(0);
    player.positionMs = 0;
    redrawAll();
    if (player.AT)
        playMedium();
}

void goToEnd()
{
    stopPlayback(0);
    player.positionMs = player.lengthMs;
    if (sendMci(nullptr, player.mainWindow, "seek xyzmpeg to end wait notify") != 0)
        beep();
    redrawAll();
    if (player.AT)
        playMedium();
}

void seekToTenth(int tenth)
{
    if (!player.deviceOpen)
        return;
    // The 64-bit product keeps long media from overflowing int before the division. For 5400000
    // ms, tenth 3 gives 1620000.
    seekTo(int(int64_t(player.lengthMs) * tenth / 10));
    playMedium();
}

void applyVolume()
{
    // Callers may push the volume past either end; it is brought back to 0..1000 before it is sent
    // and drawn.
    if (player.volume > 1000)
        player.volume = 1000;
    if (player.volume < 0)
        player.volume = 0;
    sendMci(nullptr, player.mainWindow, "setaudio xyzmpeg volume to %d wait notify", player.volume);
    redrawAll();
    showAudioChannel();
}

void cycleAudioChannel()
{
    player.audioMode += 1;
    showAudioChannel();
}

void repaintVideo()
{
    if (player.videoWindow)
        sendMci(nullptr, nullptr, "update xyzmpeg paint wait");
}
