// The engine's output writes: through the stream, or gathered into large writev calls from the
// reader's window and a staging buffer.
#include "cutter/output_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>

#include "cutter/cutter_context.h"
#include "cutter/job_thread.h"

namespace {

constexpr int maxPieces = 1024; // IOV_MAX on Linux: the pieces one writev call takes
// The pieces a batch holds (several writev calls): a window's packets with the pack headers
// put in front of them.
constexpr int batchPieces = 4096;
constexpr int64_t stagingSize = 256 * 1024;
// A change of the window this small (a pack header put in front of a packet) copies the queued
// bytes it hits into the staging buffer; a larger one writes the queue out.
constexpr int64_t smallChange = 256;
constexpr int64_t readBackSize = 256 * 1024;

// Queued pieces and the staging buffer their copied bytes lie in.
struct Batch {
    iovec* pieces = nullptr;
    int count = 0;
    uint8_t* staging = nullptr;
    int64_t stagingUsed = 0;
};

} // namespace

// Batches are written in the order they were queued. A batch of the reader's window that the
// reader leaves as it is (it fills its other window next) goes to a writer thread, so that the
// file system's copy of one window runs beside the reading and walking of the next; every other
// write waits for that batch first.
struct OutputQueue {
    CutterContext* cx;
    int fd;
    Batch queued; // being gathered
    Batch flight; // being written by the writer thread
    // The window bytes the batch in flight names lie in [flightLow, flightHigh).
    const uint8_t* flightLow = nullptr;
    const uint8_t* flightHigh = nullptr;
    int64_t position = 0; // where the next queued byte goes in the output
    uint8_t* readBack; // readBackSize bytes: the output's bytes from readBackOffset on
    int64_t readBackOffset = 0;
    int64_t readBackLength = 0;
    int64_t reservedEnd = 0; // the output's room on the disk reaches here
    bool reserved = false; // room was asked for: what is left of it goes at the end
    std::atomic<bool> writeFailed { false }; // a write was short: nothing more is written
    JobThread writer; // writes flight
};

namespace {

bool inStaging(const Batch& b, const void* p)
{
    const uint8_t* x = static_cast<const uint8_t*>(p);
    return x >= b.staging && x < b.staging + stagingSize;
}

void fail(CutterContext& cx)
{
    if (cx.failed)
        return;
    cx.failed = true;
    if (cx.hooks.diskFull)
        cx.hooks.diskFull();
}

// Writes out a batch's pieces in order, as few calls as the kernel allows (also when the engine
// stopped for another reason: what it wrote so far reaches the file, as through a stream). Runs
// on either thread; a short write is only flagged here.
void writePieces(OutputQueue& q, Batch& batch)
{
    int first = 0;
    while (first < batch.count && !q.writeFailed.load(std::memory_order_relaxed)) {
        int n = std::min(batch.count - first, maxPieces);
        ssize_t done = writev(q.fd, batch.pieces + first, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            q.writeFailed = true;
            break;
        }
        // A partial write: skip the pieces written, shorten the one written in part.
        while (first < batch.count && size_t(done) >= batch.pieces[first].iov_len) {
            done -= ssize_t(batch.pieces[first].iov_len);
            first++;
        }
        if (done > 0) {
            batch.pieces[first].iov_base = static_cast<uint8_t*>(batch.pieces[first].iov_base) + done;
            batch.pieces[first].iov_len -= size_t(done);
        }
    }
    batch.count = 0;
    batch.stagingUsed = 0;
}

void writeFlight(void* context)
{
    OutputQueue& q = *static_cast<OutputQueue*>(context);
    writePieces(q, q.flight);
}

// Waits until the batch in flight is written; a short write of it stops the engine here.
void awaitFlight(OutputQueue& q)
{
    q.writer.await();
    q.flightLow = q.flightHigh = nullptr;
    if (q.writeFailed)
        fail(*q.cx);
}

// Writes out every queued piece, after the batch in flight.
void writeQueue(OutputQueue& q)
{
    awaitFlight(q);
    writePieces(q, q.queued);
    if (q.writeFailed)
        fail(*q.cx);
}

// Hands the queued pieces to the writer thread: the window bytes they name must stay as they are
// until the next call that awaits the flight.
void sendQueue(OutputQueue& q)
{
    if (q.queued.count == 0)
        return;
    if (!q.writer.running()) {
        writeQueue(q);
        return;
    }
    awaitFlight(q);
    const uint8_t* low = nullptr;
    const uint8_t* high = nullptr;
    for (int k = 0; k < q.queued.count; k++) {
        const uint8_t* b = static_cast<const uint8_t*>(q.queued.pieces[k].iov_base);
        if (inStaging(q.queued, b))
            continue;
        low = low && low < b ? low : b;
        const uint8_t* e = b + q.queued.pieces[k].iov_len;
        high = high && high > e ? high : e;
    }
    std::swap(q.queued, q.flight);
    q.queued.count = 0;
    q.queued.stagingUsed = 0;
    q.flightLow = low;
    q.flightHigh = high;
    q.writer.post();
}

bool writeAll(OutputQueue& q, const uint8_t* b, int64_t n)
{
    while (n > 0 && !q.writeFailed) {
        ssize_t done = write(q.fd, b, size_t(std::min<int64_t>(n, 1 << 30)));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            q.writeFailed = true;
            fail(*q.cx);
            return false;
        }
        b += done;
        n -= done;
    }
    return true;
}

