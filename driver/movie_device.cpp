// The command sets of the movie devices over MpvEngine and StreamIndex (see movie_device.h).
#include "driver/movie_device.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "driver/mpv_engine.h"
#include "driver/stream_index.h"

namespace {

// MCI error codes with their Win32 values (the driver stands alone, without platform headers).
constexpr int errUnrecognizedKeyword = 259;
constexpr int errUnrecognizedCommand = 261;
constexpr int errHardware = 262;
constexpr int errOutOfMemory = 264;
constexpr int errParamOverflow = 268;
constexpr int errBadInteger = 270;
constexpr int errMissingParameter = 273;
constexpr int errUnsupportedFunction = 274;
constexpr int errFileNotFound = 275;
constexpr int errDeviceNotReady = 276;
constexpr int errOutOfRange = 282;
constexpr int errBadTimeFormat = 293;
constexpr int errInvalidFile = 296;
constexpr int errNoWindow = 346;
constexpr int errCreateWindow = 347;
constexpr int errFileWrite = 349;

enum class TimeFormat { milliseconds, frames, bytes };
enum class Mode { stopped, playing, paused };

struct KindInfo {
    const char* product;
    const char* deviceType;
    bool video;
    bool compound;
};

KindInfo infoOf(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::teskVideo:
        return { "TeskVideo MPEG-1 Decoder", "digitalvideo", true, true };
    case DeviceKind::mpegVideo:
        return { "MPEG Video Player", "digitalvideo", true, true };
    case DeviceKind::aviVideo:
        return { "AVI Video Player", "digitalvideo", true, true };
    case DeviceKind::quickTimeVideo:
        return { "QuickTime Video Player", "digitalvideo", true, true };
    case DeviceKind::animation:
        return { "FLI/FLC Animation Player", "animation", true, true };
    case DeviceKind::cdAudio:
        return { "CD Audio Player", "cdaudio", false, false };
    case DeviceKind::waveAudio:
        return { "Waveform Audio Player", "waveaudio", false, true };
    case DeviceKind::sequencer:
        return { "MIDI Sequencer", "sequencer", false, true };
    }
    return { "", "other", false, false };
}

bool same(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

// Decimal integer with an optional sign and nothing else.
bool parseInteger(const char* text, int64_t& value)
{
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (end == text || *end != 0 || errno != 0)
        return false;
    value = v;
    return true;
}

} // namespace

struct TvInstance {
    DeviceKind kind = DeviceKind::teskVideo;
    KindInfo info {};
    const TvHost* host = nullptr;
    std::string element;
    std::unique_ptr<MpvEngine> engine;
    StreamIndex index;
    bool indexed = false;
    double fps = 0;
    int64_t frames = 0;
    TimeFormat format = TimeFormat::milliseconds;
    Mode mode = Mode::stopped;
    bool reachedEnd = false;
    bool endSet = false;
    uintptr_t window = 0;
    bool windowShown = false;
    uintptr_t parentWindow = 0;
    int volume = 1000;
    bool pendingNotify = false;
    uintptr_t notifyToken = 0;

    bool full() const { return kind == DeviceKind::teskVideo; }
    bool hasMedium() const { return engine != nullptr; }

    void finishNotify(uint32_t code)
    {
        if (!pendingNotify)
            return;
        pendingNotify = false;
        host->notify(host->context, notifyToken, code);
    }

    int64_t currentFrame() const
    {
        if (!engine || fps <= 0)
            return 0;
        int64_t f = std::llround((engine->timePosition() - engine->firstFrameTime()) * fps);
        return std::clamp<int64_t>(f, 0, std::max<int64_t>(frames - 1, 0));
    }
    int64_t msOfFrame(int64_t f) const
    {
        return fps > 0 ? std::llround(double(f) * 1000 / fps) : 0;
    }

