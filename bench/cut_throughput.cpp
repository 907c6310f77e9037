// Cut throughput of tovalinder-cut beside cat and dd of the whole file and beside ffmpeg cutting
// the same ranges with stream copy and joining them, with each run's wall time, peak memory and
// processor time (in the program, and in the kernel on its behalf: the copies into and out of
// the program's memory are the kernel's). Ten clips of 9 % each cover 90 % of the input. Two
// streams at each size: a Video CD-style stream of 2324-byte packs and a stream of ffmpeg's
// default program-stream muxer, whose packs differ in size. They are made in $TMPDIR (default
// /tmp) when the benchmark starts, by looping a minute of encoded movie with stream copy, and
// deleted at its end. The cache is warm: every input is read once before it is timed. cat, dd
// and the cutter (and the baseline) run in turn, one run each per round, for seven rounds (the
// machine's load changes from second to second: each meets it as the others do), each round
// starting with the next of them, and each one's fastest run is shown with the median of its
// runs; every run writes a new file, and the files of the runs before it are removed untimed
// (the page cache holds one run's output at a time: more were written back to the disk while a
// run wrote its own). With
// --baseline, a second tovalinder-cut (say, one built from an earlier commit) cuts the same
// clips in the same rounds, for a before and after.
//
// Usage: cut_throughput [--baseline TOVALINDER-CUT] [--rounds N] [MEGABYTES...]
//        (default: 7 rounds, 290 1000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Run {
    double seconds = 0;
    double user = 0, system = 0; // processor time in the program and in the kernel for it
    long peakKb = 0;
    bool ok = true;
};

// Runs argv as a child process, its standard output to `out` when given; adds its wall time and
// takes the larger peak resident size.
void runChild(const std::vector<std::string>& args, Run& run, const std::string& out = "")
{
    std::fflush(stdout); // the child would write out what is buffered again
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!out.empty() && !std::freopen(out.c_str(), "wb", stdout))
            _exit(126);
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
    run.user += double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
    run.system += double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    run.peakKb = std::max(run.peakKb, long(usage.ru_maxrss));
    run.ok = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A command timed in rounds: `written` (the file it writes) is removed before each run, `out`
// takes its standard output when given.
struct Contender {
    Contender(std::vector<std::string> command, std::string writes, std::string output = "")
        : args(std::move(command))
        , written(std::move(writes))
        , out(std::move(output))
    {
    }
    std::vector<std::string> args;
    std::string written;
    std::string out;
    Run best; // the fastest run, with the largest peak of all runs
    std::vector<double> seconds; // every run's wall time
    long long size = -1; // of the file its last run wrote
    int runs = 0;
};

// Runs every contender once per round, in turn, for the given number of rounds, so that each
// meets the machine's changing load as the others do; keeps each one's fastest run.
long long fileSize(const std::string& path);

void timeInRounds(std::vector<Contender*> contenders, int rounds)
{
    const size_t n = contenders.size();
    for (int k = 0; k < rounds; k++) {
        // Each round starts with another contender, so that none always runs right behind the
        // same one; and every output goes before each run, so that no more than one run's
        // output is ever in the page cache (several gigabytes of them were being written back
        // while a run wrote its own, and slowed it by up to a half).
        for (size_t i = 0; i < n; i++) {
            Contender* c = contenders[(i + size_t(k)) % n];
            for (Contender* other : contenders)
                std::remove(other->written.c_str());
            Run r;
            runChild(c->args, r, c->out);
            long peakKb = std::max(c->best.peakKb, r.peakKb);
            bool ok = (c->runs == 0 || c->best.ok) && r.ok;
            if (c->runs == 0 || r.seconds < c->best.seconds)
                c->best = r;
            c->best.peakKb = peakKb;
            c->best.ok = ok;
            c->seconds.push_back(r.seconds);
            c->size = fileSize(c->written);
            c->runs++;
        }
    }
}

