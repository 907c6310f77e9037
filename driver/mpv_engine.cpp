// The libmpv side of a movie device (see mpv_engine.h).
#include "driver/mpv_engine.h"

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mpv/client.h>
#include <mpv/render.h>

#include "driver/mpv_names.h"

namespace {

// Drives one libmpv player and its software render context from a single thread. libmpv's own
// threads only set a flag, signal a condition variable and call the wake function; pump then
// drains the event queue and takes a picture when one is due. Loading and seeking send a command
// and pump until the counters kept by the event and render steps show that it took effect, so
// onFrame and onEof can run inside those calls. start has to succeed before load, since it creates
// the handles everything else works on.
constexpr uint64_t eofObserver = 1;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fixed notation with six decimals, so 1.5 becomes "1.500000". The decimal point depends on the
// numeric locale that start sets.
std::string formatSeconds(double t)
{
    char text[64];
    snprintf(text, sizeof text, "%.6f", t);
    return text;
}

} // namespace

MpvEngine::MpvEngine(std::function<void()> wake)
    : wake_(std::move(wake))
{
}

MpvEngine::~MpvEngine()
{
    // The render context goes first, because libmpv requires it to be freed while the player still
    // exists. Either pointer is null if start failed early or never ran.
    if (render_) {
        mpv_render_context_set_update_callback(render_, nullptr, nullptr);
        mpv_render_context_free(render_);
    }
    if (mpv_) {
        mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
        mpv_terminate_destroy(mpv_);
    }
}

void MpvEngine::wakeupCallback(void* self)
{
    auto* engine = static_cast<MpvEngine*>(self);
    {
        // The flag is atomic, yet it is set under the mutex: otherwise the change and its notify
        // could fall between pump's test of the flag and its sleep, and pump would wait out its
        // whole timeout.
        std::lock_guard<std::mutex> lock(engine->mutex_);
        engine->pendingEvents_ = true;
    }
    engine->signal_.notify_all();
    // Runs after the lock is released, so the wake function cannot block a pump that needs the
    // mutex.
    if (engine->wake_)
        engine->wake_();
}

void MpvEngine::renderUpdateCallback(void* self)
{
    auto* engine = static_cast<MpvEngine*>(self);
    {
        std::lock_guard<std::mutex> lock(engine->mutex_);
        engine->pendingFrame_ = true;
    }
    engine->signal_.notify_all();
    if (engine->wake_)
        engine->wake_();
}

bool MpvEngine::start(double seekOffsetSeconds)
{
    // libmpv refuses to start unless numbers are formatted the C way.
    setlocale(LC_NUMERIC, "C");
    mpv_ = mpv_create();
    if (!mpv_)
        return false;
    const char* audioOutput = getenv("TOVALINDER_AUDIO");
    // The options array holds only pointers, so this string has to live until the loop below has
    // passed it on.
    std::string offset = formatSeconds(seekOffsetSeconds);
    // Set before mpv_initialize, because some of them, such as config, matter only during it. The
    // vo value "libmpv" hands pictures to the render API instead of a window. keep-open holds the
    // file at its end instead of unloading it, so a later seek still has a file to work on.
    const std::pair<const char*, const char*> options[] = {
        { mpvname::config, "no" },
        { mpvname::terminal, "no" },
        { mpvname::vo, "libmpv" },
        { mpvname::ao, audioOutput && *audioOutput ? audioOutput : "auto" },
        { mpvname::idle, "yes" },
        { mpvname::keepOpen, "yes" },
        { mpvname::hrSeek, "yes" },
        { mpvname::hrSeekDemuxerOffset, offset.c_str() },
        { mpvname::pause, "yes" },
        { mpvname::inputDefaultBindings, "no" },
        { mpvname::keepAspect, "no" },
        { mpvname::audioDisplay, "no" },
    };
    for (const auto& [name, value] : options)
        mpv_set_option_string(mpv_, name, value);
    if (mpv_initialize(mpv_) < 0)
        return false;
    mpv_render_param params[] = {
        { MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW) },
        { MPV_RENDER_PARAM_INVALID, nullptr },
    };
    if (mpv_render_context_create(&render_, mpv_, params) < 0) {
        // Null tells the destructor and renderIfDue that there is no context.
        render_ = nullptr;
        return false;
    }
    mpv_observe_property(mpv_, eofObserver, mpvname::eofReached, MPV_FORMAT_FLAG);
    mpv_set_wakeup_callback(mpv_, &MpvEngine::wakeupCallback, this);
    mpv_render_context_set_update_callback(render_, &MpvEngine::renderUpdateCallback, this);
    return true;
}

