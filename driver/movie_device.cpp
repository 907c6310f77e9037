// The command sets of the movie devices over MpvEngine and StreamIndex (see movie_device.h).
#include "driver/movie_device.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "driver/background_index.h"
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

// The order of the values matters: statusCommand uses each as an index into its table of names, so
// a new format needs its name at the same place there.
enum class TimeFormat { milliseconds, frames, bytes };
// Also an index into a table of names in statusCommand, in this order.
enum class Mode { stopped, playing, paused };

// What is fixed for a kind of device. video sends commands on to videoCommand and makes an open
// with an element load the file; compound without video makes such an open ask for a file path
// only.
struct KindInfo {
    const char* product;
    const char* deviceType;
    bool video;
    bool compound;
};

// The return after the switch serves a value outside the enumerators: a device with neither
// picture nor files.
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

// Compares without regard to case, for arguments tested one by one; those tested as a whole phrase
// go through joinLower instead.
bool same(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

// Decimal integer with an optional sign and nothing else.
bool parseInteger(const char* text, int64_t& value)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number fail.
    errno = 0;
    long long v = strtoll(text, &end, 10);
    // Refuses text without digits, text with a rest such as "12x", and numbers beyond 64 bits;
    // value is then left as it was.
    if (end == text || *end != 0 || errno != 0)
        return false;
    value = v;
    return true;
}

} // namespace

// One open device. A null engine means that no medium is loaded; once an open with a medium has
// succeeded, engine, window and a positive fps are all there, and the methods that divide by fps
// or use the engine unasked rely on that.
struct TvInstance {
    DeviceKind kind = DeviceKind::teskVideo;
    KindInfo info {};
    const TvHost* host = nullptr;
    std::string element;
    std::unique_ptr<MpvEngine> engine;
    // The index grows behind the open; questions that need a part not yet scanned wait for it.
    std::unique_ptr<BackgroundIndex> builder;
    // The owner's copy of the scan's findings. It only changes in collectIndex and waitForIndex,
    // so reading it directly gives what was known at the last of these calls.
    StreamIndex index;
    // Decided once in openMedium: true when frame count and rate come from the scan, false when
    // containerFrames and the engine's rate stand in for them.
    bool indexed = false;
    double fps = 0;
    int64_t containerFrames = 0; // the frame count of a file without an index
    // Seconds the engine goes back before an exact seek. It only grows, see coverGroupOf.
    double seekOffset = 0;
    TimeFormat format = TimeFormat::milliseconds;
    Mode mode = Mode::stopped;
    // The last play ran out. playCommand reads it to know that playing on needs a seek first;
    // showFrame and a new play clear it.
    bool reachedEnd = false;
    // An end time is set in the engine, so that clearEnd calls the engine only when there is
    // something to remove.
    bool endSet = false;
    uintptr_t window = 0;
    bool windowShown = false;
    uintptr_t parentWindow = 0;
    int volume = 1000;
    // The host is owed an answer for notifyToken. finishNotify is the one place that pays it.
    bool pendingNotify = false;
    uintptr_t notifyToken = 0;

    bool full() const { return kind == DeviceKind::teskVideo; }
    bool hasMedium() const { return engine != nullptr; }

    void finishNotify(uint32_t code)
    {
        if (!pendingNotify)
            return;
        // Cleared before the callback, so that a command given from inside it finds nothing
        // pending and the token is answered once.
        pendingNotify = false;
        host->notify(host->context, notifyToken, code);
    }

    void collectIndex()
    {
        if (builder)
            builder->collect(index);
    }
    // Returns when enough holds or the scan has ended, so callers must look at the index again
    // afterwards. Without a builder it returns at once.
    void waitForIndex(const std::function<bool(const StreamIndex&)>& enough)
    {
        if (builder)
            builder->waitFor(enough, index);
    }
    // No builder counts as complete too: there is no scan left to wait for.
    bool indexComplete() const { return !builder || builder->complete(); }

