// Cut throughput of the clip cutter's engine on a large Video CD track (about 300 MB, made by the
// media fixtures script), beside cp of the same bytes and beside ffmpeg cutting the same time
// ranges with stream copy and joining them; with each run's wall time and peak memory.
//
// Usage: cut_throughput [MEDIA_DIR]   (default: the build tree's media directory)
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

namespace {

struct Run {
    double seconds = 0;
    long peakKb = 0;
    bool ok = true;
};

// Runs argv as a child process; adds its wall time and takes the larger peak resident size.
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

double probeDuration(const std::string& path)
{
    std::string command
        = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'";
    FILE* p = popen(command.c_str(), "r");
    double d = 0;
    if (p && std::fscanf(p, "%lf", &d) != 1)
        d = 0;
    if (p)
        pclose(p);
    return d;
}

void print(const char* name, const Run& r, long long bytes)
{
    std::printf("%-34s %8.2f s %9.1f MB/s %9.1f MB peak%s\n", name, r.seconds,
        double(bytes) / 1e6 / r.seconds, double(r.peakKb) / 1024.0, r.ok ? "" : "  (failed)");
}

} // namespace

int main(int argc, char** argv)
{
    std::string media = argc > 1 ? argv[1] : TOVALINDER_MEDIA_DIR;
    Run make;
    runChild({ TOVALINDER_MAKE_MEDIA, media, "large" }, make);
    std::string input = media + "/vcd_large.dat";
    long long size = fileSize(input);
    if (!make.ok || size <= 0) {
        std::fprintf(stderr, "cannot make %s\n", input.c_str());
        return 1;
    }
    double duration = probeDuration(input);
    std::string work = media + "/bench";
    mkdir(work.c_str(), 0755);

    // Ten clips of 9 % each with 1 % between them: 90 % of the file.
    std::vector<std::pair<long long, long long>> clips;
    for (int k = 0; k < 10; k++)
        clips.emplace_back(size * (10 * k + 1) / 100, size * (10 * k + 10) / 100);
    long long clipBytes = 0;
    for (auto [s, e] : clips)
        clipBytes += e - s;

    // Warm the page cache so that every run reads from memory.
    Run warm;
    runChild({ "sh", "-c", "cat '" + input + "' > /dev/null" }, warm);

    Run cp;
    runChild({ "cp", input, work + "/copy.dat" }, cp);

    Run cut;
    std::vector<std::string> cutArgs = { TOVALINDER_CUT_TOOL, input, work + "/cut.dat", "mpg" };
    for (auto [s, e] : clips)
        cutArgs.push_back(std::to_string(s) + ":" + std::to_string(e));
    runChild(cutArgs, cut);

    Run ffmpeg;
    std::string list = work + "/list.txt";
    FILE* listFile = std::fopen(list.c_str(), "w");
    for (size_t k = 0; k < clips.size(); k++) {
        double from = duration * double(clips[k].first) / double(size);
        double to = duration * double(clips[k].second) / double(size);
        std::string part = work + "/part" + std::to_string(k) + ".mpg";
        runChild({ "ffmpeg", "-nostdin", "-v", "quiet", "-y", "-ss", std::to_string(from), "-to",
                     std::to_string(to), "-i", input, "-c", "copy", "-f", "mpeg", part },
            ffmpeg);
        std::fprintf(listFile, "file '%s'\n", part.c_str());
    }
    std::fclose(listFile);
    runChild({ "ffmpeg", "-nostdin", "-v", "quiet", "-y", "-f", "concat", "-safe", "0", "-i", list,
                 "-c", "copy", "-f", "mpeg", work + "/joined.mpg" },
        ffmpeg);

    std::printf("input %s: %.1f MB, %.0f s; clips %.1f MB (10 clips)\n", input.c_str(),
        double(size) / 1e6, duration, double(clipBytes) / 1e6);
    print("cp (whole file)", cp, size);
    print("cut_tool (clip bytes)", cut, clipBytes);
    print("ffmpeg -c copy + concat (clip bytes)", ffmpeg, clipBytes);
    std::printf("cut_tool output %.1f MB; ffmpeg output %.1f MB\n",
        double(fileSize(work + "/cut.dat")) / 1e6, double(fileSize(work + "/joined.mpg")) / 1e6);
    for (const char* f : { "/copy.dat", "/cut.dat", "/joined.mpg", "/list.txt" })
        std::remove((work + f).c_str());
    for (size_t k = 0; k < clips.size(); k++)
        std::remove((work + "/part" + std::to_string(k) + ".mpg").c_str());
    return cp.ok && cut.ok && ffmpeg.ok ? 0 : 1;
}
