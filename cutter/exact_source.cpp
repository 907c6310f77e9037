// One pass over a system stream (ISO/IEC 11172-1) that indexes the packets of its first video and
// audio streams and the headers inside them, for the frame-exact cut.
#include "cutter/exact_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <sys/stat.h>

#include "cutter/engine_parts.h"
#include "cutter/packet_rewrite.h"

namespace {

constexpr int sectorBytes = 2352;
constexpr int sectorHead = 24;
constexpr int sectorPayload = 2324;
constexpr int64_t windowBytes = 1 << 20;
constexpr int64_t maxLeadingGarbage = 1 << 20; // bytes searched for the first pack header
constexpr uint8_t spanBreak = 0xFF; // in the start code list: the next span begins
constexpr int64_t headBytes = 1 << 19, tailBytes = 1 << 19; // of a stream not indexed whole
constexpr int64_t spanGap = 1 << 19; // spans closer than this are read as one
constexpr int64_t stampWrap = int64_t(1) << 33;

// The file is read in blocks of 64 KB on page boundaries: the kernel copies reads of this size
// out of its cache several times faster than larger or unaligned ones. 32 are kept (2 MB).
constexpr int readBlocks = 32;
constexpr int64_t blockBytes = 1 << 16;

// Notes the first read that came short and says why; every later read fails.
void failRead(ExactSource& s, int64_t at, int err)
{
    if (!s.readFailure.empty())
        return;
    struct stat st = {};
    char text[200];
    if (fstat(fileno(s.file), &st) == 0 && int64_t(st.st_size) < s.fileBytes)
        std::snprintf(text, sizeof text,
            "it could not be read at byte %lld: it is now %lld bytes long, not %lld (it shrank "
            "while it was cut)",
            (long long)at, (long long)st.st_size, (long long)s.fileBytes);
    else
        std::snprintf(text, sizeof text, "it could not be read at byte %lld (%s)", (long long)at,
            err ? std::strerror(err) : "it ended early");
    s.readFailure = text;
}

// Reads n bytes at file offset at with pread, whole; false (noted) when fewer come.
bool preadWhole(ExactSource& s, int64_t at, int64_t n, uint8_t* out)
{
    if (!s.readFailure.empty())
        return false;
    int fd = fileno(s.file);
    int64_t got = 0;
    while (got < n) {
        ssize_t r = pread(fd, out + got, size_t(n - got), off_t(at + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            failRead(s, at + got, r < 0 ? errno : 0);
            return false;
        }
        got += r;
    }
    return true;
}

// The block of the file that holds offset at (read when it is not kept), or null.
const ExactSource::ReadBlock* blockOf(ExactSource& s, int64_t at)
{
    int64_t size = blockBytes;
    int64_t start = at / size * size;
    if (s.blocks.empty())
        s.blocks.resize(readBlocks);
    ExactSource::ReadBlock* victim = &s.blocks[0];
    ExactSource::ReadBlock& recent = s.blocks[s.recentBlock];
    if (recent.start == start && recent.length > 0)
        return &recent;
    for (ExactSource::ReadBlock& b : s.blocks) {
        if (b.start == start && b.length > 0) {
            b.lastUse = ++s.readClock;
            s.recentBlock = size_t(&b - s.blocks.data());
            return &b;
        }
        if (b.lastUse < victim->lastUse)
            victim = &b;
    }
    int64_t length = std::min(size, s.fileBytes - start);
    if (length <= 0)
        return nullptr;
    victim->start = -1;
    victim->bytes.resize(size_t(size));
    if (!preadWhole(s, start, length, victim->bytes.data()))
        return nullptr;
    victim->start = start;
    victim->length = length;
    victim->lastUse = ++s.readClock;
    s.recentBlock = size_t(victim - s.blocks.data());
    return victim;
}

// File bytes [at, at + n) in place when they lie in one block, else null (fileBytesInto copies
// them).
const uint8_t* fileBytesAt(ExactSource& s, int64_t at, int64_t n)
{
    if (at < 0 || n < 0 || at + n > s.fileBytes)
        return nullptr;
    const ExactSource::ReadBlock* b = blockOf(s, at);
    if (!b || at + n > b->start + b->length)
        return nullptr;
    return b->bytes.data() + (at - b->start);
}

bool fileBytesInto(ExactSource& s, int64_t at, int64_t n, uint8_t* out)
{
    if (at < 0 || n < 0 || at + n > s.fileBytes)
        return false;
    while (n > 0) {
        const ExactSource::ReadBlock* b = blockOf(s, at);
        if (!b)
            return false;
        int64_t run = std::min(n, b->start + b->length - at);
        std::memcpy(out, b->bytes.data() + (at - b->start), size_t(run));
        out += run;
        at += run;
        n -= run;
    }
    return true;
}

// The stream as the packs see it: for a Video CD track the 2324 pack bytes of every sector one
// after the other, else the file itself. Reads go through the source's blocks; bytes that cross
// a block (or a track's sector) are copied into a window of the reader's own.
struct LogicalReader {
    ExactSource* source;
    int64_t size = 0;
    std::vector<uint8_t> window;
    int64_t windowStart = 0, windowEnd = 0;
    // Reads the file directly, past the blocks (a probe here and there, which would otherwise
    // push out the blocks the cut reads).
    bool direct = false;

    int64_t fileOffsetOf(int64_t logical) const
    {
        if (!source->cdxa)
            return logical;
        return source->cdxaDataOffset + logical / sectorPayload * sectorBytes + sectorHead
            + logical % sectorPayload;
    }

    // Makes [pos, pos + n) available until the next call; returns a pointer to pos or null past
    // the end (or after a read failure).
    const uint8_t* at(int64_t pos, int64_t n)
    {
        if (pos < 0 || n > windowBytes || pos + n > size)
            return nullptr;
        if (!direct && (!source->cdxa || pos % sectorPayload + n <= sectorPayload))
            if (const uint8_t* p = fileBytesAt(*source, fileOffsetOf(pos), n))
                return p;
        if (pos >= windowStart && pos + n <= windowEnd)
            return window.data() + (pos - windowStart);
        window.resize(size_t(n));
        windowStart = windowEnd = 0;
        if (!readLogical(pos, n, window.data()))
            return nullptr;
        windowStart = pos;
        windowEnd = pos + n;
        return window.data();
    }

    // Reads [pos, pos + n) of the stream; a track's sectors are read whole, many at a time, and
    // their packs taken out.
    bool readLogical(int64_t pos, int64_t n, uint8_t* out)
    {
        if (!source->cdxa)
            return readFile(pos, n, out);
        if (!direct) {
            while (n > 0) {
                int64_t run = std::min<int64_t>(n, sectorPayload - pos % sectorPayload);
                if (!fileBytesInto(*source, fileOffsetOf(pos), run, out))
                    return false;
                out += run;
                pos += run;
                n -= run;
            }
            return true;
        }
        std::vector<uint8_t>& raw = source->sectorScratch;
        while (n > 0) {
            int64_t sector = pos / sectorPayload, offset = pos % sectorPayload;
            int64_t sectors
                = std::min<int64_t>((offset + n + sectorPayload - 1) / sectorPayload, 256);
            raw.resize(size_t(sectors * sectorBytes));
            int64_t start = source->cdxaDataOffset + sector * sectorBytes;
            if (!readFile(start, sectors * sectorBytes, raw.data()))
                return false;
            for (int64_t k = 0; k < sectors && n > 0; ++k) {
                int64_t from = k == 0 ? offset : 0;
                int64_t run = std::min<int64_t>(n, sectorPayload - from);
                std::memcpy(out, raw.data() + k * sectorBytes + sectorHead + from, size_t(run));
                out += run;
                pos += run;
                n -= run;
            }
        }
        return true;
    }

    bool readFile(int64_t at, int64_t n, uint8_t* out)
    {
        if (at < 0 || n < 0 || at + n > source->fileBytes)
            return false;
        if (direct)
            return preadWhole(*source, at, n, out);
        return fileBytesInto(*source, at, n, out);
    }
};

void findFirstStamps(ExactSource& s);

int64_t readStamp(const uint8_t* p)
{
    return (int64_t(p[0] >> 1 & 7) << 30) | (int64_t(p[1]) << 22) | (int64_t(p[2] >> 1) << 15)
        | (int64_t(p[3]) << 7) | (p[4] >> 1);
}

// Start codes of the video elementary stream, found across packet boundaries, each with the
// first 8 bytes from its prefix on (the headers' fields the index takes), as far as the stream
// holds them.
struct CodeHead {
    uint8_t bytes[8];
    int have;
};

struct StartCodeScanner {
    uint32_t last = 0xFFFFFFFF; // the stream's last bytes
    int64_t esOffset = 0;
    std::vector<std::pair<int64_t, uint8_t>> codes;
    std::vector<CodeHead> heads;
    size_t pending = 0; // heads from here on still take bytes

    void record(int64_t at, uint8_t code)
    {
        if (code == 0x00 || code == 0xB3 || code == 0xB8 || code == 0xB7 || code == 0xB5
            || code == 0xB2) {
            codes.emplace_back(at, code);
            heads.push_back({ { 0, 0, 1, code, 0, 0, 0, 0 }, 4 });
        }
    }

    void breakSpan(int64_t at, uint8_t mark)
    {
        codes.emplace_back(at, mark);
        heads.push_back({ {}, 8 });
        last = 0xFFFFFFFF;
    }

    void feed(const uint8_t* p, int64_t n)
    {
        // Codes whose code byte is one of the first three: their prefix may lie in the packet
        // before.
        for (int64_t i = 0; i < std::min<int64_t>(n, 3); ++i) {
            last = last << 8 | p[i];
            if ((last & 0xFFFFFF00u) == 0x100)
                record(esOffset + i - 3, p[i]);
        }
        // Codes wholly inside the payload (a packet holds less than 64 KB).
        for (int k = n >= 4 ? findStartCodePrefix(p, 0, int(n) - 4) : -1; k >= 0;
             k = findStartCodePrefix(p, k + 1, int(n) - 4))
            record(esOffset + k, p[k + 3]);
        if (n >= 3)
            last = uint32_t(p[n - 3]) << 16 | uint32_t(p[n - 2]) << 8 | p[n - 1];
        for (size_t c = pending; c < codes.size(); ++c) {
            CodeHead& h = heads[c];
            for (int64_t at = codes[c].first + h.have; h.have < 8 && at < esOffset + n; ++at)
                if (at >= esOffset)
                    h.bytes[h.have++] = p[at - esOffset];
        }
        while (pending < codes.size() && heads[pending].have == 8)
            ++pending;
        esOffset += n;
    }
};

// Calls read(at, run, into) for each run of elementary stream bytes [start, end) in the packets'
// payloads, in order: at is the run's logical input offset, into its offset from start; stops
// at the first read that fails. Whether every byte was read.
template <typename Read>
bool forEachEsRun(const std::vector<EsPiece>& pieces, int64_t esBytes, int64_t start, int64_t end,
    Read read)
{
    if (start < 0 || end > esBytes || start > end)
        return false;
    auto it = std::upper_bound(pieces.begin(), pieces.end(), start,
        [](int64_t v, const EsPiece& p) { return v < p.esOffset; });
    if (it == pieces.begin())
        return start == end;
    --it;
    int64_t pos = start;
    for (; pos < end && it != pieces.end(); ++it) {
        int64_t inPiece = pos - it->esOffset;
        int64_t run = std::min<int64_t>(it->length - inPiece, end - pos);
        if (run <= 0)
            continue;
        if (!read(it->fileOffset + inPiece, run, pos - start))
            return false;
        pos += run;
    }
    return pos == end;
}

// Appends elementary stream bytes [start, end) to out, from the packets' payloads.
bool appendEs(ExactSource& source, const std::vector<EsPiece>& pieces, int64_t esBytes,
    int64_t start, int64_t end, std::vector<uint8_t>& out)
{
    size_t base = out.size();
    if (start >= 0 && start <= end && end <= esBytes)
        out.reserve(base + size_t(end - start));
    LogicalReader reader { &source, source.logicalBytes, {}, 0, 0 };
    bool ok = forEachEsRun(pieces, esBytes, start, end, [&](int64_t at, int64_t run, int64_t) {
        // A packet lies in one sector of a track: its bytes are in one place of the file, most
        // often in one block read.
        bool inSector = !source.cdxa || at % sectorPayload + run <= sectorPayload;
        const uint8_t* p = inSector ? fileBytesAt(source, reader.fileOffsetOf(at), run) : nullptr;
        if (p) {
            out.insert(out.end(), p, p + run);
            return true;
        }
        size_t to = out.size();
        out.resize(to + size_t(run));
        return inSector && source.cdxa
            ? fileBytesInto(source, reader.fileOffsetOf(at), run, out.data() + to)
            : reader.readLogical(at, run, out.data() + to);
    });
    if (!ok)
        out.resize(base);
    return ok;
}

// Elementary stream bytes [start, end) into out (end - start bytes).
bool readEsInto(ExactSource& source, const std::vector<EsPiece>& pieces, int64_t esBytes,
    int64_t start, int64_t end, uint8_t* out)
{
    LogicalReader reader { &source, source.logicalBytes, {}, 0, 0 };
    return forEachEsRun(pieces, esBytes, start, end, [&](int64_t at, int64_t run, int64_t into) {
        uint8_t* to = out + into;
        if (source.cdxa && at % sectorPayload + run <= sectorPayload)
            return fileBytesInto(source, reader.fileOffsetOf(at), run, to);
        return reader.readLogical(at, run, to);
    });
}

bool readEs(ExactSource& source, const std::vector<EsPiece>& pieces, int64_t esBytes, int64_t start,
    int64_t end, std::vector<uint8_t>& out)
{
    out.clear();
    return appendEs(source, pieces, esBytes, start, end, out);
}

// MPEG audio frame header (ISO/IEC 11172-3, 2.4.2.3): the frame's length, or 0 when it is none.
int audioFrameLength(const uint8_t* h, int& sampleRate, int& samples, int& bitRate)
{
    static const int rates[3][15] = {
        { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },
    };
    static const int sampleRates[3] = { 44100, 48000, 32000 };
    if (h[0] != 0xFF || (h[1] & 0xF8) != 0xF8)
        return 0;
    int layer = 4 - (h[1] >> 1 & 3);
    int rateIndex = h[2] >> 4, srIndex = h[2] >> 2 & 3, padding = h[2] >> 1 & 1;
    if (layer == 4 || rateIndex == 0 || rateIndex == 15 || srIndex == 3)
        return 0;
    bitRate = rates[layer - 1][rateIndex] * 1000;
    sampleRate = sampleRates[srIndex];
    samples = layer == 1 ? 384 : 1152;
    if (layer == 1)
        return (12 * bitRate / sampleRate + padding) * 4;
    return 144 * bitRate / sampleRate + padding;
}

// The audio frames of one span's elementary stream, found while its packets are read: the bytes
// from the next frame on are kept until the frame after it can be told (a frame counts after a
// resynchronisation, and at the start, when another frame header follows it: a sync word inside
// a frame cut off at a span's start is no frame).
struct AudioFramer {
    // Bytes kept ahead of pos before a step is taken: the longest frame and the next header, or
    // the resynchronisation's search of 4096 bytes.
    static constexpr int64_t lookahead = 6144;
    int64_t pos = 0;
    bool synced = false;
    std::vector<uint8_t> bytes; // the elementary stream from bytesStart on
    int64_t bytesStart = 0;
    std::vector<EsAudioFrame> frames;

    void begin(int64_t at)
    {
        pos = bytesStart = at;
        synced = false;
        bytes.clear();
        frames.clear();
    }

    bool headerAt(ExactSource& s, int64_t at, int64_t end) const
    {
        int sr = 0, samples = 0, rate = 0;
        return at + 4 > end
            || (audioFrameLength(bytes.data() + (at - bytesStart), sr, samples, rate) > 0
                && (s.audio.sampleRate == 0 || sr == s.audio.sampleRate));
    }

    // Frames the bytes up to end (the span's end, or far enough behind the bytes kept).
    void step(ExactSource& s, int64_t end, int64_t until)
    {
        while (pos + 4 <= end && pos < until) {
            int sr = 0, samples = 0, rate = 0;
            int length = audioFrameLength(bytes.data() + (pos - bytesStart), sr, samples, rate);
            if (length > 0 && pos + length <= end
                && (s.audio.sampleRate == 0 || sr == s.audio.sampleRate)
                && (synced || headerAt(s, pos + length, end))) {
                synced = true;
                if (s.audio.sampleRate == 0) {
                    s.audio.sampleRate = sr;
                    s.audio.samplesPerFrame = samples;
                    s.audio.bitRate = rate;
                }
                frames.push_back({ pos, length });
                pos += length;
                continue;
            }
            // Resynchronise on the next frame sync.
            synced = false;
            int64_t last = std::min(end, pos + 4096);
            int64_t next = -1;
            for (int64_t at = pos + 1; at + 1 < last; ++at) {
                const uint8_t* q = bytes.data() + (at - bytesStart);
                if (q[0] == 0xFF && (q[1] & 0xF8) == 0xF8) {
                    next = at;
                    break;
                }
            }
            if (next < 0)
                pos = last > pos + 1 ? last - 1 : pos + 1;
            else
                pos = next;
        }
    }

    void feed(ExactSource& s, const uint8_t* p, int64_t n)
    {
        bytes.insert(bytes.end(), p, p + n);
        int64_t have = bytesStart + int64_t(bytes.size());
        step(s, INT64_MAX, have - lookahead);
        if (pos - bytesStart > 65536) {
            bytes.erase(bytes.begin(), bytes.begin() + (pos - bytesStart));
            bytesStart = pos;
        }
    }

    // The span's stream ends at end: frames the rest.
    void finish(ExactSource& s, int64_t end)
    {
        step(s, end, INT64_MAX);
    }
};

// A time stamp difference in [-2^32, 2^32) ticks, across the 33-bit wrap.
int64_t stampDifference(int64_t a, int64_t b)
{
    int64_t d = ((a - b) % stampWrap + stampWrap) % stampWrap;
    return d >= stampWrap / 2 ? d - stampWrap : d;
}

// Places the pictures of the spans after the first by their stamps: every stamped picture of a
// span must agree on the span's first display index, and the spans must follow each other. A
// packet's stamps are those of the first access unit that begins in it (ISO/IEC 11172-1, 2.4.4.2):
// a group's first picture begins at its sequence or group header; a picture outside the groups
// indexed (before a span's first group) takes its packet's stamps with it.
bool placeVideoSpans(ExactSource& s, const std::vector<std::pair<int64_t, uint8_t>>& codes)
{
    EsVideo& v = s.video;
    double period = picturePeriodTicks(v.sequence);
    size_t spans = s.spans.size();
    if (spans <= 1)
        return true;
    if (!s.hasVideoPts || period <= 0)
        return false;
    // Where each access unit begins, with its picture (-1: a picture not indexed).
    std::vector<std::pair<int64_t, int>> units;
    for (size_t k = 0; k < v.pictures.size(); ++k) {
        const EsPicture& p = v.pictures[k];
        const EsGop& g = v.gops[size_t(p.gop)];
        int64_t at = p.start;
        if (g.firstPicture == int(k))
            at = g.sequenceHeaderStart >= 0 ? g.sequenceHeaderStart : g.headerStart;
        units.push_back({ at, int(k) });
    }
    for (auto [at, code] : codes)
        if (code == 0x00) {
            auto it = std::lower_bound(v.pictures.begin(), v.pictures.end(), at,
                [](const EsPicture& p, int64_t o) { return p.start < o; });
            if (it == v.pictures.end() || it->start != at)
                units.push_back({ at, -1 });
        }
    std::sort(units.begin(), units.end());
    std::vector<int64_t> shift(spans, INT64_MIN);
    shift[0] = 0;
    for (const EsPiece& piece : s.videoPieces) {
        if (!piece.hasPts)
            continue;
        auto it = std::lower_bound(
            units.begin(), units.end(), std::pair<int64_t, int>(piece.esOffset, INT32_MIN));
        if (it == units.end() || it->first >= piece.esOffset + piece.length || it->second < 0)
            continue;
        const EsPicture& p = v.pictures[size_t(it->second)];
        int span = v.gops[size_t(p.gop)].span;
        int64_t shown = std::llround(double(stampDifference(piece.pts, s.firstVideoPts)) / period);
        if (shift[size_t(span)] == INT64_MIN)
            shift[size_t(span)] = shown - p.display;
        else if (shift[size_t(span)] != shown - p.display)
            return false;
    }
    for (EsGop& g : v.gops) {
        if (shift[size_t(g.span)] == INT64_MIN)
            return false;
        g.firstDisplay += shift[size_t(g.span)];
    }
    for (EsPicture& p : v.pictures)
        p.display += shift[size_t(v.gops[size_t(p.gop)].span)];
    for (size_t g = 1; g < v.gops.size(); ++g)
        if (v.gops[g].firstDisplay < v.gops[g - 1].firstDisplay + v.gops[g - 1].pictureCount)
            return false;
    v.pictureCount = v.gops.back().firstDisplay + v.gops.back().pictureCount;
    return true;
}

// The audio frames of every span, numbered from the stream's first frame (a later span's by its
// stamps, on which all its stamped frames must agree).
bool indexAudioSpans(ExactSource& s, const std::vector<std::vector<EsAudioFrame>>& spanFrames)
{
    size_t spans = s.spans.size();
    std::vector<int64_t> starts = s.audioSpanStarts;
    starts.push_back(s.audioEsBytes);
    s.audio.frames = spanFrames[0];
    if (spans <= 1 || s.audioId == 0)
        return true;
    // The stamps of the first span give the stream's first frame time.
    findFirstStamps(s);
    double framePeriod = audioFramePeriodTicks(s.audio);
    if (!s.hasAudioPts || framePeriod <= 0)
        return s.audioPieces.empty();
    for (size_t k = 1; k < spans; ++k) {
        const std::vector<EsAudioFrame>& frames = spanFrames[k];
        if (frames.empty())
            continue;
        int64_t number = INT64_MIN;
        for (const EsPiece& piece : s.audioPieces) {
            if (!piece.hasPts || piece.esOffset + piece.length <= starts[k]
                || piece.esOffset >= starts[k + 1])
                continue;
            auto it = std::lower_bound(frames.begin(), frames.end(), piece.esOffset,
                [](const EsAudioFrame& f, int64_t at) { return f.start < at; });
            if (it == frames.end() || it->start >= piece.esOffset + piece.length)
                continue;
            int64_t at
                = std::llround(double(stampDifference(piece.pts, s.firstAudioPts)) / framePeriod);
            int64_t n = at - int64_t(it - frames.begin());
            if (number == INT64_MIN)
                number = n;
            else if (number != n)
                return false;
        }
        if (number == INT64_MIN || number < int64_t(s.audio.frames.size()))
            return false;
        s.audio.frames.resize(size_t(number), EsAudioFrame { -1, 0 });
        s.audio.frames.insert(s.audio.frames.end(), frames.begin(), frames.end());
    }
    return true;
}

bool buildVideo(ExactSource& s, const std::vector<std::pair<int64_t, uint8_t>>& codes,
    const std::vector<CodeHead>& heads, std::string& error)
{
    EsVideo& v = s.video;
    std::vector<uint8_t> h;
    auto nextCode = [&](size_t i) {
        for (size_t j = i + 1; j < codes.size(); ++j)
            if (codes[j].second == 0x00 || codes[j].second == 0xB3 || codes[j].second == 0xB8
                || codes[j].second == 0xB7 || codes[j].second == spanBreak)
                return codes[j].first;
        return s.videoEsBytes;
    };
    int64_t lastSequence = -1;
    int span = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        auto [at, code] = codes[i];
        if (code == spanBreak) {
            // The next span: the group that the span before ended in may be cut short.
            if (!v.gops.empty() && v.gops.back().span == span) {
                v.pictures.resize(size_t(v.gops.back().firstPicture));
                v.gops.pop_back();
            }
            ++span;
            lastSequence = -1;
            continue;
        }
        if (code == 0xB3) {
            lastSequence = at;
            if (v.sequence.bytes.empty()) {
                int64_t end = std::min(nextCode(i), at + 4096);
                if (!readEs(s, s.videoPieces, s.videoEsBytes, at, end, h) || h.size() < 12)
                    continue;
                v.sequence.bytes = h;
                v.sequence.width = h[4] << 4 | h[5] >> 4;
                v.sequence.height = (h[5] & 0x0F) << 8 | h[6];
                v.sequence.aspectCode = h[7] >> 4;
                v.sequence.rateCode = h[7] & 0x0F;
                v.sequence.bitRate400 = h[8] << 10 | h[9] << 2 | h[10] >> 6;
                v.sequence.vbvBufferSize = (h[10] & 0x1F) << 5 | h[11] >> 3;
            }
        } else if (code == 0xB8) {
            // A header shorter than its time code and flags (another start code inside it) is
            // none.
            if (nextCode(i) - at < 8 || heads[i].have < 8)
                continue;
            const uint8_t* h = heads[i].bytes;
            EsGop g;
            g.headerStart = at;
            g.headerEnd = nextCode(i);
            g.sequenceHeaderStart = -1;
            if (lastSequence >= 0 && i > 0) {
                // A sequence header belongs to the group when nothing but its extensions lie
                // between them.
                size_t j = i;
                while (j > 0 && codes[j - 1].second != 0xB3 && codes[j - 1].second != 0x00
                    && codes[j - 1].second != 0xB8 && codes[j - 1].second != 0xB7)
                    --j;
                if (j > 0 && codes[j - 1].second == 0xB3)
                    g.sequenceHeaderStart = codes[j - 1].first;
            }
            g.closed = h[7] & 0x40;
            g.brokenLink = h[7] & 0x20;
            g.span = span;
            g.firstPicture = int(v.pictures.size());
            g.pictureCount = 0;
            g.firstDisplay = v.pictureCount;
            v.gops.push_back(g);
        } else if (code == 0x00) {
            if (v.gops.empty() || v.gops.back().span != span)
                continue; // pictures before the span's first group cannot be placed
            // A picture needs its whole header (ISO/IEC 11172-2, 2.4.2.5: 8 bytes up to the end
            // of vbv_delay) before the next start code.
            if (nextCode(i) - at < 8 || heads[i].have < 8)
                continue;
            const uint8_t* h = heads[i].bytes;
            EsGop& g = v.gops.back();
            EsPicture p;
            p.start = at;
            p.end = nextCode(i);
            p.temporalReference = h[4] << 2 | h[5] >> 6;
            p.codingType = h[5] >> 3 & 7;
            p.gop = int(v.gops.size()) - 1;
            p.display = g.firstDisplay + p.temporalReference;
            if (p.codingType == 3)
                v.hasBPictures = true;
            v.pictures.push_back(p);
            ++g.pictureCount;
        }
    }
    // Check the temporal references group by group and count the display pictures. A last group
    // cut short by the end of the file is dropped.
    int64_t display = 0;
    for (size_t gi = 0; gi < v.gops.size(); ++gi) {
        EsGop& g = v.gops[gi];
        if (gi > 0 && g.span != v.gops[gi - 1].span)
            display = 0; // counted from the span's first group until its stamps place it
        g.firstDisplay = display;
        std::vector<bool> seen(size_t(g.pictureCount), false);
        bool sound = g.pictureCount > 0;
        for (int k = 0; k < g.pictureCount && sound; ++k) {
            EsPicture& p = v.pictures[size_t(g.firstPicture + k)];
            if (p.temporalReference >= g.pictureCount || seen[size_t(p.temporalReference)])
                sound = false;
            else
                seen[size_t(p.temporalReference)] = true;
            p.display = display + p.temporalReference;
        }
        if (!sound && gi + 1 == v.gops.size()) {
            v.pictures.resize(size_t(g.firstPicture));
            v.gops.pop_back();
            break;
        }
        if (!sound) {
            error = "its temporal references are out of order";
            return false;
        }
        display += g.pictureCount;
    }
    v.pictureCount = v.gops.empty() ? 0 : v.gops.back().firstDisplay + v.gops.back().pictureCount;
    if (v.sequence.bytes.empty() || v.gops.empty() || v.gops.front().span != 0) {
        error = "it holds no MPEG-1 video sequence";
        return false;
    }
    return true;
}

void findFirstStamps(ExactSource& s)
{
    double period = picturePeriodTicks(s.video.sequence);
    // The stream's first stamps are those of the first span (which begins the stream).
    for (const EsPiece& piece : s.videoPieces) {
        if (s.videoSpanStarts.size() > 1 && piece.esOffset >= s.videoSpanStarts[1])
            break;
        if (!piece.hasPts)
            continue;
        auto it = std::lower_bound(s.video.pictures.begin(), s.video.pictures.end(), piece.esOffset,
            [](const EsPicture& p, int64_t v) { return p.start < v; });
        if (it == s.video.pictures.end() || it->start >= piece.esOffset + piece.length)
            continue;
        s.firstVideoPts = piece.pts - int64_t(double(it->display) * period + 0.5);
        s.hasVideoPts = true;
        break;
    }
    double framePeriod = audioFramePeriodTicks(s.audio);
    for (const EsPiece& piece : s.audioPieces) {
        if (s.audioSpanStarts.size() > 1 && piece.esOffset >= s.audioSpanStarts[1])
            break;
        if (!piece.hasPts)
            continue;
        auto it = std::lower_bound(s.audio.frames.begin(), s.audio.frames.end(), piece.esOffset,
            [](const EsAudioFrame& f, int64_t v) { return f.start < v; });
        if (it == s.audio.frames.end() || it->start >= piece.esOffset + piece.length)
            continue;
        s.firstAudioPts
            = piece.pts - int64_t(double(it - s.audio.frames.begin()) * framePeriod + 0.5);
        s.hasAudioPts = true;
        break;
    }
}

bool detectSectors(ExactSource& s)
{
    uint8_t head[sectorBytes + 44];
    std::fseek(s.file, 0, SEEK_SET);
    size_t got = std::fread(head, 1, sizeof head, s.file);
    if (got < 4)
        return false;
    static const uint8_t sync[12]
        = { 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0 };
    for (int64_t at : { int64_t(44), int64_t(0) }) {
        if (got >= size_t(at) + sectorBytes && std::memcmp(head + at, sync, 12) == 0) {
            s.cdxa = true;
            s.cdxaDataOffset = at;
            if (at == 44)
                std::memcpy(s.cdxaHeader, head, 44);
            std::memcpy(s.sectorHead, head + at, 24);
            return true;
        }
    }
    return true;
}

// Remembers the subheaders of the sectors the packs lie in, by what they carry.
void noteSubheader(ExactSource& s, int64_t logicalPack, int kind)
{
    if (!s.cdxa)
        return;
    uint8_t* target = kind == 1 ? s.videoSubheader
        : kind == 2             ? s.audioSubheader
                                : s.emptySubheader;
    static const uint8_t zero[8] = {};
    if (std::memcmp(target, zero, 8) != 0)
        return;
    int64_t sector = logicalPack / sectorPayload;
    if (!fileBytesInto(s, s.cdxaDataOffset + sector * sectorBytes + 16, 8, target))
        std::memset(target, 0, 8);
}

} // namespace

