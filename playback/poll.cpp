// The after-open set-up, the playback poll (run by the one-second timer and by every MCI
// notification), the information box and the decoder speed test.
#include "playback/poll.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/player_state.h"
#include "app/shutdown.h"
#include "cutter/recording_list.h"
#include "platform/win32_window.h"
#include "playback/mci_channel.h"
#include "playback/opening.h"
#include "playback/transport.h"
#include "skin/display.h"
#include "skin/tooltip.h"
#include "skin/window_sizing.h"

namespace {

constexpr WORD videoInfoCommand = 564;

// "playing", ASCII letters compared case-insensitively, or the same word in the GBK code page.
bool replyIsPlaying(const char* reply)
{
    static const char gbkPlaying[] = "\xB2\xA5\xB7\xC5\xD6\xD0";
    if (std::strcmp(reply, gbkPlaying) == 0)
        return true;
    const char* word = "playing";
    // Only the reply is folded to lower case, so word must be lower case itself. The loop stops
    // when either text ends, and the return below demands that both have: "play" and "playing 1"
    // are not matches.
    for (; *reply && *word; ++reply, ++word) {
        if (std::tolower(static_cast<unsigned char>(*reply)) != *word)
            return false;
    }
    return *reply == 0 && *word == 0;
}

// On failure the figure keeps the value it had, which setUpOpenedMedium has just reset. The
// command passes through "%s" so that it is never read as a format.
void queryFigure(const char* command, int32_t& figure)
{
    if (sendMci(player.mciReply, nullptr, "%s", command) == 0)
        figure = replyNumber(player.mciReply);
}

} // namespace

// Runs after each successful open, while the alias xyzmpeg refers to the new device: clears what
// belonged to the previous medium, reads stream figures, length and video window, places the
// player, and starts playback if that is set.
void setUpOpenedMedium()
{
    player.deviceOpen = 1;
    player.videoWindow = nullptr;
    player.videoWidth = 0;
    player.videoHeight = 0;
    player.isPlaying = 0;
    player.streamInfo = StreamInfo {};
    DemuxState kept = player.demux; // the two packet records survive every open
    player.demux = DemuxState {};
    player.demux.lastAudioPacket = kept.lastAudioPacket;
    player.demux.lastGopPacket = kept.lastGopPacket;

    if (sendMci(player.mciReply, nullptr, "set xyzmpeg time format frames wait") != 0)
        beep();
    queryFigure("status xyzmpeg audio bitrate wait", player.streamInfo.audioBitrate);
    queryFigure("status xyzmpeg bitrate wait", player.streamInfo.systemBitrate);
    queryFigure("status xyzmpeg video bitrate wait", player.streamInfo.videoBitrate);
    queryFigure("status xyzmpeg nominal frame rate wait", player.streamInfo.nominalFrameRate);
    // From here on the device counts in milliseconds. The length query below and the positions in
    // pollPlayback depend on it, so this must follow the figures read in frames format and precede
    // the length.
    if (sendMci(player.mciReply, nullptr, "set xyzmpeg time format milliseconds wait") != 0)
        beep();
    // A failed length query counts as no length: the reset value 1 would make a 1 ms medium.
    player.lengthMs = 0;
    if (sendMci(player.mciReply, nullptr, "status xyzmpeg length wait") == 0)
        player.lengthMs = replyNumber(player.mciReply);
    int window = 0;
    if (sendMci(player.mciReply, nullptr, "status xyzmpeg window handle wait") == 0)
        window = replyNumber(player.mciReply);
    player.videoWindow = reinterpret_cast<HWND>(intptr_t(window));
    // The return value is not needed: sendMci empties the reply beforehand, so a failure that
    // writes no text finds no "1" and counts as no window support. The window is then hidden and
    // forgotten.
    sendMci(player.mciReply, nullptr, "capability xyzmpeg windows wait");
    if (!std::strchr(player.mciReply, '1')) {
        if (player.videoWindow)
            ShowWindow(player.videoWindow, SW_HIDE);
        player.videoWindow = nullptr;
    }
    if (player.videoWindow) {
        // The zeros stand if the reply is empty or incomplete, and a width of 0 leads to the
        // branch without a picture below.
        int left = 0, top = 0, width = 0, height = 0;
        sendMci(player.mciReply, nullptr, "where xyzmpeg source wait");
        std::sscanf(player.mciReply, " %d %d %d %d ", &left, &top, &width, &height);
        player.streamInfo.sourceWidth = width;
        player.streamInfo.sourceHeight = height;
        // Each side is limited separately: a 720 x 576 source is shown at 352 x 288, a 320 x 240
        // one keeps its size. streamInfo keeps the true source size for the information box.
        player.videoWidth = width >= 352 ? 352 : width;
        player.videoHeight = height >= 288 ? 288 : height;
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
        const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        if (player.videoWidth != 0) {
            player.windowX = (screenWidth - player.panelWidth) / 2;
            player.windowY = (screenHeight - 14 - player.videoHeight - player.panelHeight) / 2;
            applyVolume();
        } else {
            player.windowX = (screenWidth - player.panelWidth) / 2;
            player.windowY = (screenHeight - player.panelHeight) / 2;
            MoveWindow(player.mainWindow, player.windowX, player.windowY, player.panelWidth,
                player.panelHeight, TRUE);
        }
    }
    // Stands in for an unknown length: 4440000 ms are 74 minutes. With 0, pollPlayback would take
    // the first stop of the device for the end of the medium.
    if (player.lengthMs <= 0)
        player.lengthMs = 4440000;
    player.positionMs = 0;
    player.markIn = 0;
    player.markOut = 0;
    ModifyMenuA(player.mainMenu, videoInfoCommand, MF_BYCOMMAND | MF_STRING, videoInfoCommand,
        "Video &Information");
    skipRecordings();
    setFullSize(0);
    if (player.AT)
        playMedium();
}

