// Feeds arbitrary words after every verb to the decoder device ("TeskVideo") with a real movie open
// on libmpv, as the MCI channel hands them over: nothing may crash, overflow or hang, and every
// reply stays a terminated text within its buffer. Pictures a capture writes land in a scratch
// directory whatever path the command names.
#include <algorithm> // before the host, which uses std::remove
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "../driver/headless_host.h"
#include "driver/movie_device.h"

namespace {

HeadlessHost* host = nullptr;
const TvDriverEntry* entry = nullptr;
TvInstance* device = nullptr;
std::string capturePath;

constexpr const char* verbs[]
    = { "status", "set", "play", "stop", "pause", "resume", "seek", "step", "setaudio", "where",
          "update", "capture", "ratecontrol", "info", "capability", "put", "window", "cue" };

int send(const char* verb, const std::vector<std::string>& words, uint32_t flags)
{
    std::vector<const char*> arguments;
    std::string text = verb;
    for (const std::string& word : words) {
        arguments.push_back(word.c_str());
        text += " " + word;
    }
    TvCommand command { verb, int(arguments.size()), arguments.data(), flags, 7, text.c_str() };
    char reply[256];
    std::memset(reply, 0x55, sizeof reply);
    int result = entry->command(device, &command, reply, sizeof reply);
    if (!std::memchr(reply, 0, sizeof reply))
        std::abort();
    while (host->drainRequests.exchange(0) > 0)
        entry->drain(device);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TOVALINDER_AUDIO", "null", 1);
    const std::string movies = MOVIE_FIXTURE_DIR;
    const std::string make = std::string("'") + MAKE_MOVIES_SCRIPT + "' '" + movies + "'";
    if (std::system(make.c_str()) != 0)
        std::abort();
    char pattern[] = "/tmp/fuzzdecoderXXXXXX";
    capturePath = std::string(mkdtemp(pattern)) + "/capture.bmp";
    host = new HeadlessHost;
    host->table.resolvePath = [](void*, const char*, char* out, size_t length) {
        if (capturePath.size() + 1 > length)
            return 0;
        std::strcpy(out, capturePath.c_str());
        return 1;
    };
    entry = movieDriverEntry(DeviceKind::teskVideo);
    const std::string movie = movies + "/plain.mpg";
    TvOpenParams params { "TeskVideo", movie.c_str(), movie.c_str(), 1, 1, "open" };
    if (entry->open(&host->table, &params, &device) != 0)
        std::abort();
    return 0;
}

// Input: commands split at newlines, each a verb byte (verb and flags) and words split at spaces.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int n = 0; n < 8 && start < input.size(); ++n) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        const unsigned char selector = line[0];
        const char* verb = verbs[selector % (sizeof verbs / sizeof verbs[0])];
        // A play that waits lasts as long as the movie; it is covered by the device tests.
        uint32_t flags = (selector & 0x40 ? TV_COMMAND_NOTIFY : 0)
            | (selector & 0x80 && std::strcmp(verb, "play") != 0 ? TV_COMMAND_WAIT : 0);
        std::vector<std::string> words;
        size_t at = 1;
        while (at <= line.size() && words.size() < 16) {
            size_t space = line.find(' ', at);
            if (space == std::string::npos)
                space = line.size();
            words.push_back(line.substr(at, space - at));
            at = space + 1;
        }
        if (words.size() == 1 && words[0].empty())
            words.clear();
        send(verb, words, flags);
    }
    // Every input starts from the same state.
    send("stop", {}, TV_COMMAND_WAIT);
    send("set", { "time", "format", "milliseconds" }, TV_COMMAND_WAIT);
    send("seek", { "to", "start" }, TV_COMMAND_WAIT);
    send("setaudio", { "volume", "to", "1000" }, TV_COMMAND_WAIT);
    send("ratecontrol", { "off" }, TV_COMMAND_WAIT);
    host->notifications.clear();
    return 0;
}
