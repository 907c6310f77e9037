// The installer's start-up steps and the removal at exit.
#include "installer/package_install.h"

#include <cstdio>
#include <cstring>

#include "app/player_state.h"
#include "capture/output_name.h"
#include "installer/installer.h"
#include "installer/package_key.h"
#include "platform/dos_path.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/win32_window.h"

uint8_t packageTrailer[packageTrailerSize];
char packageKeyText[packageKeyTextSize + 1];

namespace {

enum class CopyResult { copied, crcMismatch, readShort, writeShort };

// What extraction writes for each driver entry of this run's package: its size and the CRC-32 of
// its bytes as written. Removal at exit deletes only files that still match.
struct ExpectedFile {
    bool known;
    uint32_t sizeBytes;
    uint32_t crc;
};
ExpectedFile expectedFiles[packageEntryCount];

std::string windowsDirectory()
{
    char buffer[MAX_PATH] = "";
    UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
    return length < sizeof buffer ? std::string(buffer, length) : std::string();
}

// Size of an open stream, leaving it at the start; -1 when it cannot be measured.
int64_t streamSize(FILE* stream)
{
    if (dosSeek(stream, 0, SEEK_END) != 0)
        return -1;
    int64_t size = dosTell(stream);
    return dosSeek(stream, 0, SEEK_SET) == 0 ? size : -1;
}

// Copies one stored driver file from the package (positioned at its offset) to target through
// ioBlock: full blocks are complemented and patched, the final partial block only complemented.
// With no target the bytes are only produced. writtenCrc receives the CRC-32 of the bytes out.
CopyResult copyDriverEntry(
    FILE* package, FILE* target, const PackageEntry& entry, DciPatch& patch, uint32_t& writtenCrc)
{
    uint8_t* block = player.ioBlock;
    static_assert(packageBlockSize <= sizeof(PlayerState::ioBlock));
    uint32_t crc = 0;
    writtenCrc = 0;
    uint32_t left = entry.sizeBytes;
    while (left > 0) {
        size_t count = left >= packageBlockSize ? packageBlockSize : left;
        if (std::fread(block, 1, count, package) != count)
            return CopyResult::readShort;
        crc = updatePackageCrc(crc, block, count);
        invertBytes(block, count);
        if (count == packageBlockSize)
            patchDciMarkers(block, count, patch);
        writtenCrc = updatePackageCrc(writtenCrc, block, count);
        if (target && std::fwrite(block, 1, count, target) != count)
            return CopyResult::writeShort;
        left -= uint32_t(count);
    }
    // Buffered bytes that cannot be written count as a short write as well.
    if (target && std::fflush(target) != 0)
        return CopyResult::writeShort;
    return crc == entry.crc ? CopyResult::copied : CopyResult::crcMismatch;
}

// Extracts entries 1 to 5 of the checked trailer; an existing file is never overwritten.
PackageExtraction extractEntries(FILE* package)
{
    char dci[dciValueSize] = "";
    GetPrivateProfileStringA("drivers", "DCI", "", dci, sizeof dci, systemIniPath().c_str());
    DciPatch patch;
    makeDciPatch(dci, patch);
    const std::string directory = systemDirectoryPath();
    for (int i = firstDriverEntry; i < packageEntryCount; ++i) {
        PackageEntry entry;
        if (!readPackageEntry(packageTrailer, i, 0, entry))
            return PackageExtraction::installed; // checked before: cannot happen
        const std::string targetPath = directory + entry.name;
        uint32_t writtenCrc = 0;
        if (dosFileExists(targetPath.c_str())) {
            // Not overwritten; removed at exit only when it holds what this package would write.
            // Its markers do not count for the files extracted after it.
            DciPatch probe = patch;
            if (dosSeek(package, entry.offsetBytes, SEEK_SET) == 0
                && copyDriverEntry(package, nullptr, entry, probe, writtenCrc)
                    == CopyResult::copied)
                expectedFiles[i] = { true, entry.sizeBytes, writtenCrc };
            continue;
        }
        FILE* target = dosOpenFile(targetPath.c_str(), "wb");
        if (!target)
            return PackageExtraction::installed; // the rest is not extracted, silently
        CopyResult result = dosSeek(package, entry.offsetBytes, SEEK_SET) == 0
            ? copyDriverEntry(package, target, entry, patch, writtenCrc)
            : CopyResult::readShort;
        if (std::fclose(target) != 0 && result == CopyResult::copied)
            result = CopyResult::writeShort;
        switch (result) {
        case CopyResult::copied:
            expectedFiles[i] = { true, entry.sizeBytes, writtenCrc };
            break;
        case CopyResult::crcMismatch:
            // A damaged file would be kept and used by later runs: it goes, the others stay.
            DeleteFileA(targetPath.c_str());
            break;
        case CopyResult::readShort:
            DeleteFileA(targetPath.c_str());
            return PackageExtraction::installed;
        case CopyResult::writeShort:
            DeleteFileA(targetPath.c_str());
            reportDiskFull();
            return PackageExtraction::diskFull;
        }
    }
    return PackageExtraction::installed;
}

// The file at path has the size and CRC-32 extraction gave it.
bool fileMatches(const std::string& path, const ExpectedFile& expected)
{
    FILE* file = dosOpenFile(path.c_str(), "rb");
    if (!file)
        return false;
    uint32_t crc = 0;
    uint64_t size = 0;
    size_t got;
    while (size <= expected.sizeBytes
        && (got = std::fread(player.ioBlock, 1, packageBlockSize, file)) > 0) {
        crc = updatePackageCrc(crc, player.ioBlock, got);
        size += got;
    }
    bool failed = std::ferror(file);
    std::fclose(file);
    return !failed && size == expected.sizeBytes && crc == expected.crc;
}

} // namespace