    // Pictures in the medium; waits for the whole index.
    int64_t totalFrames()
    {
        if (!indexed)
            return containerFrames;
        // A condition that never holds leaves the end of the scan as the only way out, and the
        // count is final then.
        waitForIndex([](const StreamIndex&) { return false; });
        return index.frameCount;
    }
    // Whether display frame f exists; waits only until the scan has passed it.
    bool haveFrame(int64_t f)
    {
        if (f < 0)
            return false;
        if (!indexed)
            return f < containerFrames;
        // Frame numbers start at 0, so frame 100 exists once 101 pictures are counted. If the scan
        // ends first, the test below says no.
        waitForIndex([f](const StreamIndex& i) { return i.frameCount > f; });
        return f < index.frameCount;
    }
    int64_t clampFrame(int64_t f)
    {
        if (f <= 0)
            return 0;
        // A frame inside the scanned part costs no wait for the rest; one beyond the end makes the
        // scan finish first. With 500 frames, 700 becomes 499; an empty medium gives 0.
        return haveFrame(f) ? f : std::max<int64_t>(totalFrames() - 1, 0);
    }
    // Also true for a frame beyond the end. Near the end of the scanned part it waits for the scan
    // to move on or finish.
    bool isLastFrame(int64_t f) { return !haveFrame(f + 1); }

    int64_t currentFrame()
    {
        if (!engine || fps <= 0)
            return 0;
        // Times are counted from the first picture, which need not be at 0. With the first at 0.5
        // s and 25 frames per second, a position of 1.7 s is frame 30. Rounding to the nearest
        // absorbs small errors in the time stamps.
        return clampFrame(std::llround((engine->timePosition() - engine->firstFrameTime()) * fps));
    }
    int64_t msOfFrame(int64_t f) const
    {
        // Frame 100 at 29.97 frames per second gives 3337 ms, and rawFrameOfValue turns 3337 back
        // into 100, because both directions round to the nearest.
        return fps > 0 ? std::llround(double(f) * 1000 / fps) : 0;
    }

    int64_t positionValue()
    {
        int64_t f = currentFrame();
        switch (format) {
        case TimeFormat::frames:
            return f;
        case TimeFormat::bytes:
            // For a frame above 0, currentFrame has already waited until the scan passed it.
            return bytePositionOfFrame(index, f);
        default:
            return msOfFrame(f);
        }
    }
    int64_t lengthValue()
    {
        switch (format) {
        case TimeFormat::frames:
            return totalFrames();
        case TimeFormat::bytes:
            // Taken from the index as it is, without waiting for the scan, unlike the other two
            // formats.
            return index.fileBytes;
        default:
            return msOfFrame(totalFrames());
        }
    }
    // A position in the current time format as a frame number, not limited to the medium.
    int64_t rawFrameOfValue(int64_t value)
    {
        if (format == TimeFormat::milliseconds)
            return std::llround(double(value) * fps / 1000);
        if (format == TimeFormat::bytes) {
            // Every group that starts at or before the offset is known once one starts after it.
            waitForIndex([value](const StreamIndex& i) {
                return !i.gops.empty() && i.gops.back().packOffset > value;
            });
            return frameOfBytePosition(index, value);
        }
        // Left unlimited on purpose of the callers: seekCommand must tell a target past the end
        // from a valid one, while frameOfValue clamps.
        return value;
    }
    int64_t frameOfValue(int64_t value) { return clampFrame(rawFrameOfValue(value)); }

    void showWindow()
    {
        // Shows the window once. After that the flag keeps later plays and seeks from asking the
        // host again.
        if (window && !windowShown) {
            host->showVideoWindow(host->context, window, 1);
            windowShown = true;
        }
    }

