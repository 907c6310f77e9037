// The recording list: F9 starts and ends clips at the device's current position, in milliseconds
// for the display and in bytes for the cut; overlapping clips merge as soon as a clip ends. A
// device that cannot report byte positions cannot mark clips: F9 is refused on it.
#include "cutter/recording_list.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/player_state.h"
#include "platform/win32_window.h"
#include "playback/mci_channel.h"
#include "skin/display.h"
#include "skin/skin.h"
#include "skin/tooltip.h"

namespace {

constexpr WORD skipRecordingCommand = 566;

// A position reply as atol reads it (64-bit, so byte positions beyond 2 GiB survive).
int64_t replyPosition()
{
    return std::strtoll(player.mciReply, nullptr, 10);
}

// Drops merged-away entries so that a full list has room again; the valid clips keep their order.
void compactClipList()
{
    int kept = 0;
    for (int i = 0; i < player.clipCount; ++i) {
        if (player.clipList[i].valid)
            player.clipList[kept++] = player.clipList[i];
    }
    player.clipCount = kept;
}

// The mark is refused: a clip cut from millisecond values taken as bytes would be a few
// kilobytes of the file's start.
void refuseMark()
{
    char text[sizeof player.deviceType + 96];
    std::snprintf(text, sizeof text,
        "%s cannot mark clips: it does not report positions in bytes of the file.",
        player.deviceType[0] ? player.deviceType : "This device");
    MessageBoxA(nullptr, text, "Warning", MB_OK);
    beep();
}

} // namespace

int32_t readClipPosition(int64_t& bytePosition, int64_t* frame)
{
    if (frame) {
        // A device that knows no frames format answers with an error text, not a number.
        sendMci(player.mciReply, nullptr, "set xyzmpeg time format frames wait");
        sendMci(player.mciReply, nullptr, "status xyzmpeg position wait");
        *frame = player.mciReply[0] >= '0' && player.mciReply[0] <= '9' ? replyPosition() : -1;
    }
    const bool inBytes
        = sendMci(player.mciReply, nullptr, "set xyzmpeg time format bytes wait") == 0;
    const bool reported = sendMci(player.mciReply, nullptr, "status xyzmpeg position wait") == 0;
    bytePosition = inBytes && reported ? replyPosition() : -1;
    sendMci(player.mciReply, nullptr, "set xyzmpeg time format milliseconds wait");
    sendMci(player.mciReply, nullptr, "status xyzmpeg position wait");
    const int64_t ms = replyPosition();
    return ms > INT32_MAX ? INT32_MAX : ms < INT32_MIN ? INT32_MIN : int32_t(ms);
}

void mergeOverlappingClips()
{
    for (int i = 0; i < player.clipCount; ++i) {
        ClipEntry& a = player.clipList[i];
        if (!a.valid)
            continue;
        for (int j = 0; j < player.clipCount; ++j) {
            ClipEntry& b = player.clipList[j];
            if (j == i || !b.valid)
                continue;
            if (a.startByte <= b.endByte && b.startByte <= a.endByte) {
                if (b.startByte < a.startByte) {
                    a.startByte = b.startByte;
                    a.startMs = b.startMs;
                    a.startFrame = b.startFrame;
                }
                if (b.endByte > a.endByte) {
                    a.endByte = b.endByte;
                    a.endMs = b.endMs;
                    a.endFrame = b.endFrame;
                }
                b.valid = 0;
            }
        }
    }
}

void toggleRecording()
{
    if (player.savingClips == 1)
        return;
    if (!player.isMpegMedium) {
        MessageBoxA(nullptr, "Not MPEG file", "Warning", MB_OK);
        return;
    }
    if (!player.deviceIsCompound) {
        MessageBoxA(nullptr, "Use Ctrl+O to reopen it", "Warning", MB_OK);
        return;
    }
    if (player.recording == 0) {
        if (player.clipCount >= maxClips)
            compactClipList();
        if (player.clipCount >= maxClips) {
            beep(); // 256 clips are recorded: save or skip them first
            return;
        }
        ClipEntry& e = player.clipList[player.clipCount];
        e.valid = 0;
        e.startMs = readClipPosition(e.startByte, &e.startFrame);
        if (e.startByte < 0) {
            refuseMark();
            return;
        }
        player.recording = 1;
        drawButton(1, recordButtonId);
        player.markIn = e.startMs;
        showRecText(true);
        updateDisplay(player.displayText, displayAll);
        if (player.clipCount == 0) {
            ModifyMenuA(player.mainMenu, skipRecordingCommand, MF_BYCOMMAND | MF_ENABLED,
                skipRecordingCommand, "Skip &recording\tCtrl+N");
        }
        return;
    }
    player.recording = 0;
    ClipEntry& e = player.clipList[player.clipCount];
    e.endMs = readClipPosition(e.endByte, &e.endFrame);
    if (e.endByte < 0) {
        // No end can be marked: the clip being recorded is dropped.
        drawButton(0, recordButtonId);
        showRecText(false);
        updateDisplay(player.displayText, displayAll);
        refuseMark();
        return;
    }
    player.markOut = e.endMs;
    e.valid = 1;
    if (e.endMs < e.startMs) {
        std::swap(e.startMs, e.endMs);
        std::swap(e.startByte, e.endByte);
        std::swap(e.startFrame, e.endFrame);
    }
    player.clipCount += 1;
    updateDisplay(player.displayText, displayAll);
    drawButton(0, recordButtonId);
    showRecText(false);
    mergeOverlappingClips();
}

void skipRecordings()
{
    if (player.savingClips == 1)
        return;
    player.markIn = 0;
    player.markOut = 0;
    player.recording = 0;
    player.clipCount = 0;
    drawButton(0, recordButtonId);
    drawButton(0, saveButtonId);
    ModifyMenuA(player.mainMenu, skipRecordingCommand, MF_BYCOMMAND | MF_GRAYED,
        skipRecordingCommand, "Skip &recording\tCtrl+N");
    updateDisplay(player.displayText, displayAll);
}