bool pictureRateOf(int rateCode, int& numerator, int& denominator)
{
    static const int rates[9][2] = { { 0, 1 }, { 24000, 1001 }, { 24, 1 }, { 25, 1 },
        { 30000, 1001 }, { 30, 1 }, { 50, 1 }, { 60000, 1001 }, { 60, 1 } };
    if (rateCode < 1 || rateCode > 8)
        return false;
    numerator = rates[rateCode][0];
    denominator = rates[rateCode][1];
    return true;
}

double picturePeriodTicks(const SequenceInfo& sequence)
{
    int num = 0, den = 1;
    if (!pictureRateOf(sequence.rateCode, num, den))
        return 0;
    return 90000.0 * den / num;
}

double audioFramePeriodTicks(const EsAudio& audio)
{
    if (audio.sampleRate <= 0)
        return 0;
    return 90000.0 * audio.samplesPerFrame / audio.sampleRate;
}

int gopOfDisplay(const EsVideo& video, int64_t display)
{
    auto it = std::upper_bound(video.gops.begin(), video.gops.end(), display,
        [](int64_t d, const EsGop& g) { return d < g.firstDisplay; });
    if (it == video.gops.begin())
        return -1;
    --it;
    if (display >= it->firstDisplay + it->pictureCount)
        return -1;
    return int(it - video.gops.begin());
}