    // Exact seeks decode from a key frame: far enough back to cover the group that holds f.
    void coverGroupOf(int64_t f)
    {
        // Starts from the longest group known so far; the group of f itself may still be longer
        // than that.
        double frames = double(index.maxGopFrames);
        if (!indexed || fps <= 0 || index.gops.empty())
            return;
        // Finds the first group that starts after f; the one before it holds f. With groups at 0,
        // 15 and 30 and f = 20 it stops at 30, steps back to 15 and needs 6 frames. The groups
        // must be sorted by firstFrame.
        auto it = std::upper_bound(index.gops.begin(), index.gops.end(), f,
            [](int64_t v, const GopEntry& g) { return v < g.firstFrame; });
        if (it != index.gops.begin())
            frames = std::max(frames, double(f - std::prev(it)->firstFrame + 1));
        // Half a second is added as a margin, and less than one second is not used: 15 frames at
        // 25 per second give 1.1 s.
        double offset = std::max(1.0, frames / fps + 0.5);
        // Only a longer way back is passed on, so a seek into a short group does not undo what a
        // long one needed.
        if (offset > seekOffset) {
            seekOffset = offset;
            engine->setSeekOffset(offset);
        }
    }

    // Stops any play and shows frame f exactly.
    bool showFrame(int64_t f)
    {
        engine->setPaused(true);
        // A running play ends as aborted. When playCommand comes here it has already answered the
        // old token, so nothing is sent twice.
        if (mode == Mode::playing)
            finishNotify(TV_NOTIFY_ABORTED);
        mode = Mode::stopped;
        clearEnd();
        // Must come before coverGroupOf: the clamp waits for the scan to pass f, and only then are
        // the groups up to f in the index.
        f = clampFrame(f);
        coverGroupOf(f);
        // Aims half a frame early, so that the first picture at or after the target is f even with
        // inexact time stamps. At 25 frames per second, frame 30 is at 1.20 s and frame 29 at 1.16
        // s after the first picture; the target is 1.18 s.
        double target = engine->firstFrameTime() + (double(f) - 0.5) / fps;
        if (f == 0)
            target = engine->firstFrameTime() - 0.25 / fps;
        bool ok = engine->seekExact(target);
        // Near the end of the file the restart can come before the last picture is out.
        engine->pumpUntil([&] { return currentFrame() >= f; }, 0.5);
        // Cleared after pumping, since an end reported in the meantime would have set it through
        // endPlay.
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

    // A play that has come to its end: stopped, its notification given.
    void endPlay()
    {
        // Set even when nothing plays; the mode then decides about the rest. The end can be
        // reported both by the engine's callback and by checkEnd, and since the mode is changed
        // before the notification, the second report finds no play and does nothing more.
        reachedEnd = true;
        if (mode == Mode::playing) {
            mode = Mode::stopped;
            engine->setPaused(true);
            finishNotify(TV_NOTIFY_SUCCESSFUL);
        }
    }
    // libmpv can reach the end without a change of eof-reached (it was set before a seek, or
    // the end time was met): a play counts as ended as soon as the end is reached.
    // Asking libmpv takes its core's lock, so between questions (always) the frames' own pumps
    // look only every 50 ms.
    void checkEnd(bool always)
    {
        if (mode != Mode::playing || !engine)
            return;
        // A steady clock, so that a change of the system's time can neither block the checks nor
        // hurry them.
        auto now = std::chrono::steady_clock::now();
        if (!always && now - lastEndCheck < std::chrono::milliseconds(50))
            return;
        // Questions that always look also move this time on, which puts off the next look of the
        // pumps.
        lastEndCheck = now;
        if (engine->atEnd())
            endPlay();
    }
    std::chrono::steady_clock::time_point lastEndCheck {};
};

namespace {

// A caller without a buffer gets success and no text. A text that does not fit is not cut short:
// "1200" needs five bytes with its final zero, and a buffer of four is left empty with
// errParamOverflow.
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

// Makes one lower-case phrase of the arguments from the given one on, with single spaces: "Time",
// "FORMAT", "ms" becomes "time format ms". The commands compare against such phrases.
std::string joinLower(const TvCommand* c, int from)
{
    std::string joined;
    for (int i = from; i < c->argumentCount; i++) {
        if (!joined.empty())
            joined += ' ';
        // The cast is needed because tolower is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        for (const char* p = c->arguments[i]; *p; p++)
            joined += char(tolower(static_cast<unsigned char>(*p)));
    }
    return joined;
}

// Gives a picture to the host; without a window it is dropped.
void hostFrame(TvInstance* d, const EngineFrame& frame)
{
    if (d->window)
        d->host->presentFrame(d->host->context, d->window, frame.pixels.data(), frame.width,
            frame.height, frame.stride);
}

// Loads the file, starts the scan, settles rate and length, and creates the window last, so that a
// file that cannot be played never gets one. Every failure returns an error code, and driverOpen
// then discards the whole instance.
int openMedium(TvInstance* d, const TvOpenParams* params)
{
    if (!params->elementPath)
        return errFileNotFound;
    const TvHost* host = d->host;
    if (access(params->elementPath, R_OK) != 0)
        return errFileNotFound;
    // The callback holds the host, not the instance, and only asks for a drain; the work itself is
    // done in driverDrain.
    d->engine = std::make_unique<MpvEngine>([host] { host->requestDrain(host->context); });
    d->seekOffset = 1.0;
    if (!d->engine->start(d->seekOffset)) {
        d->engine.reset();
        return errHardware;
    }
    // A file that loads but has no picture width is refused as well.
    if (!d->engine->load(params->elementPath) || d->engine->sourceWidth() <= 0) {
        d->engine.reset();
        return errInvalidFile;
    }
    // The index is built behind the first picture (the scan's page faults would slow libmpv's
    // start); the scan hands its pieces over through a drain.
    d->builder = std::make_unique<BackgroundIndex>([host] { host->requestDrain(host->context); });
    if (!d->builder->start(params->elementPath)) {
        d->engine.reset();
        return errFileNotFound;
    }
    d->index.fileBytes = d->builder->fileBytes();
    // The stream's figures come with its first picture.
    d->waitForIndex([](const StreamIndex& i) {
        return i.container == MovieContainer::flic || (i.frameCount > 0 && i.framesPerSecond > 0);
    });
    // The wait also ends when the scan is over without a result, so the figures are tested again
    // here.
    d->indexed = d->index.container != MovieContainer::unknown && d->index.frameCount > 0
        && d->index.framesPerSecond > 0;
    // Without a usable index the scan is given up. From here on the waits return at once and
    // indexComplete is true.
    if (!d->indexed)
        d->builder.reset();
    d->fps = d->indexed ? d->index.framesPerSecond : d->engine->containerFps();
    d->containerFrames = d->indexed ? 0 : d->engine->containerFrameCount();
    // Whichever source was chosen, it must give a positive rate, since later calculations divide
    // by it.
    if (d->fps <= 0 || (!d->indexed && d->containerFrames <= 0)) {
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
    // The callbacks hold a bare pointer to the instance. That works because the instance owns the
    // engine, and driverClose ends the engine before it deletes the instance.
    d->engine->onFrame = [d](const EngineFrame& frame) { hostFrame(d, frame); };
    d->engine->onEof = [d] { d->endPlay(); };
    // A picture that came while loading found no onFrame set, so it is handed over here.
    if (d->engine->frame().width > 0)
        hostFrame(d, d->engine->frame());
    // A child window appears at once; another kind stays hidden until the first play or seek calls
    // showWindow.
    if (params->styleChild && params->parentWindow)
        d->showWindow();
    return 0;
}

// The instance is released to the caller only on success; on an error it is freed here and out is
// not written. A video device without an element opens without a medium.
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
    // Looks for the end first, so that a play that has just run out is reported as stopped and its
    // notification is not left waiting for the next drain.
    d->checkEnd(true);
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
    // Only what needs no medium has been answered above. A device without video still gives 0 for
    // length and position, while a video device reports that it is not ready.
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
    // In thousandths of a frame per second: 29.97 is given as 29970.
    if (item == "nominal frame rate" || item == "frame rate")
        return number(std::llround(d->fps * 1000));
    if (item == "volume")
        return number(d->volume);
    if (item == "speed")
        return number(1000);
    if (d->full()) {
        // The bit rates are read from the part of the index collected so far and do not wait.
        if (item == "bitrate")
            return number(d->index.systemBitRate);
        if (item == "audio bitrate")
            return number(d->index.audioBitRate);
        if (item == "video bitrate")
            return number(d->index.videoBitRate);
    }
    return errUnrecognizedKeyword;
}

// Answers from the kind alone, so it works the same with and without a medium.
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
        // 12 is the length of "time format ". A name that is refused leaves the present format in
        // force. Bytes need an index, since offsets are turned into frames through its groups.
        std::string name = rest.substr(12);
        if (name == "milliseconds" || name == "ms")
            d->format = TimeFormat::milliseconds;
        else if (name == "frames" && d->info.video)
            d->format = TimeFormat::frames;
        else if (name == "bytes" && (d->full() || d->kind == DeviceKind::mpegVideo) && d->indexed
            && d->index.container != MovieContainer::flic)
            d->format = TimeFormat::bytes;
        else
            return errBadTimeFormat;
        return 0;
    }
    if (rest == "audio all off" || rest == "audio all on") {
        // Without a medium the command is accepted and has no effect.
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
        // The phrase matched above is not empty, so there is at least one argument and the index
        // is valid.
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
        // The length is tested first because "on" is shorter than three characters and the
        // subtraction would wrap around.
        d->engine->setMute(rest.size() >= 3 && rest.compare(rest.size() - 3, 3, "off") == 0);
        return 0;
    }
    if (rest == "source to left" || rest == "source to right" || rest == "source to stereo"
        || rest == "source to average") {
        // 10 is the length of "source to ". What remains is passed on as the channel choice,
        // except that average is played as stereo.
        std::string which = rest.substr(10);
        d->engine->setChannels(which == "average" ? "stereo" : which);
        return 0;
    }
    return errUnrecognizedKeyword;
}

