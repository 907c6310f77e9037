// Checks the compiled-in resources as the program finds them: the skin bitmaps are 8-bit BMPs of
// the exact sizes whose sprites show something where the player copies them, the icon is a valid
// ICO, and the accelerator table binds exactly the hot keys of the command table.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/resource_table.h"
#include "resources/program_resources.h"

namespace {

// Little-endian reads that fail instead of running past the end.
struct ByteReader {
    // Points into the caller's bytes without owning them, so they must outlive the reader.
    const unsigned char* data;
    size_t size;

    std::optional<uint32_t> read(size_t offset, int bytes) const
    {
        // The offset is compared first so that the unsigned subtraction cannot wrap. With 40
        // bytes, a 4-byte read at 38 has only 2 left and fails, and a read at 46 fails on the
        // first test.
        if (offset > size || size - offset < size_t(bytes))
            return std::nullopt;
        uint32_t v = 0;
        // Goes from the last byte to the first, so the byte at the lowest address ends up lowest:
        // 28 00 hex gives 40. The result holds at most 4 bytes.
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | data[offset + i];
        return v;
    }
};

struct Colour {
    int r, g, b;
    bool operator==(const Colour&) const = default;
    // The weights add up to 100, so the result stays within 0 to 255. Pure red gives 255 * 30 /
    // 100 = 76.
    int luminance() const { return (r * 30 + g * 59 + b * 11) / 100; }
};

struct Bitmap {
    int width = 0, height = 0; // height > 0: stored bottom-up
    int bitCount = 0;
    uint32_t compression = 0, coloursUsed = 0;
    std::vector<Colour> palette;
    std::vector<uint8_t> indices; // top row first

