// Builds the movie index: a bounded walk over MPEG-1 packs and packets (ISO/IEC 11172-1) feeding a
// start-code scanner of the video elementary stream (ISO/IEC 11172-2), or the FLIC file header.
#include "driver/stream_index.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t packStartCode = 0x1BA;
constexpr uint32_t systemHeaderCode = 0x1BB;
constexpr uint32_t endCode = 0x1B9;
constexpr uint8_t sequenceHeaderCode = 0xB3;
constexpr uint8_t gopCode = 0xB8;
constexpr uint8_t pictureCode = 0x00;

uint32_t readBe16(const uint8_t* p)
{
    return (uint32_t(p[0]) << 8) | p[1];
}
uint32_t readLe16(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}
uint32_t readLe32(const uint8_t* p)
{
    return readLe16(p) | (readLe16(p + 2) << 16);
}

// ISO/IEC 11172-2, frame_rate_code.
double frameRateOfCode(int code)
{
    static const double rates[16] = { 0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50,
        60000.0 / 1001, 60, 0, 0, 0, 0, 0, 0, 0 };
    return rates[code & 15];
}

// ISO/IEC 11172-3 and 13818-3 bit rate tables in kbit/s, by [lsf][layer - 1][index].
int64_t audioBitRateOf(const uint8_t* h)
{
    static const int16_t table[2][3][16]
        = { { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0 },
                { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0 },
                { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 } },
              { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0 },
                  { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
                  { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 } } };
    int lsf = (h[1] & 0x08) ? 0 : 1;
    int layerBits = (h[1] >> 1) & 3;
    if (layerBits == 0)
        return 0;
    int layer = 4 - layerBits;
    return int64_t(table[lsf][layer - 1][h[2] >> 4]) * 1000;
}

// Start codes of the video elementary stream, carried across packets: the last three bytes of
// the stream so far (a start code split over packets) and the header bytes still missing after a
// sequence header or picture start code.
struct VideoScanner {
    StreamIndex& index;
    uint8_t tail[3] = {};
    int64_t tailPack[3] = {};
    int tailCount = 0;
    int pendingCode = -1;
    int pendingNeeded = 0;
    int pendingCount = 0;
    uint8_t pendingBytes[8] = {};
    int64_t pendingPack = 0;
    bool sequencePending = false;
    int64_t sequencePack = 0;
    int64_t pictures = 0;
    int64_t fed = 0; // bytes of the elementary stream before the current packet
    int64_t headerEnd = 0; // end of the last start code's header bytes in the elementary stream

    explicit VideoScanner(StreamIndex& i)
        : index(i)
    {
    }

    void startGop(int64_t pack)
    {
        index.gops.push_back({ sequencePending ? sequencePack : pack, pictures, 0 });
        sequencePending = false;
    }

    void handleCode(int code, const uint8_t* b, int64_t pack)
    {
        if (code == sequenceHeaderCode) {
            if (index.width == 0) {
                index.width = int((b[0] << 4) | (b[1] >> 4));
                index.height = int(((b[1] & 15) << 8) | b[2]);
                index.framesPerSecond = frameRateOfCode(b[3] & 15);
                uint32_t bitRate = (uint32_t(b[4]) << 10) | (uint32_t(b[5]) << 2) | (b[6] >> 6);
                index.videoBitRate = bitRate == 0x3FFFF ? 0 : int64_t(bitRate) * 400;
            }
            sequencePending = true;
            sequencePack = pack;
        } else if (code == gopCode) {
            startGop(pack);
        } else if (code == pictureCode) {
            if (index.gops.empty())
                startGop(pack);
            GopEntry& gop = index.gops.back();
            int temporalReference = int((b[0] << 2) | (b[1] >> 6));
            int codingType = (b[1] >> 3) & 7;
            if (codingType == 1)
                index.keyFrames.push_back(gop.firstFrame + temporalReference);
            gop.frameCount += 1;
            pictures += 1;
            index.frameCount = pictures;
            sequencePending = false;
        }
    }

    static int bytesNeeded(int code)
    {
        if (code == sequenceHeaderCode)
            return 7;
        if (code == pictureCode)
            return 2;
        if (code == gopCode)
            return 0;
        return -1;
    }

    // A start code whose prefix begins at byte `start` of the elementary stream and whose header
    // bytes begin at p[at] (possibly at or past n). A prefix inside the header bytes of the code
    // before is part of that header, not a start code.
    void startCode(int code, int64_t pack, const uint8_t* p, size_t n, size_t at, int64_t start)
    {
        if (start < headerEnd)
            return;
        pendingCode = -1;
        int needed = bytesNeeded(code);
        headerEnd = start + 4 + std::max(needed, 0);
        if (needed < 0)
            return;
        if (at + size_t(needed) <= n) {
            handleCode(code, p + at, pack);
            return;
        }
        pendingCode = code;
        pendingNeeded = needed;
        pendingCount = 0;
        pendingPack = pack;
        for (size_t i = at; i < n; i++)
            pendingBytes[pendingCount++] = p[i];
    }

