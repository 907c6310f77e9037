// The package trailer layout, its checked reader, block helpers and the DCI marker patch.
#include "installer/package_format.h"

#include <cstring>
#include <zlib.h>

#include "installer/des.h"

namespace {

uint32_t readLittleEndian32(const uint8_t* bytes)
{
    // Each byte is widened before its shift, because a plain promoted int shifted by 24 could run
    // into the sign bit. The bytes 78 56 34 12 (hex) give 0x12345678 whatever the byte order of
    // the machine.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16
        | uint32_t(bytes[3]) << 24;
}

void writeLittleEndian32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

const uint8_t* keyBytes(const char* keyText)
{
    // DES reads desKeySize bytes through this pointer, so the text must have at least eight
    // readable bytes; later characters do not affect the cipher.
    return reinterpret_cast<const uint8_t*>(keyText);
}

} // namespace

void encipherTrailer(uint8_t* trailer, const char* keyText)
{
    encipherDesEcb(keyBytes(keyText), trailer, packageTrailerSize);
}

void decipherTrailer(uint8_t* trailer, const char* keyText)
{
    decipherDesEcb(keyBytes(keyText), trailer, packageTrailerSize);
}

// Expects a trailer that is already deciphered. The check text must end within its field and equal
// the whole key text, so a mere common prefix does not pass.
bool trailerHoldsPackage(const uint8_t* trailer, const char* keyText)
{
    const char* check = reinterpret_cast<const char*>(trailer + trailerCheckTextOffset);
    size_t length = strnlen(check, trailerCheckTextSize);
    return length < trailerCheckTextSize && length == std::strlen(keyText)
        && std::memcmp(check, keyText, length) == 0;
}

void makeTemplateTrailer(uint8_t* trailer, const char* keyText)
{
    std::memset(trailer, 0, packageTrailerSize);
    // Copies a fixed size rather than up to the zero byte, so keyText must point to a buffer of at
    // least packageKeyTextSize bytes.
    std::memcpy(trailer + trailerCheckTextOffset, keyText, packageKeyTextSize);
    for (int i = 0; i < packageEntryCount; ++i) {
        std::strcpy(
            reinterpret_cast<char*>(trailer + trailerNamesOffset + i * packageNameFieldSize),
            packageEntryNames[i]);
    }
    trailer[trailerEntryCountOffset] = packageEntryCount;
}

bool isPlainFileName(const char* text, size_t fieldSize)
{
    size_t length = strnlen(text, fieldSize);
    // A name that fills its field has no zero byte and is refused. Two dots in a row are refused
    // anywhere, so "a..b" fails as well as "..".
    if (length == 0 || length == fieldSize || std::strstr(text, ".."))
        return false;
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, so that bytes from 0x80 up are not taken for control characters where char is
        // signed.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c))
            return false;
    }
    return true;
}

bool readPackageEntry(const uint8_t* trailer, int index, uint64_t packageBytes, PackageEntry& entry)
{
    if (index < 0 || index >= packageEntryCount)
        return false;
    const char* field = reinterpret_cast<const char*>(
        trailer + trailerNamesOffset + index * packageNameFieldSize);
    if (!isPlainFileName(field, packageNameFieldSize))
        return false;
    std::memset(entry.name, 0, sizeof entry.name);
    std::memcpy(entry.name, field, strnlen(field, packageNameFieldSize));
    entry.crc = readLittleEndian32(trailer + trailerCrcsOffset + 4 * index);
    entry.sizeBytes = readLittleEndian32(trailer + trailerSizesOffset + 4 * index);
    entry.offsetBytes = readLittleEndian32(trailer + trailerOffsetsOffset + 4 * index);
    // A packageBytes of 0 skips the range checks; the entry is then filled in unchecked against
    // any file size.
    if (packageBytes == 0)
        return true;
    if (packageBytes < packageTrailerSize)
        return false;
    uint64_t dataBytes = packageBytes - packageTrailerSize;
    // Subtracting the offset, once it is known to fit, avoids a sum that could wrap. With 1000
    // data bytes and offset 900, size 100 passes and 101 fails.
    return uint64_t(entry.offsetBytes) <= dataBytes
        && uint64_t(entry.sizeBytes) <= dataBytes - entry.offsetBytes;
}

bool checkPackageTrailer(const uint8_t* trailer, uint64_t packageBytes)
{
    PackageEntry entry;
    for (int i = firstDriverEntry; i < packageEntryCount; ++i) {
        if (!readPackageEntry(trailer, i, packageBytes, entry))
            return false;
    }
    return true;
}

// Does not check index and leaves the name field alone; the trailer must be in its deciphered
// form.
void writePackageEntry(
    uint8_t* trailer, int index, uint32_t crc, uint32_t sizeBytes, uint32_t offsetBytes)
{
    writeLittleEndian32(trailer + trailerCrcsOffset + 4 * index, crc);
    writeLittleEndian32(trailer + trailerSizesOffset + 4 * index, sizeBytes);
    writeLittleEndian32(trailer + trailerOffsetsOffset + 4 * index, offsetBytes);
}

// Start with 0 and pass each result into the next call; the blocks must come in file order.
uint32_t updatePackageCrc(uint32_t crc, const uint8_t* data, size_t size)
{
    // zlib keeps the register complemented between calls, so 0 starts at 0xFFFFFFFF.
    return uint32_t(crc32(crc, data, uInt(size)));
}

// Its own inverse: a second call restores the data.
void invertBytes(uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(~data[i]);
}

void makeDciPatch(const char* dciValue, DciPatch& patch)
{
    std::memset(&patch, 0, sizeof patch);
    size_t length = strnlen(dciValue, dciValueSize - 1);
    std::memcpy(patch.value, dciValue, length);
    // The name ends before the first dot: "abc.drv" gives value "abc.drv" and name "abc". The
    // cleared structure supplies the closing zero bytes.
    const char* dot = static_cast<const char*>(std::memchr(patch.value, '.', length));
    std::memcpy(patch.name, patch.value, dot ? size_t(dot - patch.value) : length);
    patch.on = length > 0;
}

void patchDciMarkers(uint8_t* block, size_t blockBytes, DciPatch& patch)
{
    // The length test also keeps the unsigned subtraction in the loop bound from wrapping.
    if (!patch.on || blockBytes <= dciMarkerSize)
        return;
    for (size_t at = 0; at < blockBytes - dciMarkerSize; ++at) {
        if (std::memcmp(block + at, dciMarker, dciMarkerSize) != 0)
            continue;
        // The count lives in the patch, so numbering continues across the blocks of a file. The
        // first and third markers get the name, the second the full value.
        int k = patch.markerCount;
        if (k > 2)
            continue; // later markers stay; the count need not grow past 3
        patch.markerCount += 1;
        const char* text = k == 1 ? patch.value : patch.name;
        size_t count = std::strlen(text) + 1;
        if (count > blockBytes - at)
            count = blockBytes - at; // cut at the block's end
        std::memcpy(block + at, text, count);
    }
}