bool readVideoEs(ExactSource& source, int64_t start, int64_t end, std::vector<uint8_t>& out)
{
    return readEs(source, source.videoPieces, source.videoEsBytes, start, end, out);
}

bool appendVideoEs(ExactSource& source, int64_t start, int64_t end, std::vector<uint8_t>& out)
{
    return appendEs(source, source.videoPieces, source.videoEsBytes, start, end, out);
}

bool readVideoEsInto(ExactSource& source, int64_t start, int64_t end, uint8_t* out)
{
    return readEsInto(source, source.videoPieces, source.videoEsBytes, start, end, out);
}

bool readAudioEs(ExactSource& source, int64_t start, int64_t end, std::vector<uint8_t>& out)
{
    return readEs(source, source.audioPieces, source.audioEsBytes, start, end, out);
}

void closeExactSource(ExactSource& source)
{
    source.blocks.clear();
    if (source.file)
        std::fclose(source.file);
    source.file = nullptr;
}

bool openExactSource(const std::string& path, ExactSource& s, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        s = ExactSource {};
        error = "it cannot be opened";
        return false;
    }
    return openExactSource(file, path, s, error);
}

namespace {

// What the packet pass keeps from one span to the next.
struct PacketPass {
    StartCodeScanner scanner;
    AudioFramer framer;
    std::vector<std::vector<EsAudioFrame>> spanFrames;
    int64_t firstPack = -1;
    bool sawPack = false;
};

// The packet pass over span `span` of spans: its packets' payloads appended to the source's
// pieces, the start codes and audio frames found in them. False when refused (error says why).
bool scanSpan(ExactSource& s, LogicalReader& r, std::vector<std::pair<int64_t, int64_t>>& spans,
    size_t span, PacketPass& pass, int64_t& endPos, std::string& error)
{
    StartCodeScanner& scanner = pass.scanner;
    AudioFramer& framer = pass.framer;
    std::vector<std::vector<EsAudioFrame>>& spanFrames = pass.spanFrames;
    int64_t& firstPack = pass.firstPack;
    bool& sawPack = pass.sawPack;
    int64_t pos = spans[span].first, end = std::min(spans[span].second, r.size);
    framer.begin(s.audioEsBytes);
    s.videoSpanStarts.push_back(s.videoEsBytes);
    s.audioSpanStarts.push_back(s.audioEsBytes);
    if (span > 0)
        scanner.breakSpan(s.videoEsBytes, spanBreak);
    bool inPacks = span == 0; // a later span starts at its first pack header
    while (pos + 4 <= end) {
        const uint8_t* p = r.at(pos, std::min<int64_t>(16, r.size - pos));
        if (!p)
            break;
        if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] < 0xB9 || (!inPacks && p[3] != 0xBA)) {
            // Resynchronise on the next pack or packet start code (empty sectors, damage).
            if (!sawPack && pos > maxLeadingGarbage)
                break;
            // In a track the packs begin their sectors: the search stays in one sector and
            // goes on at the next (a fifth of a track's sectors may be empty).
            int64_t chunk = std::min<int64_t>(65536, r.size - pos);
            if (s.cdxa)
                chunk = std::min<int64_t>(chunk, sectorPayload - pos % sectorPayload);
            else if (sawPack) // up to the end of the block read (else the bytes are copied)
                chunk = std::min(chunk, std::max<int64_t>(blockBytes - pos % blockBytes, 64));
            const uint8_t* q = r.at(pos, chunk);
            if (!q)
                break;
            int64_t next = -1;
            for (int k = chunk >= 5 ? findStartCodePrefix(q, 1, int(chunk) - 4) : -1; k >= 0;
                 k = findStartCodePrefix(q, k + 1, int(chunk) - 4))
                if (q[k + 3] >= 0xB9 && (inPacks || q[k + 3] == 0xBA)) {
                    next = pos + k;
                    break;
                }
            pos = next >= 0 ? next : pos + std::max<int64_t>(1, s.cdxa ? chunk : chunk - 3);
            continue;
        }
        uint8_t code = p[3];
        if (code == 0xBA) {
            if (r.size - pos < 12)
                break;
            if ((p[4] & 0xC0) == 0x40) {
                error = "it is an MPEG-2 program stream";
                return false;
            }
            if ((p[4] & 0xF0) != 0x20) {
                pos += 1;
                continue;
            }
            inPacks = true;
            if (!sawPack) {
                s.muxRateBytes = ((p[9] & 0x7F) << 15 | p[10] << 7 | p[11] >> 1) * 50;
                firstPack = pos;
            } else if (s.packBytes == 0) {
                s.packBytes = int32_t(pos - firstPack);
            }
            sawPack = true;
            pos += 12;
            continue;
        }
        if (code == 0xB9) {
            pos += 4;
            continue;
        }
        if (r.size - pos < 6)
            break;
        int length = p[4] << 8 | p[5];
        int64_t packetEnd = pos + 6 + length;
        // Audio streams are 0xC0-0xDF, video streams 0xE0-0xEF (ISO/IEC 11172-1, 2.4.4.2).
        if (!sawPack || code < 0xC0 || code > 0xEF) {
            pos = packetEnd;
            continue;
        }
        bool video = code >= 0xE0;
        if (video && s.videoId == 0)
            s.videoId = code;
        if (!video && s.audioId == 0)
            s.audioId = code;
        if (code != s.videoId && code != s.audioId) {
            pos = packetEnd;
            continue;
        }
        const uint8_t* h = r.at(pos, std::min<int64_t>(6 + length, r.size - pos));
        if (!h || packetEnd > r.size)
            break;
        int k = 6;
        while (k < 6 + length && k < 6 + 16 && h[k] == 0xFF)
            ++k;
        if (k + 1 < 6 + length && (h[k] & 0xC0) == 0x40)
            k += 2;
        bool hasPts = false;
        int64_t pts = 0;
        if (k < 6 + length) {
            if ((h[k] & 0xF0) == 0x30 && k + 10 <= 6 + length) {
                hasPts = true;
                pts = readStamp(h + k);
                k += 10;
            } else if ((h[k] & 0xF0) == 0x20 && k + 5 <= 6 + length) {
                hasPts = true;
                pts = readStamp(h + k);
                k += 5;
            } else if (h[k] == 0x0F) {
                k += 1;
            }
        }
        int payload = 6 + length - k;
        if (payload > 0) {
            EsPiece piece { video ? s.videoEsBytes : s.audioEsBytes, pos + k, payload, hasPts,
                pts };
            if (video) {
                s.videoPieces.push_back(piece);
                scanner.feed(h + k, payload);
                s.videoEsBytes += payload;
                noteSubheader(s, pos, 1);
            } else {
                s.audioPieces.push_back(piece);
                framer.feed(s, h + k, payload);
                s.audioEsBytes += payload;
                noteSubheader(s, pos, 2);
            }
        }
        pos = packetEnd;
    }
    framer.finish(s, s.audioEsBytes);
    spanFrames.push_back(std::move(framer.frames));
    // A packet that runs on past the span's end belongs to it; the next span starts after.
    endPos = pos;
    if (span + 1 < spans.size() && spans[span + 1].first < pos)
        spans[span + 1].first = s.spans[span + 1].first = pos;
    return true;
}

