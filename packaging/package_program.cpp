// Builds the packaged program file toval32.exe from the loose program and driver files in a
// directory, with the package builder the unpackaged program runs at its first start, so that an
// installation carries one program file that installs its driver itself.
// Usage: package_program DIR   (DIR holds qxmov32.exe and the five driver files; writes
// DIR/toval32.exe)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/player_state.h"
#include "installer/package_builder.h"
#include "installer/package_format.h"
#include "installer/package_install.h"
#include "platform/dos_path.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: package_program DIR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path directory = fs::absolute(argv[1], error);
    // The builder works through the DOS path layer, whose machine must not be the user's: a
    // throw-away prefix under $TMPDIR, which also gives the package the built-in key.
    std::string pattern = (fs::temp_directory_path(error) / "tovalinder-package-XXXXXX").string();
    if (error || !mkdtemp(pattern.data())) {
        std::fprintf(stderr, "package_program: cannot make a temporary directory\n");
        return 1;
    }
    setenv("TOVALINDER_PREFIX", (pattern + "/prefix").c_str(), 1);
    initPlayerState(player);
    makeTemplateTrailer(packageTrailer, builtInPackageKeyText);
    const PackageBuild result = buildPackageIn(dosPathFromLinux(directory.string()) + "\\");
    fs::remove_all(pattern, error);
    if (result != PackageBuild::built) {
        std::fprintf(stderr, "package_program: cannot build %s/%s\n", directory.c_str(),
            packagedProgramName);
        return 1;
    }
    return 0;
}