    int64_t positionValue() const
    {
        int64_t f = currentFrame();
        switch (format) {
        case TimeFormat::frames:
            return f;
        case TimeFormat::bytes:
            return bytePositionOfFrame(index, f);
        default:
            return msOfFrame(f);
        }
    }
    int64_t lengthValue() const
    {
        switch (format) {
        case TimeFormat::frames:
            return frames;
        case TimeFormat::bytes:
            return index.fileBytes;
        default:
            return msOfFrame(frames);
        }
    }
    // A position in the current time format as a frame number.
    int64_t frameOfValue(int64_t value) const
    {
        int64_t f = value;
        if (format == TimeFormat::milliseconds)
            f = std::llround(double(value) * fps / 1000);
        else if (format == TimeFormat::bytes)
            f = frameOfBytePosition(index, value);
        return std::clamp<int64_t>(f, 0, std::max<int64_t>(frames - 1, 0));
    }

    void showWindow()
    {
        if (window && !windowShown) {
            host->showVideoWindow(host->context, window, 1);
            windowShown = true;
        }
    }

    // Stops any play and shows frame f exactly.
    bool showFrame(int64_t f)
    {
        engine->setPaused(true);
        if (mode == Mode::playing)
            finishNotify(TV_NOTIFY_ABORTED);
        mode = Mode::stopped;
        clearEnd();
        f = std::clamp<int64_t>(f, 0, std::max<int64_t>(frames - 1, 0));
        double target = engine->firstFrameTime() + (double(f) - 0.5) / fps;
        if (f == 0)
            target = engine->firstFrameTime() - 0.25 / fps;
        bool ok = engine->seekExact(target);
        // Near the end of the file the restart can come before the last picture is out.
        engine->pumpUntil([&] { return currentFrame() >= f; }, 0.5);
        reachedEnd = false;
        showWindow();
        return ok;
    }

    void clearEnd()
    {
        if (endSet) {
            engine->setEnd(-1);
            endSet = false;
        }
    }
};