// A thread's scan of a contiguous run of the spans after the first, on a copy of the source
// reading through blocks of its own.
struct SpanWorker {
    ExactSource source;
    PacketPass pass;
    std::vector<std::pair<int64_t, int64_t>> spans;
    size_t first = 0, last = 0;
    int64_t endPos = 0;
    bool ok = true;
};

// What a scan of the later spans takes from the first span: the streams' ids, the pack size, the
// audio sample rate and where the second span starts (the first moves it past a packet that runs
// on beyond its end). The rest of the source a later scan reads is the same whatever the first
// span held, but for the sector subheaders, which the join takes first found in span order.
struct FirstSpanFacts {
    uint8_t videoId = 0, audioId = 0;
    int32_t packBytes = 0;
    int sampleRate = 0;
    int64_t secondSpanStart = -1;
    bool operator==(const FirstSpanFacts&) const = default;
};

constexpr int scanThreads = 3; // after the first span
constexpr int besideFirstThreads = 5; // beside the first span

FirstSpanFacts factsOf(const ExactSource& s, const std::vector<std::pair<int64_t, int64_t>>& spans)
{
    return { s.videoId, s.audioId, s.packBytes, s.audio.sampleRate,
        spans.size() > 1 ? spans[1].first : -1 };
}

bool laterSpansApply(const ExactSource& s, const std::vector<std::pair<int64_t, int64_t>>& spans,
    const FirstSpanFacts& facts)
{
    constexpr int64_t leastBytes = 2 << 20; // less is not worth the threads
    int64_t bytes = 0;
    for (size_t k = 1; k < spans.size(); ++k)
        bytes += std::min(spans[k].second, s.logicalBytes) - spans[k].first;
    return spans.size() > 2 && bytes >= leastBytes && facts.videoId != 0 && facts.audioId != 0
        && facts.packBytes != 0 && facts.sampleRate != 0;
}

