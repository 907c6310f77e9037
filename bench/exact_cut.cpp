// A ten-clip frame-exact cut of a large Video CD track (about 300 MB, made by the media fixtures
// script) beside the plain cut of the same time ranges and beside ffmpeg coding the same clips
// again whole at Video CD settings, and beside the exact cut of the same clips shrunk to whole
// groups (the copying alone); then the same cuts of the track's source system stream (plain
// packs); with each run's wall time, peak memory and output size, and the load average.
//
// Usage: exact_cut [MEDIA_DIR]   (default: the build tree's media directory)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double seconds = 0;
    long peakKb = 0;
    bool ok = true;
};

void runChild(const std::vector<std::string>& args, Run& run)
{
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    run.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKb = std::max(run.peakKb, long(usage.ru_maxrss));
    run.ok = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long long fileSize(const std::string& path)
{
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

std::string seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

void print(const char* what, const Run& run, long long bytes, const Run& reference)
{
    std::printf("%-44s %8.2f s %8.2fx %9ld KB %12lld bytes%s\n", what, run.seconds,
        run.seconds / reference.seconds, run.peakKb, bytes, run.ok ? "" : "  FAILED");
}

// The runs of one input: cat, the plain cut, the exact cut, the exact cut of whole groups, and
// (with ffmpeg) ffmpeg coding each clip again. False when a run failed.
bool benchInput(const std::string& track, const std::string& tmp, bool withFfmpeg)
{
    std::string ext = track.substr(track.rfind('.'));
    // Ten clips of 100 s spread over the 28 minutes, their edges inside groups of pictures.
    std::vector<std::pair<double, double>> clips;
    for (int i = 0; i < 10; ++i)
        clips.push_back({ 5.37 + i * 160.0, 105.81 + i * 160.0 });

    // The plain cut takes the same share of the track's bytes (its time ranges are read by a
    // probe of its own).
    double bytesPerSecond = double(fileSize(track)) / 1680.0;
    std::vector<std::string> plainArgs
        = { TOVALINDER_CUT_COMMAND, "--bytes", track, tmp + "/plain" + ext };
    std::vector<std::string> exactArgs
        = { TOVALINDER_CUT_COMMAND, "--exact", track, tmp + "/exact" + ext };
    // The same clips shrunk to whole groups of pictures, so that nothing is coded again: the
    // track's groups hold 18 pictures at 25 a second, each shown from two pictures before its
    // intra picture (ISO/IEC 11172-2 open groups with two B pictures).
    std::vector<std::string> wholeArgs
        = { TOVALINDER_CUT_COMMAND, "--exact", "--frames", track, tmp + "/whole" + ext };
    for (auto [a, b] : clips) {
        plainArgs.push_back(std::to_string((long long)(a * bytesPerSecond)) + "-"
            + std::to_string((long long)(b * bytesPerSecond)));
        exactArgs.push_back(seconds(a) + "-" + seconds(b));
        long long first = (long long)std::ceil(a * 25 / 18) * 18,
                  last = (long long)std::floor((b * 25 - 15) / 18) * 18 + 15;
        wholeArgs.push_back(std::to_string(first) + "-" + std::to_string(last));
    }
    Run cat, plain, exact, whole, ffmpeg;
    runChild({ "sh", "-c", "cat '" + track + "' > /dev/null" }, cat); // warm the cache
    cat = {};
    runChild({ "sh", "-c", "cat '" + track + "' > '" + tmp + "/copy" + ext + "'" }, cat);
    runChild(plainArgs, plain);
    runChild(exactArgs, exact);
    runChild(wholeArgs, whole);
    long long ffmpegBytes = 0;
    if (withFfmpeg) {
        for (size_t i = 0; i < clips.size(); ++i)
            runChild({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", seconds(clips[i].first),
                         "-to", seconds(clips[i].second), "-i", track, "-target", "pal-vcd",
                         tmp + "/ffmpeg" + std::to_string(i) + ".mpg" },
                ffmpeg);
        for (size_t i = 0; i < clips.size(); ++i)
            ffmpegBytes += fileSize(tmp + "/ffmpeg" + std::to_string(i) + ".mpg");
    }

    std::printf("ten clips of 100 s from %s (%lld bytes), warm cache\n", track.c_str(),
        fileSize(track));
    std::printf("%-44s %10s %9s %12s %18s\n", "", "wall", "vs cat", "peak", "output");
    print("cat of the whole input", cat, fileSize(tmp + "/copy" + ext), cat);
    print("tovalinder-cut (plain, group-aligned)", plain, fileSize(tmp + "/plain" + ext), cat);
    print("tovalinder-cut --exact", exact, fileSize(tmp + "/exact" + ext), cat);
    print("tovalinder-cut --exact, whole groups only", whole, fileSize(tmp + "/whole" + ext), cat);
    if (withFfmpeg)
        print("ffmpeg -target pal-vcd, each clip coded again", ffmpeg, ffmpegBytes, cat);
    std::printf("exact / plain %.2fx, whole groups / plain %.2fx", exact.seconds / plain.seconds,
        whole.seconds / plain.seconds);
    if (withFfmpeg)
        std::printf(", ffmpeg / exact %.2fx", ffmpeg.seconds / exact.seconds);
    std::printf("\n\n");
    std::system(("rm -f '" + tmp + "'/*").c_str());
    return plain.ok && exact.ok && whole.ok && (!withFfmpeg || ffmpeg.ok);
}

} // namespace

int main(int argc, char** argv)
{
    std::string media = argc > 1 ? argv[1] : TOVALINDER_MEDIA_DIR;
    std::string track = media + "/vcd_large.dat";
    if (fileSize(track) <= 0 || fileSize(media + "/vcd_large.mpg") <= 0) {
        std::printf("making %s ...\n", track.c_str());
        std::system((std::string(TOVALINDER_MAKE_MEDIA) + " '" + media + "' large").c_str());
    }
    char pattern[] = "/tmp/exact_cut_bench.XXXXXX";
    std::string tmp = mkdtemp(pattern);
    double load[1] = {};
    if (getloadavg(load, 1) == 1)
        std::printf("load average %.1f\n", load[0]);
    // The Video CD track beside ffmpeg, then its source system stream (plain packs).
    bool ok = benchInput(track, tmp, true);
    ok = benchInput(media + "/vcd_large.mpg", tmp, false) && ok;
    std::system(("rm -rf '" + tmp + "'").c_str());
    return ok ? 0 : 1;
}
