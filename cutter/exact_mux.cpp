// System stream multiplexer of the frame-exact cut (ISO/IEC 11172-1, 2.4.3; Video CD sectors
// after ISO/IEC 10149 CD-ROM XA Mode 2 Form 2).
#include "cutter/exact_mux.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cutter/sector_edc.h"

namespace {

constexpr int packHeaderBytes = 12;
constexpr int sectorBytes = 2352;

void putStamp(uint8_t* p, int prefix, int64_t value)
{
    uint64_t v = uint64_t(value) & 0x1FFFFFFFFull;
    p[0] = uint8_t(prefix << 4 | (v >> 29 & 0x0E) | 1);
    p[1] = uint8_t(v >> 22);
    p[2] = uint8_t((v >> 14 & 0xFE) | 1);
    p[3] = uint8_t(v >> 7);
    p[4] = uint8_t((v << 1 & 0xFE) | 1);
}

uint8_t bcd(unsigned v)
{
    return uint8_t((v / 10) << 4 | (v % 10));
}

// The output goes out through staging buffers of the muxer's own, in which the packs are built
// in place. A thread of the muxer's own writes the buffers filled, in order, with large writes
// past the output's stream (empty then); for a track it first stores every sector's EDC. A few
// buffers are in flight at most: the muxer waits for one to come back before it fills another.
constexpr size_t stagingBytes = 256 * 1024;
constexpr size_t buffersInFlight = 4;

// Stores the EDC of every sector of the buffer (when it holds sectors) and writes it whole; false
// when the write came short.
bool writeOutputBuffer(int fd, uint8_t* bytes, size_t used, bool sectors)
{
    if (sectors)
        for (size_t at = 0; at + sectorBytes <= used; at += sectorBytes) {
            uint8_t* sector = bytes + at;
            uint32_t edc = sectorEdc(sector + 16, 2332);
            for (int i = 0; i < 4; ++i)
                sector[2348 + i] = uint8_t(edc >> (8 * i));
        }
    size_t done = 0;
    while (done < used) {
        ssize_t r = write(fd, bytes + done, used - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += size_t(r);
    }
    return true;
}

} // namespace

struct MuxWriter {
    struct Buffer {
        std::vector<uint8_t> bytes;
        size_t used = 0;
        bool sectors = false; // whole sectors, whose EDC is to be stored
    };
    int fd = -1;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Buffer> queued;
    std::vector<std::vector<uint8_t>> spare;
    size_t outstanding = 0; // buffers queued or being written
    bool ending = false;
    std::atomic<bool> failed { false }; // a write came short
    std::thread thread;

    explicit MuxWriter(int descriptor)
        : fd(descriptor)
        , thread([this] { run(); })
    {
    }

    ~MuxWriter()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            ending = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }

    void write(Buffer& b)
    {
        if (!failed && !writeOutputBuffer(fd, b.bytes.data(), b.used, b.sectors))
            failed = true;
    }

    void run()
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return ending || !queued.empty(); });
            if (queued.empty())
                return;
            Buffer b = std::move(queued.front());
            queued.pop_front();
            hold.unlock();
            write(b);
            hold.lock();
            spare.push_back(std::move(b.bytes));
            --outstanding;
            changed.notify_all();
        }
    }

    // Queues the buffer and gives one to fill next, once fewer are in flight.
    std::vector<uint8_t> hand(std::vector<uint8_t>&& bytes, size_t used, bool sectors)
    {
        std::unique_lock<std::mutex> hold(lock);
        queued.push_back({ std::move(bytes), used, sectors });
        ++outstanding;
        changed.notify_all();
        changed.wait(hold, [&] { return outstanding < buffersInFlight || !spare.empty(); });
        std::vector<uint8_t> next;
        if (!spare.empty()) {
            next = std::move(spare.back());
            spare.pop_back();
        }
        return next;
    }

    // Waits until every buffer queued is written.
    void drain()
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return outstanding == 0; });
    }
};