    // Feeds video elementary stream bytes; pack is the byte position answered for a group that
    // starts here, or -1 to use the file offset of each start code (a bare video stream).
    void feed(const uint8_t* p, size_t n, int64_t pack, int64_t fileOffset)
    {
        if (n == 0)
            return;
        auto packAt = [&](size_t i) { return pack >= 0 ? pack : fileOffset + int64_t(i); };
        // Header bytes of a start code in an earlier packet.
        if (pendingCode >= 0) {
            size_t take = std::min(n, size_t(pendingNeeded - pendingCount));
            memcpy(pendingBytes + pendingCount, p, take);
            pendingCount += int(take);
            if (pendingCount == pendingNeeded) {
                int code = pendingCode;
                pendingCode = -1;
                handleCode(code, pendingBytes, pendingPack);
            }
        }
        // Start codes that begin in the last bytes of earlier packets.
        if (tailCount > 0) {
            uint8_t joined[6];
            int64_t joinedPack[6];
            int count = 0;
            for (int i = 0; i < tailCount; i++) {
                joinedPack[count] = tailPack[i];
                joined[count++] = tail[i];
            }
            for (size_t i = 0; i < n && count < 6; i++) {
                joinedPack[count] = packAt(i);
                joined[count++] = p[i];
            }
            for (int s = 0; s < tailCount && s + 4 <= count; s++)
                if (joined[s] == 0 && joined[s + 1] == 0 && joined[s + 2] == 1)
                    startCode(joined[s + 3], joinedPack[s], p, n, size_t(s + 4 - tailCount),
                        fed - tailCount + s);
        }
        // Start codes inside this packet: a byte 01 after two zero bytes.
        for (size_t from = 2; from < n;) {
            const void* hit = memchr(p + from, 0x01, n - from);
            if (!hit)
                break;
            size_t j = size_t(static_cast<const uint8_t*>(hit) - p);
            if (p[j - 1] == 0 && p[j - 2] == 0 && j + 1 < n)
                startCode(p[j + 1], packAt(j - 2), p, n, j + 2, fed + int64_t(j) - 2);
            from = j + 1;
        }
        // Keep the last three bytes of the stream for a start code split over packets.
        uint8_t keep[3];
        int64_t keepPack[3];
        int kept = 0;
        size_t fromPacket = std::min(n, size_t(3));
        for (int i = std::max(0, tailCount - int(3 - fromPacket)); i < tailCount; i++) {
            keepPack[kept] = tailPack[i];
            keep[kept++] = tail[i];
        }
        for (size_t i = n - fromPacket; i < n; i++) {
            keepPack[kept] = packAt(i);
            keep[kept++] = p[i];
        }
        memcpy(tail, keep, size_t(kept));
        memcpy(tailPack, keepPack, sizeof(int64_t) * size_t(kept));
        tailCount = kept;
        fed += int64_t(n);
    }
};

// Offset of the next 00 00 01 prefix at or after pos, or end.
size_t findStartCode(const uint8_t* data, size_t pos, size_t end)
{
    while (pos + 3 <= end) {
        const void* hit = memchr(data + pos + 2, 0x01, end - pos - 2);
        if (!hit)
            return end;
        size_t at = size_t(static_cast<const uint8_t*>(hit) - data);
        if (data[at - 1] == 0 && data[at - 2] == 0)
            return at - 2;
        pos = at - 1;
    }
    return end;
}

// Length of the MPEG-1 (or MPEG-2 PES) packet header after the 6 bytes of start code and length,
// or -1 when it does not fit in the packet.
int packetHeaderLength(const uint8_t* p, size_t n)
{
    size_t i = 0;
    if (n >= 3 && (p[0] & 0xC0) == 0x80) // ISO/IEC 13818-1 PES header
        return int(3 + p[2]) <= int(n) ? int(3 + p[2]) : -1;
    while (i < n && i < 16 && p[i] == 0xFF)
        i++;
    if (i < n && (p[i] & 0xC0) == 0x40)
        i += 2;
    if (i >= n)
        return -1;
    if ((p[i] & 0xF0) == 0x20)
        i += 5;
    else if ((p[i] & 0xF0) == 0x30)
        i += 10;
    else if (p[i] == 0x0F)
        i += 1;
    else
        return -1;
    return i <= n ? int(i) : -1;
}

