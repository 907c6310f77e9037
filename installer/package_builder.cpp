// The package builder: entry 0 plain, entries 1 to 5 complemented, the enciphered trailer last.
#include "installer/package_builder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/player_state.h"
#include "capture/output_name.h"
#include "installer/installer.h"
#include "installer/package_install.h"
#include "installer/package_key.h"
#include "platform/dos_path.h"
#include "platform/file_io.h"

namespace {

enum class CopyResult { copied, failed, writeShort };

std::string entryName(int index)
{
    const char* field = reinterpret_cast<const char*>(
        packageTrailer + trailerNamesOffset + index * packageNameFieldSize);
    return isPlainFileName(field, packageNameFieldSize)
        ? std::string(field, strnlen(field, packageNameFieldSize))
        : std::string();
}

// Appends one file to the package through ioBlock, complemented for the driver entries, and
// stores its CRC-32, size and offset in the trailer; offset moves past it.
CopyResult appendEntry(FILE* output, const std::string& path, int index, uint32_t& offset)
{
    FILE* input = dosOpenFile(path.c_str(), "rb");
    if (!input)
        return CopyResult::failed;
    int64_t size = -1;
    if (dosSeek(input, 0, SEEK_END) == 0)
        size = dosTell(input);
    // Sizes and offsets are 32-bit fields: a package cannot reach 4 GiB.
    if (size < 0 || uint64_t(size) > uint64_t(UINT32_MAX - offset) - packageTrailerSize
        || dosSeek(input, 0, SEEK_SET) != 0) {
        std::fclose(input);
        return CopyResult::failed;
    }
    uint8_t* block = player.ioBlock;
    uint32_t crc = 0;
    uint32_t left = uint32_t(size);
    CopyResult result = CopyResult::copied;
    while (left > 0 && result == CopyResult::copied) {
        size_t count = left >= packageBlockSize ? packageBlockSize : left;
        if (std::fread(block, 1, count, input) != count) {
            result = CopyResult::failed; // the file shrank while it was read
            break;
        }
        if (index >= firstDriverEntry)
            invertBytes(block, count);
        if (std::fwrite(block, 1, count, output) != count)
            result = CopyResult::writeShort;
        crc = updatePackageCrc(crc, block, count);
        left -= uint32_t(count);
    }
    std::fclose(input);
    if (result == CopyResult::copied) {
        writePackageEntry(packageTrailer, index, crc, uint32_t(size), offset);
        offset += uint32_t(size);
    }
    return result;
}

// The packaged file is a program: it gets the execute bits of the unpackaged one.
void copyExecuteBits(const std::string& from, const std::string& to)
{
    namespace fs = std::filesystem;
    std::string fromPath, toPath;
    if (!resolveDosPath(from.c_str(), fromPath) || !resolveDosPath(to.c_str(), toPath))
        return;
    std::error_code error;
    fs::perms bits = fs::status(fromPath, error).permissions()
        & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    if (!error)
        fs::permissions(toPath, bits, fs::perm_options::add, error);
}

} // namespace

std::string directoryOfProgramPath(const char* programPath)
{
    const char* end = std::strrchr(programPath, '\\');
    if (!end && programPath[0] && programPath[1] == ':')
        end = programPath + 1;
    return end ? std::string(programPath, end + 1) : std::string();
}

PackageBuild buildPackageIn(const std::string& directory)
{
    // The check text is the key the trailer is enciphered with.
    loadPackageKeyText(packageKeyText);
    std::memcpy(packageTrailer + trailerCheckTextOffset, packageKeyText, trailerCheckTextSize);
    std::string paths[packageEntryCount];
    for (int i = 0; i < packageEntryCount; ++i) {
        std::string name = entryName(i);
        paths[i] = directory + name;
        if (name.empty() || !dosFileExists(paths[i].c_str()))
            return PackageBuild::filesMissing;
    }
    const std::string outputPath = directory + packagedProgramName;
    FILE* output = dosOpenFile(outputPath.c_str(), "wb");
    if (!output)
        return PackageBuild::failed;
    uint32_t offset = 0;
    CopyResult result = CopyResult::copied;
    for (int i = 0; i < packageEntryCount && result == CopyResult::copied; ++i)
        result = appendEntry(output, paths[i], i, offset);
    if (result == CopyResult::copied) {
        // The trailer in memory stays deciphered; its enciphered copy goes to the file.
        uint8_t stored[packageTrailerSize];
        std::memcpy(stored, packageTrailer, sizeof stored);
        encipherTrailer(stored, packageKeyText);
        if (std::fwrite(stored, 1, sizeof stored, output) != sizeof stored)
            result = CopyResult::writeShort;
    }
    if (std::fclose(output) != 0 && result == CopyResult::copied)
        result = CopyResult::writeShort;
    if (result != CopyResult::copied) {
        // An unfinished program file is never left behind.
        DeleteFileA(outputPath.c_str());
        if (result == CopyResult::writeShort) {
            reportDiskFull();
            return PackageBuild::diskFull;
        }
        return PackageBuild::failed;
    }
    copyExecuteBits(paths[0], outputPath);
    return PackageBuild::built;
}

void buildPackage()
{
    const std::string directory = directoryOfProgramPath(player.programPath);
    if (buildPackageIn(directory) != PackageBuild::built)
        return;
    // The unpackaged program runs with its driver too: it installs from the package it has just
    // made, by the same rules as the packaged program would.
    extractPackage((directory + packagedProgramName).c_str());
}