namespace {

// Hands what is staged to the writer, or writes it here when there is no writer thread (a trial
// only forgets it).
void flushStaging(Muxer& m)
{
    if (m.out && m.staged > 0 && !m.failed) {
        if (m.writer)
            m.staging = m.writer->hand(std::move(m.staging), m.staged, m.stagedSectors);
        else if (!writeOutputBuffer(fileno(m.out), m.staging.data(), m.staged, m.stagedSectors))
            m.failed = true;
    }
    m.staged = 0;
    m.stagedSectors = m.settings.sectors;
    if (m.writer && m.writer->failed)
        m.failed = true;
}

// Writes out everything staged and waits for it; false after a short write.
void drainOutput(Muxer& m)
{
    flushStaging(m);
    if (m.writer) {
        m.writer->drain();
        if (m.writer->failed)
            m.failed = true;
    }
}

// Room for n bytes of output (at most stagingBytes), valid until they are committed.
uint8_t* outputRoom(Muxer& m, size_t n)
{
    if (m.staged + n > m.staging.size())
        flushStaging(m);
    if (m.staging.size() < stagingBytes)
        m.staging.resize(stagingBytes);
    return m.staging.data() + m.staged;
}

// The n bytes put in the room are output. A trial (muxVideoDeliverableBefore) only counts them.
void commitOutput(Muxer& m, size_t n)
{
    if (m.failed)
        return;
    m.bytesWritten += int64_t(n);
    if (m.out)
        m.staged += n;
}

void writeBytes(Muxer& m, const uint8_t* p, size_t n)
{
    if (m.failed)
        return;
    std::memcpy(outputRoom(m, n), p, n);
    commitOutput(m, n);
}

// Outputs the pack built in its room: in a track, inside its sector, which the head and the
// subheader complete (and the writer its EDC).
void emitPack(Muxer& m, uint8_t* room, const uint8_t* subheader)
{
    if (!m.settings.sectors) {
        commitOutput(m, size_t(m.settings.packBytes));
        return;
    }
    uint8_t* sector = room;
    std::memcpy(sector, m.settings.sectorHead, 12);
    uint32_t a = m.sectorAddress++;
    sector[12] = bcd(a / 75 / 60);
    sector[13] = bcd(a / 75 % 60);
    sector[14] = bcd(a % 75);
    sector[15] = 2;
    std::memcpy(sector + 16, subheader, 8);
    commitOutput(m, sectorBytes); // the writer stores its EDC
}

void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void writeRiffHeader(Muxer& m)
{
    uint8_t h[44] = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'C', 'D', 'X', 'A', 'f', 'm', 't', ' ', 16, 0,
        0, 0, 0, 0, 0, 0, 0x15, 0x55, 0x58, 0x41, 0x02, 0, 0, 0, 0, 0, 0, 0, 'd', 'a', 't', 'a' };
    uint32_t total = uint32_t(std::max<int64_t>(m.bytesWritten, 44));
    putLe32(h + 4, total - 8);
    putLe32(h + 40, total - 44);
    writeBytes(m, h, sizeof h);
}

// Whether the decoder buffer holds a unit delivered whole, which leaves it at its decoding time
// (the last one listed is still arriving while part of the stream's first unit is sent).
bool holdsWholeUnit(const MuxStream& s)
{
    return s.inBuffer.size() > (s.sentOfFirst > 0 ? 1u : 0u);
}

// Removes from the decoder buffer the units decoded by time t. A unit still arriving stays: the
// decoder waits for its last byte (the unit is counted late when that byte comes).
void drainBuffer(MuxStream& s, int64_t t)
{
    while (holdsWholeUnit(s) && s.inBuffer.front().first <= t) {
        s.occupancy -= s.inBuffer.front().second;
        s.inBuffer.pop_front();
    }
}

// Bytes [from, from + n) of the unit: those it holds, then its tail read from the source.
void copyUnitBytes(Muxer& m, const MuxUnit& u, size_t from, size_t n, uint8_t* to)
{
    size_t held = u.bytes.size();
    if (from < held) {
        size_t run = std::min(n, held - from);
        std::memcpy(to, u.bytes.data() + from, run);
        to += run;
        from += run;
        n -= run;
    }
    if (n == 0)
        return;
    int64_t at = u.tailFrom + int64_t(from - held);
    if (!m.settings.readTail
        || !m.settings.readTail(m.settings.readTailUser, at, at + int64_t(n), to)) {
        std::memset(to, 0, n);
        m.readFailed = true;
    }
}

