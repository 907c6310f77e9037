// The clip cutter's stream engine: copies byte ranges of an MPEG-1 system stream (ISO/IEC
// 11172-1), plain or in Video CD sectors, into one output that starts with the stream head and
// plays the clips as one continuous stream, or into the video or audio elementary stream alone.
//
// Calling order per job: probeStream, writeStreamHead, then per clip beginClip, one
// processClipPack per block (readClipBlock), finishClip; for a Video CD output of the whole
// stream, writeCdxaHeader at the end. The engine touches only the two files it is given, the
// context's state and buffers, and its hooks. After a short write (cx.failed) every call returns
// at once.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cutter/cutter_context.h"

// Measures packSize (the distance of the first two pack start codes found within one 4096-byte
// read) and muxRateBytes from the input's start. False, after "fatal error" / "warning", when
// packs lie more than 2352 bytes apart. When no pair is found packSize keeps its value.
bool probeStream(CutterContext& cx, FILE* input);
// Writes the head: for a Video CD track and the mpg kind the input's first 44 bytes, then every
// leading block without an audio packet, the last one ending its video packet right behind the
// first sequence header. In the m1v kind the sequence header becomes the held-back bytes. False
// after "System stream not found." / "error".
bool writeStreamHead(CutterContext& cx, FILE* input, FILE* output);
// Rebases the clock and the time stamps of every audio and video packet of the block, then
// emits it.
void writeHeadPack(CutterContext& cx, FILE* output, uint8_t* block);

// Starts a clip at the input's startByte: clears the clip flags, detects raw sectors or else
// aligns to the first pack start code from there on (searched over at most 64 blocks), and leaves
// the input at the clip's first block.
void beginClip(CutterContext& cx, FILE* input, int64_t startByte);
// How many blocks a clip of the given byte range reads: (end - start) / packSize.
int64_t clipBlockCount(const DemuxState& demux, int64_t startByte, int64_t endByte);
// Reads the next block of the clip into ioBlock; false at the end of the input (a partial block
// is not used).
bool readClipBlock(CutterContext& cx, FILE* input);
// Rewrites one block of packSize bytes of the current clip (rebased clocks; the clip starts on a
// GOP, with broken_link set on an open one, and on an audio frame) and emits or drops it; feeds
// the elementary output kinds.
void processClipPack(CutterContext& cx, FILE* output, uint8_t* block);
// Ends the clip (mpg kind only): the video before the clip's last GOP start code, later video
// packets turned into padding, the audio before the first frame sync of its last audio packet.
// Acts only on blocks the current clip wrote.
void finishClip(CutterContext& cx, FILE* output);

// Emits a block: in the mpg kind writes packSize bytes and advances bytesWritten.
void emitBlock(CutterContext& cx, FILE* output, const uint8_t* block);
