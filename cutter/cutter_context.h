// What the clip cutter's engine works on: the stream state, the held-back buffer, the block
// buffer, the output kind, and the calls back into the program.
#pragma once

#include <cstdint>
#include <vector>

#include "cutter/demux_state.h"
#include "cutter/pack_walker.h"

// Output kinds, the values of setting AV.
enum class OutputKind : int32_t {
    mpg = 0, // the whole system stream
    m1v = 1, // the video elementary stream alone
    mp3 = 2, // the audio elementary stream alone
};

// Calls the engine makes into the program; a null entry is skipped.
struct OutputQueue;

struct CutterHooks {
    void (*pump)(); // handles at most one pending message; once per read
    void (*diskFull)(); // a write to the output was short; the engine stops after it
    void (*message)(const char* text, const char* caption); // a user-facing failure
};

// The program's hooks: no pump, no disk-full handler, messages through MessageBoxA.
CutterHooks messageBoxCutterHooks();

// The stream state as a clip (mpg kind) found it, and the clip before's tail blocks then held
// back: a clip that keeps no picture is taken back to it, as if it had not been cut.
struct ClipUndo {
    DemuxState state;
    std::vector<uint8_t> tail;
};

struct CutterContext {
    DemuxState* demux;
    uint8_t** workBuffer; // malloc'ed; grown with realloc when the held-back bytes outgrow it
    int32_t* workBufferSize; // its capacity
    uint8_t* ioBlock; // the block buffer, at least minIoBlockSize bytes
    OutputKind outputKind;
    CutterHooks hooks;
    bool failed; // a short write (or a failed growth of workBuffer) stopped the engine
    const char* inputName; // named in the messages that refuse the input; may be null
    StreamReader reader; // the input's walk; its buffers are freed by releaseCutter
    ClipUndo* clipUndo = nullptr; // made by beginClip; freed by releaseCutter
    // The clip's latest stamped audio packet before its first GOP (mpg kind), as its block was
    // handled, and that packet's PTS and its block's clock in the input's clock: in a stream
    // whose audio packets hold many frames, its frames are those of the clip's first pictures.
    std::vector<uint8_t> leadAudioBlock = {};
    PacketHeader leadAudioPacket = {};
    uint32_t leadAudioPts = 0;
    uint32_t leadAudioScr = 0;
    bool leadAudioHeld = false;
    OutputQueue* queue = nullptr; // the output's gathered writes (cutter/output_writer.h), if any
};