int stampBytesOf(const MuxUnit& u, bool video)
{
    return video && u.pts != u.dts ? 10 : 5;
}

// Writes one pack: a packet of stream s, or padding when s is null.
void writePack(Muxer& m, MuxStream* s)
{
    const MuxSettings& st = m.settings;
    uint8_t* room = outputRoom(m, size_t(st.sectors ? sectorBytes : st.packBytes));
    uint8_t* pack = st.sectors ? room + 24 : room;
    pack[0] = pack[1] = 0;
    pack[2] = 1;
    pack[3] = 0xBA;
    putStamp(pack + 4, 0x2, m.scr);
    uint32_t rate = uint32_t(st.muxRateBytes / 50);
    pack[9] = uint8_t(0x80 | (rate >> 15 & 0x7F));
    pack[10] = uint8_t(rate >> 7);
    pack[11] = uint8_t((rate << 1 & 0xFE) | 1);
    int n = packHeaderBytes;
    if (!m.systemHeaderWritten) {
        int streams = int(st.hasVideo) + int(st.hasAudio);
        uint8_t* h = pack + n;
        h[0] = h[1] = 0;
        h[2] = 1;
        h[3] = 0xBB;
        int length = 6 + 3 * streams;
        h[4] = uint8_t(length >> 8);
        h[5] = uint8_t(length);
        h[6] = uint8_t(0x80 | (rate >> 15 & 0x7F));
        h[7] = uint8_t(rate >> 7);
        h[8] = uint8_t((rate << 1 & 0xFE) | 1);
        h[9] = uint8_t((st.hasAudio ? 1 : 0) << 2 | (st.fixedRate ? 2 : 0));
        h[10] = uint8_t(0x20 | (st.hasVideo ? 1 : 0)); // marker, video_bound
        h[11] = 0xFF;
        int k = 12;
        if (st.hasVideo) {
            int size = (st.videoBufferBytes + 1023) / 1024;
            h[k] = st.videoId;
            h[k + 1] = uint8_t(0xE0 | (size >> 8 & 0x1F));
            h[k + 2] = uint8_t(size);
            k += 3;
        }
        if (st.hasAudio) {
            int size = (st.audioBufferBytes + 127) / 128;
            h[k] = st.audioId;
            h[k + 1] = uint8_t(0xC0 | (size >> 8 & 0x1F));
            h[k + 2] = uint8_t(size);
            k += 3;
        }
        n += 6 + length;
        m.systemHeaderWritten = true;
    }
    bool video = s == &m.video;
    const uint8_t* subheader = st.emptySubheader;
    if (s) {
        subheader = video ? st.videoSubheader : st.audioSubheader;
        // The stamps are those of the first unit that begins in this packet.
        int room = st.packBytes - n - 6 - 2;
        const MuxUnit* stamped = nullptr;
        if (s->sentOfFirst == 0)
            stamped = &s->units.front();
        else if (s->units.size() > 1
            && int64_t(s->units.front().size() - s->sentOfFirst) < room - 10)
            stamped = &s->units[1];
        int stampBytes = stamped ? stampBytesOf(*stamped, video) : 1;
        int space = room - stampBytes;
        int64_t payload = std::min<int64_t>(space, s->queuedBytes);
        int leftover = space - int(payload);
        int stuffing = leftover > 0 && leftover < 6 ? leftover : 0;
        uint8_t* p = pack + n;
        p[0] = p[1] = 0;
        p[2] = 1;
        p[3] = s->id;
        int length = stuffing + 2 + stampBytes + int(payload);
        p[4] = uint8_t(length >> 8);
        p[5] = uint8_t(length);
        int k = 6;
        for (int i = 0; i < stuffing; ++i)
            p[k++] = 0xFF;
        int scale = video ? 1 : 0;
        int size = video ? (st.videoBufferBytes + 1023) / 1024 : (st.audioBufferBytes + 127) / 128;
        p[k++] = uint8_t(0x40 | scale << 5 | (size >> 8 & 0x1F));
        p[k++] = uint8_t(size);
        if (!stamped)
            p[k++] = 0x0F;
        else if (stampBytes == 10) {
            putStamp(p + k, 0x3, stamped->pts);
            putStamp(p + k + 5, 0x1, stamped->dts);
            k += 10;
        } else {
            putStamp(p + k, 0x2, stamped->pts);
            k += 5;
        }
        // The payload, unit by unit, into the decoder buffer model.
        int64_t left = payload;
        int64_t arrival = m.scr + int64_t(m.packTicks);
        while (left > 0) {
            MuxUnit& u = s->units.front();
            if (s->sentOfFirst == 0)
                s->inBuffer.emplace_back(u.dts, 0);
            int64_t chunk = std::min<int64_t>(left, int64_t(u.size() - s->sentOfFirst));
            if (m.out)
                copyUnitBytes(m, u, s->sentOfFirst, size_t(chunk), p + k);
            k += int(chunk);
            left -= chunk;
            s->sentOfFirst += size_t(chunk);
            s->queuedBytes -= chunk;
            s->occupancy += chunk;
            s->inBuffer.back().second += chunk;
            if (s->sentOfFirst == u.size()) {
                if (u.dts < arrival)
                    ++m.lateUnits;
                s->units.pop_front();
                s->sentOfFirst = 0;
            }
        }
        if (s->occupancy > s->bufferBytes)
            ++m.overflows;
        n += k;
    }
    int rest = st.packBytes - n;
    if (rest >= 6) {
        uint8_t* p = pack + n;
        p[0] = p[1] = 0;
        p[2] = 1;
        p[3] = 0xBE;
        p[4] = uint8_t((rest - 6) >> 8);
        p[5] = uint8_t(rest - 6);
        std::memset(p + 6, 0xFF, size_t(rest - 6));
    } else if (rest > 0) {
        std::memset(pack + n, 0, size_t(rest));
    }
    emitPack(m, room, subheader);
    ++m.packs;
    m.scr += int64_t(m.packTicks + 0.5);
}

