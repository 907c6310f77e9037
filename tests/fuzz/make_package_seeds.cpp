// Writes seed packages for fuzz_package_trailer into the directory given: program files that the
// package builder makes from small loose files (empty, short, one block and more, with DCI
// markers), each ending in the trailer the builder enciphers, so that the fuzzer starts past the
// decipher step.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <vector>

#include "app/player_state.h"
#include "installer/package_builder.h"
#include "installer/package_format.h"
#include "installer/package_install.h"
#include "platform/dos_path.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_package_seeds OUTPUT_DIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    char pattern[] = "/tmp/packageseedsXXXXXX";
    const fs::path root = mkdtemp(pattern);
    setenv("TOVALINDER_PREFIX", (root / "prefix").c_str(), 1);
    resetPrefixForTesting();
    initPlayerState(player);
    const fs::path loose = root / "bin";
    fs::create_directories(loose);
    const std::string looseDos = dosPathFromLinux(loose.string()) + "\\";
    const size_t sizeSets[][packageEntryCount] = {
        { 16, 0, 1, 7, 30, 2 },
        { 40, packageBlockSize, 12, 0, 0, 100 },
        { 8, 300, 200, 100, 50, 25 },
    };
    int made = 0;
    for (const auto& sizes : sizeSets) {
        for (int i = 0; i < packageEntryCount; ++i) {
            std::vector<char> bytes(sizes[i]);
            for (size_t b = 0; b < bytes.size(); ++b)
                bytes[b] = char(i * 37 + b * 7);
            if (bytes.size() > dciMarkerSize * 2)
                std::memcpy(bytes.data() + 3, dciMarker, dciMarkerSize);
            std::ofstream(loose / packageEntryNames[i], std::ios::binary)
                .write(bytes.data(), std::streamsize(bytes.size()));
        }
        std::memset(packageTrailer, 0, sizeof packageTrailer);
        makeTemplateTrailer(packageTrailer, builtInPackageKeyText);
        if (buildPackageIn(looseDos) != PackageBuild::built)
            return 1;
        fs::copy_file(loose / packagedProgramName, out / ("package-" + std::to_string(made++)),
            fs::copy_options::overwrite_existing);
    }
    fs::remove_all(root);
    std::printf("%d seed packages in %s\n", made, out.c_str());
    return 0;
}