void pollPlayback()
{
    // Checked before anything else, so a requested exit also goes through when no medium is open
    // or playing.
    if (player.exitRequested) {
        shutdownPlayer();
        return;
    }
    if (!player.deviceOpen || player.isPlaying != 1)
        return;
    // A failed query keeps the last known position.
    if (sendMci(player.mciReply, nullptr, "status xyzmpeg position wait") == 0)
        player.positionMs = replyNumber(player.mciReply);
    if (!player.fullSize)
        updateDisplay(player.displayText, displayProgress | displayPercent | displayState);
    if (player.recording) {
        // While recording, the end mark follows the playing position, so it is current to the last
        // poll whenever recording stops.
        player.markOut = player.positionMs;
        showRecText(true);
    }
    // A failed mode query tells nothing: it counts as playing, or every tick would skip a second.
    const bool modeKnown = sendMci(player.mciReply, nullptr, "status xyzmpeg mode wait") == 0;
    if (modeKnown && !replyIsPlaying(player.mciReply)) {
        // The device stopped by itself: the end of the medium, or a stall one second to skip.
        player.positionMs += 1000;
        // With a length of 60000, a stop at 59500 gives 60500 and moves on to the next entry; a
        // stop at 20000 resumes from 21000.
        if (player.positionMs > player.lengthMs) {
            openNextEntry();
        } else {
            seekTo(player.positionMs);
            playMedium();
        }
    }
    if (player.fastView) {
        // Plays roughly the first timeStepMs of every half minute. With a step of 5000, t is 5: at
        // position 6000 s is 6, so 25000 is added and playback goes on at 31000; there s is 31,
        // and the next jump comes at 36.
        const int s = (player.positionMs / 1000) % 60;
        const int t = player.timeStepMs / 1000;
        if ((t < s && s < 30) || (t + 30 < s && s < 60)) {
            player.positionMs += 30000 - player.timeStepMs;
            seekTo(player.positionMs);
            playMedium();
        }
    }
}

void showVideoInfo()
{
    const StreamInfo& info = player.streamInfo;
    // Devices report the rate either in frames or in thousandths of a frame per second. Values up
    // to 100 are taken as they are, so 25 stays 25.000, while 29970 becomes 29.970.
    const double frameRate = info.nominalFrameRate <= 100 ? double(info.nominalFrameRate)
                                                          : info.nominalFrameRate * 0.001;
    char text[512];
    std::snprintf(text, sizeof text,
        "source width\t= %d\r\nsource height\t= %d\r\naudio  rate = %7.7d (bits/sec)\r\nvideo  "
        "rate = %7.7d (bits/sec)\r\nsystem rate = %7.7d (bits/sec)\r\nframe  rate = %6.3f "
        "(frames/sec)",
        info.sourceWidth, info.sourceHeight, info.audioBitrate, info.videoBitrate,
        info.systemBitrate, frameRate);
    MessageBoxA(nullptr, text, "Video Info", MB_OK);
}

// Plays up to 600 frames with rate control off and divides by the time taken. Playback is stopped
// before the medium is checked, so a refused test stops it too.
void runSpeedTest()
{
    stopPlayback(0);
    if (!player.isMpegMedium) {
        beep();
        return;
    }
    sendMci(player.mciReply, nullptr, "ratecontrol xyzmpeg off wait");
    // In this format both the length and the end of the play command below are frame numbers.
    sendMci(player.mciReply, nullptr, "set xyzmpeg time format frames wait");
    sendMci(player.mciReply, nullptr, "status xyzmpeg length wait");
    const int frames = replyNumber(player.mciReply);
    seekTo(0);
    updateDisplay(player.displayText, displayAll);
    setFullSize(0);
    // The play command below is sent directly and not through playMedium, so the playing state is
    // set here.
    player.isPlaying = 1;
    const int last = frames < 600 ? frames : 600;
    const DWORD start = GetTickCount();
    // wait holds the call until the last frame has been played, which makes the tick difference
    // the playing time.
    sendMci(player.mciReply, nullptr, "play xyzmpeg from 0 to %d wait", last);
    const int elapsed = int(GetTickCount() - start);
    stopPlayback(0);
    // A run too short for the tick counter would otherwise divide by zero.
    if (elapsed == 0) {
        MessageBoxA(nullptr, "error got !!!", "warning", MB_OK);
    } else {
        char text[128];
        // 600 frames in 4000 ms give 150 frames per second.
        std::snprintf(text, sizeof text, "System (Video Only) Speed: %d (frames/sec)",
            int(int64_t(last) * 1000 / elapsed));
        MessageBoxA(nullptr, text, "Speed Test Result:", MB_OK);
    }
    // Both settings are restored after either outcome: pollPlayback reads positions as
    // milliseconds, and normal playback needs its rate control back.
    sendMci(player.mciReply, nullptr, "ratecontrol xyzmpeg on wait");
    sendMci(player.mciReply, nullptr, "set xyzmpeg time format milliseconds wait");
    updateDisplay(player.displayText, displayAll);
}