namespace {

int writeReply(char* reply, size_t length, const std::string& text)
{
    if (!reply || length == 0)
        return 0;
    if (text.size() + 1 > length) {
        reply[0] = 0;
        return errParamOverflow;
    }
    memcpy(reply, text.c_str(), text.size() + 1);
    return 0;
}

std::string joinLower(const TvCommand* c, int from)
{
    std::string joined;
    for (int i = from; i < c->argumentCount; i++) {
        if (!joined.empty())
            joined += ' ';
        for (const char* p = c->arguments[i]; *p; p++)
            joined += char(tolower(static_cast<unsigned char>(*p)));
    }
    return joined;
}

void hostFrame(TvInstance* d, const EngineFrame& frame)
{
    if (d->window)
        d->host->presentFrame(d->host->context, d->window, frame.pixels.data(), frame.width,
            frame.height, frame.stride);
}

int openMedium(TvInstance* d, const TvOpenParams* params)
{
    if (!params->elementPath)
        return errFileNotFound;
    d->indexed = indexMovieFile(params->elementPath, d->index);
    if (!d->indexed) {
        FILE* probe = fopen(params->elementPath, "rb");
        if (!probe)
            return errFileNotFound;
        fseek(probe, 0, SEEK_END);
        d->index.fileBytes = ftell(probe);
        fclose(probe);
    }
    double seekOffset = 1.0;
    if (d->indexed && d->index.framesPerSecond > 0)
        seekOffset = std::max(1.0, double(d->index.maxGopFrames) / d->index.framesPerSecond + 0.5);
    const TvHost* host = d->host;
    d->engine = std::make_unique<MpvEngine>([host] { host->requestDrain(host->context); });
    if (!d->engine->start(seekOffset)) {
        d->engine.reset();
        return errHardware;
    }
    if (!d->engine->load(params->elementPath) || d->engine->sourceWidth() <= 0) {
        d->engine.reset();
        return errInvalidFile;
    }
    d->fps = d->indexed ? d->index.framesPerSecond : d->engine->containerFps();
    d->frames = d->indexed ? d->index.frameCount : d->engine->containerFrameCount();
    if (d->fps <= 0 || d->frames <= 0) {
        d->engine.reset();
        return errInvalidFile;
    }
    d->window = host->createVideoWindow(host->context, params->parentWindow, params->styleChild,
        d->engine->sourceWidth(), d->engine->sourceHeight());
    if (!d->window) {
        d->engine.reset();
        return errCreateWindow;
    }
    d->parentWindow = params->parentWindow;
    d->engine->onFrame = [d](const EngineFrame& frame) { hostFrame(d, frame); };
    d->engine->onEof = [d] {
        d->reachedEnd = true;
        if (d->mode == Mode::playing) {
            d->mode = Mode::stopped;
            d->finishNotify(TV_NOTIFY_SUCCESSFUL);
        }
    };
    if (d->engine->frame().width > 0)
        hostFrame(d, d->engine->frame());
    if (params->styleChild && params->parentWindow)
        d->showWindow();
    return 0;
}

int driverOpen(DeviceKind kind, const TvHost* host, const TvOpenParams* params, TvInstance** out)
{
    auto d = std::make_unique<TvInstance>();
    d->kind = kind;
    d->info = infoOf(kind);
    d->host = host;
    d->element = params->element ? params->element : "";
    if (d->info.video && !d->element.empty()) {
        int result = openMedium(d.get(), params);
        if (result != 0)
            return result;
    } else if (!d->info.video && d->info.compound && !d->element.empty() && !params->elementPath) {
        return errFileNotFound;
    }
    *out = d.release();
    return 0;
}

int statusCommand(TvInstance* d, const std::string& item, char* reply, size_t length)
{
    auto number = [&](int64_t v) { return writeReply(reply, length, std::to_string(v)); };
    if (item == "mode") {
        if (d->info.video && !d->hasMedium())
            return writeReply(reply, length, "not ready");
        static const char* names[] = { "stopped", "playing", "paused" };
        return writeReply(reply, length, names[int(d->mode)]);
    }
    if (item == "ready")
        return writeReply(reply, length, "true");
    if (item == "time format") {
        static const char* names[] = { "milliseconds", "frames", "bytes" };
        return writeReply(reply, length, names[int(d->format)]);
    }
    if (item == "number of tracks" || item == "current track")
        return number(1);
    if (!d->hasMedium()) {
        if (!d->info.video && (item == "length" || item == "position" || item == "start position"))
            return number(0);
        if (item == "media present")
            return writeReply(
                reply, length, d->info.video || d->kind != DeviceKind::cdAudio ? "true" : "false");
        return d->info.video ? errDeviceNotReady : errUnsupportedFunction;
    }
    if (item == "length")
        return number(d->lengthValue());
    if (item == "position")
        return number(d->positionValue());
    if (item == "start position")
        return number(0);
    if (item == "media present")
        return writeReply(reply, length, "true");
    if (item == "window handle")
        return d->window ? number(int64_t(d->window)) : errNoWindow;
    if (item == "nominal frame rate" || item == "frame rate")
        return number(std::llround(d->fps * 1000));
    if (item == "volume")
        return number(d->volume);
    if (item == "speed")
        return number(1000);
    if (d->full()) {
        if (item == "bitrate")
            return number(d->index.systemBitRate);
        if (item == "audio bitrate")
            return number(d->index.audioBitRate);
        if (item == "video bitrate")
            return number(d->index.videoBitRate);
    }
    return errUnrecognizedKeyword;
}

int capabilityCommand(TvInstance* d, const std::string& item, char* reply, size_t length)
{
    auto flag = [&](bool v) { return writeReply(reply, length, v ? "true" : "false"); };
    const KindInfo& k = d->info;
    if (item == "compound device")
        return flag(k.compound);
    if (item == "has video")
        return flag(k.video);
    if (item == "has audio")
        return flag(k.video || d->kind != DeviceKind::sequencer);
    if (item == "windows")
        return writeReply(reply, length, k.video ? "1" : "0");
    if (item == "device type")
        return writeReply(reply, length, k.deviceType);
    if (item == "uses files")
        return flag(k.compound);
    if (item == "can play")
        return flag(true);
    if (item == "can eject")
        return flag(d->kind == DeviceKind::cdAudio);
    if (item == "can record" || item == "can save" || item == "can freeze" || item == "can lock"
        || item == "can reverse")
        return flag(false);
    if (item == "can stretch")
        return flag(k.video);
    if (item == "can test")
        return flag(true);
    return errUnrecognizedKeyword;
}

int setCommand(TvInstance* d, const std::string& rest)
{
    if (rest.rfind("time format ", 0) == 0) {
        std::string name = rest.substr(12);
        if (name == "milliseconds" || name == "ms")
            d->format = TimeFormat::milliseconds;
        else if (name == "frames" && d->info.video)
            d->format = TimeFormat::frames;
        else if (name == "bytes" && d->full() && d->indexed && !d->index.gops.empty())
            d->format = TimeFormat::bytes;
        else
            return errBadTimeFormat;
        return 0;
    }
    if (rest == "audio all off" || rest == "audio all on") {
        if (d->engine)
            d->engine->setMute(rest == "audio all off");
        return 0;
    }
    if (rest == "video on" || rest == "video off")
        return 0;
    return errUnrecognizedKeyword;
}

int setaudioCommand(TvInstance* d, const TvCommand* c)
{
    std::string rest = joinLower(c, 0);
    if (rest.rfind("volume to ", 0) == 0) {
        int64_t v = 0;
        if (!parseInteger(c->arguments[c->argumentCount - 1], v) || c->argumentCount != 3)
            return errBadInteger;
        if (v < 0 || v > 1000)
            return errOutOfRange;
        d->volume = int(v);
        // The output's gain is cubic in mpv's volume; this makes 0..1000 a linear gain scale.
        d->engine->setVolumePercent(100.0 * std::cbrt(double(v) / 1000.0));
        return 0;
    }
    if (rest == "on" || rest == "off" || rest == "all on" || rest == "all off"
        || rest == "audio all on" || rest == "audio all off") {
        d->engine->setMute(rest.size() >= 3 && rest.compare(rest.size() - 3, 3, "off") == 0);
        return 0;
    }
    if (rest == "source to left" || rest == "source to right" || rest == "source to stereo"
        || rest == "source to average") {
        std::string which = rest.substr(10);
        d->engine->setChannels(which == "average" ? "stereo" : which);
        return 0;
    }
    return errUnrecognizedKeyword;
}

int playCommand(TvInstance* d, const TvCommand* c)
{
    int64_t from = -1, to = -1;
    double speed = 1;
    for (int i = 0; i < c->argumentCount; i++) {
        const char* word = c->arguments[i];
        int64_t value = 0;
        if ((same(word, "from") || same(word, "to")) && i + 1 < c->argumentCount) {
            if (!parseInteger(c->arguments[i + 1], value) || value < 0)
                return errBadInteger;
            (same(word, "from") ? from : to) = value;
            i++;
        } else if (same(word, "fast")) {
            speed = 2;
        } else if (same(word, "slow")) {
            speed = 0.5;
        } else if (same(word, "window") || same(word, "fullscreen")) {
        } else {
            return errUnrecognizedKeyword;
        }
    }
    MpvEngine& engine = *d->engine;
    if (d->pendingNotify)
        d->finishNotify(TV_NOTIFY_SUPERSEDED);
    int64_t start = from >= 0 ? d->frameOfValue(from) : d->currentFrame();
    int64_t last = d->frames - 1;
    if (to >= 0)
        last = d->frameOfValue(to);
    if (from >= 0 || (d->reachedEnd && start < d->frames - 1))
        d->showFrame(start);
    d->clearEnd();
    if (to >= 0 && last < d->frames - 1) {
        engine.setEnd(engine.firstFrameTime() + (double(last) + 0.5) / d->fps);
        d->endSet = true;
    }
    d->showWindow();
    if ((d->reachedEnd && start >= d->frames - 1) || start > last) {
        d->mode = Mode::stopped;
        return 0;
    }
    engine.setSpeed(speed);
    d->reachedEnd = false;
    d->mode = Mode::playing;
    engine.setPaused(false);
    if (c->flags & TV_COMMAND_WAIT) {
        double seconds = double(last - start + 1) / d->fps / speed;
        engine.pumpUntil([d] { return d->mode != Mode::playing; }, seconds * 3 + 30);
        d->clearEnd();
        return 0;
    }
    if (c->flags & TV_COMMAND_NOTIFY) {
        d->pendingNotify = true;
        d->notifyToken = c->notifyToken;
        return TV_RESULT_PENDING;
    }
    return 0;
}

int seekCommand(TvInstance* d, const TvCommand* c)
{
    if (c->argumentCount != 2 || !same(c->arguments[0], "to"))
        return errMissingParameter;
    const char* where = c->arguments[1];
    int64_t frame = 0;
    if (same(where, "end"))
        frame = d->frames - 1;
    else if (same(where, "start"))
        frame = 0;
    else {
        int64_t value = 0;
        if (!parseInteger(where, value))
            return errBadInteger;
        if (value < 0 || value > d->lengthValue())
            return errOutOfRange;
        frame = d->frameOfValue(value);
    }
    return d->showFrame(frame) ? 0 : errHardware;
}

int stepCommand(TvInstance* d, const TvCommand* c)
{
    int64_t count = 1;
    bool key = false;
    for (int i = 0; i < c->argumentCount; i++) {
        const char* word = c->arguments[i];
        if (same(word, "by") && i + 1 < c->argumentCount) {
            if (!parseInteger(c->arguments[++i], count))
                return errBadInteger;
        } else if (same(word, "reverse")) {
            count = count > 0 ? -count : count;
        } else if (same(word, "key") && d->full()) {
            key = true;
        } else {
            return errUnrecognizedKeyword;
        }
    }
    int64_t current = d->currentFrame();
    int64_t target = 0; // a step past either end stops there
    if (__builtin_add_overflow(current, count, &target))
        target = count > 0 ? INT64_MAX : INT64_MIN;
    if (key && d->indexed && !d->index.keyFrames.empty())
        target = keyFrameAfter(d->index, current, count);
    return d->showFrame(target) ? 0 : errHardware;
}

int captureCommand(TvInstance* d, const TvCommand* c)
{
    if (c->argumentCount != 2 || !same(c->arguments[0], "as"))
        return errMissingParameter;
    char path[4096];
    if (!d->host->resolvePath(d->host->context, c->arguments[1], path, sizeof path))
        return errFileWrite;
    EngineFrame shot;
    bool have = d->engine->screenshot(shot);
    if (!have || shot.width != d->engine->sourceWidth()
        || shot.height != d->engine->sourceHeight()) {
        shot = d->engine->frame();
        have = shot.width > 0;
    }
    if (!have)
        return errDeviceNotReady;
    return writeBmp24(path, shot.pixels.data(), shot.width, shot.height, shot.stride)
        ? 0
        : errFileWrite;
}

int videoCommand(TvInstance* d, const TvCommand* c, char* reply, size_t length)
{
    const std::string verb = c->verb;
    if (verb == "play")
        return playCommand(d, c);
    if (verb == "stop" || verb == "pause") {
        d->engine->setPaused(true);
        if (d->mode == Mode::playing) {
            d->finishNotify(TV_NOTIFY_ABORTED);
            d->mode = verb == "stop" ? Mode::stopped : Mode::paused;
        }
        d->clearEnd();
        return 0;
    }
    if (verb == "resume") {
        if (d->mode == Mode::paused && !d->reachedEnd) {
            d->mode = Mode::playing;
            d->engine->setPaused(false);
        }
        return 0;
    }
    if (verb == "seek")
        return seekCommand(d, c);
    if (verb == "step")
        return stepCommand(d, c);
    if (verb == "setaudio")
        return setaudioCommand(d, c);
    if (verb == "where") {
        std::string item = joinLower(c, 0);
        int w = d->engine->sourceWidth(), h = d->engine->sourceHeight();
        if (item == "destination" && d->window)
            d->host->videoWindowSize(d->host->context, d->window, &w, &h);
        else if (item != "source" && item != "destination")
            return errUnrecognizedKeyword;
        return writeReply(reply, length, "0 0 " + std::to_string(w) + " " + std::to_string(h));
    }
    if (verb == "update") {
        if (d->engine->frame().width > 0)
            hostFrame(d, d->engine->frame());
        return 0;
    }
    if (verb == "capture" && d->full())
        return captureCommand(d, c);
    if (verb == "ratecontrol" && d->full()) {
        std::string item = joinLower(c, 0);
        if (item != "on" && item != "off")
            return errUnrecognizedKeyword;
        d->engine->setRateControl(item == "on");
        return 0;
    }
    return errUnrecognizedCommand;
}

int driverCommand(TvInstance* d, const TvCommand* c, char* reply, size_t length)
{
    if (reply && length)
        reply[0] = 0;
    const std::string verb = c->verb;
    if (verb == "info") {
        std::string item = joinLower(c, 0);
        if (item == "product")
            return writeReply(reply, length, d->info.product);
        if (item == "file")
            return writeReply(reply, length, d->element);
        if (item == "version")
            return writeReply(reply, length, "1.0");
        return errUnrecognizedKeyword;
    }
    if (verb == "capability")
        return capabilityCommand(d, joinLower(c, 0), reply, length);
    if (verb == "status")
        return statusCommand(d, joinLower(c, 0), reply, length);
    if (verb == "set")
        return setCommand(d, joinLower(c, 0));
    if (!d->info.video) {
        // Simple devices without a medium: the transport is accepted and does nothing.
        if (verb == "play" || verb == "stop" || verb == "pause" || verb == "resume"
            || verb == "seek")
            return 0;
        return errUnrecognizedCommand;
    }
    if (!d->hasMedium()) {
        static const char* known[] = { "play", "stop", "pause", "resume", "seek", "step",
            "setaudio", "where", "update", "capture", "ratecontrol" };
        for (const char* k : known)
            if (verb == k && (d->full() || (verb != "capture" && verb != "ratecontrol")))
                return errDeviceNotReady;
        return errUnrecognizedCommand;
    }
    return videoCommand(d, c, reply, length);
}

void driverDrain(TvInstance* d)
{
    if (d->engine)
        d->engine->pump(0);
}

void driverClose(TvInstance* d)
{
    d->finishNotify(TV_NOTIFY_ABORTED);
    d->engine.reset(); // stops libmpv's threads before the window goes
    if (d->window)
        d->host->destroyVideoWindow(d->host->context, d->window);
    delete d;
}

template <DeviceKind kind>
int openAs(const TvHost* host, const TvOpenParams* params, TvInstance** instance)
{
    return driverOpen(kind, host, params, instance);
}

template <DeviceKind kind>
const TvDriverEntry entryOf
    = { TV_DRIVER_VERSION, &openAs<kind>, &driverCommand, &driverDrain, &driverClose };

} // namespace

