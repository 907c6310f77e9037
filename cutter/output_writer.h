// The engine's writes to its output. By default each write goes through the output's stdio
// stream. A job that opens a queue for its output (beginOutput) has its writes gathered instead:
// bytes that lie in the input reader's windows are named where they lie, other bytes are copied
// into a small staging buffer, and the file's expected size is reserved on the disk up front
// (ext4 then skips the per-write block reservation). When the reader moves on to its other
// window, what is queued goes to a writer thread, which writes it with writev while the engine
// walks the next window; every other write out (a full queue, a change of queued window bytes,
// and every seek, read-back and truncation of the output, which go through the calls below)
// waits for that batch first and is made in order. A short write is flagged by whichever thread
// made it and stops the engine on the engine's thread.
#pragma once

#include <cstdint>
#include <cstdio>

struct CutterContext;
struct OutputQueue;

// Room for the stream head beside the clips' bytes, for expectedBytes.
constexpr int64_t cutterHeadAllowance = 256 * 1024;

// Opens the queue of the output: later writes are gathered (see above). expectedBytes, when
// positive, is reserved on the disk behind the output's end (the file's size is not changed; a
// disk without the room is found by the writes as before). False when memory is short (the
// writes then go through the stream).
bool beginOutput(CutterContext& cx, FILE* output, int64_t expectedBytes);
// Writes out what is queued, gives back the room reserved beyond the output's end and closes the
// queue. False when a write was short (the disk-full hook was called then).
bool endOutput(CutterContext& cx, FILE* output);

// Writes n bytes to the output; a short write calls the disk-full hook and stops the engine. With
// a queue, a short write is found when the queue is written out.
void writeChecked(CutterContext& cx, FILE* output, const uint8_t* bytes, int64_t n);
// Writes out what is queued and flushes the output's stream; false after a short write.
bool flushOutput(CutterContext& cx, FILE* output);
// Places the output at offset (what is queued written out first); false when that fails.
bool seekOutput(CutterContext& cx, FILE* output, int64_t offset);
// Cuts the output to size bytes (what is queued written out first); false when that fails.
bool truncateOutput(CutterContext& cx, FILE* output, int64_t size);
// Reads n bytes of the output at offset into b (what is queued written out first), past the
// stream's buffer; false when fewer are there. With a queue the bytes come from a read-back
// window of the output that the queue's writes keep up to date: the clip end walks and rewrites
// the blocks it reads back one by one.
bool readBackOutput(CutterContext& cx, FILE* output, int64_t offset, uint8_t* b, int n);

// The reader's window is about to change n bytes from `from` on: queued bytes there are written
// out or copied first. Called by the reader (its windowChange hook).
void releaseWindowBytes(void* queue, const uint8_t* from, int64_t n);