// The median of a contender's run times.
double median(std::vector<double> seconds)
{
    if (seconds.empty())
        return 0;
    std::sort(seconds.begin(), seconds.end());
    size_t m = seconds.size() / 2;
    return seconds.size() % 2 ? seconds[m] : (seconds[m - 1] + seconds[m]) / 2;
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

void print(const char* name, const Run& r, const Run& cat, double median = 0, double catMedian = 0)
{
    std::printf("  %-38s %7.3f s %6.2fx cat %8.1f MB peak  user %.3f s, kernel %.3f s", name,
        r.seconds, r.seconds / cat.seconds, double(r.peakKb) / 1024.0, r.user, r.system);
    if (median > 0 && catMedian > 0)
        std::printf("; median %.3f s, %.2fx cat's", median, median / catMedian);
    std::printf("%s\n", r.ok ? "" : "  (failed)");
}

struct Kind {
    const char* name;
    std::vector<std::string> encode; // ffmpeg arguments that make a minute of movie
    std::vector<std::string> copy; // ffmpeg arguments of the looped stream copy
};

const std::string pattern = "testsrc=size=352x288:rate=25";
const std::string tone = "sine=frequency=440:sample_rate=44100:beep_factor=2";

const Kind kinds[] = {
    { "Video CD-style, 2324-byte packs",
        { "-f", "lavfi", "-i", pattern, "-f", "lavfi", "-i", tone, "-t", "60", "-target",
            "pal-vcd", "-bf", "2", "-g", "18" },
        { "-packetsize", "2324", "-muxrate", "1411200", "-f", "vcd" } },
    { "ffmpeg -f mpeg, packs of 2 to 40 KB",
        { "-f", "lavfi", "-i", pattern, "-f", "lavfi", "-i", tone, "-t", "60", "-c:v",
            "mpeg1video", "-b:v", "1150k", "-g", "15", "-bf", "2", "-c:a", "mp2", "-b:a", "224k",
            "-f", "mpeg" },
        { "-f", "mpeg" } },
};

// ffmpeg's own cuts end in broken frames it reports at error level: only fatal errors are shown.
std::vector<std::string> ffmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), { "ffmpeg", "-nostdin", "-v", "fatal", "-y" });
    return args;
}