std::string systemDirectoryPath()
{
    return windowsDirectory() + "\\system\\";
}

std::string systemIniPath()
{
    return windowsDirectory() + "\\system.ini";
}

PackageExtraction extractPackage(const char* packagePath)
{
    loadPackageKeyText(packageKeyText);
    for (ExpectedFile& file : expectedFiles)
        file.known = false;
    FILE* package = dosOpenFile(packagePath, "rb");
    if (!package)
        return PackageExtraction::unreadable;
    int64_t size = streamSize(package);
    uint8_t trailer[packageTrailerSize];
    if (size < int64_t(packageTrailerSize)
        || dosSeek(package, size - int64_t(packageTrailerSize), SEEK_SET) != 0
        || std::fread(trailer, 1, sizeof trailer, package) != sizeof trailer) {
        std::fclose(package);
        return PackageExtraction::unreadable;
    }
    decipherTrailer(trailer, packageKeyText);
    PackageExtraction result;
    if (!trailerHoldsPackage(trailer, packageKeyText)) {
        makeTemplateTrailer(packageTrailer, packageKeyText);
        result = PackageExtraction::noPackage;
    } else if (!checkPackageTrailer(trailer, uint64_t(size))) {
        // Names or bounds that do not fit: nothing is taken from it, and the names removed at
        // exit are the template's.
        makeTemplateTrailer(packageTrailer, packageKeyText);
        result = PackageExtraction::damaged;
    } else {
        std::memcpy(packageTrailer, trailer, sizeof trailer);
        result = extractEntries(package);
    }
    std::fclose(package);
    return result;
}

void installDecoderDriver()
{
    if (extractPackage(player.programPath) == PackageExtraction::noPackage)
        player.packageMissing = 1;
}

void registerMciDevice()
{
    if (player.exitRequested)
        return; // a failed write has ended the run: nothing more is shown
    const std::string ini = systemIniPath();
    char value[128] = "";
    GetPrivateProfileStringA("mci", "TeskVideo", "", value, sizeof value, ini.c_str());
    if (value[0])
        return;
    if (!WritePrivateProfileStringA("mci", "TeskVideo", "QXTESK.DLL", ini.c_str()))
        return; // nothing was registered, so no restart would help
    MessageBoxA(nullptr, "Tovalinder Need to Restart Windows", "Wraning", MB_OK | MB_ICONQUESTION);
}

void removeDriverFiles()
{
    const std::string directory = systemDirectoryPath();
    for (int i = firstDriverEntry; i < packageEntryCount; ++i) {
        const char* field = reinterpret_cast<const char*>(
            packageTrailer + trailerNamesOffset + i * packageNameFieldSize);
        if (!isPlainFileName(field, packageNameFieldSize))
            continue; // no trailer read in this run, or a name that leaves the directory
        const std::string path
            = directory + std::string(field, strnlen(field, packageNameFieldSize));
        if (expectedFiles[i].known && fileMatches(path, expectedFiles[i]))
            DeleteFileA(path.c_str());
    }
}