// Workers for the spans after the first, each on a copy of base (a source as the first span left
// it, or as it will leave it) with facts in it.
std::vector<SpanWorker> laterSpanWorkers(const ExactSource& base,
    const std::vector<std::pair<int64_t, int64_t>>& spans, const FirstSpanFacts& facts,
    int64_t firstPack, int threads)
{
    int64_t bytes = 0;
    for (size_t k = 1; k < spans.size(); ++k)
        bytes += std::min(spans[k].second, base.logicalBytes) - spans[k].first;
    std::vector<SpanWorker> workers(static_cast<size_t>(threads));
    // Contiguous runs of spans of about the same size.
    size_t next = 1;
    int64_t share = bytes / threads, taken = 0;
    for (int t = 0; t < threads; ++t) {
        SpanWorker& w = workers[size_t(t)];
        w.first = next;
        while (next < spans.size() && (t == threads - 1 || taken < share * (t + 1))) {
            taken += std::min(spans[next].second, base.logicalBytes) - spans[next].first;
            ++next;
        }
        w.last = next;
        w.source = base;
        w.source.blocks.clear();
        w.source.readClock = 0;
        w.source.recentBlock = 0;
        w.source.videoPieces.clear();
        w.source.audioPieces.clear();
        w.source.videoEsBytes = w.source.audioEsBytes = 0;
        w.source.videoSpanStarts.clear();
        w.source.audioSpanStarts.clear();
        w.source.packBytes = facts.packBytes;
        w.source.videoId = facts.videoId;
        w.source.audioId = facts.audioId;
        w.source.audio.sampleRate = facts.sampleRate;
        w.source.blocks.resize(4); // a scan reads forward: a few blocks are enough
        w.pass.firstPack = firstPack;
        w.pass.sawPack = true;
        w.spans = spans;
    }
    return workers;
}