void addPiece(OutputQueue& q, const uint8_t* b, int64_t n)
{
    Batch& batch = q.queued;
    if (batch.count > 0) {
        iovec& last = batch.pieces[batch.count - 1];
        if (static_cast<const uint8_t*>(last.iov_base) + last.iov_len == b) {
            last.iov_len += size_t(n);
            return;
        }
    }
    if (batch.count == batchPieces)
        writeQueue(q);
    batch.pieces[batch.count++] = { const_cast<uint8_t*>(b), size_t(n) };
}

// Copies n bytes into the staging buffer; null when they do not fit.
uint8_t* stage(OutputQueue& q, const uint8_t* b, int64_t n)
{
    Batch& batch = q.queued;
    if (batch.stagingUsed + n > stagingSize)
        return nullptr;
    uint8_t* s = batch.staging + batch.stagingUsed;
    std::memcpy(s, b, size_t(n));
    batch.stagingUsed += n;
    return s;
}

// The output's n bytes at position are about to be b: the read-back window keeps up with them.
void noteWrite(OutputQueue& q, const uint8_t* b, int64_t n)
{
    int64_t from = std::max(q.position, q.readBackOffset);
    int64_t to = std::min(q.position + n, q.readBackOffset + q.readBackLength);
    if (from < to)
        std::memcpy(q.readBack + (from - q.readBackOffset), b + (from - q.position), size_t(to - from));
    q.position += n;
}

// The reader's window (its buffer) that b lies in, or null.
const uint8_t* windowOf(const CutterContext& cx, const uint8_t* b)
{
    for (const uint8_t* w : cx.reader.buffers) {
        if (w && b >= w && b < w + readerBufferSize)
            return w;
    }
    return nullptr;
}

// Whether b..b+n lies in one of the reader's windows, where it stays until that window changes.
bool inWindow(const CutterContext& cx, const uint8_t* b, int64_t n)
{
    const uint8_t* w = windowOf(cx, b);
    return w && b + n <= w + readerBufferSize;
}

void reserve(OutputQueue& q, int64_t from)
{
    q.reserved = q.reserved || q.reservedEnd > from;
    if (q.reservedEnd > from
        && fallocate(q.fd, FALLOC_FL_KEEP_SIZE, off_t(from), off_t(q.reservedEnd - from)) != 0)
        q.reservedEnd = 0; // no room, or not a file system that reserves: the writes will tell
}

