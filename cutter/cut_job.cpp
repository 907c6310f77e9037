// The cut job: names the output in the work directory, announces it, copies the recorded clips
// through the stream engine one block at a time while the window stays responsive, finishes the
// file and empties the recording list.
#include "cutter/cut_job.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "app/message_loop.h"
#include "app/player_state.h"
#include "app/shutdown.h"
#include "capture/output_name.h"
#include "cutter/clip_ranges.h"
#include "cutter/recording_list.h"
#include "cutter/stream_engine.h"
#include "cutter/video_cd_sectors.h"
#include "platform/file_io.h"
#include "platform/win32_window.h"
#include "playback/mci_channel.h"
#include "playback/opening.h"
#include "skin/display.h"
#include "skin/skin.h"
#include "skin/window_sizing.h"

namespace {

constexpr WORD skipRecordingCommand = 566;

OutputKind chosenOutputKind()
{
    switch (player.AV) {
    case 1:
        return OutputKind::m1v;
    case 2:
        return OutputKind::mp3;
    default:
        return OutputKind::mpg;
    }
}

const char* extensionOf(OutputKind kind)
{
    switch (kind) {
    case OutputKind::m1v:
        return ".m1v";
    case OutputKind::mp3:
        return ".mp3";
    default:
        return ".mpg";
    }
}

// The engine's short-write hook: the disk-full box and the exit request. The engine has already
// marked itself failed, so the job writes nothing more.
void onDiskFull()
{
    reportDiskFull();
}

// A write whose failure the stream's buffer kept back (it shows when the buffer is flushed by a
// later write, a seek or the close) counts as a short write too.
void checkOutput(CutJob& job)
{
    if (job.cx.failed || !std::ferror(job.output))
        return;
    job.cx.failed = true;
    onDiskFull();
}

// The output goes into the directory WD names: a WD without its closing backslash gets one, as
// the settings load gives it.
void endWorkDirectoryWithBackslash()
{
    const size_t length = std::strlen(player.WD);
    if (length > 0 && player.WD[length - 1] != '\\' && length + 1 < sizeof player.WD) {
        player.WD[length] = '\\';
        player.WD[length + 1] = '\0';
    }
}

// The valid clips' byte ranges, clamped to the input; index i of the list is range i (merged
// entries get an empty range). False when the input is shorter than its clips.
bool clipRangesOf(FILE* input, ClipRange* ranges, int64_t* total, int64_t* size, int64_t* needed)
{
    *total = 0;
    if (dosSeek(input, 0, SEEK_END) != 0)
        return false;
    *size = dosTell(input);
    for (int i = 0; i < player.clipCount; ++i) {
        const ClipEntry& e = player.clipList[i];
        ranges[i] = e.valid ? ClipRange { e.startByte, e.endByte } : ClipRange { 0, 0 };
    }
    bool inside = clampClipRanges(ranges, player.clipCount, *size, needed);
    for (int i = 0; i < player.clipCount; ++i)
        *total += ranges[i].end - ranges[i].start;
    return inside;
}

void showError(const char* text)
{
    MessageBoxA(nullptr, text, "error", MB_OK);
}

// Steps 14 and 15 of every job that opened its files: the list is emptied and the job state reset.
void endJob()
{
    endLongJob(); // breakRequested back at 1
    player.clipCount = 0;
    drawButton(0, saveButtonId);
    updateDisplay(player.displayText, displayAll);
    ModifyMenuA(player.mainMenu, skipRecordingCommand, MF_BYCOMMAND | MF_GRAYED,
        skipRecordingCommand, "Skip &recording\tCtrl+N");
    player.savingClips = 0;
    skipRecordings();
}

// A source or output that cannot be opened: the list is kept and the job state reset.
void abandonJob()
{
    beep();
    endLongJob();
    drawButton(0, saveButtonId);
    player.savingClips = 0;
}

// False when the stream head could not be written, or no clip put a picture or an audio frame in
// the output (the output is then of no use).
bool cutAllClips(CutJob& job, const ClipRange* ranges)
{
    DemuxState& demux = player.demux;
    if (!writeStreamHead(job.cx, job.input, job.output))
        return false;
    const int count = player.clipCount;
    for (int i = 0; i < count && !job.cx.failed; ++i) {
        const ClipEntry& e = player.clipList[i];
        if (!e.valid)
            continue;
        cutClip(job, ranges[i].start, ranges[i].end, i, count);
        if (player.breakRequested == 1)
            break; // Escape, or a short write that requested the exit
    }
    if (job.cx.failed)
        return true;
    if (!checkClipsWritten(job.cx))
        return false; // the stream head alone: the box said so
    if (demux.sectorHeaderSize != 0 && job.cx.outputKind == OutputKind::mpg)
        writeCdxaHeader(job.cx, job.output);
    checkOutput(job);
    if (job.cx.failed)
        return true;
    char shown[outputNameSize];
    std::snprintf(shown, sizeof shown, "%s", job.outputName);
    showJobProgress(shown, 100, 100); // upper-cases its text in place
    return true;
}

} // namespace

void endCutJob()
{
    endJob();
}

void abandonCutJob()
{
    abandonJob();
}

OutputKind cutOutputKind()
{
    return chosenOutputKind();
}