int playCommand(TvInstance* d, const TvCommand* c)
{
    // -1 stands for "not given"; negative numbers are refused below, so the two cannot be
    // confused.
    int64_t from = -1, to = -1;
    double speed = 1;
    for (int i = 0; i < c->argumentCount; i++) {
        const char* word = c->arguments[i];
        int64_t value = 0;
        // A "from" or "to" without a following word is an unknown keyword. All words are checked
        // before anything is changed, so a faulty command leaves a running play alone.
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
    // Must come before showFrame, which would report the older play as aborted instead of
    // superseded.
    if (d->pendingNotify)
        d->finishNotify(TV_NOTIFY_SUPERSEDED);
    int64_t start = from >= 0 ? d->frameOfValue(from) : d->currentFrame();
    // The last frame to show: the one given by "to", else the medium's last.
    int64_t last = -1;
    if (to >= 0)
        last = d->frameOfValue(to);
    // A "to" on the last frame is played as if it were not given: no end time is set and the end
    // of the file ends the play.
    bool toTheEnd = to < 0 || d->isLastFrame(last);
    // True when no frame is left after start: from 100 to 100 ends at once, from 99 to 100 still
    // plays.
    bool atEnd = toTheEnd ? d->isLastFrame(start) : start >= last;
    // Without "from" the play goes on from where the engine stands, without a seek. The exception
    // is after an end was reached: there the engine is moved by a seek to the current frame.
    if (from >= 0 || (d->reachedEnd && !atEnd))
        d->showFrame(start);
    d->clearEnd();
    d->showWindow();
    if (atEnd) {
        // Nothing left to play: the play ends at once, with its notification.
        engine.setPaused(true);
        d->mode = Mode::stopped;
        d->reachedEnd = true;
        if (c->flags & TV_COMMAND_NOTIFY) {
            // The new token was never stored as pending, so it is answered directly. The result is
            // the same as for a longer play with a notification.
            d->host->notify(d->host->context, c->notifyToken, TV_NOTIFY_SUCCESSFUL);
            return TV_RESULT_PENDING;
        }
        return 0;
    }
    if (!toTheEnd) {
        // Half a frame after the last one, so that it is shown and the next is not: at 25 frames
        // per second, frame 100 is at 4.00 s, the end at 4.02 s and frame 101 at 4.04 s.
        engine.setEnd(engine.firstFrameTime() + (double(last) + 0.5) / d->fps);
        d->endSet = true;
    }
    engine.setSpeed(speed);
    d->reachedEnd = false;
    // Set before the engine runs, since endPlay stops and notifies only when the mode is playing.
    d->mode = Mode::playing;
    engine.setPaused(false);
    if (c->flags & TV_COMMAND_WAIT) {
        // Both ends count. Frames 0 to 99 at 25 per second and double speed take 2 s, which gives
        // a limit of 36 s below; the limit keeps a stalled play from blocking the caller for good.
        double frames = double((toTheEnd ? d->totalFrames() - 1 : last) - start + 1);
        double seconds = frames / d->fps / speed;
        engine.pumpUntil(
            [d] {
                d->checkEnd(false);
                return d->mode != Mode::playing;
            },
            seconds * 3 + 30);
        d->clearEnd();
        // If the engine passed over the last picture, an exact seek brings it to the screen.
        if (engine.lastFrameSkipped())
            d->showFrame(d->currentFrame());
        return 0;
    }
    if (c->flags & TV_COMMAND_NOTIFY) {
        // From here on the token is answered by the end of the play, a stop, pause, seek or step,
        // a newer play or the close.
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
    // Needs the final count, so this waits for the whole scan; a seek to the start does not.
    if (same(where, "end"))
        frame = d->totalFrames() - 1;
    else if (same(where, "start"))
        frame = 0;
    else {
        int64_t value = 0;
        if (!parseInteger(where, value))
            return errBadInteger;
        if (value < 0)
            return errOutOfRange;
        frame = d->rawFrameOfValue(value);
        // The length is needed only for a target beyond the frames scanned so far.
        if (!d->haveFrame(frame) && value > d->lengthValue())
            return errOutOfRange;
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
            // A count that is already negative stays so; "reverse" does not turn it forward.
            count = count > 0 ? -count : count;
        } else if (same(word, "key") && d->full()) {
            key = true;
        } else {
            return errUnrecognizedKeyword;
        }
    }
    int64_t current = d->currentFrame();
    int64_t target = 0; // a step past either end stops there
    // On overflow the target becomes the farthest frame in that direction, and showFrame clamps it
    // to the last frame or to 0.
    if (__builtin_add_overflow(current, count, &target))
        target = count > 0 ? INT64_MAX : INT64_MIN;
    if (key && d->indexed) {
        d->totalFrames(); // key frames are in display order once the index is whole
        if (!d->index.keyFrames.empty())
            target = keyFrameAfter(d->index, current, count);
    }
    bool ok = d->showFrame(target);
    // A step leaves the device paused on the frame, so that resume plays on from it.
    d->mode = Mode::paused;
    return ok ? 0 : errHardware;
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
    // The picture must have the size of the source. If there is no screenshot, or one of another
    // size, the engine's latest frame is taken.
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

// Needs a loaded medium: driverCommand has turned away the other cases, so the engine is used here
// without a test.
int videoCommand(TvInstance* d, const TvCommand* c, char* reply, size_t length)
{
    const std::string verb = c->verb;
    if (verb == "play")
        return playCommand(d, c);
    if (verb == "stop" || verb == "pause") {
        d->engine->setPaused(true);
        // Pausing a stopped device leaves it stopped; only a running play becomes paused. "stop"
        // then sets stopped in every case.
        if (d->mode == Mode::playing) {
            d->finishNotify(TV_NOTIFY_ABORTED);
            d->mode = Mode::paused;
        }
        if (verb == "stop")
            d->mode = Mode::stopped;
        d->clearEnd();
        return 0;
    }
    if (verb == "resume") {
        if (d->mode == Mode::paused) {
            // On the last frame there is nothing to play on to, so the device stops as after a
            // finished play.
            if (d->reachedEnd || d->isLastFrame(d->currentFrame())) {
                d->mode = Mode::stopped;
                d->reachedEnd = true;
            } else {
                d->mode = Mode::playing;
                d->engine->setPaused(false);
            }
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
        // The size of the source is also the answer for the destination when there is no window.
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
    // Emptied first, so that commands without an answer and those that fail early leave no old
    // text in the caller's buffer.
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
    // Verbs known to this kind of device give "not ready", others "unrecognized", so the caller
    // can tell a missing medium from a wrong command.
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

// Run at the host's convenience after a requested drain: takes over new parts of the index, lets
// the engine deliver without waiting, then looks for the end of a play.
void driverDrain(TvInstance* d)
{
    d->collectIndex();
    if (d->engine) {
        d->engine->pump(0);
        d->checkEnd(false);
    }
}

void driverClose(TvInstance* d)
{
    // Answered first, while the instance is still whole, so that no token stays open after the
    // close.
    d->finishNotify(TV_NOTIFY_ABORTED);
    d->builder.reset(); // stops the scan
    d->engine.reset(); // stops libmpv's threads before the window goes
    if (d->window)
        d->host->destroyVideoWindow(d->host->context, d->window);
    delete d;
}

// The open function of an entry is not told its kind, so each kind gets a function of its own that
// knows it.
template <DeviceKind kind>
int openAs(const TvHost* host, const TvOpenParams* params, TvInstance** instance)
{
    return driverOpen(kind, host, params, instance);
}

// One constant table for each kind. Only the open function differs; the pointers given out by
// movieDriverEntry stay valid as long as the program runs.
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

// Tells what the owner has collected, so it can still be false for a moment after the scan itself
// has ended. The instance must not be null.
bool movieIndexComplete(const TvInstance* instance)
{
    return instance->indexComplete();
}

bool writeBmp24(const std::string& path, const uint8_t* pixels, int width, int height, int stride)
{
    // The source has four bytes for each pixel, so a row shorter than that would be read past its
    // end.
    if (width <= 0 || height <= 0 || stride < width * 4)
        return false;
    // Rows in a BMP file are padded to a multiple of four bytes: 5 pixels take 15 bytes and are
    // stored in 16.
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * uint32_t(height);
    // 54 bytes: the file header of 14 and the info header of 40. Fields not set below stay zero.
    uint8_t header[54] = {};
    // Lowest byte first, as the format demands, whatever the byte order of the machine.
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
    // Written under a temporary name in the same directory and renamed when complete, so that a
    // full disk leaves no broken picture behind.
    static std::atomic<unsigned> serial { 0 };
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; attempt++) {
        // The process number keeps processes apart, the counter the calls within one process.
        temporary = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        // O_EXCL makes the open fail if the name is taken, so no other file is overwritten. Only
        // that failure is worth another name; any other ends the attempt.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    // Filled with zeros, which also sets the padding at the end of each row.
    std::vector<uint8_t> image(sizeof header + size_t(imageBytes), 0);
    memcpy(image.data(), header, sizeof header);
    // The last source row becomes the first in the file. The first three bytes of each pixel are
    // copied in their order, blue first in a BMP, and the fourth is dropped.
    for (int y = height - 1; y >= 0; y--) {
        const uint8_t* src = pixels + size_t(y) * size_t(stride);
        uint8_t* row = image.data() + sizeof header + size_t(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; x++) {
            row[size_t(x) * 3] = src[x * 4];
            row[size_t(x) * 3 + 1] = src[x * 4 + 1];
            row[size_t(x) * 3 + 2] = src[x * 4 + 2];
        }
    }
    bool ok = true;
    for (size_t done = 0; ok && done < image.size();) {
        // write may take only a part of the data, so the loop goes on from there; an interrupted
        // call is repeated.
        ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += size_t(n);
    }
    // close stands first so that it runs even after a failed write. Its own error counts too,
    // since some file systems report a failed write only here.
    ok = ::close(fd) == 0 && ok;
    // rename replaces an existing picture in one step; if anything failed before, the old one is
    // untouched and only the temporary file is removed.
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}
