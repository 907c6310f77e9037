// The package of decoder driver files appended to the program file: the 280-byte trailer and its
// fields, the entry table, block copying rules and the DCI marker patch. Pure: no files, no
// platform calls; everything read from a trailer is checked before use.
#pragma once

#include <cstddef>
#include <cstdint>

// The package: entry 0 (the plain executable image) at offset 0, entries 1 to 5 (driver files,
// every byte stored complemented) back to back, then the enciphered trailer.
constexpr int packageEntryCount = 6;
constexpr size_t packageTrailerSize = 280;
constexpr size_t packageNameFieldSize = 32;
constexpr size_t packageKeyTextSize = 8;
// Every copy goes in blocks of this size and one final partial block.
constexpr size_t packageBlockSize = 2352;

// Field offsets of the deciphered trailer; numbers are 32-bit unsigned little-endian.
constexpr size_t trailerCheckTextOffset = 0; // key text and a zero byte
constexpr size_t trailerCheckTextSize = packageKeyTextSize + 1;
constexpr size_t trailerNamesOffset = 12; // one 32-byte zero-terminated name per entry
constexpr size_t trailerCrcsOffset = trailerNamesOffset + packageEntryCount * packageNameFieldSize;
constexpr size_t trailerSizesOffset = trailerCrcsOffset + packageEntryCount * 4;
constexpr size_t trailerOffsetsOffset = trailerSizesOffset + packageEntryCount * 4;
constexpr size_t trailerEntryCountOffset = trailerOffsetsOffset + packageEntryCount * 4;
static_assert(trailerCheckTextOffset + trailerCheckTextSize <= trailerNamesOffset);
static_assert(trailerCrcsOffset == 204);
static_assert(trailerSizesOffset == 228);
static_assert(trailerOffsetsOffset == 252);
static_assert(trailerEntryCountOffset == 276);
static_assert(trailerEntryCountOffset + 4 == packageTrailerSize);
static_assert(packageTrailerSize % 8 == 0, "the trailer is whole DES blocks");

// The entry table: names in entry order. Entry 0 is never extracted.
constexpr const char* packageEntryNames[packageEntryCount]
    = { "qxmov32.exe", "qxall.dll", "qxtesk.dll", "qxvideo.dll", "qxdriver.dll", "qxsound.dll" };
constexpr int firstDriverEntry = 1;
// The built-in key text, used when no setting names another one.
constexpr const char builtInPackageKeyText[packageKeyTextSize + 1] = "Tovalind";

// One entry as read from a trailer.
struct PackageEntry {
    char name[packageNameFieldSize]; // a plain file name, zero-terminated
    uint32_t crc; // CRC-32 of the bytes as stored in the package
    uint32_t sizeBytes;
    uint32_t offsetBytes;
};

// Enciphers or deciphers the trailer in place (DES, electronic-codebook mode, the key text's
// eight bytes as key).
void encipherTrailer(uint8_t* trailer, const char* keyText);
void decipherTrailer(uint8_t* trailer, const char* keyText);
// True when the deciphered trailer's check text, read as zero-terminated text within its field,
// equals keyText.
bool trailerHoldsPackage(const uint8_t* trailer, const char* keyText);
// The builder's template: check text, the six names of the entry table, entry count 6; every
// other byte zero.
void makeTemplateTrailer(uint8_t* trailer, const char* keyText);

// True when text is usable as a file name inside one directory: 1 to 31 characters, no path
// separator, drive colon, wildcard or control character, and no "..".
bool isPlainFileName(const char* text, size_t fieldSize);
// Reads entry index of a deciphered trailer. False when its name is not a plain file name, or,
// when packageBytes is not 0, when its bytes do not lie inside the package before the trailer.
bool readPackageEntry(
    const uint8_t* trailer, int index, uint64_t packageBytes, PackageEntry& entry);
// True when every driver entry (1 to 5) reads with readPackageEntry against packageBytes.
bool checkPackageTrailer(const uint8_t* trailer, uint64_t packageBytes);
// Stores the CRC, size and offset fields of entry index.
void writePackageEntry(
    uint8_t* trailer, int index, uint32_t crc, uint32_t sizeBytes, uint32_t offsetBytes);

// The CRC-32 of IEEE 802.3 carried on over size more bytes; start with crc 0.
uint32_t updatePackageCrc(uint32_t crc, const uint8_t* data, size_t size);
// Complements every byte (the stored form of a driver file, and its undoing).
void invertBytes(uint8_t* data, size_t size);

// The DCI marker: driver files hold "tdci9680" where the installer writes the display's DCI
// driver name taken from system.ini. Markers are counted over one installer run.
constexpr char dciMarker[] = "tdci9680";
constexpr size_t dciMarkerSize = sizeof dciMarker - 1;
constexpr size_t dciValueSize = 64; // up to 63 characters and a zero
struct DciPatch {
    bool on; // a DCI value is known
    char value[dciValueSize]; // the whole [drivers] DCI value
    char name[dciValueSize]; // the value up to its first '.'
    int markerCount; // markers met so far in this run (it stops at 3)
};
// Starts a run's patch from the DCI value (empty: patching off).
void makeDciPatch(const char* dciValue, DciPatch& patch);
// Scans a full block's start positions 0 to blockBytes - 9 for the marker; the markers numbered 0
// and 2 of the run get the name and a zero byte, number 1 the value and a zero byte, later ones
// stay. A replacement is cut at the block's end. Does nothing when patching is off.
void patchDciMarkers(uint8_t* block, size_t blockBytes, DciPatch& patch);