// Walks packs and packets of one region of a system stream by their lengths, from begin until a
// packet starts at or after limit or the region ends at end; returns where it stopped. Only the
// payloads of video packets are searched for start codes. sectorOffset >= 0 answers every group
// starting in the region with that offset (a raw sector); otherwise with its pack's offset.
size_t walkSystemRegion(VideoScanner& s, const uint8_t* data, size_t begin, size_t end,
    size_t limit, int64_t sectorOffset, int64_t& currentPack)
{
    StreamIndex& index = s.index;
    size_t pos = findStartCode(data, begin, end);
    for (;;) {
        if (pos + 4 > end)
            return end;
        if (pos >= limit)
            return pos;
        uint32_t code = 0x100 | data[pos + 3];
        if (code == packStartCode) {
            currentPack = sectorOffset >= 0 ? sectorOffset : int64_t(pos);
            size_t length = 12;
            if (pos + 5 <= end && (data[pos + 4] & 0xC0) == 0x40) {
                if (pos + 14 > end)
                    return end;
                length = 14 + (data[pos + 13] & 7);
                if (index.systemBitRate == 0)
                    index.systemBitRate
                        = int64_t((uint32_t(data[pos + 10]) << 14) | (uint32_t(data[pos + 11]) << 6)
                              | (data[pos + 12] >> 2))
                        * 400;
            } else if (pos + 12 <= end && index.systemBitRate == 0) {
                index.systemBitRate = int64_t(((uint32_t(data[pos + 9]) & 0x7F) << 15)
                                          | (uint32_t(data[pos + 10]) << 7) | (data[pos + 11] >> 1))
                    * 400;
            }
            pos += length;
        } else if (code == endCode) {
            pos += 4;
        } else if (code >= systemHeaderCode) {
            if (pos + 6 > end)
                return end;
            size_t length = readBe16(data + pos + 4);
            size_t payloadEnd = std::min(end, pos + 6 + length);
            uint8_t id = data[pos + 3];
            bool video = (id & 0xF0) == 0xE0;
            bool audio = (id & 0xE0) == 0xC0;
            if (video || (audio && index.audioBitRate == 0)) {
                int header = packetHeaderLength(data + pos + 6, payloadEnd - (pos + 6));
                if (header >= 0) {
                    size_t at = pos + 6 + size_t(header);
                    if (video)
                        s.feed(data + at, payloadEnd - at, currentPack, int64_t(at));
                    else {
                        for (size_t i = at; i + 3 <= payloadEnd; i++) {
                            if (data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0) {
                                index.audioBitRate = audioBitRateOf(data + i);
                                break;
                            }
                        }
                    }
                }
            }
            pos = payloadEnd;
        } else {
            pos += 3; // a stray prefix: resynchronise on the next start code
        }
        pos = findStartCode(data, pos, end);
    }
}

bool indexFlic(const uint8_t* data, size_t size, StreamIndex& index)
{
    if (size < 128)
        return false;
    uint32_t magic = readLe16(data + 4);
    if (magic != 0xAF11 && magic != 0xAF12)
        return false;
    index.container = MovieContainer::flic;
    index.frameCount = readLe16(data + 6);
    index.width = int(readLe16(data + 8));
    index.height = int(readLe16(data + 10));
    uint32_t speed = readLe32(data + 16);
    if (magic == 0xAF11) // jiffies of 1/70 s
        index.framesPerSecond = 70.0 / (speed ? speed : 5);
    else // milliseconds
        index.framesPerSecond = 1000.0 / (speed ? speed : 70);
    index.gops.clear();
    return index.frameCount > 0;
}

void finish(StreamIndex& index)
{
    std::sort(index.keyFrames.begin(), index.keyFrames.end());
    index.keyFrames.erase(
        std::unique(index.keyFrames.begin(), index.keyFrames.end()), index.keyFrames.end());
    for (const GopEntry& g : index.gops)
        index.maxGopFrames = std::max(index.maxGopFrames, g.frameCount);
    if (index.frameCount == 0 || index.framesPerSecond <= 0)
        index.container = MovieContainer::unknown;
}

const uint8_t sectorSync[12] = { 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0 };

} // namespace

struct StreamScanner::State {
    VideoScanner video;
    int64_t currentPack = 0;
    explicit State(StreamIndex& index)
        : video(index)
    {
    }
};

