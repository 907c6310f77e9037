// Fuzzes the package trailer reader on whole package files: the last 280 bytes are taken both as
// stored (deciphered first) and as already deciphered, so that the reader is reached without the
// cipher; every entry that reads is then copied block by block as the installer does. The cipher
// must give back what it was given. Seed it with the packages make_package_seeds builds, so that
// it starts from trailers the builder enciphered.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "installer/package_format.h"

namespace {

void copyEntries(const uint8_t* trailer, const uint8_t* data, size_t size)
{
    if (!checkPackageTrailer(trailer, size))
        return;
    DciPatch patch;
    makeDciPatch("vga.drv", patch);
    uint8_t block[packageBlockSize];
    for (int i = firstDriverEntry; i < packageEntryCount; ++i) {
        PackageEntry entry;
        // A checked trailer reads, and its entries lie before the trailer (kept in release builds).
        if (!readPackageEntry(trailer, i, size, entry)
            || uint64_t(entry.offsetBytes) + entry.sizeBytes > size - packageTrailerSize)
            __builtin_trap();
        uint32_t crc = 0;
        for (uint32_t at = 0; at < entry.sizeBytes;) {
            size_t count
                = entry.sizeBytes - at < packageBlockSize ? entry.sizeBytes - at : packageBlockSize;
            std::memcpy(block, data + entry.offsetBytes + at, count);
            crc = updatePackageCrc(crc, block, count);
            invertBytes(block, count);
            if (count == packageBlockSize)
                patchDciMarkers(block, count, patch);
            at += uint32_t(count);
        }
        (void)crc;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < packageTrailerSize)
        return 0;
    uint8_t trailer[packageTrailerSize];
    std::memcpy(trailer, data + size - packageTrailerSize, sizeof trailer);
    copyEntries(trailer, data, size);
    decipherTrailer(trailer, builtInPackageKeyText);
    uint8_t again[packageTrailerSize];
    std::memcpy(again, trailer, sizeof again);
    encipherTrailer(again, builtInPackageKeyText);
    if (std::memcmp(again, data + size - packageTrailerSize, sizeof again) != 0)
        __builtin_trap();
    if (trailerHoldsPackage(trailer, builtInPackageKeyText))
        copyEntries(trailer, data, size);
    return 0;
}
