// The frame-exact cut job: the recording list's clips by the pictures shown at their marks,
// through the exact engine, with the announcement, the progress line, Escape and the disk-full
// exit of the cut job.
#include "cutter/exact_job.h"

#include <cstdio>
#include <vector>

#include "app/message_loop.h"
#include "app/player_state.h"
#include "app/shutdown.h"
#include "capture/output_name.h"
#include "cutter/cut_job.h"
#include "cutter/exact_cut.h"
#include "cutter/recording_list.h"
#include "platform/file_io.h"
#include "platform/win32_window.h"
#include "playback/mci_channel.h"
#include "playback/opening.h"
#include "skin/skin.h"
#include "skin/window_sizing.h"

namespace {

struct ExactJobProgress {
    const char* outputName;
};

// One step of the job (a group of pictures written): the progress line, one pending message,
// and whether Escape asks to stop.
bool stepExactJob(void* user, int clip, int clips, double fraction)
{
    auto* job = static_cast<ExactJobProgress*>(user);
    char label[clipLabelSize];
    formatClipLabel(label, sizeof label, job->outputName, clip, clips);
    showJobProgress(label, int(fraction * 1000), 1000);
    pumpOneMessage();
    return player.breakRequested != 1;
}

} // namespace

void saveRecordingExact()
{
    if (player.savingClips == 1)
        return;
    if (player.recording == 1)
        toggleRecording();
    if (player.clipCount == 0 || !player.isMpegMedium)
        return;
    stopPlayback(0);
    if (!player.deviceIsCompound) {
        MessageBoxA(nullptr, "Using Ctrl+O to reopen MPG file !!!", "warning", MB_OK);
        beep();
        return;
    }
    beginLongJob();
    player.savingClips = 1;
    drawButton(1, saveButtonId);

    FILE* input = dosOpenFile(player.currentPath, "rb");
    if (!input) {
        abandonCutJob();
        return;
    }
    static ExactSource source;
    std::string error;
    if (!openExactSource(input, player.currentPath, source, error)) {
        char text[outputNameSize + 256];
        std::snprintf(text, sizeof text, "%s cannot be cut frame-exact: %s.", player.currentPath,
            error.c_str());
        showCutError(text);
        abandonCutJob();
        return;
    }
    // The pictures shown at the marks; a mark the device gave no picture for takes the picture
    // at its time.
    std::vector<ExactClip> clips;
    int64_t total = 0;
    for (int i = 0; i < player.clipCount; ++i) {
        const ClipEntry& e = player.clipList[i];
        if (!e.valid)
            continue;
        if (source.videoId == 0) {
            // Audio alone: the frames nearest to the marks' times.
            clips.push_back(audioFramesBetweenMs(source, e.startMs, e.endMs));
        } else {
            int64_t first = e.startFrame >= 0 ? e.startFrame : pictureAtMs(source, e.startMs);
            int64_t last = e.endFrame >= 0 ? e.endFrame : pictureAtMs(source, e.endMs);
            clips.push_back({ first, last });
        }
        total += e.endByte - e.startByte;
    }
    const OutputKind kind = cutOutputKind();
    char name[outputNameSize];
    FILE* output = announceAndOpenOutput(kind, total, name);
    if (!output) {
        closeExactSource(source);
        abandonCutJob();
        return;
    }
    ExactJobProgress progress { name };
    ExactCutReport report;
    bool diskFull = false;
    bool ok = cutExact(
        source, clips, kind, output, report, error, diskFull, { stepExactJob, &progress });
    closeExactSource(source);
    if (std::fclose(output) != 0)
        diskFull = true;
    if (diskFull) {
        reportDiskFull();
    } else if (!ok) {
        DeleteFileA(name); // a cut that failed on the way leaves no half-made file
        char text[outputNameSize + 256];
        std::snprintf(text, sizeof text, "%s: %s.", name, error.c_str());
        showCutError(text);
    } else {
        char shown[outputNameSize];
        std::snprintf(shown, sizeof shown, "%s", name);
        showJobProgress(shown, 100, 100);
    }
    endCutJob();
}
