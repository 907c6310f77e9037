// Picture capture: the device writes each picture as a 24-bit BMP file, which then becomes a JPEG
// or part of a 4-in-1 merge as the settings say; picture series between the two marks, and the
// marks themselves.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/message_loop.h"
#include "app/player_state.h"
#include "app/shutdown.h"
#include "capture/capture.h"
#include "capture/merge_pictures.h"
#include "capture/output_name.h"
#include "cutter/recording_list.h"
#include "playback/mci_channel.h"
#include "playback/opening.h"
#include "playback/transport.h"
#include "skin/display.h"
#include "skin/window_sizing.h"

namespace {

constexpr int maxPicturesPerCapture = 4;

void redrawAll()
{
    updateDisplay(player.displayText, displayAll);
}

// The device's current position in milliseconds, read as a clip bound is read; the byte
// position is not kept.
int readMarkPosition()
{
    int64_t bytePosition = 0;
    return readClipPosition(bytePosition);
}

} // namespace

void capturePicture()
{
    if (!player.isMpegMedium) {
        beep();
        return;
    }
    // One picture, or four for a merge (pictures k while k <= max(4 x MB - 1, 0)); never more
    // than the four names a capture keeps.
    const int count = std::min(std::max(4 * player.MB - 1, 0) + 1, maxPicturesPerCapture);
    const char* extension = player.JP == 1 ? ".jpg" : ".bmp";
    char names[maxPicturesPerCapture][outputNameSize];
    for (int k = 0; k < count; k++) {
        makeOutputName(extension, names[k], sizeof names[k]);
        char shown[outputNameSize];
        std::memcpy(shown, names[k], sizeof shown);
        // Each capture first steps the device forward by one key frame.
        sendMci(nullptr, player.mainWindow, "stop xyzmpeg wait notify");
        sendMci(nullptr, player.mainWindow, "step xyzmpeg by 1 key wait notify");
        showJobProgress(shown, 100, 100); // upper-cases shown in place
        // The device is given the name as it was made, not the upper-cased copy shown, so that
        // the file it creates has the letter case of every other output file. A name with a
        // space (a work directory such as "Z:\home\my films\") goes in quotes, or the device
        // would see the name end at the space.
        const char* quote = std::strchr(names[k], ' ') ? "\"" : "";
        if (sendMci(player.mciReply, player.mainWindow, "capture xyzmpeg as %s%s%s wait notify",
                quote, names[k], quote)
            != 0) {
            // Pictures written so far stay as the device wrote them. A work directory that takes
            // no files is told in words, except inside a series, which checks it once at start.
            if (player.breakRequested == 1)
                reportOutputNotCreated(names[k], 0);
            beep();
            return;
        }
    }
    if (player.MB == 1) {
        const char* const four[4] = { names[0], names[1], names[2], names[3] };
        mergeFourPictures(four);
    } else if (player.JP == 1) {
        convertToJpeg(names[0]);
    }
}

void captureRange()
{
    stopPlayback(0);
    // A series needs marks in order and a forward step (a step of 0 would never reach markOut).
    if (!player.isMpegMedium || player.markIn >= player.markOut || player.timeStepMs <= 0) {
        beep();
        return;
    }
    // A work directory that takes no files would fail every picture of the series: told once.
    char first[outputNameSize];
    std::snprintf(first, sizeof first, "%s", player.WD);
    if (reportOutputNotCreated(first, 0)) {
        beep();
        return;
    }
    beginLongJob();
    for (int64_t p = player.markIn; p < player.markOut; p += player.timeStepMs) {
        seekTo(int(p));
        capturePicture(); // a failed capture ends only that capture
        pumpOneMessage();
        if (player.breakRequested == 1)
            break; // Escape
    }
    beep();
    endLongJob();
    player.markIn = 0;
    player.markOut = 0;
    redrawAll();
}

void setMarkIn()
{
    player.markIn = readMarkPosition();
    player.positionMs = player.markIn;
    redrawAll();
}

void setMarkOut()
{
    player.markOut = readMarkPosition();
    player.positionMs = player.markOut;
    redrawAll();
}

void seekToMarkIn()
{
    player.positionMs = player.markIn;
    seekTo(player.markIn);
    redrawAll();
}

void seekToMarkOut()
{
    player.positionMs = player.markOut;
    seekTo(player.markOut);
    redrawAll();
}

void markInToStart()
{
    player.positionMs = 0;
    player.markIn = 0;
    seekTo(0);
    redrawAll();
}

void markOutToEnd()
{
    player.positionMs = player.lengthMs;
    player.markOut = player.lengthMs;
    seekTo(player.lengthMs);
    redrawAll();
}