bool ready(const MuxStream& s, bool present)
{
    return !present || s.finished || s.queuedBytes > 0;
}

// One step of the schedule: a pack of the stream whose next unit is due first among those whose
// buffer has room, or (fixed rate) a padding pack, or a jump of the clock to the next decoding.
bool step(Muxer& m)
{
    MuxStream* streams[2]
        = { m.settings.hasVideo ? &m.video : nullptr, m.settings.hasAudio ? &m.audio : nullptr };
    // The most a packet carries: a pack without a system header, a packet without stamps.
    int full = m.settings.packBytes - packHeaderBytes - 6 - 2 - 1;
    for (;;) {
        MuxStream* best = nullptr;
        bool anyQueued = false;
        for (MuxStream* s : streams)
            if (s)
                drainBuffer(*s, m.scr);
        for (MuxStream* s : streams) {
            if (!s || s->queuedBytes == 0)
                continue;
            anyQueued = true;
            // Wait for room only where a unit will leave the buffer; a unit larger than the room
            // the buffer has without the others is sent all the same (an overflow, counted).
            int64_t want = std::min<int64_t>(full, s->queuedBytes);
            if (s->bufferBytes - s->occupancy < want && holdsWholeUnit(*s))
                continue;
            if (!best || s->units.front().dts < best->units.front().dts)
                best = s;
        }
        if (!anyQueued)
            return false;
        if (best) {
            writePack(m, best);
            return true;
        }
        if (m.settings.fixedRate) {
            writePack(m, nullptr);
            return true;
        }
        // Wait for the next unit to leave a buffer.
        int64_t next = INT64_MAX;
        for (MuxStream* s : streams)
            if (s && holdsWholeUnit(*s))
                next = std::min(next, s->inBuffer.front().first);
        if (next == INT64_MAX || next <= m.scr)
            return false;
        m.scr = next;
    }
}

} // namespace

