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

struct Scanner {
    StreamIndex& index;
    // Video start-code scanner state, carried across packets.
    uint32_t shift = 0xFFFFFFFF;
    int64_t packHistory[4] = { 0, 0, 0, 0 };
    int pendingCode = -1;
    int pendingNeeded = 0;
    int pendingCount = 0;
    uint8_t pendingBytes[8] = {};
    int64_t pendingPack = 0;
    bool sequencePending = false;
    int64_t sequencePack = 0;
    int64_t pictures = 0;

    explicit Scanner(StreamIndex& i)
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

    // Feeds video elementary stream bytes; pack is the byte position answered for a group that
    // starts here, or -1 to use the file offset of each start code (a bare video stream).
    void feedVideo(const uint8_t* p, size_t n, int64_t pack, int64_t fileOffset)
    {
        for (size_t i = 0; i < n; i++) {
            uint8_t byte = p[i];
            if (pendingCode >= 0) {
                pendingBytes[pendingCount++] = byte;
                if (pendingCount == pendingNeeded) {
                    handleCode(pendingCode, pendingBytes, pendingPack);
                    pendingCode = -1;
                }
            }
            packHistory[0] = packHistory[1];
            packHistory[1] = packHistory[2];
            packHistory[2] = packHistory[3];
            packHistory[3] = pack >= 0 ? pack : fileOffset + int64_t(i);
            shift = (shift << 8) | byte;
            if ((shift & 0xFFFFFF00) == 0x00000100) {
                int code = byte;
                int needed = bytesNeeded(code);
                pendingCode = -1;
                if (needed == 0)
                    handleCode(code, nullptr, packHistory[1]);
                else if (needed > 0) {
                    pendingCode = code;
                    pendingNeeded = needed;
                    pendingCount = 0;
                    pendingPack = packHistory[1];
                }
            }
        }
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

// Walks packs and packets of one region of a system stream. sectorOffset >= 0 answers every group
// starting in the region with that offset (a raw sector); otherwise with its pack's offset.
void walkSystemRegion(Scanner& s, const uint8_t* data, size_t begin, size_t end, int64_t baseOffset,
    int64_t sectorOffset, int64_t& currentPack)
{
    StreamIndex& index = s.index;
    size_t pos = findStartCode(data, begin, end);
    while (pos + 4 <= end) {
        uint32_t code = 0x100 | data[pos + 3];
        if (code == packStartCode) {
            currentPack = sectorOffset >= 0 ? sectorOffset : baseOffset + int64_t(pos);
            size_t length = 12;
            if (pos + 5 <= end && (data[pos + 4] & 0xC0) == 0x40) {
                if (pos + 14 > end)
                    break;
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
                break;
            size_t length = readBe16(data + pos + 4);
            size_t payloadEnd = std::min(end, pos + 6 + length);
            uint8_t id = data[pos + 3];
            bool video = (id & 0xF0) == 0xE0;
            bool audio = (id & 0xE0) == 0xC0;
            if (video || audio) {
                int header = packetHeaderLength(data + pos + 6, payloadEnd - (pos + 6));
                if (header >= 0) {
                    size_t at = pos + 6 + size_t(header);
                    if (video)
                        s.feedVideo(
                            data + at, payloadEnd - at, currentPack, baseOffset + int64_t(at));
                    else if (index.audioBitRate == 0) {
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

void finish(StreamIndex& index, const Scanner& s)
{
    index.frameCount = s.pictures;
    std::sort(index.keyFrames.begin(), index.keyFrames.end());
    index.keyFrames.erase(
        std::unique(index.keyFrames.begin(), index.keyFrames.end()), index.keyFrames.end());
    for (const GopEntry& g : index.gops)
        index.maxGopFrames = std::max(index.maxGopFrames, g.frameCount);
}

} // namespace

bool indexMovieBytes(const uint8_t* data, size_t size, StreamIndex& index)
{
    index = StreamIndex {};
    index.fileBytes = int64_t(size);
    if (indexFlic(data, size, index))
        return true;
    Scanner scanner(index);
    int64_t currentPack = 0;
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
        index.container = MovieContainer::cdxaSectors;
        index.cdxaDataOffset = int64_t(dataOffset);
        for (size_t sector = dataOffset; sector + cdxaSectorBytes <= size;
             sector += cdxaSectorBytes) {
            static const uint8_t sync[12]
                = { 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0 };
            if (memcmp(data + sector, sync, sizeof sync) != 0)
                continue;
            size_t payload = sector + cdxaSectorHeaderBytes;
            walkSystemRegion(scanner, data, payload, payload + cdxaPayloadBytes, 0, int64_t(sector),
                currentPack);
        }
    } else {
        size_t first = findStartCode(data, 0, std::min(size, size_t(65536)));
        if (first + 4 > size)
            return false;
        if (data[first + 3] == 0xBA) {
            index.container = MovieContainer::mpegSystem;
            walkSystemRegion(scanner, data, first, size, 0, -1, currentPack);
        } else if (data[first + 3] == sequenceHeaderCode) {
            index.container = MovieContainer::mpegVideo;
            scanner.feedVideo(data + first, size - first, -1, int64_t(first));
        } else {
            return false;
        }
    }
    finish(index, scanner);
    if (index.frameCount == 0 || index.framesPerSecond <= 0) {
        index.container = MovieContainer::unknown;
        return false;
    }
    return true;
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
