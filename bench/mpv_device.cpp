// Benchmarks of the TeskVideo device beside the mpv player on the same file, in one run:
// decoding speed with rate control off against "mpv --untimed --vo=null --no-audio", time from
// open to the first frame shown, and CPU time while playing at normal speed.
// Usage: mpv_device [FILE]   (default: the Video CD stream made by tests/fixtures/make_media.sh)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

} // namespace

int main(int argc, char** argv)
{
    setenv("TOVALINDER_AUDIO", "null", 0);
    std::string file;
    if (argc > 1) {
        file = argv[1];
    } else {
        std::string dir = std::string(BENCH_MEDIA_DIR);
        if (std::system(("'" MAKE_MEDIA_SCRIPT "' '" + dir + "' >/dev/null").c_str()) != 0)
            return 1;
        file = dir + "/pal_vcd_open.mpg";
    }
    std::string quoted = "'" + file + "'";
    printf("file: %s\n", file.c_str());

    // Open to first frame.
    double t = now();
    DeviceSession device(movieDriverEntry(DeviceKind::teskVideo));
    if (device.open(file) != 0) {
        fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    double openMs = (now() - t) * 1000;
    double wall = 0, cpu = 0;
    bool mpvFound = runTimed("mpv --version", wall, cpu);
    double mpvFirstMs = -1;
    if (mpvFound
        && runTimed("mpv --no-config --vo=null --no-audio --frames=1 " + quoted, wall, cpu))
        mpvFirstMs = wall * 1000;
    printf("%-34s %12s %12s\n", "", "TeskVideo", mpvFound ? "mpv" : "mpv (absent)");
    printf("%-34s %12.1f %12.1f\n", "open to first frame (ms)", openMs, mpvFirstMs);

    // Decoding speed with rate control off.
    device.send("set time format frames wait");
    long long frames = device.number("status length wait");
    device.send("ratecontrol off wait");
    t = now();
    device.send("play from 0 to " + std::to_string(frames - 1) + " wait");
    double deviceFps = double(frames) / (now() - t);
    device.send("ratecontrol on wait");
    double mpvFps = -1, ffmpegFps = -1;
    if (mpvFound && runTimed("mpv --no-config --untimed --vo=null --no-audio " + quoted, wall, cpu))
        mpvFps = double(frames) / wall;
    if (runTimed("ffmpeg -nostdin -threads 1 -i " + quoted + " -an -f null -", wall, cpu))
        ffmpegFps = double(frames) / wall;
    printf("%-34s %12.0f %12.0f   (ffmpeg -threads 1: %.0f)\n", "decoding, rate control off (fps)",
        deviceFps, mpvFps, ffmpegFps);

    // CPU while playing at normal speed for a few seconds (audio to the null output).
    const double seconds = std::min(5.0, double(frames) / 25.0 - 0.5);
    device.send("seek to 0 wait");
    rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    device.send("play");
    t = now();
    while (now() - t < seconds) {
        usleep(2000);
        device.entry->drain(device.instance);
    }
    device.send("stop wait");
    getrusage(RUSAGE_SELF, &after);
    double deviceCpu = (cpuSeconds(after) - cpuSeconds(before)) / seconds * 100;
    double mpvCpu = -1;
    char length[32];
    snprintf(length, sizeof length, "%.2f", seconds);
    if (mpvFound
        && runTimed(
            "mpv --no-config --vo=null --ao=null --length=" + std::string(length) + " " + quoted,
            wall, cpu))
        mpvCpu = cpu / seconds * 100;
    printf("%-34s %12.1f %12.1f   (over %.1f s; the device also renders every frame)\n",
        "CPU while playing (% of one core)", deviceCpu, mpvCpu, seconds);
    return 0;
}