void muxBegin(Muxer& m, FILE* out, const MuxSettings& settings)
{
    m = Muxer {};
    m.settings = settings;
    m.out = out;
    if (std::fflush(out) != 0)
        m.failed = true;
    // Room for the output reserved on the disk up front (ext4 then skips the block reservation
    // of every write); what is left of it is given back at the end.
    off_t at = lseek(fileno(out), 0, SEEK_CUR);
    if (settings.expectedBytes > 0 && at >= 0)
        m.reserved = fallocate(fileno(out), FALLOC_FL_KEEP_SIZE, at, off_t(settings.expectedBytes))
            == 0;
    // A Video CD's mux rate counts whole sectors (75 a second), also where the packs are written
    // without them.
    int onDisk = settings.sectors || settings.fixedRate ? sectorBytes : settings.packBytes;
    m.packTicks = double(onDisk) * 90000.0 / double(std::max<int32_t>(settings.muxRateBytes, 1));
    m.video.id = settings.videoId;
    m.video.bufferBytes = settings.videoBufferBytes;
    m.audio.id = settings.audioId;
    m.audio.bufferBytes = settings.audioBufferBytes;
    const uint8_t* h = settings.sectorHead;
    m.sectorAddress = uint32_t(((h[12] >> 4) * 10 + (h[12] & 15)) * 60 * 75
        + ((h[13] >> 4) * 10 + (h[13] & 15)) * 75 + (h[14] >> 4) * 10 + (h[14] & 15));
    try {
        m.writer = std::make_shared<MuxWriter>(fileno(out));
    } catch (const std::exception&) {
        m.writer.reset(); // no thread: the buffers are written as they fill
    }
    if (settings.sectors) {
        writeRiffHeader(m);
        flushStaging(m);
    }
}

void muxVideo(Muxer& m, MuxUnit unit)
{
    m.video.queuedBytes += int64_t(unit.size());
    m.video.units.push_back(std::move(unit));
}

void muxAudio(Muxer& m, MuxUnit unit)
{
    m.audio.queuedBytes += int64_t(unit.size());
    m.audio.units.push_back(std::move(unit));
}

void muxPump(Muxer& m)
{
    while (!m.failed && ready(m.video, m.settings.hasVideo) && ready(m.audio, m.settings.hasAudio)
        && step(m)) { }
}

int64_t muxVideoDeliverableBefore(const Muxer& m, int64_t dts)
{
    Muxer trial = m;
    trial.out = nullptr;
    trial.settings.sectors = false; // the same packs, without their sectors' EDC
    int64_t most = m.settings.videoBufferBytes;
    MuxUnit next { std::vector<uint8_t>(size_t(most)), dts, dts };
    muxVideo(trial, std::move(next));
    while (!trial.failed && trial.scr + int64_t(trial.packTicks) <= dts && step(trial)) { }
    return most - std::min(most, trial.video.queuedBytes);
}

void muxEnd(Muxer& m)
{
    m.video.finished = true;
    m.audio.finished = true;
    muxPump(m);
    if (m.settings.sectors) {
        drainOutput(m);
        if (!m.failed && std::fseek(m.out, 0, SEEK_SET) == 0) {
            int64_t total = m.bytesWritten;
            m.bytesWritten = total - 44;
            m.bytesWritten = total;
            uint8_t h[44] = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'C', 'D', 'X', 'A', 'f', 'm', 't',
                ' ', 16, 0, 0, 0, 0, 0, 0, 0, 0x15, 0x55, 0x58, 0x41, 0x02, 0, 0, 0, 0, 0, 0, 0,
                'd', 'a', 't', 'a' };
            putLe32(h + 4, uint32_t(total - 8));
            putLe32(h + 40, uint32_t(total - 44));
            if (std::fwrite(h, 1, 44, m.out) != 44)
                m.failed = true;
            std::fseek(m.out, 0, SEEK_END);
        }
    } else {
        static const uint8_t endCode[4] = { 0, 0, 1, 0xB9 };
        writeBytes(m, endCode, 4);
        drainOutput(m);
    }
    m.writer.reset();
    if (!m.failed && std::fflush(m.out) != 0)
        m.failed = true;
    struct stat st = {};
    if (m.reserved && (fstat(fileno(m.out), &st) != 0 || ftruncate(fileno(m.out), st.st_size) != 0))
        m.failed = true;
}