const TvDriverEntry* movieDriverEntry(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::teskVideo:
        return &entryOf<DeviceKind::teskVideo>;
    case DeviceKind::mpegVideo:
        return &entryOf<DeviceKind::mpegVideo>;
    case DeviceKind::aviVideo:
        return &entryOf<DeviceKind::aviVideo>;
    case DeviceKind::quickTimeVideo:
        return &entryOf<DeviceKind::quickTimeVideo>;
    case DeviceKind::animation:
        return &entryOf<DeviceKind::animation>;
    case DeviceKind::cdAudio:
        return &entryOf<DeviceKind::cdAudio>;
    case DeviceKind::waveAudio:
        return &entryOf<DeviceKind::waveAudio>;
    case DeviceKind::sequencer:
        return &entryOf<DeviceKind::sequencer>;
    }
    return nullptr;
}

bool writeBmp24(const std::string& path, const uint8_t* pixels, int width, int height, int stride)
{
    if (width <= 0 || height <= 0 || stride < width * 4)
        return false;
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * uint32_t(height);
    uint8_t header[54] = {};
    auto put16 = [&](int at, uint32_t v) {
        header[at] = uint8_t(v);
        header[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](int at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, 54 + imageBytes); // file size
    put32(10, 54); // offset of the pixels
    put32(14, 40); // BITMAPINFOHEADER
    put32(18, uint32_t(width));
    put32(22, uint32_t(height)); // positive: bottom-up rows
    put16(26, 1); // planes
    put16(28, 24); // bits per pixel
    put32(34, imageBytes); // BI_RGB, uncompressed
    put32(38, 2835); // 72 dpi
    put32(42, 2835);
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(header, 1, sizeof header, file) == sizeof header;
    std::vector<uint8_t> row(rowBytes, 0);
    for (int y = height - 1; ok && y >= 0; y--) {
        const uint8_t* src = pixels + size_t(y) * size_t(stride);
        for (int x = 0; x < width; x++) {
            row[size_t(x) * 3] = src[x * 4];
            row[size_t(x) * 3 + 1] = src[x * 4 + 1];
            row[size_t(x) * 3 + 2] = src[x * 4 + 2];
        }
        ok = fwrite(row.data(), 1, rowBytes, file) == rowBytes;
    }
    ok = (fclose(file) == 0) && ok;
    return ok;
}