bool MpvEngine::load(const std::string& path, double timeoutSeconds)
{
    const char* command[] = { mpvname::cmdLoadfile, path.c_str(), nullptr };
    if (mpv_command(mpv_, command) < 0)
        return false;
    // Reading the counter after the command misses nothing, since restarts_ changes only in
    // handleEvents, on this same thread.
    uint64_t restartsBefore = restarts_;
    if (!pumpUntil([&] { return loaded_ || loadFailed_; }, timeoutSeconds) || loadFailed_)
        return false;
    int64_t w = 0, h = 0;
    mpv_get_property(mpv_, mpvname::width, MPV_FORMAT_INT64, &w);
    mpv_get_property(mpv_, mpvname::height, MPV_FORMAT_INT64, &h);
    width_ = int(w);
    height_ = int(h);
    // The first frame is shown (paused) after the initial restart.
    pumpUntil([&] { return restarts_ > restartsBefore || loadFailed_; }, timeoutSeconds);
    // A missing picture does not fail the load. The waits add up: with the default of 15 seconds,
    // load can take about 15 + 15 + 2 = 32 seconds.
    if (width_ > 0)
        pumpUntil([&] { return framesRendered_ > 0; }, 2);
    // Time stamps need not begin at zero, so the position of the first frame is recorded rather
    // than assumed.
    t0_ = timePosition();
    return !loadFailed_;
}

void MpvEngine::handleEvents()
{
    // Cleared before draining: an event that arrives during the loop sets the flag again and gets
    // another pass. Clearing it afterwards could lose that wakeup.
    pendingEvents_ = false;
    for (;;) {
        // With a zero timeout an empty queue gives MPV_EVENT_NONE at once. The event and its data
        // stay valid only until the next call, so they are used up within one round.
        mpv_event* event = mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED:
            loaded_ = true;
            break;
        case MPV_EVENT_END_FILE: {
            auto* end = static_cast<mpv_event_end_file*>(event->data);
            // A file also ends by being stopped or replaced; only the error reason counts as a
            // failure.
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                loadFailed_ = true;
            break;
        }
        case MPV_EVENT_PLAYBACK_RESTART:
            restarts_ += 1;
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            auto* property = static_cast<mpv_event_property*>(event->data);
            if (event->reply_userdata == eofObserver && property->format == MPV_FORMAT_FLAG) {
                bool eof = *static_cast<int*>(property->data) != 0;
                // Only the step from false to true calls onEof, so a repeated true does not report
                // the same end twice.
                bool reached = eof && !eof_;
                eof_ = eof;
                if (reached && onEof)
                    onEof();
            }
            break;
        }
        default:
            break;
        }
    }
}