FILE* announceAndOpenOutput(OutputKind kind, int64_t total, char (&name)[outputNameSize])
{
    endWorkDirectoryWithBackslash();
    makeOutputName(extensionOf(kind), name, sizeof name);
    char announcement[outputNameSize + 128];
    std::snprintf(announcement, sizeof announcement,
        "Press ESC to break Cutting\r\nSaving File: %s\r\nClips: %d , File Size: %" PRId64, name,
        player.clipCount, total);
    MessageBoxA(nullptr, announcement, "Cut MPG stream to disk", MB_OK);

    errno = 0;
    FILE* output = dosOpenFile(name, "w+b");
    if (!output) {
        reportOutputNotCreated(name, errno); // the user learns where and why, then the beep
        return nullptr;
    }
    // Large sequential writes: the engines hand the stream over in blocks of a few kilobytes.
    static char outputBuffer[1 << 20];
    std::setvbuf(output, outputBuffer, _IOFBF, sizeof outputBuffer);
    return output;
}

void showCutError(const char* text)
{
    showError(text);
}

void formatClipLabel(char* label, size_t labelSize, const char* outputName, int index, int count)
{
    if (labelSize == 0)
        return;
    char whole[outputNameSize + 32];
    std::snprintf(whole, sizeof whole, "%s% d/%d", outputName, index + 1, count);
    const size_t length = std::strlen(whole);
    const size_t keep = length < labelSize - 1 ? length : labelSize - 1;
    std::memcpy(label, whole + (length - keep), keep + 1);
}

void cutClip(CutJob& job, int64_t startByte, int64_t endByte, int index, int count)
{
    CutterContext& cx = job.cx;
    beginClip(cx, job.input, startByte, endByte);
    char label[clipLabelSize];
    formatClipLabel(label, sizeof label, job.outputName, index, count);
    // The progress is the share of the clip's bytes walked, in thousandths.
    const int64_t span = endByte > startByte ? endByte - startByte : 1;
    while (uint8_t* block = readClipBlock(cx, job.input)) {
        processClipPack(cx, job.output, block);
        checkOutput(job);
        if (cx.failed)
            break;
        pumpOneMessage();
        if (player.breakRequested == 1)
            break;
        int64_t done = std::clamp<int64_t>(clipBlockOffset(cx) - startByte, 0, span);
        showJobProgress(label, int(done * 1000 / span), 1000);
    }
    finishClip(cx, job.output);
    checkOutput(job);
}

void saveRecording()
{
    if (player.savingClips == 1)
        return;
    if (player.recording == 1)
        toggleRecording(); // ends the clip and merges it
    if (player.clipCount == 0 || !player.isMpegMedium)
        return;
    stopPlayback(0);
    if (!player.deviceIsCompound) {
        MessageBoxA(nullptr, "Using Ctrl+O to reopen MPG file !!!", "warning", MB_OK);
        beep();
        return;
    }
    beginLongJob(); // breakRequested = 0; an exit requested meanwhile waits for the job
    player.savingClips = 1;
    player.demux.bytesWritten = 0;
    player.demux.heldBackLength = 0;
    drawButton(1, saveButtonId);

    // The input is looked at before anything is announced or written: what is not an MPEG-1
    // system stream or a Video CD track, or no longer holds its clips, is refused in words.
    FILE* input = dosOpenFile(player.currentPath, "rb");
    if (!input) {
        abandonJob();
        return;
    }
    static ClipRange ranges[maxClips];
    int64_t total = 0, size = 0, needed = 0;
    const OutputKind kind = chosenOutputKind();
    CutterHooks hooks = messageBoxCutterHooks();
    hooks.pump = pumpOneMessage;
    hooks.diskFull = onDiskFull;
    CutJob job { { &player.demux, &player.workBuffer, &player.workBufferSize, player.ioBlock, kind,
                     hooks, false, player.currentPath, {} },
        input, nullptr, nullptr };
    if (!probeStream(job.cx, input)) {
        releaseCutter(job.cx);
        std::fclose(input);
        endJob();
        return;
    }
    if (!clipRangesOf(input, ranges, &total, &size, &needed)) {
        char text[outputNameSize + 256];
        std::snprintf(text, sizeof text,
            "%s holds %" PRId64 " bytes, fewer than its clips need (%" PRId64
            "): it changed since they were marked.",
            player.currentPath, size, needed);
        showError(text);
        releaseCutter(job.cx);
        std::fclose(input);
        endJob();
        return;
    }
    char name[outputNameSize];
    FILE* output = announceAndOpenOutput(kind, total, name);
    if (!output) {
        releaseCutter(job.cx);
        std::fclose(input);
        abandonJob();
        return;
    }
    job.output = output;
    job.outputName = name;
    beginOutput(job.cx, output, kind == OutputKind::mpg ? total + cutterHeadAllowance : 0);
    bool headWritten = cutAllClips(job, ranges);
    endOutput(job.cx, output);

    releaseCutter(job.cx);
    std::fclose(input);
    if (std::fclose(output) != 0 && !job.cx.failed)
        onDiskFull(); // the last buffered bytes did not reach the disk
    if (!headWritten)
        DeleteFileA(name); // no clip of the input was written: no file is left behind
    endJob();
}
