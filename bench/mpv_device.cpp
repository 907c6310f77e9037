// Benchmarks of the TeskVideo device beside the mpv player on the same files, in one run: time
// from open to the first picture and the rate of the background index for files of about 5 MB,
// 300 MB and 1 GB (beside mpv's first frame and cat's read of the file), decoding speed with rate
// control off against "mpv --untimed --vo=null --no-audio" on a 300 s Video CD stream, and CPU
// time while playing at normal speed.
// Usage: mpv_device [FILE]   (FILE: decode and open figures for that file only)
// The files are made on the first run with ffmpeg into the build tree (about 1.4 GB).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver/movie_device.h"
#include "tests/driver/device_session.h"

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpuSeconds(const rusage& r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec)
        + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Runs a command line in a shell; returns wall seconds and the child's CPU seconds.
bool runTimed(const std::string& command, double& wall, double& cpu)
{
    double start = now();
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", (command + " >/dev/null 2>&1").c_str(), (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0)
        return false;
    wall = now() - start;
    cpu = cpuSeconds(usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool exists(const std::string& path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

int64_t fileSize(const std::string& path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

std::string quote(const std::string& path)
{
    return "'" + path + "'";
}

// Makes name in dir (when missing) by the ffmpeg arguments, under a temporary name first.
bool make(const std::string& dir, const std::string& name, const std::string& arguments)
{
    std::string path = dir + "/" + name;
    if (exists(path))
        return true;
    std::string part = dir + "/part-" + name;
    double wall = 0, cpu = 0;
    if (!runTimed("ffmpeg -nostdin -loglevel error -y " + arguments + " -f mpeg " + quote(part),
            wall, cpu))
        return false;
    return rename(part.c_str(), path.c_str()) == 0;
}

bool mpvFound()
{
    double wall = 0, cpu = 0;
    static bool found = runTimed("mpv --version", wall, cpu);
    return found;
}

// Open to the first picture and the whole index, with the references beside; the best of three
// runs (the first open of the process is given too: it also loads libmpv's codecs), so that other
// load on the machine shows less.
void openAndIndex(const std::string& file)
{
    double firstOpenMs = -1, openMs = 1e9, indexSeconds = 1e9;
    for (int run = 0; run < 3; run++) {
        double t = now();
        DeviceSession device(movieDriverEntry(DeviceKind::teskVideo));
        if (device.open(file) != 0) {
            printf("cannot open %s\n", file.c_str());
            return;
        }
        double ms = (now() - t) * 1000;
        while (!movieIndexComplete(device.instance)) {
            usleep(200);
            device.entry->drain(device.instance);
        }
        indexSeconds = std::min(indexSeconds, now() - t);
        openMs = std::min(openMs, ms);
        if (firstOpenMs < 0)
            firstOpenMs = ms;
    }
    double mb = double(fileSize(file)) / 1e6;
    double wall = 0, cpu = 0, mpvFirstMs = 1e9, catSeconds = 1e9;
    for (int run = 0; run < 3; run++) {
        if (mpvFound()
            && runTimed(
                "mpv --no-config --vo=null --no-audio --frames=1 " + quote(file), wall, cpu))
            mpvFirstMs = std::min(mpvFirstMs, wall * 1000);
        if (runTimed("cat " + quote(file) + " >/dev/null", wall, cpu))
            catSeconds = std::min(catSeconds, wall);
    }
    printf("%-24s %8.0f MB  open to first picture %7.1f ms, first run %7.1f ms (mpv --frames=1: "
           "%7.1f ms)\n",
        file.substr(file.rfind('/') + 1).c_str(), mb, openMs, firstOpenMs,
        mpvFirstMs < 1e9 ? mpvFirstMs : -1);
    printf("%-24s %11s  whole index %8.3f s = %6.0f MB/s (cat: %6.0f MB/s)\n", "", "", indexSeconds,
        mb / indexSeconds, catSeconds < 1e9 ? mb / catSeconds : -1);
}

void decodeAndPlay(const std::string& file)
{
    const std::string quoted = quote(file);
    DeviceSession device(movieDriverEntry(DeviceKind::teskVideo));
    if (device.open(file) != 0)
        return;
    device.send("set time format frames wait");
    long long frames = device.number("status length wait");
    // Device and mpv take turns three times; the best rate of each is given, with the CPU time
    // per picture, which other load on the machine changes less.
    double deviceFps = 0, deviceCpuMs = 1e9, mpvFps = -1, mpvCpuMs = 1e9, ffmpegFps = -1;
    for (int run = 0; run < 3; run++) {
        device.send("seek to 0 wait");
        device.send("ratecontrol off wait");
        rusage before {}, after {};
        getrusage(RUSAGE_SELF, &before);
        double t = now();
        device.send("play from 0 to " + std::to_string(frames - 1) + " wait");
        deviceFps = std::max(deviceFps, double(frames) / (now() - t));
        getrusage(RUSAGE_SELF, &after);
        deviceCpuMs = std::min(
            deviceCpuMs, (cpuSeconds(after) - cpuSeconds(before)) * 1000 / double(frames));
        device.send("ratecontrol on wait");
        double wall = 0, cpu = 0, startWall = 0, startCpu = 0;
        // mpv's start and open (its run to the first frame) are not counted, as for the device.
        if (mpvFound()
            && runTimed(
                "mpv --no-config --vo=null --no-audio --frames=1 " + quoted, startWall, startCpu)
            && runTimed("mpv --no-config --untimed --vo=null --no-audio " + quoted, wall, cpu)) {
            mpvFps = std::max(mpvFps, double(frames) / std::max(wall - startWall, 1e-3));
            mpvCpuMs = std::min(mpvCpuMs, std::max(cpu - startCpu, 0.0) * 1000 / double(frames));
        }
        if (runTimed("ffmpeg -nostdin -threads 1 -i " + quoted + " -an -f null -", wall, cpu))
            ffmpegFps = std::max(ffmpegFps, double(frames) / wall);
    }
    printf("decoding %lld frames, rate control off: %.0f frames/s; mpv --untimed --vo=null "
           "--no-audio %.0f (%.2fx of mpv); ffmpeg -threads 1: %.0f (best of 3)\n",
        frames, deviceFps, mpvFps, mpvFps > 0 ? deviceFps / mpvFps : 0, ffmpegFps);
    printf("CPU per picture, rate control off: %.3f ms; mpv: %.3f ms\n", deviceCpuMs,
        mpvCpuMs < 1e9 ? mpvCpuMs : -1);

    // CPU while playing at normal speed for a few seconds (audio to the null output).
    const double seconds = std::min(5.0, double(frames) / 25.0 - 0.5);
    device.send("seek to 0 wait");
    rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    device.send("play");
    double t = now();
    while (now() - t < seconds) {
        usleep(2000);
        device.entry->drain(device.instance);
    }
    device.send("stop wait");
    getrusage(RUSAGE_SELF, &after);
    double deviceCpu = (cpuSeconds(after) - cpuSeconds(before)) / seconds * 100;
    double mpvCpu = -1, wall = 0, cpu = 0;
    char length[32];
    snprintf(length, sizeof length, "%.2f", seconds);
    if (mpvFound()
        && runTimed(
            "mpv --no-config --vo=null --ao=null --length=" + std::string(length) + " " + quoted,
            wall, cpu))
        mpvCpu = cpu / seconds * 100;
    printf("CPU while playing %.1f s: %.1f %% of one core (mpv --vo=null: %.1f %%; the device "
           "also renders every picture)\n",
        seconds, deviceCpu, mpvCpu);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("TOVALINDER_AUDIO", "null", 0);
    if (argc > 1) {
        openAndIndex(argv[1]);
        decodeAndPlay(argv[1]);
        return 0;
    }
    const std::string dir = BENCH_MEDIA_DIR;
    mkdir(dir.c_str(), 0777);
    // A 30 s Video CD stream (about 5 MB), and longer ones by repeating it with new time stamps.
    const std::string piece = dir + "/vcd_30s.mpg";
    bool made = make(dir, "vcd_30s.mpg",
        "-f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100"
        " -t 30 -target pal-vcd");
    const struct {
        const char* name;
        int repeats;
    } longer[] = { { "vcd_300s.mpg", 9 }, { "vcd_300mb.mpg", 57 }, { "vcd_1gb.mpg", 190 } };
    for (const auto& l : longer)
        made = made
            && make(dir, l.name,
                "-stream_loop " + std::to_string(l.repeats) + " -i " + quote(piece)
                    + " -c copy -packetsize 2324 -muxrate 1411200");
    if (!made) {
        fprintf(stderr, "cannot make the files in %s with ffmpeg\n", dir.c_str());
        return 1;
    }
    for (const char* name : { "vcd_30s.mpg", "vcd_300mb.mpg", "vcd_1gb.mpg" })
        openAndIndex(dir + "/" + name);
    decodeAndPlay(dir + "/vcd_300s.mpg");
    return 0;
}