StreamScanner::StreamScanner(const uint8_t* data, size_t size)
    : data_(data)
    , size_(size)
    , state_(std::make_unique<State>(index_))
{
    index_.fileBytes = int64_t(size);
    if (indexFlic(data, size, index_)) {
        done_ = true;
        position_ = size;
        return;
    }
    index_ = StreamIndex {};
    index_.fileBytes = int64_t(size);
    if (size >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "CDXA", 4) == 0) {
        // RIFF chunks up to "data"; its payload is the raw sectors.
        size_t dataOffset = 44;
        for (size_t pos = 12; pos + 8 <= size && pos < 4096;) {
            uint32_t chunkSize = readLe32(data + pos + 4);
            if (memcmp(data + pos, "data", 4) == 0) {
                dataOffset = pos + 8;
                break;
            }
            pos += 8 + size_t(chunkSize) + (chunkSize & 1);
        }
        index_.container = MovieContainer::cdxaSectors;
        index_.cdxaDataOffset = int64_t(dataOffset);
        position_ = std::min(dataOffset, size);
        return;
    }
    size_t first = findStartCode(data, 0, std::min(size, size_t(65536)));
    if (first + 4 <= size && data[first + 3] == 0xBA)
        index_.container = MovieContainer::mpegSystem;
    else if (first + 4 <= size && data[first + 3] == sequenceHeaderCode)
        index_.container = MovieContainer::mpegVideo;
    if (index_.container == MovieContainer::unknown) {
        done_ = true;
        position_ = size;
        return;
    }
    position_ = first;
}

StreamScanner::~StreamScanner() = default;

bool StreamScanner::scan(size_t pieceBytes)
{
    if (done_)
        return true;
    const size_t before = position_;
    size_t limit = position_ + std::max<size_t>(pieceBytes, 1);
    if (limit > size_ || limit < position_)
        limit = size_;
    switch (index_.container) {
    case MovieContainer::cdxaSectors:
        while (position_ + cdxaSectorBytes <= size_ && position_ < limit) {
            if (memcmp(data_ + position_, sectorSync, sizeof sectorSync) == 0) {
                size_t payload = position_ + cdxaSectorHeaderBytes;
                walkSystemRegion(state_->video, data_, payload, payload + cdxaPayloadBytes,
                    payload + cdxaPayloadBytes, int64_t(position_), state_->currentPack);
            }
            position_ += cdxaSectorBytes;
        }
        if (position_ + cdxaSectorBytes > size_)
            position_ = size_;
        break;
    case MovieContainer::mpegSystem:
        position_ = walkSystemRegion(
            state_->video, data_, position_, size_, limit, -1, state_->currentPack);
        break;
    case MovieContainer::mpegVideo:
        state_->video.feed(data_ + position_, limit - position_, -1, int64_t(position_));
        position_ = limit;
        break;
    default:
        position_ = size_;
        break;
    }
    if (position_ <= before)
        position_ = size_; // no way on: the rest is not a stream
    if (position_ >= size_) {
        done_ = true;
        finish(index_);
    }
    return done_;
}

bool indexMovieBytes(const uint8_t* data, size_t size, StreamIndex& index)
{
    StreamScanner scanner(data, size);
    scanner.scan(size);
    index = scanner.index();
    return scanner.recognised();
}

bool indexMovieFile(const std::string& path, StreamIndex& index)
{
    index = StreamIndex {};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st { };
    bool ok = false;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        size_t size = size_t(st.st_size);
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            madvise(map, size, MADV_SEQUENTIAL);
            ok = indexMovieBytes(static_cast<const uint8_t*>(map), size, index);
            munmap(map, size);
        }
    }
    ::close(fd);
    return ok;
}

int64_t bytePositionOfFrame(const StreamIndex& index, int64_t frame)
{
    if (index.gops.empty())
        return 0;
    // Groups are in stream order with ascending first frames.
    auto it = std::upper_bound(index.gops.begin(), index.gops.end(), frame,
        [](int64_t f, const GopEntry& g) { return f < g.firstFrame; });
    if (it == index.gops.begin())
        return index.gops.front().packOffset;
    return std::prev(it)->packOffset;
}

int64_t frameOfBytePosition(const StreamIndex& index, int64_t offset)
{
    int64_t frame = 0;
    for (const GopEntry& g : index.gops) {
        if (g.packOffset > offset)
            break;
        frame = g.firstFrame;
    }
    return frame;
}

int64_t keyFrameAfter(const StreamIndex& index, int64_t frame, int64_t n)
{
    if (index.keyFrames.empty() || n < 1)
        return frame;
    auto it = std::upper_bound(index.keyFrames.begin(), index.keyFrames.end(), frame);
    int64_t available = index.keyFrames.end() - it;
    if (available == 0)
        return index.keyFrames.back() > frame ? index.keyFrames.back() : frame;
    return *(it + std::min(n, available) - 1);
}