bool benchOne(const Kind& kind, long long megabytes, const std::string& work,
    const std::string& seed, const std::string& baseline, int rounds)
{
    // The seed looped with stream copy until the stream has the size asked for.
    const std::string input = work + "/input.mpg";
    const long long loops = std::max(1LL, megabytes * 1000000 / fileSize(seed));
    std::vector<std::string> copy
        = { "-stream_loop", std::to_string(loops - 1), "-i", seed, "-c", "copy" };
    copy.insert(copy.end(), kind.copy.begin(), kind.copy.end());
    copy.push_back(input);
    Run make;
    runChild(ffmpeg(copy), make);
    const long long size = fileSize(input);
    if (!make.ok || size <= 0) {
        std::fprintf(stderr, "cannot make %s\n", input.c_str());
        return false;
    }
    const double duration = probeDuration(input);

    std::vector<std::pair<long long, long long>> clips;
    for (int k = 0; k < 10; k++)
        clips.emplace_back(size * (10 * k + 1) / 100, size * (10 * k + 10) / 100);

    Run warm;
    runChild({ "cat", input }, warm, "/dev/null");
    const std::string copied = work + "/copy.mpg", cutOut = work + "/cut.mpg";
    // cat copies inside the kernel (copy_file_range); dd passes every byte through its memory,
    // as any program that looks at the bytes must.
    Contender cat { { "cat", input }, copied, copied };
    Contender dd { { "dd", "if=" + input, "of=" + copied, "bs=2M", "status=none" }, copied };
    std::vector<std::string> cutArgs = { TOVALINDER_CUT_TOOL, "--bytes", input, cutOut };
    for (auto [s, e] : clips)
        cutArgs.push_back(std::to_string(s) + "-" + std::to_string(e));
    Contender cutter { cutArgs, cutOut };
    const std::string beforeOut = work + "/before.mpg";
    cutArgs[0] = baseline;
    cutArgs[3] = beforeOut;
    Contender earlier { cutArgs, beforeOut };
    std::vector<Contender*> contenders = { &cat, &dd, &cutter };
    if (!baseline.empty())
        contenders.push_back(&earlier);
    timeInRounds(contenders, rounds);
    std::remove(copied.c_str());
    const long long cutSize = cutter.size;
    const long long beforeSize = earlier.size;
    std::remove(cutOut.c_str());
    std::remove(beforeOut.c_str());
    const Run &cut = cutter.best, &before = earlier.best;

    // The same ranges as times, cut by ffmpeg with stream copy, then joined.
    Run ff;
    const std::string list = work + "/list.txt", joined = work + "/joined.mpg";
    FILE* listFile = std::fopen(list.c_str(), "w");
    std::vector<std::string> parts;
    for (size_t k = 0; k < clips.size(); k++) {
        double from = duration * double(clips[k].first) / double(size);
        double to = duration * double(clips[k].second) / double(size);
        parts.push_back(work + "/part" + std::to_string(k) + ".mpg");
        runChild(ffmpeg({ "-ss", std::to_string(from), "-to", std::to_string(to), "-i", input,
                     "-c", "copy", "-f", "mpeg", parts.back() }),
            ff);
        std::fprintf(listFile, "file '%s'\n", parts.back().c_str());
    }
    std::fclose(listFile);
    runChild(ffmpeg({ "-f", "concat", "-safe", "0", "-i", list, "-c", "copy", "-f", "mpeg",
                 joined }),
        ff);
    const long long joinedSize = fileSize(joined);
    for (const std::string& f : parts)
        std::remove(f.c_str());
    std::remove(list.c_str());
    std::remove(joined.c_str());
    std::remove(input.c_str());

    double load[1] = { 0 };
    getloadavg(load, 1);
    std::printf("%s: %.1f MB, %.0f s; 10 clips, 90 %%; load %.1f\n", kind.name, double(size) / 1e6,
        duration, load[0]);
    const double catMedian = median(cat.seconds);
    print("cat (whole file to a file)", cat.best, cat.best, catMedian, catMedian);
    print("dd bs=2M (whole file to a file)", dd.best, cat.best, median(dd.seconds), catMedian);
    print("tovalinder-cut (the clips)", cut, cat.best, median(cutter.seconds), catMedian);
    if (!baseline.empty()) {
        print("baseline tovalinder-cut (the clips)", before, cat.best, median(earlier.seconds),
            catMedian);
        std::printf("  baseline / tovalinder-cut %.2fx; outputs %s\n", before.seconds / cut.seconds,
            beforeSize == cutSize ? "of the same size" : "DIFFER in size");
    }
    print("ffmpeg -c copy + concat (the clips)", ff, cat.best);
    std::printf("  outputs: tovalinder-cut %.1f MB, ffmpeg %.1f MB; ffmpeg / tovalinder-cut "
                "%.1fx\n",
        double(cutSize) / 1e6, double(joinedSize) / 1e6, ff.seconds / cut.seconds);
    return cat.best.ok && dd.best.ok && cut.ok && ff.ok;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<long long> sizes;
    std::string baseline;
    int rounds = 7;
    for (int i = 1; i < argc; i++) {
        if (std::string(argv[i]) == "--baseline" && i + 1 < argc)
            baseline = argv[++i];
        else if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            sizes.push_back(std::atoll(argv[i]));
    }
    if (sizes.empty())
        sizes = { 290, 1000 };
    const char* tmp = std::getenv("TMPDIR");
    std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/cut_throughput.XXXXXX";
    if (!mkdtemp(work.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    bool ok = true;
    for (const Kind& kind : kinds) {
        const std::string seed = work + "/seed.mpg";
        std::vector<std::string> encode = kind.encode;
        encode.push_back(seed);
        Run made;
        runChild(ffmpeg(encode), made);
        if (!made.ok || fileSize(seed) <= 0) {
            std::fprintf(stderr, "cannot make %s\n", seed.c_str());
            ok = false;
            break;
        }
        for (long long megabytes : sizes)
            ok = benchOne(kind, megabytes, work, seed, baseline, rounds) && ok;
        std::remove(seed.c_str());
    }
    rmdir(work.c_str());
    return ok ? 0 : 1;
}