void runSpanWorker(SpanWorker* w)
{
    LogicalReader r { &w->source, w->source.logicalBytes, {}, 0, 0 };
    std::string error;
    for (size_t k = w->first; w->ok && k < w->last; ++k)
        w->ok = scanSpan(w->source, r, w->spans, k, w->pass, w->endPos, error);
    w->ok = w->ok && w->source.readFailure.empty();
}

// Starts workers [from, end) in threads of their own; false (none left running) when a thread
// cannot be made.
bool startSpanWorkers(
    std::vector<SpanWorker>& workers, size_t from, std::vector<std::thread>& started)
{
    try {
        for (size_t t = from; t < workers.size(); ++t)
            started.emplace_back(runSpanWorker, &workers[t]);
    } catch (const std::exception&) {
        for (std::thread& t : started)
            t.join();
        started.clear();
        return false;
    }
    return true;
}

// Joins the workers' spans to the source's, in order; false (the source untouched) when one of
// them failed or ran on into the next one's span.
bool joinSpanWorkers(ExactSource& s, std::vector<std::pair<int64_t, int64_t>>& spans,
    PacketPass& pass, std::vector<SpanWorker>& workers)
{
    for (const SpanWorker& w : workers)
        if (!w.ok || (w.last < spans.size() && w.first < w.last && w.endPos > spans[w.last].first))
            return false;
    // Joined in order: elementary stream offsets run on from span to span.
    StartCodeScanner& scanner = pass.scanner;
    size_t videoPieces = s.videoPieces.size(), audioPieces = s.audioPieces.size();
    size_t codes = scanner.codes.size();
    for (const SpanWorker& w : workers) {
        videoPieces += w.source.videoPieces.size();
        audioPieces += w.source.audioPieces.size();
        codes += w.pass.scanner.codes.size();
    }
    s.videoPieces.reserve(videoPieces);
    s.audioPieces.reserve(audioPieces);
    scanner.codes.reserve(codes);
    scanner.heads.reserve(codes);
    for (SpanWorker& w : workers) {
        ExactSource& ws = w.source;
        int64_t video = s.videoEsBytes, audio = s.audioEsBytes;
        for (size_t k = w.first + 1; k < w.last; ++k)
            spans[k].first = s.spans[k].first = w.spans[k].first;
        for (int64_t at : ws.videoSpanStarts)
            s.videoSpanStarts.push_back(at + video);
        for (int64_t at : ws.audioSpanStarts)
            s.audioSpanStarts.push_back(at + audio);
        for (EsPiece piece : ws.videoPieces) {
            piece.esOffset += video;
            s.videoPieces.push_back(piece);
        }
        for (EsPiece piece : ws.audioPieces) {
            piece.esOffset += audio;
            s.audioPieces.push_back(piece);
        }
        for (size_t c = 0; c < w.pass.scanner.codes.size(); ++c) {
            scanner.codes.emplace_back(
                w.pass.scanner.codes[c].first + video, w.pass.scanner.codes[c].second);
            scanner.heads.push_back(w.pass.scanner.heads[c]);
        }
        for (std::vector<EsAudioFrame>& frames : w.pass.spanFrames) {
            for (EsAudioFrame& f : frames)
                f.start += audio;
            pass.spanFrames.push_back(std::move(frames));
        }
        static const uint8_t zero[8] = {};
        for (auto [mine, theirs] : { std::pair(s.videoSubheader, ws.videoSubheader),
                 std::pair(s.audioSubheader, ws.audioSubheader),
                 std::pair(s.emptySubheader, ws.emptySubheader) })
            if (std::memcmp(mine, zero, 8) == 0)
                std::memcpy(mine, theirs, 8);
        s.videoEsBytes += ws.videoEsBytes;
        s.audioEsBytes += ws.audioEsBytes;
    }
    // The headers whose bytes ran on into the next span (as one pass would have filled them).
    std::vector<uint8_t> h;
    for (size_t c = 0; c < scanner.codes.size(); ++c) {
        CodeHead& head = scanner.heads[c];
        int64_t at = scanner.codes[c].first + head.have;
        int64_t to = std::min(scanner.codes[c].first + 8, s.videoEsBytes);
        if (head.have < 8 && at < to && readEs(s, s.videoPieces, s.videoEsBytes, at, to, h))
            for (uint8_t b : h)
                head.bytes[head.have++] = b;
    }
    return true;
}

