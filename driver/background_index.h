// The index of a movie file built on a thread of its own, so that the movie opens at once: the
// thread scans the mapped file piece by piece with StreamScanner and reports after each piece;
// the owner's thread copies what is known and waits only when a question needs a part not yet
// scanned.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "driver/stream_index.h"

class BackgroundIndex {
public:
    // progress is called on the scanning thread after every piece.
    explicit BackgroundIndex(std::function<void()> progress);
    ~BackgroundIndex(); // stops the scan
    BackgroundIndex(const BackgroundIndex&) = delete;
    BackgroundIndex& operator=(const BackgroundIndex&) = delete;

    // Maps the file and starts the scan; false when it cannot be read (the index is then
    // complete and unknown).
    bool start(const std::string& path);
    // Brings index up to what the scan knows; cheap when nothing changed.
    void collect(StreamIndex& index);
    // Waits until enough(index) holds or the scan is complete, collecting as it goes.
    void waitFor(const std::function<bool(const StreamIndex&)>& enough, StreamIndex& index);
    // The scan has ended; the last collect gave the whole index.
    bool complete() const { return collectedComplete_; }
    // Size of the file, known at once.
    int64_t fileBytes() const { return fileBytes_; }

    // Smaller pieces with a pause after each, so that tests can ask while the scan runs.
    static void setPacingForTesting(size_t pieceBytes, int pauseMicroseconds);

private:
    void run();
    void copyLocked(StreamIndex& index);
    static void appendNew(const StreamIndex& found, StreamIndex& index);

    std::function<void()> progress_;
    const uint8_t* map_ = nullptr;
    size_t mapBytes_ = 0;
    int64_t fileBytes_ = 0;
    std::unique_ptr<StreamScanner> scanner_; // used by the scanning thread only
    std::mutex mutex_;
    StreamIndex published_; // what the scan handed over; under mutex_
    std::condition_variable advanced_;
    std::atomic<uint64_t> version_ { 0 };
    uint64_t collectedVersion_ = ~uint64_t(0);
    std::atomic<bool> stop_ { false };
    bool scanDone_ = false; // under mutex_
    bool collectedComplete_ = false;
    std::thread thread_;
};