// Stops the writer thread (its batch written) and frees the queue.
void freeQueue(OutputQueue* q)
{
    q->writer.stop();
    for (Batch* b : { &q->queued, &q->flight }) {
        std::free(b->pieces);
        std::free(b->staging);
    }
    std::free(q->readBack);
    delete q;
}

} // namespace

bool beginOutput(CutterContext& cx, FILE* output, int64_t expectedBytes)
{
    if (cx.queue || !output || fileno(output) < 0 || std::fflush(output) != 0)
        return false;
    OutputQueue* q = new OutputQueue;
    for (Batch* b : { &q->queued, &q->flight }) {
        b->pieces = static_cast<iovec*>(std::malloc(sizeof(iovec) * batchPieces));
        b->staging = static_cast<uint8_t*>(std::malloc(size_t(stagingSize)));
    }
    q->readBack = static_cast<uint8_t*>(std::malloc(size_t(readBackSize)));
    if (!q->queued.pieces || !q->queued.staging || !q->flight.pieces || !q->flight.staging
        || !q->readBack) {
        freeQueue(q);
        return false;
    }
    q->cx = &cx;
    q->fd = fileno(output);
    cx.queue = q;
    cx.reader.windowChange = releaseWindowBytes;
    cx.reader.windowChangeContext = q;
    off_t at = lseek(q->fd, 0, SEEK_CUR);
    q->position = std::max<int64_t>(at, 0);
    if (expectedBytes > 0) {
        q->reservedEnd = at >= 0 ? int64_t(at) + expectedBytes : 0;
        reserve(*q, std::max<int64_t>(at, 0));
    }
    // Without a writer thread every batch is written where it is sent.
    q->writer.start(writeFlight, q);
    return true;
}

bool endOutput(CutterContext& cx, FILE*)
{
    OutputQueue* q = cx.queue;
    if (!q)
        return !cx.failed;
    writeQueue(*q);
    struct stat st = {};
    // The room reserved beyond the end stays with the file until it is truncated.
    if (q->reserved && fstat(q->fd, &st) == 0 && ftruncate(q->fd, st.st_size) != 0)
        fail(cx);
    cx.reader.windowChange = nullptr;
    cx.reader.windowChangeContext = nullptr;
    cx.queue = nullptr;
    freeQueue(q);
    return !cx.failed;
}

void writeChecked(CutterContext& cx, FILE* output, const uint8_t* bytes, int64_t n)
{
    if (cx.failed || n <= 0)
        return;
    if (OutputQueue* q = cx.queue) {
        noteWrite(*q, bytes, n);
        if (inWindow(cx, bytes, n)) {
            addPiece(*q, bytes, n);
            return;
        }
        const uint8_t* s = stage(*q, bytes, n);
        if (!s) {
            writeQueue(*q);
            s = stage(*q, bytes, n);
        }
        if (s)
            addPiece(*q, s, n);
        else
            writeAll(*q, bytes, n); // more than the staging buffer holds
        return;
    }
    if (fwrite(bytes, 1, size_t(n), output) != size_t(n))
        fail(cx);
}

// With a queue the stream is left alone: its seek on a stream open for reading too would read
// ahead from a block boundary and leave the descriptor elsewhere.
bool flushOutput(CutterContext& cx, FILE* output)
{
    if (!cx.queue)
        return !cx.failed && std::fflush(output) == 0;
    writeQueue(*cx.queue);
    return !cx.failed;
}

bool seekOutput(CutterContext& cx, FILE* output, int64_t offset)
{
    if (!cx.queue)
        return fseeko(output, off_t(offset), SEEK_SET) == 0;
    writeQueue(*cx.queue);
    cx.queue->position = offset;
    return lseek(cx.queue->fd, off_t(offset), SEEK_SET) == off_t(offset);
}

bool truncateOutput(CutterContext& cx, FILE* output, int64_t size)
{
    if (!flushOutput(cx, output) || ftruncate(fileno(output), off_t(size)) != 0)
        return false;
    if (OutputQueue* q = cx.queue) {
        q->readBackLength = std::clamp<int64_t>(size - q->readBackOffset, 0, q->readBackLength);
        // Truncating gives back the room reserved beyond the new end: reserve it again.
        reserve(*q, size);
    }
    return true;
}

