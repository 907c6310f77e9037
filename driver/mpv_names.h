// Every libmpv option, property and command name the engine uses, in one place.
#pragma once

namespace mpvname {
// Holds the strings that the engine passes to libmpv as option, property and command names, along
// with a few fixed argument values. The compiler cannot check their spelling, so a mistyped one
// fails only when libmpv looks it up at run time.
constexpr const char* config = "config";
constexpr const char* terminal = "terminal";
constexpr const char* vo = "vo";
constexpr const char* ao = "ao";
constexpr const char* idle = "idle";
constexpr const char* keepOpen = "keep-open";
constexpr const char* hrSeek = "hr-seek";
constexpr const char* hrSeekDemuxerOffset = "hr-seek-demuxer-offset";
constexpr const char* pause = "pause";
constexpr const char* inputDefaultBindings = "input-default-bindings";
constexpr const char* keepAspect = "keepaspect";
constexpr const char* audioDisplay = "audio-display";
constexpr const char* untimed = "untimed";
constexpr const char* aid = "aid";
constexpr const char* volume = "volume";
constexpr const char* mute = "mute";
constexpr const char* af = "af";
constexpr const char* speed = "speed";
constexpr const char* end = "end";
constexpr const char* eofReached = "eof-reached";
constexpr const char* timePos = "time-pos";
constexpr const char* width = "width";
constexpr const char* height = "height";
constexpr const char* containerFps = "container-fps";
constexpr const char* estimatedVfFps = "estimated-vf-fps";
constexpr const char* estimatedFrameCount = "estimated-frame-count";
constexpr const char* cmdLoadfile = "loadfile";
constexpr const char* cmdSeek = "seek";
// Combines two seek flags: the target is a time from the start, not a step from the current
// position, and it is hit precisely instead of at a key frame.
constexpr const char* seekExactFlags = "absolute+exact";
constexpr const char* cmdScreenshotRaw = "screenshot-raw";
// Both output channels take input channel 0, so the left side is heard from both speakers.
constexpr const char* leftOnlyFilter = "lavfi=[pan=stereo|c0=c0|c1=c0]";
constexpr const char* rightOnlyFilter = "lavfi=[pan=stereo|c0=c1|c1=c1]";
} // namespace mpvname