void MpvEngine::renderIfDue()
{
    pendingFrame_ = false;
    // The callback says only that something changed; the update call tells whether there really is
    // a new picture to take.
    if (!render_ || !(mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME))
        return;
    if (width_ <= 0 || height_ <= 0)
        return;
    framesDecoded_ += 1;
    // Without rate control every picture is decoded but only as many are converted and shown as
    // a screen can show; the others are taken from libmpv unrendered.
    auto now = std::chrono::steady_clock::now();
    // The gap is 16666 microseconds. With pictures arriving every 5 ms after one rendered at 0,
    // those at 5, 10 and 15 ms are skipped and the one at 20 ms is rendered. renderNext_ overrides
    // the gap for the first picture and after a seek.
    if (!rateControl_ && !renderNext_
        && now - lastRender_ < std::chrono::microseconds(1000000 / 60)) {
        lastSkipped_ = true;
        int skip = 1;
        mpv_render_param params[] = {
            { MPV_RENDER_PARAM_SKIP_RENDERING, &skip },
            { MPV_RENDER_PARAM_INVALID, nullptr },
        };
        mpv_render_context_render(render_, params);
        mpv_render_context_report_swap(render_);
        return;
    }
    lastRender_ = now;
    renderNext_ = false;
    lastSkipped_ = false;
    frame_.width = width_;
    frame_.height = height_;
    // Four bytes per pixel without row padding: 352 x 288 gives a stride of 1408 and a buffer of
    // 405504 bytes.
    frame_.stride = width_ * 4;
    frame_.pixels.resize(size_t(frame_.stride) * size_t(height_));
    int size[2] = { width_, height_ };
    size_t stride = size_t(frame_.stride);
    // Zero keeps the render call from sleeping until the picture's display time, which would stall
    // the calling thread.
    int block = 0;
    mpv_render_param params[] = {
        { MPV_RENDER_PARAM_SW_SIZE, size },
        { MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0") },
        { MPV_RENDER_PARAM_SW_STRIDE, &stride },
        { MPV_RENDER_PARAM_SW_POINTER, frame_.pixels.data() },
        { MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block },
        { MPV_RENDER_PARAM_INVALID, nullptr },
    };
    if (mpv_render_context_render(render_, params) < 0)
        return;
    mpv_render_context_report_swap(render_);
    framesRendered_ += 1;
    if (onFrame)
        onFrame(frame_);
}

void MpvEngine::pump(double timeoutSeconds)
{
    // Skips the wait when work is already flagged. The predicate also covers spurious wakeups, and
    // after a timeout both steps below still run.
    if (timeoutSeconds > 0 && !pendingEvents_ && !pendingFrame_) {
        std::unique_lock<std::mutex> lock(mutex_);
        signal_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
            [&] { return pendingEvents_.load() || pendingFrame_.load(); });
    }
    handleEvents();
    renderIfDue();
}

bool MpvEngine::pumpUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    auto start = std::chrono::steady_clock::now();
    handleEvents();
    renderIfDue();
    while (!done()) {
        double left = timeoutSeconds - secondsSince(start);
        if (left <= 0)
            return done();
        // Slices of at most 50 ms make done() be tested again regularly, even when its condition
        // changes without a wakeup from libmpv.
        pump(std::min(left, 0.05));
    }
    return true;
}

double MpvEngine::containerFps() const
{
    double fps = 0;
    // Falls back to libmpv's measured rate when the container states none; a result of 0 means the
    // rate is unknown.
    if (mpv_get_property(mpv_, mpvname::containerFps, MPV_FORMAT_DOUBLE, &fps) < 0 || fps <= 0)
        mpv_get_property(mpv_, mpvname::estimatedVfFps, MPV_FORMAT_DOUBLE, &fps);
    return fps > 0 ? fps : 0;
}

int64_t MpvEngine::containerFrameCount() const
{
    int64_t count = 0;
    mpv_get_property(mpv_, mpvname::estimatedFrameCount, MPV_FORMAT_INT64, &count);
    return count;
}

double MpvEngine::timePosition() const
{
    double t = 0;
    mpv_get_property(mpv_, mpvname::timePos, MPV_FORMAT_DOUBLE, &t);
    return t;
}

bool MpvEngine::seekExact(double t)
{
    // A negative absolute target would count from the end.
    std::string target = formatSeconds(t < 0 ? 0 : t);
    const char* command[] = { mpvname::cmdSeek, target.c_str(), mpvname::seekExactFlags, nullptr };
    uint64_t restartsBefore = restarts_;
    uint64_t framesBefore = framesRendered_;
    if (mpv_command(mpv_, command) < 0)
        return false;
    // Makes the target picture get rendered even if the last one is less than 1/60 s old. No
    // picture can slip by before this line, as they are taken only while pumping.
    renderNext_ = true;
    bool done = pumpUntil([&] { return restarts_ > restartsBefore; }, 10);
    // The result depends on the restart alone; a picture that does not come within half a second
    // is not an error.
    if (width_ > 0)
        pumpUntil([&] { return framesRendered_ > framesBefore; }, 0.5);
    // A seek leaves the end of file behind; the property change may still be queued.
    eof_ = false;
    return done;
}

void MpvEngine::setProperty(const char* name, const char* value)
{
    mpv_set_property_string(mpv_, name, value);
}

void MpvEngine::setPaused(bool paused)
{
    setProperty(mpvname::pause, paused ? "yes" : "no");
}

bool MpvEngine::paused() const
{
    // Counts as paused if the property cannot be read.
    int flag = 1;
    mpv_get_property(mpv_, mpvname::pause, MPV_FORMAT_FLAG, &flag);
    return flag != 0;
}

