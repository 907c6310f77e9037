// The reader's buffers: large sequential reads of the input into windows used in turn, the next
// one read ahead by a thread of its own while the engine walks the current one.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "cutter/job_thread.h"
#include "cutter/pack_walker.h"

// One read at a time, of the bytes behind the window being walked, into the buffer after it.
struct ReadAhead {
    JobThread thread;
    int fd = -1;
    // The read asked for: `length` bytes from input offset `offset` into `into`; `got` of them
    // were read, and the input ends behind them when `end` (the thread's while it runs).
    uint8_t* into = nullptr;
    int64_t offset = 0;
    int length = 0;
    int got = 0;
    bool end = false;
    int buffer = -1; // the buffer being filled, or -1
};

namespace {

void readAhead(void* context)
{
    ReadAhead& a = *static_cast<ReadAhead*>(context);
    int64_t got = 0;
    a.end = !preadAll(a.fd, a.into, a.length, a.offset, &got);
    a.got = int(got);
}

// Waits for the read ahead, if one is running; its buffer's bytes are the engine's again.
void awaitReadAhead(StreamReader& r)
{
    if (r.ahead && r.ahead->buffer >= 0)
        r.ahead->thread.await();
}

// Starts reading the bytes behind the window into the buffer after the current one, readerKeep
// bytes in (the thread is started with the first of them; where none can run, nothing is read
// ahead).
void startReadAhead(StreamReader& r, int fd)
{
    if (!r.ahead) {
        r.ahead = new ReadAhead;
        r.ahead->fd = r.ahead->thread.start(readAhead, r.ahead) ? fd : -1;
    }
    ReadAhead* a = r.ahead;
    if (r.atEnd || a->fd != fd)
        return;
    int next = (r.current + 1) % readerBuffers;
    // What the output still has to write from that buffer is written first.
    windowChanging(r, r.buffers[next], readerBufferSize);
    a->buffer = next;
    a->into = r.buffers[next] + readerHeadroom + readerKeep;
    a->offset = r.bufferOffset + r.length;
    a->length = readerWindow - readerKeep;
    a->thread.post();
}

void stopReadAhead(StreamReader& r)
{
    if (!r.ahead)
        return;
    r.ahead->thread.stop(); // when its read has ended
    delete r.ahead;
    r.ahead = nullptr;
}

} // namespace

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

void windowChanging(StreamReader& r, const uint8_t* from, int64_t n)
{
    if (r.windowChange && r.buffer)
        r.windowChange(r.windowChangeContext, from, n);
}

bool openReader(StreamReader& r, FILE* input)
{
    bool all = true;
    for (uint8_t*& b : r.buffers) {
        if (!b)
            b = static_cast<uint8_t*>(std::calloc(1, readerBufferSize));
        all = all && b;
    }
    if (!r.buffer && r.buffers[0])
        r.buffer = r.buffers[r.current = 0];
    if (!r.scratch)
        r.scratch = static_cast<uint8_t*>(std::calloc(1, maxBlockSize + readerSlack));
    if (r.input != input) {
        stopReadAhead(r); // it reads another file
        r.input = input;
    }
    return all && r.scratch;
}

void releaseReader(StreamReader& r)
{
    stopReadAhead(r);
    for (uint8_t*& b : r.buffers) {
        windowChanging(r, b, readerBufferSize);
        std::free(b);
        b = nullptr;
    }
    std::free(r.scratch);
    r.buffer = nullptr;
    r.scratch = nullptr;
}

void seekReader(StreamReader& r, int64_t offset, int64_t limit)
{
    r.bufferOffset = offset < 0 ? 0 : offset;
    r.length = 0;
    r.pos = 0;
    r.atEnd = false;
    r.packKnown = false;
    r.packSpan = 0;
    r.packTicks = 0;
    r.limit = limit;
}

int refillReader(StreamReader& r, int n)
{
    if (n > readerWindow)
        n = readerWindow;
    if (r.length - r.pos >= n || r.atEnd || !r.buffer)
        return r.length - r.pos;
    const int keep = r.length - r.pos;
    const uint8_t* kept = r.buffer + readerHeadroom + r.pos;
    const int64_t end = r.bufferOffset + r.length; // the input offset behind the window
    const int next = (r.current + 1) % readerBuffers;
    const int fd = fileno(r.input);
    ReadAhead* a = r.ahead;
    awaitReadAhead(r);
    bool readAhead = a && a->buffer == next && a->offset == end && keep <= readerKeep;
    if (a)
        a->buffer = -1;
    uint8_t* window = nullptr;
    if (readAhead) {
        // The bytes behind the window were read ahead: those not yet handed out go in front.
        window = r.buffers[next] + readerHeadroom + readerKeep - keep;
        std::memcpy(window, kept, size_t(keep));
        r.length = keep + a->got;
        r.atEnd = a->end;
    } else {
        windowChanging(r, r.buffers[next], readerBufferSize);
        window = r.buffers[next] + readerHeadroom;
        std::memcpy(window, kept, size_t(keep));
        r.length = keep;
        if (fd >= 0) {
            // Straight into the window: the stream's own buffer would add a copy and a seek.
            int64_t got = 0;
            r.atEnd = !preadAll(fd, window + keep, readerWindow - keep, end, &got);
            r.length += int(got);
        } else if (fseeko(r.input, end, SEEK_SET) != 0) {
            r.atEnd = true;
        } else {
            while (r.length < readerWindow) {
                size_t got = fread(window + r.length, 1, size_t(readerWindow - r.length), r.input);
                r.length += int(got);
                if (got == 0) {
                    r.atEnd = true;
                    break;
                }
            }
        }
    }
    r.current = next;
    r.buffer = window - readerHeadroom;
    r.bufferOffset = end - keep;
    r.pos = 0;
    std::memset(window + r.length, 0, readerSlack);
    // The window before stays as it is until the refill after this one: the output may write
    // from it meanwhile.
    if (fd >= 0)
        startReadAhead(r, fd);
    return r.length;
}

void advanceReader(StreamReader& r, int n)
{
    r.pos += n;
    if (r.pos > r.length) {
        // Beyond the window: the next fill reads from there.
        r.bufferOffset += r.pos;
        r.pos = 0;
        r.length = 0;
        r.atEnd = false;
    }
}