// The spans after the first, scanned by a few threads at once (each with a copy of the source
// as the first span left it) and joined in order: the same index as one pass over them. Only
// where nothing a later span finds depends on the spans before it: both streams, the pack size
// and the audio sample rate are known from the first span. False (the source untouched) when it
// does not apply or a thread met anything else than packets that end inside their span (a
// refusal, a read failure, a packet running on into the next thread's span): the spans are then
// scanned one after the other.
bool scanSpansInParallel(
    ExactSource& s, std::vector<std::pair<int64_t, int64_t>>& spans, PacketPass& pass)
{
    FirstSpanFacts facts = factsOf(s, spans);
    if (!pass.sawPack || !laterSpansApply(s, spans, facts))
        return false;
    std::vector<SpanWorker> workers
        = laterSpanWorkers(s, spans, facts, pass.firstPack, scanThreads);
    std::vector<std::thread> started;
    if (!startSpanWorkers(workers, 1, started))
        return false;
    runSpanWorker(&workers[0]);
    for (std::thread& t : started)
        t.join();
    return joinSpanWorkers(s, spans, pass, workers);
}

// Indexes the packs of the spans (logical bytes; the first begins the stream) afresh. Returns 1
// done, 0 refused (error says why), -1 when the stamps of a later span disagree with the pictures
// or frames counted.
int indexSpansRead(
    ExactSource& s, std::vector<std::pair<int64_t, int64_t>> spans, std::string& error)
{
    // What the index before this one found at the stream's head, which this one's first span
    // begins with too.
    FirstSpanFacts expected = factsOf(s, spans);
    s.videoPieces.clear();
    s.audioPieces.clear();
    s.videoEsBytes = s.audioEsBytes = 0;
    s.video = EsVideo {};
    s.audio = EsAudio {};
    s.videoSpanStarts.clear();
    s.audioSpanStarts.clear();
    s.hasVideoPts = s.hasAudioPts = false;
    s.videoId = s.audioId = 0;
    s.muxRateBytes = s.packBytes = 0;
    s.spans = spans;
    s.complete = spans.size() == 1 && spans[0].first == 0 && spans[0].second >= s.logicalBytes;
    LogicalReader r { &s, s.logicalBytes, {}, 0, 0 };

    PacketPass pass;
    // The later spans are scanned beside the first from what the index before found at the head;
    // their scans are kept when the first span finds the same (else they are scanned again).
    std::vector<SpanWorker> ahead;
    std::vector<std::thread> aheadThreads;
    if (laterSpansApply(s, spans, expected)) {
        ahead = laterSpanWorkers(s, spans, expected, -1, besideFirstThreads);
        if (!startSpanWorkers(ahead, 0, aheadThreads))
            ahead.clear();
    }
    auto joinAhead = [&] {
        for (std::thread& t : aheadThreads)
            t.join();
        aheadThreads.clear();
    };
    for (size_t span = 0; span < spans.size(); ++span) {
        int64_t endPos = 0;
        if (!scanSpan(s, r, spans, span, pass, endPos, error)) {
            joinAhead();
            return 0;
        }
        if (span != 0)
            continue;
        if (!ahead.empty()) {
            joinAhead();
            if (pass.sawPack && s.readFailure.empty() && factsOf(s, spans) == expected
                && joinSpanWorkers(s, spans, pass, ahead))
                break;
            ahead.clear();
        }
        if (spans.size() > 2 && scanSpansInParallel(s, spans, pass))
            break;
    }
    StartCodeScanner& scanner = pass.scanner;
    std::vector<std::vector<EsAudioFrame>>& spanFrames = pass.spanFrames;
    if (!pass.sawPack) {
        error = "it is no MPEG-1 system stream";
        return 0;
    }
    if (s.cdxa) {
        // An empty sector's subheader: the first sector among the first few thousand whose
        // pack carries neither stream.
        uint8_t sector[sectorBytes];
        int64_t last = std::min(s.fileBytes, s.cdxaDataOffset + int64_t(4096) * sectorBytes);
        for (int64_t at = s.cdxaDataOffset; at + sectorBytes <= last; at += sectorBytes) {
            if (!fileBytesInto(s, at, sectorBytes, sector))
                break;
            if (sector[24] == 0 && sector[25] == 0 && sector[26] == 0 && sector[27] == 0) {
                std::memcpy(s.emptySubheader, sector + 16, 8);
                break;
            }
        }
    }
    if (s.videoId != 0 && !buildVideo(s, scanner.codes, scanner.heads, error))
        return s.complete ? 0 : -1;
    findFirstStamps(s);
    if (!indexAudioSpans(s, spanFrames) || !placeVideoSpans(s, scanner.codes))
        return -1;
    findFirstStamps(s);
    // A stream without video is cut at its audio frames.
    if (s.videoId == 0 && (s.audio.frames.empty() || !s.hasAudioPts)) {
        error = s.audioId == 0 ? "it carries neither video nor audio"
                               : "it carries no video and its audio has no time stamps";
        return s.complete ? 0 : -1;
    }
    return 1;
}

// The same, refused when a read of the file came short (it shrank while it was read).
int indexSpans(ExactSource& s, std::vector<std::pair<int64_t, int64_t>> spans, std::string& error)
{
    int done = indexSpansRead(s, std::move(spans), error);
    if (!s.readFailure.empty()) {
        error = s.readFailure;
        return 0;
    }
    return done;
}

