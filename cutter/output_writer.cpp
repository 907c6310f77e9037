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

#include "cutter/cutter_context.h"

namespace {

constexpr int maxPieces = 1024; // IOV_MAX on Linux
constexpr int64_t stagingSize = 256 * 1024;
// A change of the window this small (a pack header put in front of a packet) copies the queued
// bytes it hits into the staging buffer; a larger one writes the queue out.
constexpr int64_t smallChange = 256;
constexpr int64_t readBackSize = 256 * 1024;

} // namespace

struct OutputQueue {
    CutterContext* cx;
    int fd;
    int count = 0; // pieces queued
    iovec pieces[maxPieces];
    uint8_t* staging;
    int64_t stagingUsed = 0;
    int64_t position = 0; // where the next queued byte goes in the output
    uint8_t* readBack; // readBackSize bytes: the output's bytes from readBackOffset on
    int64_t readBackOffset = 0;
    int64_t readBackLength = 0;
    int64_t reservedEnd = 0; // the output's room on the disk reaches here
    bool reserved = false; // room was asked for: what is left of it goes at the end
    bool writeFailed = false; // a write was short: nothing more is written
};

namespace {

bool inStaging(const OutputQueue& q, const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b >= q.staging && b < q.staging + stagingSize;
}

void fail(CutterContext& cx)
{
    if (cx.failed)
        return;
    cx.failed = true;
    if (cx.hooks.diskFull)
        cx.hooks.diskFull();
}

// Writes out every queued piece in order, as few calls as the kernel allows (also when the
// engine stopped for another reason: what it wrote so far reaches the file, as through a stream).
void writeQueue(OutputQueue& q)
{
    int first = 0;
    while (first < q.count && !q.writeFailed) {
        int n = std::min(q.count - first, maxPieces);
        ssize_t done = writev(q.fd, q.pieces + first, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            q.writeFailed = true;
            fail(*q.cx);
            break;
        }
        // A partial write: skip the pieces written, shorten the one written in part.
        while (first < q.count && size_t(done) >= q.pieces[first].iov_len) {
            done -= ssize_t(q.pieces[first].iov_len);
            first++;
        }
        if (done > 0) {
            q.pieces[first].iov_base = static_cast<uint8_t*>(q.pieces[first].iov_base) + done;
            q.pieces[first].iov_len -= size_t(done);
        }
    }
    q.count = 0;
    q.stagingUsed = 0;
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
    if (q.count > 0) {
        iovec& last = q.pieces[q.count - 1];
        if (static_cast<const uint8_t*>(last.iov_base) + last.iov_len == b) {
            last.iov_len += size_t(n);
            return;
        }
    }
    if (q.count == maxPieces)
        writeQueue(q);
    q.pieces[q.count++] = { const_cast<uint8_t*>(b), size_t(n) };
}

// Copies n bytes into the staging buffer; null when they do not fit.
uint8_t* stage(OutputQueue& q, const uint8_t* b, int64_t n)
{
    if (q.stagingUsed + n > stagingSize)
        return nullptr;
    uint8_t* s = q.staging + q.stagingUsed;
    std::memcpy(s, b, size_t(n));
    q.stagingUsed += n;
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

bool preadAll(int fd, uint8_t* b, int64_t n, int64_t offset, int64_t* got)
{
    *got = 0;
    while (*got < n) {
        ssize_t r = pread(fd, b + *got, size_t(n - *got), off_t(offset + *got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        *got += r;
    }
    return true;
}

// Whether b..b+n lies in the reader's window, where it stays until the window changes.
bool inWindow(const CutterContext& cx, const uint8_t* b, int64_t n)
{
    const uint8_t* w = cx.reader.buffer;
    return w && b >= w && b + n <= w + readerHeadroom + readerWindow;
}

void reserve(OutputQueue& q, int64_t from)
{
    q.reserved = q.reserved || q.reservedEnd > from;
    if (q.reservedEnd > from
        && fallocate(q.fd, FALLOC_FL_KEEP_SIZE, off_t(from), off_t(q.reservedEnd - from)) != 0)
        q.reservedEnd = 0; // no room, or not a file system that reserves: the writes will tell
}

} // namespace

bool beginOutput(CutterContext& cx, FILE* output, int64_t expectedBytes)
{
    if (cx.queue || !output || fileno(output) < 0 || std::fflush(output) != 0)
        return false;
    OutputQueue* q = new OutputQueue;
    q->staging = static_cast<uint8_t*>(std::malloc(size_t(stagingSize)));
    q->readBack = static_cast<uint8_t*>(std::malloc(size_t(readBackSize)));
    if (!q->staging || !q->readBack) {
        std::free(q->staging);
        std::free(q->readBack);
        delete q;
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
    std::free(q->staging);
    std::free(q->readBack);
    delete q;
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
    const uint8_t* to = from + n;
    // The usual change, a pack header put in front of a packet, hits the end of the window piece
    // queued last: those bytes go to the staging buffer behind it.
    if (q.count > 0 && n <= smallChange && q.count + 2 <= maxPieces
        && q.stagingUsed + n <= stagingSize) {
        iovec& last = q.pieces[q.count - 1];
        const uint8_t* b = static_cast<const uint8_t*>(last.iov_base);
        const uint8_t* e = b + last.iov_len;
        if (!inStaging(q, b) && from > b && from < e && to == e) {
            last.iov_len = size_t(from - b);
            uint8_t* s = stage(q, from, n);
            q.pieces[q.count++] = { s, size_t(n) };
            return;
        }
    }
    // Queued window pieces lie in the window's order: look back from the last one.
    for (int k = q.count - 1; k >= 0; k--) {
        iovec& p = q.pieces[k];
        if (inStaging(q, p.iov_base))
            continue;
        const uint8_t* b = static_cast<const uint8_t*>(p.iov_base);
        const uint8_t* e = b + p.iov_len;
        if (e <= from)
            return;
        if (b >= to)
            continue;
        // The piece holds bytes that change: copy them when few, else write the queue out.
        const uint8_t* lo = std::max(b, from);
        const uint8_t* hi = std::min(e, to);
        if (n > smallChange || q.count + 2 > maxPieces
            || q.stagingUsed + (hi - lo) > stagingSize) {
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
        std::memmove(q.pieces + k + parts, q.pieces + k + 1, sizeof(iovec) * size_t(q.count - k - 1));
        std::copy(split, split + parts, q.pieces + k);
        q.count += parts - 1;
    }
}