bool readBackOutput(CutterContext& cx, FILE* output, int64_t offset, uint8_t* b, int n)
{
    int64_t got = 0;
    if (!flushOutput(cx, output) || offset < 0 || n < 0)
        return false;
    OutputQueue* q = cx.queue;
    if (!q)
        return preadAll(fileno(output), b, n, offset, &got);
    if (offset < q->readBackOffset || offset + n > q->readBackOffset + q->readBackLength) {
        // The walks go forward: the window starts at the bytes asked for.
        q->readBackOffset = offset;
        preadAll(q->fd, q->readBack, readBackSize, offset, &q->readBackLength);
        if (n > q->readBackLength)
            return n <= readBackSize ? false : preadAll(q->fd, b, n, offset, &got);
    }
    std::memcpy(b, q->readBack + (offset - q->readBackOffset), size_t(n));
    return true;
}

void releaseWindowBytes(void* context, const uint8_t* from, int64_t n)
{
    OutputQueue& q = *static_cast<OutputQueue*>(context);
    Batch& batch = q.queued;
    const uint8_t* to = from + n;
    // Bytes the writer thread may still be writing from: it finishes first.
    if (q.flightLow && q.flightLow < to && q.flightHigh > from)
        awaitFlight(q);
    // The usual change, a pack header put in front of a packet, hits the end of the window piece
    // queued last: those bytes go to the staging buffer behind it.
    if (batch.count > 0 && n <= smallChange && batch.count + 2 <= batchPieces
        && batch.stagingUsed + n <= stagingSize) {
        iovec& last = batch.pieces[batch.count - 1];
        const uint8_t* b = static_cast<const uint8_t*>(last.iov_base);
        const uint8_t* e = b + last.iov_len;
        if (!inStaging(batch, b) && from > b && from < e && to == e) {
            last.iov_len = size_t(from - b);
            uint8_t* s = stage(q, from, n);
            batch.pieces[batch.count++] = { s, size_t(n) };
            return;
        }
    }
    // Queued pieces of a window lie in its order: look back from the last one (pieces in the
    // reader's other window are passed).
    const uint8_t* window = windowOf(*q.cx, from);
    for (int k = batch.count - 1; k >= 0; k--) {
        iovec& p = batch.pieces[k];
        const uint8_t* b = static_cast<const uint8_t*>(p.iov_base);
        const uint8_t* e = b + p.iov_len;
        if (inStaging(batch, b) || windowOf(*q.cx, b) != window)
            continue;
        if (e <= from && window)
            break;
        if (b >= to || e <= from)
            continue;
        // The piece holds bytes that change: copy them when few, else write the queue out.
        const uint8_t* lo = std::max(b, from);
        const uint8_t* hi = std::min(e, to);
        if (n > smallChange || batch.count + 2 > batchPieces
            || batch.stagingUsed + (hi - lo) > stagingSize) {
            writeQueue(q);
            return;
        }
        uint8_t* s = stage(q, lo, hi - lo);
        iovec split[3];
        int parts = 0;
        if (lo > b)
            split[parts++] = { const_cast<uint8_t*>(b), size_t(lo - b) };
        split[parts++] = { s, size_t(hi - lo) };
        if (e > hi)
            split[parts++] = { const_cast<uint8_t*>(hi), size_t(e - hi) };
        std::memmove(batch.pieces + k + parts, batch.pieces + k + 1,
            sizeof(iovec) * size_t(batch.count - k - 1));
        std::copy(split, split + parts, batch.pieces + k);
        batch.count += parts - 1;
    }
    // A window about to be filled that no queued piece lies in: the reader goes on in it and
    // leaves the window the queued pieces lie in as it is, so they are written beside its work.
    if (n > smallChange)
        sendQueue(q);
}
