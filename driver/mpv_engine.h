// One movie on libmpv: loading, exact frame seeks, play with an end frame, fast decoding, audio
// settings, rendering with the software render API into a bgr0 frame at the source size, and
// the raw screenshot. All calls on one thread (the UI thread); libmpv's own threads only wake it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mpv_handle;
struct mpv_render_context;

struct EngineFrame {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> pixels; // bgr0
};

class MpvEngine {
public:
    // wake is called from libmpv's threads whenever events or a new frame are ready; it must only
    // schedule a later call of pump(0) on the engine's thread.
    explicit MpvEngine(std::function<void()> wake);
    ~MpvEngine();
    MpvEngine(const MpvEngine&) = delete;
    MpvEngine& operator=(const MpvEngine&) = delete;

    // Creates the player (ao from $TOVALINDER_AUDIO, default "auto") with exact seeks that decode
    // from seekOffsetSeconds before the target. False when libmpv cannot start.
    bool start(double seekOffsetSeconds);
    // Loads the file paused on its first frame; false when it cannot be played.
    bool load(const std::string& path, double timeoutSeconds = 15);

    // Handles pending events and renders a new frame if one is due; waits up to timeoutSeconds
    // for something to happen first.
    void pump(double timeoutSeconds);
    // Pumps until done() holds or the time is up; returns done().
    bool pumpUntil(const std::function<bool()>& done, double timeoutSeconds);

    // Source size (0 when the file has no video) and the container's frame rate and count.
    int sourceWidth() const { return width_; }
    int sourceHeight() const { return height_; }
    double containerFps() const;
    int64_t containerFrameCount() const;
    double firstFrameTime() const { return t0_; }
    double timePosition() const;

    // Exact seek so that the first frame with a time stamp >= t is shown; waits until it is.
    bool seekExact(double t);
    void setPaused(bool paused);
    bool paused() const;
    bool eofReached() const { return eof_; }
    // Whether libmpv stands at the end of the medium (or the end time) now.
    bool atEnd() const;
    // How far before an exact seek's target decoding starts.
    void setSeekOffset(double seconds);
    // Absolute end time in seconds, or < 0 for none.
    void setEnd(double t);
    void setSpeed(double speed);
    // Decoding as fast as possible (untimed, audio off) or at the nominal rate.
    void setRateControl(bool on);
    void setVolumePercent(double volume);
    void setMute(bool mute);
    // "stereo", "left" or "right".
    void setChannels(const std::string& channels);

    // The last rendered frame and a counter that grows with every frame rendered.
    const EngineFrame& frame() const { return frame_; }
    uint64_t framesRendered() const { return framesRendered_; }
    // Whether the last picture was decoded without being rendered (rate control off).
    bool lastFrameSkipped() const { return lastSkipped_; }
    // Pictures handed over by libmpv, rendered or not.
    uint64_t framesDecoded() const { return framesDecoded_; }
    // The current video frame as libmpv's screenshot; false when there is none.
    bool screenshot(EngineFrame& out);

    // Called after every rendered frame.
    std::function<void(const EngineFrame&)> onFrame;
    // Called when the end of the medium (or the end time) is reached.
    std::function<void()> onEof;

private:
    void handleEvents();
    void renderIfDue();
    void setProperty(const char* name, const char* value);

    std::function<void()> wake_;
    mpv_handle* mpv_ = nullptr;
    mpv_render_context* render_ = nullptr;
    std::mutex mutex_;
    std::condition_variable signal_;
    std::atomic<bool> pendingEvents_ { false };
    std::atomic<bool> pendingFrame_ { false };
    bool loaded_ = false;
    bool loadFailed_ = false;
    bool eof_ = false;
    uint64_t restarts_ = 0;
    int width_ = 0, height_ = 0;
    double t0_ = 0;
    EngineFrame frame_;
    uint64_t framesRendered_ = 0;
    uint64_t framesDecoded_ = 0;
    bool renderNext_ = true;
    bool lastSkipped_ = false;
    std::chrono::steady_clock::time_point lastRender_ {};
    bool audioWanted_ = true;
    bool rateControl_ = true;

    static void wakeupCallback(void* self);
    static void renderUpdateCallback(void* self);
};