    // Does no range check. The parser guarantees that stored indices fit the palette, but x and y
    // must lie inside the picture, and an empty Bitmap has no pixel to return.
    Colour at(int x, int y) const { return palette[indices[size_t(y) * width + x]]; }
};

// A minimal reader of uncompressed 8-bit BMP files (BITMAPFILEHEADER, BITMAPINFOHEADER).
std::optional<Bitmap> parseBmp8(const unsigned char* data, size_t size)
{
    ByteReader r { data, size };
    // The size test stands first because the two signature bytes are read directly, not through
    // the reader.
    if (size < 2 || data[0] != 'B' || data[1] != 'M')
        return std::nullopt;
    // Offsets count from the start of the file. The info header begins at 14, so its width field
    // at 4 is byte 18 and its colour count at 32 is byte 46.
    auto pixelOffset = r.read(10, 4), headerSize = r.read(14, 4);
    auto width = r.read(18, 4), height = r.read(22, 4), planes = r.read(26, 2);
    auto bits = r.read(28, 2), compression = r.read(30, 4), used = r.read(46, 4);
    // A field past the end arrives as nullopt and is caught here, before anything is dereferenced.
    // Requiring a 40-byte header fixes the start of the palette at byte 54.
    if (!pixelOffset || !headerSize || !width || !height || !planes || !bits || !compression
        || !used || *headerSize != 40 || *planes != 1)
        return std::nullopt;
    Bitmap b;
    // The signed conversion matters for the height: a top-down file stores it negative, and the
    // check below then refuses it.
    b.width = int32_t(*width);
    b.height = int32_t(*height);
    b.bitCount = int(*bits);
    b.compression = *compression;
    b.coloursUsed = *used;
    // The limit of 4096 also keeps the later products small, at most 4096 * 4096 pixels.
    if (b.bitCount != 8 || b.compression != 0 || b.width <= 0 || b.height <= 0 || b.width > 4096
        || b.height > 4096)
        return std::nullopt;
    // In an 8-bit BMP a colour count of 0 means the full 256. The raw value stays in coloursUsed,
    // so a test can still tell the two apart.
    size_t colours = b.coloursUsed ? b.coloursUsed : 256;
    if (colours > 256)
        return std::nullopt;
    for (size_t i = 0; i < colours; ++i) {
        auto quad = r.read(14 + 40 + 4 * i, 4);
        if (!quad)
            return std::nullopt;
        // A palette entry is stored as blue, green, red and a spare byte. Read as a little-endian
        // number, blue is lowest and red is in bits 16 to 23; the spare byte is dropped.
        b.palette.push_back(
            Colour { int(*quad >> 16 & 0xFF), int(*quad >> 8 & 0xFF), int(*quad & 0xFF) });
    }
    // Rows are padded to a multiple of 4 bytes: a width of 329 takes 332, while 368 needs no
    // padding.
    size_t stride = (size_t(b.width) + 3) & ~size_t(3);
    // Dividing what is left by the row size counts the complete rows without a product that could
    // overflow. For 368 x 70, 25759 remaining bytes give 69 rows, one too few.
    if (*pixelOffset > size || (size - *pixelOffset) / stride < size_t(b.height))
        return std::nullopt;
    b.indices.resize(size_t(b.width) * b.height);
    for (int y = 0; y < b.height; ++y) {
        // The file stores the bottom row first, so y = 0 reads the last stored row and indices
        // comes out top row first.
        const unsigned char* row = data + *pixelOffset + stride * size_t(b.height - 1 - y);
        for (int x = 0; x < b.width; ++x) {
            // Refusing an index beyond the palette here is what lets Bitmap::at look up colours
            // without a check.
            if (row[x] >= colours)
                return std::nullopt;
            b.indices[size_t(y) * b.width + x] = row[x];
        }
    }
    return b;
}

Bitmap loadBitmap(int id)
{
    // Registering on each load lets a test run alone or in any order, so the call has to tolerate
    // repetition.
    registerProgramResources();
    const ResourceEntry* e = findResource(ResourceType::bitmap, id);
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value. On failure
    // the caller gets an empty Bitmap of width 0, so tests that read pixels must assert the width
    // first.
    EXPECT_NE(e, nullptr) << "bitmap " << id;
    if (!e)
        return {};
    auto b = parseBmp8(e->data, e->size);
    EXPECT_TRUE(b.has_value()) << "bitmap " << id << " is not an 8-bit BMP";
    return b.value_or(Bitmap {});
}

struct Region {
    std::string name;
    int x, y, w, h;
};

// Lists the pixels row by row, so two regions of equal size can be compared as vectors. The region
// must lie inside the bitmap.
std::vector<Colour> pixelsOf(const Bitmap& b, Region r)
{
    std::vector<Colour> out;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            out.push_back(b.at(x, y));
    return out;
}

bool uniform(const std::vector<Colour>& pixels)
{
    // An empty list counts as uniform, because the comparison with the first pixel is then not
    // run.
    return std::all_of(pixels.begin(), pixels.end(), [&](Colour c) { return c == pixels[0]; });
}

// The position in this string is the glyph's column on the sprite sheet: character j starts at x =
// 5 * j. There are 47 characters, with the space at 27 after the 26 letters and the colon.
const char fontOrder[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ: 0123456789/[]>&%.\\~";

} // namespace

TEST(SkinBitmaps, AreEightBitPaletteBitmapsOfTheExactSizes)
{
    const struct {
        int id, width, height;
    } cases[] = { { 1804, 368, 70 }, { 1805, 329, 85 }, { 1806, 368, 302 } };
    for (auto c : cases) {
        Bitmap b = loadBitmap(c.id);
        EXPECT_EQ(b.width, c.width) << c.id;
        EXPECT_EQ(b.height, c.height) << c.id;
        EXPECT_EQ(b.coloursUsed, 256u) << c.id;
        EXPECT_EQ(b.palette.size(), 256u) << c.id;
    }
}

TEST(SkinBitmaps, ReaderRejectsDamagedFiles)
{
    registerProgramResources();
    const ResourceEntry* e = findResource(ResourceType::bitmap, 1804);
    ASSERT_NE(e, nullptr);
    // Works on a copy, since the resource itself is constant and shared with the other tests.
    std::vector<unsigned char> file(e->data, e->data + e->size);
    EXPECT_TRUE(parseBmp8(file.data(), file.size()).has_value());
    EXPECT_FALSE(parseBmp8(file.data(), file.size() - 1).has_value()) << "truncated pixels";
    // 40 bytes end before the colour count at byte 46, so the header read fails, not the pixel
    // check.
    EXPECT_FALSE(parseBmp8(file.data(), 40).has_value()) << "truncated header";
    // Changes the low byte of the bit count from 8 to 24. This comes last because it spoils the
    // copy for further checks.
    file[28] = 24;
    EXPECT_FALSE(parseBmp8(file.data(), file.size()).has_value()) << "not 8 bits";
}

TEST(SkinSprites, EverySpriteShowsSomething)
{
    Bitmap s = loadBitmap(1805);
    ASSERT_EQ(s.width, 329);
    // Coordinates are left, top, width and height on the sprite sheet. The volume track is the
    // left 31 columns of the bar track, 10 rows high, so the two share pixels.
    std::vector<Region> regions = {
        { "volume thumb", 196, 40, 12, 10 },
        { "volume thumb held", 211, 40, 12, 10 },
        { "progress thumb", 229, 40, 28, 10 },
        { "progress thumb held", 259, 40, 28, 10 },
        { "play triangle", 0, 48, 5, 6 },
        { "stop square", 10, 48, 5, 6 },
        { "time colon", 15, 48, 5, 6 },
        { "bright red mark", 20, 48, 5, 6 },
        { "dark red mark", 25, 48, 5, 6 },
        { "yellow mark", 30, 48, 5, 6 },
        { "record square", 35, 48, 5, 6 },
        { "bar track", 0, 71, 119, 12 },
        { "volume track", 0, 71, 31, 10 },
    };
    // Buttons are 23 pixels wide with the released row at y = 0 and the pressed row at y = 18. The
    // last one ends at 14 * 23 = 322, inside the width of 329.
    for (int i = 0; i < 14; ++i) {
        regions.push_back({ "button " + std::to_string(i), 23 * i, 0, 23, 18 });
        regions.push_back({ "button pressed " + std::to_string(i), 23 * i, 18, 23, 18 });
    }
    for (int d = 0; d < 10; ++d)
        regions.push_back({ "digit " + std::to_string(d), 5 * d, 64, 5, 6 });
    for (int j = 0; j < 47; ++j) {
        // The space is skipped because its cell is meant to be a single colour.
        if (fontOrder[j] != ' ')
            regions.push_back({ std::string("glyph ") + fontOrder[j], 5 * j, 56, 5, 6 });
    }
    for (const Region& r : regions)
        EXPECT_FALSE(uniform(pixelsOf(s, r))) << r.name << " is a single colour";
}

TEST(SkinSprites, PressedButtonsSitLowerUnderADarkRow)
{
    Bitmap s = loadBitmap(1805);
    ASSERT_EQ(s.width, 329);
    for (int i = 0; i < 14; ++i) {
        auto released = pixelsOf(s, { "", 23 * i, 0, 23, 18 });
        auto pressed = pixelsOf(s, { "", 23 * i, 18, 23, 18 });
        EXPECT_NE(released, pressed) << "button " << i;
        // Row 18 is the top row of the pressed sprite and must be dark in each of its 23 columns.
        // The released sprite needs just one brighter pixel in its top row, so the dark row marks
        // the pressed state.
        for (int x = 0; x < 23; ++x) {
            EXPECT_LT(s.at(23 * i + x, 18).luminance(), 40) << "button " << i << " column " << x;
        }
        auto releasedTop = pixelsOf(s, { "", 23 * i, 0, 23, 1 });
        EXPECT_TRUE(std::any_of(
            releasedTop.begin(), releasedTop.end(), [](Colour c) { return c.luminance() >= 40; }))
            << "released button " << i << " has a dark top row";
    }
}

TEST(SkinSprites, FontGlyphsAreDistinctAndBlankOnTheDisplayField)
{
    Bitmap s = loadBitmap(1805);
    Bitmap panel = loadBitmap(1804);
    ASSERT_EQ(s.width, 329);
    ASSERT_EQ(panel.width, 368);
    std::vector<std::vector<Colour>> glyphs;
    for (int j = 0; j < 47; ++j)
        glyphs.push_back(pixelsOf(s, { "", 5 * j, 56, 5, 6 }));
    // Starting b after a compares each pair once and avoids comparing a glyph with itself.
    for (int a = 0; a < 47; ++a)
        for (int b = a + 1; b < 47; ++b)
            EXPECT_NE(glyphs[a], glyphs[b]) << fontOrder[a] << " and " << fontOrder[b];
    // These digits are a separate set at y = 64, apart from the ones in the font row at y = 56.
    for (int a = 0; a < 10; ++a)
        for (int b = a + 1; b < 10; ++b)
            EXPECT_NE(pixelsOf(s, { "", 5 * a, 64, 5, 6 }), pixelsOf(s, { "", 5 * b, 64, 5, 6 }))
                << "digits " << a << " and " << b;

    // The space blanks its cell to the field colour, and every glyph keeps its last column and
    // row in that colour, so that neighbouring characters do not touch.
    Colour field = panel.at(150, 21);
    // Index 27 is the place of the space in fontOrder, so reordering that string would break this
    // line.
    auto space = glyphs[27];
    EXPECT_TRUE(uniform(space));
    EXPECT_EQ(space[0], field);
    for (int j = 0; j < 47; ++j) {
        // A cell is 5 x 6 pixels: its last column is at offset 4 and its last row at 56 + 5 = 61.
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(s.at(5 * j + 4, 56 + k), field) << fontOrder[j];
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(s.at(5 * j + k, 61), field) << fontOrder[j];
    }
}

TEST(SkinSprites, MarksHaveTheirColours)
{
    Bitmap s = loadBitmap(1805);
    ASSERT_EQ(s.width, 329);
    // The mean colour of the lit pixels of a 5 x 6 sprite.
    auto litColour = [&](int x) {
        int r = 0, g = 0, b = 0, n = 0;
        for (Colour c : pixelsOf(s, { "", x, 48, 5, 6 })) {
            // Leaves out nearly black pixels, so the dark background does not pull the mean down.
            if (c.luminance() >= 8) {
                r += c.r;
                g += c.g;
                b += c.b;
                ++n;
            }
        }
        // A sprite without lit pixels yields black instead of a division by zero, and black then
        // fails the strict colour checks below.
        return n ? Colour { r / n, g / n, b / n } : Colour { 0, 0, 0 };
    };
    Colour bright = litColour(20), dark = litColour(25), yellow = litColour(30),
           rec = litColour(35);
    // Red must exceed twice the stronger of the other two channels, which rules out orange and
    // grey as well as a dim red tint.
    EXPECT_GT(bright.r, 2 * std::max(bright.g, bright.b)) << "bright red mark";
    EXPECT_GT(dark.r, 2 * std::max(dark.g, dark.b)) << "dark red mark";
    EXPECT_LT(dark.luminance(), bright.luminance() / 2) << "dark red is not darker";
    EXPECT_GT(yellow.r, 180);
    EXPECT_GT(yellow.g, 150);
    EXPECT_LT(yellow.b, 100);
    EXPECT_GT(rec.r, 2 * std::max(rec.g, rec.b)) << "record square";
}

TEST(SkinPanel, DisplayRegionsAreBlackFieldFramedByGuideLines)
{
    Bitmap p = loadBitmap(1804);
    ASSERT_EQ(p.width, 368);
    // This point lies inside the text line region, so the colour comes from the area under test.
    // The check below makes sure that it is nearly black.
    Colour field = p.at(150, 21);
    EXPECT_LT(field.luminance(), 8);
    // The text line is 105 pixels wide, which is 21 characters of 5 pixels.
    const Region regions[] = {
        { "text line", 148, 19, 105, 6 },
        { "state glyph", 143, 19, 5, 6 },
        { "progress bar", 43, 39, 119, 12 },
        { "volume bar", 171, 39, 31, 11 },
        { "percentage, activity and length", 210, 41, 45, 6 },
    };
    for (const Region& r : regions) {
        auto px = pixelsOf(p, r);
        EXPECT_TRUE(std::all_of(px.begin(), px.end(), [&](Colour c) { return c == field; }))
            << r.name;
        // A guide line within a few pixels on each side.
        int cx = r.x + r.w / 2, cy = r.y + r.h / 2;
        // Walks up to 8 pixels outward from one side, along the middle of the region, until a
        // pixel differs from the field. One of dx and dy is 0 and the other gives the side. To the
        // right of the text line it tests x = 253 to 260. Regions therefore need 8 pixels of panel
        // around them.
        auto lineNear = [&](int dx, int dy) {
            for (int k = 0; k < 8; ++k) {
                int x = dx ? (dx < 0 ? r.x - 1 - k : r.x + r.w + k) : cx;
                int y = dy ? (dy < 0 ? r.y - 1 - k : r.y + r.h + k) : cy;
                if (!(p.at(x, y) == field))
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(lineNear(0, -1)) << r.name << " open at the top";
        EXPECT_TRUE(lineNear(0, 1)) << r.name << " open at the bottom";
        if (r.name != "text line") { // the state glyph stands left of the text line
            EXPECT_TRUE(lineNear(-1, 0)) << r.name << " open on the left";
        }
        // The state glyph ends at 143 + 5 = 148, exactly where the text line begins, so there is
        // no room for a line between them.
        if (r.name != "state glyph") {
            EXPECT_TRUE(lineNear(1, 0)) << r.name << " open on the right";
        }
    }
}

TEST(SkinFrames, PanelAndBackdropFramesAreLightGrey)
{
    Bitmap panel = loadBitmap(1804);
    Bitmap backdrop = loadBitmap(1806);
    ASSERT_EQ(panel.width, 368);
    ASSERT_EQ(backdrop.width, 368);
    auto checkFrame = [](const Bitmap& b, int thickness, const char* name) {
        // Leaves out the outermost and innermost pixel of the frame, where edges may be shaded. A
        // thickness of 6 tests depths 1 to 4, and 7 tests 1 to 5.
        for (int k = 1; k < thickness - 1; ++k) {
            // Samples the middle of the top, bottom, left and right side at the same depth.
            for (auto [x, y] : { std::pair { b.width / 2, k }, { b.width / 2, b.height - 1 - k },
                     { k, b.height / 2 }, { b.width - 1 - k, b.height / 2 } }) {
                Colour c = b.at(x, y);
                EXPECT_GT(c.luminance(), 150) << name << " at " << x << "," << y;
                // Grey means that the three channels lie close together, here less than 24 apart.
                EXPECT_LT(std::max({ c.r, c.g, c.b }) - std::min({ c.r, c.g, c.b }), 24)
                    << name << " frame is not grey at " << x << "," << y;
            }
        }
    };
    checkFrame(panel, 6, "panel");
    checkFrame(backdrop, 7, "backdrop");
    std::set<std::tuple<int, int, int>> colours;
    // The area inside the 7-pixel frame is 368 - 14 = 354 by 302 - 14 = 288. More than 32
    // different colours there tell a picture from a plain fill.
    for (Colour c : pixelsOf(backdrop, { "", 7, 7, 354, 288 }))
        colours.insert({ c.r, c.g, c.b });
    EXPECT_GT(colours.size(), 32u) << "the backdrop shows no picture";
}

TEST(ProgramIcon, IsOne32By32IconWithTransparency)
{
    registerProgramResources();
    const ResourceEntry* e = findResource(ResourceType::icon, 1801);
    ASSERT_NE(e, nullptr);
    ByteReader r { e->data, e->size };
    // A read past the end gives nullopt, which equals no number, so data that is too short fails
    // these checks as well.
    ASSERT_EQ(r.read(0, 2), 0u);
    ASSERT_EQ(r.read(2, 2), 1u) << "not an icon";
    ASSERT_EQ(r.read(4, 2), 1u) << "image count";
    EXPECT_EQ(r.read(6, 1), 32u);
    EXPECT_EQ(r.read(7, 1), 32u);
    // The single directory entry follows the 6-byte header, which puts its data size at byte 14
    // and its data offset at byte 18.
    auto bytes = r.read(14, 4), offset = r.read(18, 4);
    ASSERT_TRUE(bytes && offset);
    // The offset is checked first so that the subtraction in the next line cannot wrap.
    ASSERT_LE(*offset, e->size);
    ASSERT_LE(*bytes, e->size - *offset);
    EXPECT_EQ(r.read(*offset, 4), 40u);
    EXPECT_EQ(r.read(*offset + 4, 4), 32u);
    EXPECT_EQ(r.read(*offset + 8, 4), 64u) << "height counts picture and mask";
    ASSERT_EQ(r.read(*offset + 14, 2), 32u);
    // 40 header bytes, 4096 bytes of 32-bit pixels and 128 bytes of one-bit mask make 4264. This
    // also guarantees that the dereferenced reads in the loop succeed.
    ASSERT_GE(*bytes, 40u + 32 * 32 * 4 + 32 * 4);
    int transparent = 0, opaque = 0;
    for (size_t i = 0; i < 32 * 32; ++i) {
        // Alpha is the fourth byte of a pixel, hence the offset of 3.
        uint32_t a = *r.read(*offset + 40 + 4 * i + 3, 1);
        // Partly transparent pixels count for neither total, so the two need not add up to 1024.
        transparent += a == 0;
        opaque += a == 255;
    }
    EXPECT_GT(transparent, 50);
    EXPECT_GT(opaque, 300);
}

TEST(Accelerators, BindExactlyTheHotKeysOfTheCommandTable)
{
    registerProgramResources();
    const ResourceEntry* e = findResource(ResourceType::accelerators, 1800);
    ASSERT_NE(e, nullptr);
    const ACCEL* table = reinterpret_cast<const ACCEL*>(e->data);
    using Entry = std::tuple<int, int, int>; // flags, key, command
    // A multiset keeps repeated entries, so one listed twice makes the final comparison fail.
    std::multiset<Entry> actual;
    std::set<std::pair<int, int>> keys;
    // For this resource the size is the number of entries, not of bytes as with the bitmaps and
    // the icon.
    for (size_t i = 0; i < e->size; ++i) {
        actual.insert({ table[i].fVirt, table[i].key, table[i].cmd });
        // FNOINVERT does not affect which key matches, so it is masked out. Two entries that
        // differ in it alone would still claim the same key.
        EXPECT_TRUE(keys.insert({ table[i].fVirt & ~FNOINVERT, table[i].key }).second)
            << "key " << table[i].key << " bound twice";
    }

    // With FVIRTKEY the key is a virtual key code. Entries with flags 0 match a typed character
    // instead, which is why the control characters below carry codes such as 0x04.
    const int v = FVIRTKEY, ctrl = FVIRTKEY | FCONTROL, alt = FVIRTKEY | FALT;
    std::multiset<Entry> expected = {
        // Control characters: Ctrl+D, P, O, B, V, N.
        { 0, 0x04, 502 },
        { 0, 0x10, 503 },
        { 0, 0x0F, 506 },
        { 0, 0x02, 549 },
        { 0, 0x16, 558 },
        { 0, 0x0E, 566 },
        { v, VK_PAUSE, 505 },
        { v, VK_ESCAPE, 507 },
        { v, VK_NEXT, 508 },
        { v, VK_PRIOR, 509 },
        { v, VK_LEFT, 510 },
        { v, VK_RIGHT, 511 },
        { v, VK_UP, 512 },
        { v, VK_F1, 515 },
        { v, VK_END, 516 },
        { v, VK_HOME, 517 },
        { v, VK_F5, 521 },
        { v, VK_F8, 522 },
        { v, VK_DELETE, 523 },
        { v, VK_INSERT, 524 },
        { v, VK_SPACE, 526 },
        { v, VK_F2, 529 },
        { v, VK_F9, 530 },
        { alt, '0', 542 },
        { v, VK_F4, 543 },
        { v, VK_F3, 550 },
        { v, VK_TAB, 551 },
        { v, VK_F6, 552 },
        { v, VK_F7, 553 },
        { v, VK_ADD, 556 },
        { v, VK_SUBTRACT, 557 },
        { v, VK_DOWN, 559 },
        { v, VK_F12, 565 },
        { FVIRTKEY | FSHIFT, VK_F12, 567 }, // frame-exact
        { ctrl, VK_F5, 568 },
        { ctrl, VK_F8, 569 },
    };
    for (int d = 1; d <= 9; ++d) {
        // Alt+1 to Alt+9 give commands 533 to 541, and Alt+0 continues with 542 in the table
        // above. Ctrl+1 to Ctrl+9 give 1301 to 1309.
        expected.insert({ alt, '0' + d, 532 + d });
        expected.insert({ ctrl, '0' + d, 1300 + d });
    }
    // Both sets are sorted, so the order in the resource does not matter, but a missing, extra or
    // changed binding does.
    EXPECT_EQ(actual, expected);
}
