// The background scan of a movie file (see background_index.h).
#include "driver/background_index.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first piece is small, so that the stream's figures come at once.
constexpr size_t firstPieceBytes = 256 * 1024;
// stop_ is looked at only between pieces, so this size also bounds how much is still scanned after
// a stop.
constexpr size_t pieceBytes = 4 * 1024 * 1024;
// Zero means no override. They are atomic because a test sets them while the scan thread may be
// reading.
std::atomic<size_t> testPieceBytes { 0 };
std::atomic<int> testPauseMicroseconds { 0 };

} // namespace

void BackgroundIndex::setPacingForTesting(size_t bytes, int pauseMicroseconds)
{
    testPieceBytes = bytes;
    testPauseMicroseconds = pauseMicroseconds;
}

BackgroundIndex::BackgroundIndex(std::function<void()> progress)
    : progress_(std::move(progress))
{
}

BackgroundIndex::~BackgroundIndex()
{
    // The join waits until the piece being scanned is finished. The scanner goes before the
    // mapping it reads from. run() unmaps and clears map_ when it ends, so the munmap here is left
    // for a thread that never ran.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    scanner_.reset();
    if (map_)
        munmap(const_cast<uint8_t*>(map_), mapBytes_);
}

bool BackgroundIndex::start(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // With both flags set, collect and waitFor return at once instead of waiting for a scan
        // that will not come.
        scanDone_ = collectedComplete_ = true;
        return false;
    }
    struct stat st { };
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        fileBytes_ = int64_t(st.st_size);
        void* map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            map_ = static_cast<const uint8_t*>(map);
            mapBytes_ = size_t(st.st_size);
            // Plain read-ahead: with MADV_SEQUENTIAL the scanned pages would be reclaimed first,
            // though the player reads them next.
            madvise(map, mapBytes_, MADV_NORMAL);
        }
    }
    ::close(fd);
    // An empty regular file, or one that could not be mapped, still counts as started, with
    // nothing to scan. A directory or device gives false, as does a failed fstat, which leaves the
    // mode zero.
    if (!map_) {
        scanDone_ = collectedComplete_ = true;
        return fileBytes_ > 0 || S_ISREG(st.st_mode);
    }
    // The thread starts last, once the mapping and the scanner it uses are in place.
    scanner_ = std::make_unique<StreamScanner>(map_, mapBytes_);
    thread_ = std::thread([this] { run(); });
    return true;
}

void BackgroundIndex::run()
{
    size_t piece = testPieceBytes ? testPieceBytes.load() : firstPieceBytes;
    for (;;) {
        // The scan runs without the lock; only its hand-over takes it, briefly.
        bool done = scanner_->scan(piece) || stop_;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A stopped scan ends here too: it publishes what it has and sets scanDone_, so no
            // waiter is left hanging.
            if (done) {
                published_ = scanner_->index();
                scanDone_ = true;
            } else {
                appendNew(scanner_->index(), published_);
            }
            version_ += 1;
        }
        // Notified after the lock is released, so a woken waiter can take it at once. The progress
        // callback runs on this thread, also without the lock.
        advanced_.notify_all();
        if (progress_)
            progress_();
        if (done) {
            // The scanner reads no more: give the mapped pages back.
            munmap(const_cast<uint8_t*>(map_), mapBytes_);
            map_ = nullptr;
            return;
        }
        piece = testPieceBytes ? testPieceBytes.load() : pieceBytes;
        if (int pause = testPauseMicroseconds)
            std::this_thread::sleep_for(std::chrono::microseconds(pause));
    }
}

// While scanning only groups and key frames are added, and the last group grows.
void BackgroundIndex::appendNew(const StreamIndex& found, StreamIndex& index)
{
    // The last group known may have grown since, so it is dropped and copied again. With 3 groups
    // in index and 5 in found, from is 2: groups 0 and 1 stay, and 2 to 4 are appended.
    size_t from = index.gops.empty() ? 0 : index.gops.size() - 1;
    index.gops.resize(from);
    index.gops.insert(index.gops.end(), found.gops.begin() + long(from), found.gops.end());
    for (size_t g = from; g < index.gops.size(); g++)
        index.maxGopFrames = std::max(index.maxGopFrames, index.gops[g].frameCount);
    // Key frames do not change once found, so only those beyond the ones already held are copied.
    index.keyFrames.insert(index.keyFrames.end(),
        found.keyFrames.begin() + long(index.keyFrames.size()), found.keyFrames.end());
    index.container = found.container;
    index.width = found.width;
    index.height = found.height;
    index.framesPerSecond = found.framesPerSecond;
    index.frameCount = found.frameCount;
    index.fileBytes = found.fileBytes;
    index.videoBitRate = found.videoBitRate;
    index.audioBitRate = found.audioBitRate;
    index.systemBitRate = found.systemBitRate;
    index.cdxaDataOffset = found.cdxaDataOffset;
}

// The caller holds mutex_. During the scan only the additions are copied; the finished index is
// copied whole, once, and later calls leave the caller's index alone.
void BackgroundIndex::copyLocked(StreamIndex& index)
{
    collectedVersion_ = version_;
    if (!scanner_ || collectedComplete_)
        return;
    if (scanDone_) {
        index = published_;
        collectedComplete_ = true;
        return;
    }
    appendNew(published_, index);
}

// Pass the same index each time: what is appended depends on what it already holds, and a single
// collectedVersion_ tracks what was handed out. With nothing new, the call returns without taking
// the lock.
void BackgroundIndex::collect(StreamIndex& index)
{
    if (collectedComplete_ || version_ == collectedVersion_)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    copyLocked(index);
}

void BackgroundIndex::waitFor(
    const std::function<bool(const StreamIndex&)>& enough, StreamIndex& index)
{
    collect(index);
    if (collectedComplete_ || enough(index))
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    // Each hand-over wakes this to copy the additions and ask again; the scan's end finishes the
    // wait even if enough never holds. enough runs with the lock held, so a slow one delays the
    // scan's next hand-over.
    advanced_.wait(lock, [&] {
        copyLocked(index);
        return collectedComplete_ || enough(index);
    });
}
