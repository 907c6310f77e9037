// The JPEG conversion of one captured 352 x 288 picture, beside cjpeg converting the same BMP file
// to a JPEG of the same quality. Each conversion takes a picture under a new output name in the
// work directory, as a capture does: the device's BMP file is read, deleted and written again as
// JPEG under the same name. Prints the first conversion of the process and the median and mean of
// the following ones, and cjpeg's median and mean wall time as a process of its own.
//
// Usage: jpeg_conversion [COUNT]   (default 300)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/player_state.h"
#include "capture/merge_pictures.h"
#include "capture/output_name.h"
#include "platform/dos_path.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs a program and waits for it; posix_spawn, so that the cost of copying this process is not
// counted against the program run.
bool run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void print(const char* what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("%-40s median %7.3f ms   mean %7.3f ms   (%zu runs)\n", what,
        times[times.size() / 2], sum / double(times.size()), times.size());
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(3, std::atoi(argv[1])) : 300;
    char pattern[] = "/tmp/jpegbenchXXXXXX";
    const fs::path root = mkdtemp(pattern);
    const fs::path picture = root / "picture.bmp";
    if (!run({ "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
            "testsrc=size=352x288", "-frames:v", "1", "-pix_fmt", "bgr24", picture.string() })) {
        std::fprintf(stderr, "ffmpeg could not make the picture\n");
        return 1;
    }
    const std::string bmp = readAll(picture);

    // The program: a work directory with a few other files in it, as after some captures.
    setenv("TOVALINDER_PREFIX", (root / "prefix").c_str(), 1);
    const fs::path work = root / "My Pictures";
    fs::create_directories(work);
    for (int i = 0; i < 40; ++i)
        std::ofstream(work / ("Holiday film part " + std::to_string(i) + ".mpg")) << "x";
    initPlayerState(player);
    player.QU = 75;
    // The work directory as its long name, and as the short upper-case name the options sheet may
    // hold (every component then resolves by letter case or by short name).
    const std::string longForm = dosPathFromLinux(work.string());
    char shortForm[MAX_PATH];
    GetShortPathNameA(longForm.c_str(), shortForm, sizeof shortForm);
    struct Form {
        const char* what;
        std::string dir;
        std::vector<double> times;
        double first = 0;
    } forms[] = { { "long names", longForm, {} }, { "short names", shortForm, {} } };
    for (Form& form : forms) {
        std::snprintf(player.WD, sizeof player.WD, "%s\\", form.dir.c_str());
        for (int i = 0; i <= count; ++i) {
            char name[256];
            makeOutputName(".jpg", name, sizeof name);
            std::string linux;
            resolveDosPath(name, linux);
            std::ofstream(linux, std::ios::binary) << bmp; // as the device writes it
            auto start = Clock::now();
            convertToJpeg(name);
            double ms = millisecondsSince(start);
            if (i == 0 && &form == &forms[0])
                form.first = ms;
            else
                form.times.push_back(ms);
        }
    }

    // cjpeg on the same picture.
    std::vector<double> reference;
    const std::string out = (root / "cjpeg.jpg").string();
    for (int i = 0; i < count; ++i) {
        auto start = Clock::now();
        if (!run({ "cjpeg", "-quality", "75", "-outfile", out, picture.string() })) {
            std::fprintf(stderr, "cjpeg failed (package libjpeg-turbo-progs)\n");
            return 1;
        }
        reference.push_back(millisecondsSince(start));
    }
    std::printf("352 x 288 picture, quality 75, work directory with 40 films and the pictures\n");
    std::printf("%-40s %7.3f ms\n", "convertToJpeg, first of the run", forms[0].first);
    for (const Form& form : forms)
        print(("convertToJpeg, WD in " + std::string(form.what)).c_str(), form.times);
    print("cjpeg, a process per picture", reference);
    fs::remove_all(root);
    return 0;
}