bool MpvEngine::atEnd() const
{
    int flag = 0;
    // Asks libmpv directly, whereas eof_ changes only when queued events are handled or a seek
    // clears it.
    if (!loaded_ || mpv_get_property(mpv_, mpvname::eofReached, MPV_FORMAT_FLAG, &flag) < 0)
        return false;
    return flag != 0;
}

void MpvEngine::setSeekOffset(double seconds)
{
    setProperty(mpvname::hrSeekDemuxerOffset, formatSeconds(seconds).c_str());
}

void MpvEngine::setEnd(double t)
{
    setProperty(mpvname::end, t < 0 ? "none" : formatSeconds(t).c_str());
}

void MpvEngine::setSpeed(double speed)
{
    setProperty(mpvname::speed, formatSeconds(speed).c_str());
}

void MpvEngine::setRateControl(bool on)
{
    rateControl_ = on;
    // With audio playing, untimed still runs in real time, so fast decoding turns audio off.
    setProperty(mpvname::untimed, on ? "no" : "yes");
    setProperty(mpvname::aid, on && audioWanted_ ? "auto" : "no");
}

void MpvEngine::setVolumePercent(double volume)
{
    setProperty(mpvname::volume, formatSeconds(volume).c_str());
}

void MpvEngine::setMute(bool mute)
{
    setProperty(mpvname::mute, mute ? "yes" : "no");
}

void MpvEngine::setChannels(const std::string& channels)
{
    // Each call replaces the whole filter chain. Any name other than "left" or "right" is treated
    // as stereo.
    if (channels == "left")
        setProperty(mpvname::af, mpvname::leftOnlyFilter);
    else if (channels == "right")
        setProperty(mpvname::af, mpvname::rightOnlyFilter);
    else
        setProperty(mpvname::af, "");
}

bool MpvEngine::screenshot(EngineFrame& out)
{
    // The argument nodes point at local arrays and literals that libmpv only reads, so they are
    // not freed here; the const_cast only satisfies the field's type.
    mpv_node args;
    mpv_node items[2];
    const char* words[] = { mpvname::cmdScreenshotRaw, "video" };
    for (int i = 0; i < 2; i++) {
        items[i].format = MPV_FORMAT_STRING;
        items[i].u.string = const_cast<char*>(words[i]);
    }
    mpv_node_list list { 2, items, nullptr };
    args.format = MPV_FORMAT_NODE_ARRAY;
    args.u.list = &list;
    mpv_node result;
    if (mpv_command_node(mpv_, &args, &result) < 0)
        return false;
    bool ok = false;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        int64_t w = 0, h = 0, stride = 0;
        const char* format = "";
        mpv_byte_array* data = nullptr;
        for (int i = 0; i < result.u.list->num; i++) {
            const char* key = result.u.list->keys[i];
            mpv_node& value = result.u.list->values[i];
            if (!strcmp(key, "w") && value.format == MPV_FORMAT_INT64)
                w = value.u.int64;
            else if (!strcmp(key, "h") && value.format == MPV_FORMAT_INT64)
                h = value.u.int64;
            else if (!strcmp(key, "stride") && value.format == MPV_FORMAT_INT64)
                stride = value.u.int64;
            else if (!strcmp(key, "format") && value.format == MPV_FORMAT_STRING)
                format = value.u.string;
            else if (!strcmp(key, "data") && value.format == MPV_FORMAT_BYTE_ARRAY)
                data = value.u.ba;
        }
        // Checks the layout before copying: 352 x 288 with a stride of 1408 needs at least 405504
        // bytes. If anything is missing or in another format, out stays untouched.
        if (w > 0 && h > 0 && stride >= w * 4 && data && !strcmp(format, "bgr0")
            && data->size >= size_t(stride) * size_t(h)) {
            out.width = int(w);
            out.height = int(h);
            out.stride = int(stride);
            const auto* bytes = static_cast<const uint8_t*>(data->data);
            out.pixels.assign(bytes, bytes + size_t(stride) * size_t(h));
            ok = true;
        }
    }
    // The format string and the pixel data belong to the result, so this comes after the last use
    // of both.
    mpv_free_node_contents(&result);
    return ok;
}
