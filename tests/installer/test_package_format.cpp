// The pure package code: DES against the published known answers, the trailer's layout and
// checked reader, the CRC, and the DCI marker patch on byte-built blocks.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "installer/des.h"
#include "installer/package_format.h"

namespace {

std::vector<uint8_t> fromHex(const char* hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return bytes;
}

struct DesCase {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS 81 (its ECB example), the classic worked example, and NIST SP 800-17's variable-plaintext
// and variable-key tables (first rows).
const DesCase desCases[] = {
    { "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815" },
    { "0123456789abcdef", "68652074696d6520", "6a271787ab8883f9" },
    { "0123456789abcdef", "666f7220616c6c20", "893d51ec4b563b53" },
    { "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405" },
    { "0101010101010101", "8000000000000000", "95f8a5e5dd31d900" },
    { "0101010101010101", "4000000000000000", "dd7f121ca5015619" },
    { "0101010101010101", "2000000000000000", "2e8653104f3834ea" },
    { "8001010101010101", "0000000000000000", "95a8d72813daa94d" },
    { "4001010101010101", "0000000000000000", "0eec1487dd8c26d5" },
};

TEST(Des, KnownAnswersBothWays)
{
    for (const DesCase& c : desCases) {
        SCOPED_TRACE(c.key + std::string(" ") + c.plain);
        std::vector<uint8_t> key = fromHex(c.key), block = fromHex(c.plain);
        encipherDesEcb(key.data(), block.data(), block.size());
        EXPECT_EQ(block, fromHex(c.cipher));
        decipherDesEcb(key.data(), block.data(), block.size());
        EXPECT_EQ(block, fromHex(c.plain));
    }
}

TEST(Des, EcbEnciphersBlocksIndependently)
{
    std::vector<uint8_t> key = fromHex("0123456789abcdef");
    std::vector<uint8_t> data = fromHex("4e6f77206973207468652074696d6520666f7220616c6c20");
    encipherDesEcb(key.data(), data.data(), data.size());
    EXPECT_EQ(data, fromHex("3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53"));
}

TEST(PackageTrailer, TemplateRoundTripThroughTheCipher)
{
    uint8_t trailer[packageTrailerSize];
    makeTemplateTrailer(trailer, builtInPackageKeyText);
    writePackageEntry(trailer, 3, 0xDEADBEEF, 0x01020304, 0xA0B0C0D0);
    uint8_t stored[packageTrailerSize];
    std::memcpy(stored, trailer, sizeof stored);
    encipherTrailer(stored, builtInPackageKeyText);
    EXPECT_NE(std::memcmp(stored, trailer, sizeof stored), 0);
    EXPECT_FALSE(trailerHoldsPackage(stored, builtInPackageKeyText));

    // Deciphered with another key, the check text does not match.
    uint8_t wrong[packageTrailerSize];
    std::memcpy(wrong, stored, sizeof wrong);
    decipherTrailer(wrong, "Otherkey");
    EXPECT_FALSE(trailerHoldsPackage(wrong, "Otherkey"));

    decipherTrailer(stored, builtInPackageKeyText);
    ASSERT_EQ(std::memcmp(stored, trailer, sizeof stored), 0);
    EXPECT_TRUE(trailerHoldsPackage(stored, builtInPackageKeyText));
    EXPECT_EQ(stored[trailerEntryCountOffset], packageEntryCount);
    for (int i = 0; i < packageEntryCount; ++i) {
        PackageEntry entry;
        ASSERT_TRUE(readPackageEntry(stored, i, 0, entry));
        EXPECT_STREQ(entry.name, packageEntryNames[i]);
    }
    // The numbers are little-endian at their fixed offsets.
    const uint8_t expected[] = { 0xEF, 0xBE, 0xAD, 0xDE };
    EXPECT_EQ(std::memcmp(stored + 204 + 12, expected, 4), 0);
    const uint8_t size[] = { 0x04, 0x03, 0x02, 0x01 };
    EXPECT_EQ(std::memcmp(stored + 228 + 12, size, 4), 0);
    const uint8_t offset[] = { 0xD0, 0xC0, 0xB0, 0xA0 };
    EXPECT_EQ(std::memcmp(stored + 252 + 12, offset, 4), 0);
    PackageEntry entry;
    ASSERT_TRUE(readPackageEntry(stored, 3, 0, entry));
    EXPECT_EQ(entry.crc, 0xDEADBEEFu);
    EXPECT_EQ(entry.sizeBytes, 0x01020304u);
    EXPECT_EQ(entry.offsetBytes, 0xA0B0C0D0u);
}

TEST(PackageTrailer, CheckTextMustMatchExactly)
{
    struct Case {
        const char* field; // 9 bytes of the check field
        bool holds;
    } cases[] = {
        { "Tovalind\0", true }, { "Tovalin\0\0", false }, // shorter
        { "tovalind\0", false }, // letter case counts
        { "Tovalindx", false }, // no zero inside the field
    };
    for (const Case& c : cases) {
        uint8_t trailer[packageTrailerSize] = {};
        std::memcpy(trailer, c.field, trailerCheckTextSize);
        EXPECT_EQ(trailerHoldsPackage(trailer, builtInPackageKeyText), c.holds) << c.field;
    }
}

TEST(PackageTrailer, NamesMustStayInsideOneDirectory)
{
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        { "qxtesk.dll", true }, { "A B.DLL", true }, { "", false }, { "..", false },
        { "..\\WIN.INI", false }, { "x/../y", false }, { "/etc/passwd", false },
        { "C:QX.DLL", false }, { "sub\\qx.dll", false }, { "*.dll", false }, { "a\tb", false },
        { "0123456789012345678901234567890", true }, // 31 characters
    };
    for (const Case& c : cases) {
        uint8_t trailer[packageTrailerSize];
        makeTemplateTrailer(trailer, builtInPackageKeyText);
        char* field = reinterpret_cast<char*>(trailer + trailerNamesOffset + packageNameFieldSize);
        std::memset(field, 0, packageNameFieldSize);
        std::memcpy(field, c.name, std::strlen(c.name));
        PackageEntry entry;
        EXPECT_EQ(readPackageEntry(trailer, 1, 0, entry), c.plain) << c.name;
        EXPECT_EQ(checkPackageTrailer(trailer, 0), c.plain) << c.name;
    }
    // A field of 32 characters has no room for its zero.
    uint8_t trailer[packageTrailerSize];
    makeTemplateTrailer(trailer, builtInPackageKeyText);
    std::memset(trailer + trailerNamesOffset + 2 * packageNameFieldSize, 'a', packageNameFieldSize);
    PackageEntry entry;
    EXPECT_FALSE(readPackageEntry(trailer, 2, 0, entry));
}

TEST(PackageTrailer, EntryBoundsCheckedAgainstTheFileSize)
{
    constexpr uint64_t fileBytes = 1000 + packageTrailerSize;
    struct Case {
        uint32_t offset, size;
        uint64_t fileBytes;
        bool fits;
    } cases[] = {
        { 0, 1000, fileBytes, true }, { 999, 1, fileBytes, true }, { 1000, 0, fileBytes, true },
        { 999, 2, fileBytes, false }, // reaches into the trailer
        { 1001, 0, fileBytes, false }, { 0xFFFFFFFF, 0xFFFFFFFF, fileBytes, false },
        { 1, 0xFFFFFFFF, fileBytes, false }, // offset + size wraps in 32 bits
        { 0, 0, packageTrailerSize - 1, false }, // a file shorter than a trailer
    };
    for (const Case& c : cases) {
        uint8_t trailer[packageTrailerSize];
        makeTemplateTrailer(trailer, builtInPackageKeyText);
        writePackageEntry(trailer, 5, 0, c.size, c.offset);
        PackageEntry entry;
        EXPECT_EQ(readPackageEntry(trailer, 5, c.fileBytes, entry), c.fits)
            << c.offset << " + " << c.size;
        EXPECT_EQ(checkPackageTrailer(trailer, c.fileBytes), c.fits);
    }
}

TEST(PackageBlocks, CrcIsIeee8023AndCarriesOverBlocks)
{
    const uint8_t digits[] = "123456789";
    EXPECT_EQ(updatePackageCrc(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(updatePackageCrc(updatePackageCrc(0, digits, 4), digits + 4, 5), 0xCBF43926u);
    uint8_t bytes[] = { 0x00, 0xFF, 0x5A };
    invertBytes(bytes, sizeof bytes);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0xA5);
}

// A full block with markers at the given positions, run through one patch.
std::vector<uint8_t> patchedBlock(
    std::initializer_list<size_t> markers, DciPatch& patch, size_t blockBytes = packageBlockSize)
{
    std::vector<uint8_t> block(blockBytes, '-');
    for (size_t at : markers)
        std::memcpy(block.data() + at, dciMarker, dciMarkerSize);
    patchDciMarkers(block.data(), block.size(), patch);
    return block;
}

std::string textAt(const std::vector<uint8_t>& block, size_t at, size_t count)
{
    return std::string(reinterpret_cast<const char*>(block.data() + at), count);
}

TEST(DciMarkers, NameValueNameThenMarkersStay)
{
    DciPatch patch;
    makeDciPatch("vga.drv", patch);
    EXPECT_STREQ(patch.name, "vga");
    std::vector<uint8_t> block = patchedBlock({ 0, 100, 200, 300 }, patch);
    // The name and its zero overwrite the marker's start; its other bytes stay.
    EXPECT_EQ(textAt(block, 0, 8),
        std::string("vga\0"
                    "9680",
            8));
    EXPECT_EQ(textAt(block, 100, 9), std::string("vga.drv\0-", 9)); // value and its zero
    EXPECT_EQ(textAt(block, 200, 8),
        std::string("vga\0"
                    "9680",
            8));
    EXPECT_EQ(textAt(block, 300, 8), "tdci9680"); // the fourth marker stays
    // The count runs over the whole run: a later block's markers stay too.
    block = patchedBlock({ 0 }, patch);
    EXPECT_EQ(textAt(block, 0, 8), "tdci9680");
}

TEST(DciMarkers, PositionsNearTheBlockEnd)
{
    struct Case {
        size_t at;
        const char* expected; // the 8 bytes at the marker afterwards
    } cases[] = {
        { 2343, "display." }, // last position tested; the value is cut at the block's end
        { 2344, "tdci9680" }, // not tested, although it would fit
    };
    for (const Case& c : cases) {
        DciPatch patch;
        makeDciPatch("display.driver.dll", patch);
        patch.markerCount = 1; // the value is written
        std::vector<uint8_t> block = patchedBlock({ c.at }, patch);
        std::string expected = std::string(c.expected).substr(0, packageBlockSize - c.at);
        EXPECT_EQ(textAt(block, c.at, expected.size()), expected) << c.at;
        EXPECT_EQ(block.size(), packageBlockSize);
    }
}

TEST(DciMarkers, NoValueOrNoDotOrShortBlock)
{
    DciPatch off;
    makeDciPatch("", off);
    EXPECT_FALSE(off.on);
    EXPECT_EQ(textAt(patchedBlock({ 0 }, off), 0, 8), "tdci9680");

    DciPatch plain;
    makeDciPatch("DCIMAN", plain); // no '.': the name is the whole value
    EXPECT_EQ(textAt(patchedBlock({ 0 }, plain), 0, 7), std::string("DCIMAN\0", 7));

    DciPatch tiny;
    makeDciPatch("vga.drv", tiny);
    EXPECT_EQ(textAt(patchedBlock({ 0 }, tiny, dciMarkerSize), 0, 8), "tdci9680");
    EXPECT_EQ(tiny.markerCount, 0);

    // A value of more than 63 characters is cut to 63.
    DciPatch longValue;
    makeDciPatch(std::string(100, 'x').c_str(), longValue);
    EXPECT_EQ(std::strlen(longValue.value), dciValueSize - 1);
}

} // namespace