// The first video stamp at or after logical byte at (within 1 MB), in ticks after the stream's
// first picture, or INT64_MIN.
int64_t videoStampFrom(ExactSource& s, int64_t at)
{
    LogicalReader r { &s, s.logicalBytes, {}, 0, 0, true };
    std::vector<uint8_t> chunk(65536 + 32);
    for (int64_t from = at; from < std::min(s.logicalBytes, at + (1 << 20)); from += 65536) {
        int64_t n = std::min<int64_t>(int64_t(chunk.size()), s.logicalBytes - from);
        if (n < 16 || !r.readLogical(from, n, chunk.data()))
            return INT64_MIN;
        for (int64_t i = 0; i + 16 <= n && i < 65536; ++i) {
            const uint8_t* p = chunk.data() + i;
            if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != s.videoId)
                continue;
            int length = p[4] << 8 | p[5];
            int k = 6;
            while (k < 6 + 16 && k + 5 < n - i && p[k] == 0xFF)
                ++k;
            if ((p[k] & 0xC0) == 0x40)
                k += 2;
            if (k + 5 <= std::min<int64_t>(6 + length, n - i) && (p[k] & 0xE0) == 0x20)
                return stampDifference(readStamp(p + k), s.firstVideoPts);
        }
    }
    return INT64_MIN;
}

// A logical byte offset near where the video of time t (ticks after the stream's first
// picture) is multiplexed: the last probed offset whose first stamp is before t (before), or the
// first whose stamp is after it.
int64_t offsetOfTime(ExactSource& s, double t, bool before)
{
    int64_t lo = 0, hi = s.logicalBytes;
    double tLo = 0, tHi = double(s.video.pictureCount) * picturePeriodTicks(s.video.sequence);
    for (int i = 0; i < 64 && hi - lo > 65536; ++i) {
        // Guess by the bytes per tick of the bracket, kept within its middle three quarters.
        double f = tHi > tLo ? (t - tLo) / (tHi - tLo) : 0.5;
        f = std::clamp(f, 0.125, 0.875);
        int64_t mid = lo + int64_t(double(hi - lo) * f);
        int64_t stamp = videoStampFrom(s, mid);
        if (stamp != INT64_MIN && double(stamp) <= t) {
            lo = mid;
            tLo = double(stamp);
        } else {
            hi = mid;
            if (stamp != INT64_MIN)
                tHi = double(stamp);
        }
    }
    return before ? lo : hi;
}

// Whether the index holds what a cut of a clip reads: its groups of pictures from the one
// before its first (the reference of leading B pictures) through the one of its last, one after
// the other, and the audio frames beside them.
bool covers(const ExactSource& s, int64_t first, int64_t last)
{
    const EsVideo& v = s.video;
    int ga = gopOfDisplay(v, first), gb = gopOfDisplay(v, last);
    if (ga < 0 || gb < 0)
        return false;
    if (!v.gops[size_t(ga)].closed && v.gops[size_t(ga)].firstDisplay > 0) {
        if (ga == 0)
            return false;
        --ga;
    }
    for (int g = ga; g < gb; ++g)
        if (v.gops[size_t(g + 1)].firstDisplay
            != v.gops[size_t(g)].firstDisplay + v.gops[size_t(g)].pictureCount)
            return false;
    double period = picturePeriodTicks(v.sequence), framePeriod = audioFramePeriodTicks(s.audio);
    if (s.audio.frames.empty() || framePeriod <= 0 || !s.hasAudioPts)
        return true;
    double offset = double(stampDifference(s.firstVideoPts, s.firstAudioPts));
    int64_t frames = int64_t(s.audio.frames.size());
    int64_t k0 = std::clamp<int64_t>(
        int64_t(std::floor((offset + double(first) * period) / framePeriod)) - 2, 0, frames);
    int64_t k1 = std::clamp<int64_t>(
        int64_t(std::ceil((offset + double(last + 1) * period) / framePeriod)) + 2, 0, frames);
    for (int64_t k = k0; k < k1; ++k)
        if (s.audio.frames[size_t(k)].start < 0)
            return false;
    return true;
}

// Whether the video stamps run on evenly through the stream: probed at 32 places, each later
// than the one before (by no less than 2 s back, for pictures shown out of coded order) and no
// step far longer than the others, up to the picture count the tail gives. A stream joined from
// pieces whose clocks start again, or jump, is indexed whole: its pictures are counted.
bool stampsRunEvenly(ExactSource& s)
{
    const int probes = 32;
    const double period = picturePeriodTicks(s.video.sequence);
    std::vector<int64_t> stamps;
    for (int k = 0; k < probes; ++k) {
        int64_t stamp = videoStampFrom(s, s.logicalBytes * k / probes);
        if (stamp != INT64_MIN)
            stamps.push_back(stamp);
    }
    stamps.push_back(int64_t(double(s.video.pictureCount) * period));
    std::vector<int64_t> steps;
    for (size_t k = 1; k < stamps.size(); ++k) {
        if (stamps[k] < stamps[k - 1] - 2 * 90000)
            return false;
        steps.push_back(stamps[k] - stamps[k - 1]);
    }
    if (steps.size() < 4)
        return false;
    std::vector<int64_t> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    int64_t median = std::max<int64_t>(sorted[sorted.size() / 2], 0);
    for (int64_t step : steps)
        if (step > 8 * median + 10 * 90000)
            return false;
    return true;
}

bool indexWhole(ExactSource& s, std::string& error)
{
    return indexSpans(s, { { 0, s.logicalBytes } }, error) == 1;
}

} // namespace

bool coverExactClips(
    ExactSource& s, const std::vector<std::pair<int64_t, int64_t>>& clips, std::string& error)
{
    if (s.complete)
        return true;
    double period = picturePeriodTicks(s.video.sequence);
    // Seconds read before and after each clip: its groups and the audio multiplexed beside them.
    for (double before = 4, after = 3; before <= 16; before *= 2, after *= 2) {
        std::vector<std::pair<int64_t, int64_t>> spans
            = { { 0, headBytes }, { s.logicalBytes - tailBytes, s.logicalBytes } };
        for (auto [first, last] : clips) {
            double t0 = double(first) * period - before * 90000;
            double t1 = double(last + 1) * period + after * 90000;
            spans.push_back(
                { t0 <= 0 ? 0 : offsetOfTime(s, t0, true), offsetOfTime(s, t1, false) });
        }
        // Spans in file order; those that overlap or lie close to each other as one.
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<int64_t, int64_t>> merged;
        int64_t total = 0;
        for (auto span : spans) {
            if (!merged.empty() && span.first <= merged.back().second + spanGap)
                merged.back().second = std::max(merged.back().second, span.second);
            else
                merged.push_back(span);
        }
        for (auto [a, b] : merged)
            total += b - a;
        if (total > s.logicalBytes * 7 / 10)
            break;
        int done = indexSpans(s, merged, error);
        if (done == 0)
            return false;
        if (done < 0)
            break;
        bool all = true;
        for (auto [first, last] : clips)
            all = all && covers(s, first, last);
        if (all)
            return true;
    }
    return indexWhole(s, error);
}

bool openExactSource(FILE* file, const std::string& name, ExactSource& s, std::string& error)
{
    s = ExactSource {};
    s.path = name;
    s.file = file;
    // Pictures are found by their byte positions, and the input is read more than once.
    if (const char* what = describeNonFile(file)) {
        error = std::string("it is not a regular file but ") + what
            + ": clips are cut from a file, by their byte positions";
        return false;
    }
    std::fseek(s.file, 0, SEEK_END);
    s.fileBytes = std::ftell(s.file);
    detectSectors(s);
    s.logicalBytes
        = s.cdxa ? (s.fileBytes - s.cdxaDataOffset) / sectorBytes * sectorPayload : s.fileBytes;
    // A long stream is indexed at its head and tail first (the rest as the clips need it).
    bool done = false;
    if (s.logicalBytes > 4 * (headBytes + tailBytes)) {
        std::string ignored;
        done = indexSpans(
                   s, { { 0, headBytes }, { s.logicalBytes - tailBytes, s.logicalBytes } }, ignored)
                == 1
            && s.videoId != 0 && stampsRunEvenly(s);
    }
    if (!done && !indexWhole(s, error)) {
        closeExactSource(s);
        return false;
    }
    return true;
}
