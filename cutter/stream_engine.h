// The clip cutter's stream engine: copies byte ranges of an MPEG-1 system stream (ISO/IEC
// 11172-1), plain or in Video CD sectors, into one output that starts with the stream head and
// plays the clips as one continuous stream, or into the video or audio elementary stream alone.
//
// Calling order per job: probeStream, writeStreamHead, then per clip beginClip, one
// processClipPack per block (readClipBlock), finishClip; for a Video CD output of the whole
// stream, writeCdxaHeader at the end; releaseCutter when done. The input is walked pack by pack
// and packet by packet by their own lengths (cutter/pack_walker.h), so packs of any size are
// cut. The engine touches only the two files it is given, the context's state and buffers, and
// its hooks. After a short write (cx.failed) every call returns at once.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cutter/cutter_context.h"
#include "cutter/output_writer.h"

// Finds what the input is: a Video CD track (raw sectors, packSize 2352) or an MPEG-1 system
// stream (packSize then set per block), its mux rate and whether it carries video and audio.
// Anything else (an MPEG-2 program or transport stream, an MP4 or AVI movie, bytes without an
// MPEG-1 pack header) is refused: false after a message, captioned "error", that names the input
// (cx.inputName) and what was found. Writes nothing.
bool probeStream(CutterContext& cx, FILE* input);
// Writes the head: for a Video CD track and the mpg kind the input's first 44 bytes, then every
// leading block without an audio packet, the last one ending its video packet right behind the
// first sequence header. In the m1v kind the sequence header becomes the held-back bytes. False
// after a message, captioned "error", that names the input and says what was found, when the
// input holds no such header (none at all, in its leading blocks, or before its end).
bool writeStreamHead(CutterContext& cx, FILE* input, FILE* output);
// Rebases the clock and the time stamps of every audio and video packet of the block, then
// emits it.
void writeHeadPack(CutterContext& cx, FILE* output, uint8_t* block);

// Starts a clip of the input's bytes startByte..endByte: clears the clip flags, detects raw
// sectors or else finds the pack the clip's first byte lies in, from which the walk follows the
// packets by their lengths.
void beginClip(CutterContext& cx, FILE* input, int64_t startByte, int64_t endByte);
// The clip's next block (sets packSize), or null at the clip's end or the input's end: the blocks
// that begin at or after startByte and end by endByte. The block lies in the reader's buffer
// and stays valid until the next call.
uint8_t* readClipBlock(CutterContext& cx, FILE* input);
// The input offset of the block handed out last.
inline int64_t clipBlockOffset(const CutterContext& cx)
{
    return cx.reader.blockOffset;
}
// Rewrites one block of packSize bytes of the current clip (rebased clocks; the clip starts on a
// GOP, with broken_link set on an open one, and on an audio frame) and emits or drops it; feeds
// the elementary output kinds.
void processClipPack(CutterContext& cx, FILE* output, uint8_t* block);
// Ends the clip (mpg kind only): the video before the clip's last GOP start code, later video
// packets turned into padding, the audio before the first frame sync of its last audio packet.
// Acts only on blocks the current clip wrote.
void finishClip(CutterContext& cx, FILE* output);

// Whether the job's clips put anything in the output: in the mpg and m1v kinds of a stream with
// video a picture (a clip that held a GOP), else (mp3 kind, audio-only stream) an audio frame.
// False after a message, captioned "error", that names the input and says nothing was written;
// the output then holds the stream head at most and is of no use. Call after the last clip.
bool checkClipsWritten(CutterContext& cx);

// Emits a block: in the mpg kind writes packSize bytes and advances bytesWritten. A raw Form 2
// sector first gets the EDC of its bytes (CD-ROM XA), since the engine changed them.
void emitBlock(CutterContext& cx, FILE* output, uint8_t* block);

// Frees the reader's buffers and the clip's undo; an output queue still open is written out and
// closed first (endOutput).
inline void releaseCutter(CutterContext& cx)
{
    if (cx.queue)
        endOutput(cx, nullptr);
    releaseReader(cx.reader);
    delete cx.clipUndo;
    cx.clipUndo = nullptr;
}
