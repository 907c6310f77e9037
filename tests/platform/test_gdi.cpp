// GDI into windows' client images, pixel-exact: BMP decoding, BitBlt with clipping, Win32 line
// rules, text boxes in opaque and transparent mode.
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "platform/window_internal.h"
#include "tests/platform/window_test_support.h"

namespace {

// Appends the low 16 bits with the low byte first, as BMP fields are stored; higher bits are
// dropped, which lets put32 pass its two halves through here.
void put16(std::vector<unsigned char>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<unsigned char>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A BMP file with a BITMAPINFOHEADER. `rows` are the pixel rows top to bottom, each already in
// the file's pixel encoding (palette indexes or B, G, R[, 0] bytes) without padding.
std::vector<unsigned char> makeBmp(int width, int bitsPixel, bool topDown,
    const std::vector<COLORREF>& palette, const std::vector<std::vector<unsigned char>>& rows)
{
    int height = int(rows.size());
    // Rows are padded to a multiple of 4 bytes. Three pixels take 24 bits at 8 bits each, giving a
    // stride of 4; at 24 bits each they take 72 bits, giving 12.
    size_t stride = ((size_t(width) * bitsPixel + 31) / 32) * 4;
    // The pixels follow the 14-byte file header, the 40-byte info header and 4 bytes per palette
    // entry, so five colours put them at offset 74.
    uint32_t pixelOffset = 14 + 40 + uint32_t(palette.size()) * 4;
    std::vector<unsigned char> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, pixelOffset + uint32_t(stride * rows.size())); // file size
    put32(b, 0); // reserved
    put32(b, pixelOffset);
    put32(b, 40); // BITMAPINFOHEADER size
    put32(b, uint32_t(width));
    // A negative height marks a top-down file. The cast keeps the two's complement bits, so -2 is
    // written as FE FF FF FF.
    put32(b, uint32_t(topDown ? -height : height));
    put16(b, 1); // planes
    put16(b, uint32_t(bitsPixel));
    put32(b, 0); // BI_RGB
    put32(b, uint32_t(stride * rows.size()));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, uint32_t(palette.size())); // colours used
    put32(b, 0);
    for (COLORREF c : palette) {
        // Palette entries are stored blue, green, red and a zero byte, the reverse of the order in
        // which RGB() takes its arguments.
        b.push_back(GetBValue(c));
        b.push_back(GetGValue(c));
        b.push_back(GetRValue(c));
        b.push_back(0);
    }
    for (int i = 0; i < height; ++i) {
        // The row is copied because it is padded next. A bottom-up file starts with the last
        // picture row: with two rows, i = 0 takes rows[1].
        std::vector<unsigned char> row = rows[size_t(topDown ? i : height - 1 - i)];
        row.resize(stride, 0);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

constexpr COLORREF red = RGB(255, 0, 0);
constexpr COLORREF green = RGB(0, 200, 0);
constexpr COLORREF blue = RGB(0, 0, 255);
constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF black = RGB(0, 0, 0);
constexpr COLORREF background = RGB(0, 6, 0);

// The 3 x 2 picture every decoding case encodes: red green blue / white black red.
const COLORREF picture[2][3] = { { red, green, blue }, { white, black, red } };

// Reads a bitmap back through a memory context as rows from top to bottom, indexed [y][x],
// whatever the row order of the file it came from.
std::vector<std::vector<COLORREF>> pixelsOf(HBITMAP bitmap)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
    BITMAP info {};
    GetObjectA(bitmap, sizeof info, &info);
    std::vector<std::vector<COLORREF>> pixels(size_t(info.bmHeight));
    for (int y = 0; y < info.bmHeight; ++y) {
        for (int x = 0; x < info.bmWidth; ++x)
            pixels[size_t(y)].push_back(GetPixel(dc, x, y));
    }
    // The bitmap is still selected at this point. The decoding test deletes it afterwards and
    // expects success, so deleting the context has to end the selection.
    DeleteDC(dc);
    return pixels;
}

// Encodes one picture in several depths and row orders and expects identical pixels from each. The
// width of 3 forces row padding at 4, 8 and 24 bits, so a decoder that ignores the stride would
// misread the second stored row. The bitmap must also report the depth of its file.
TEST(BmpDecoding, EveryPixelFormatGivesTheSamePicture)
{
    const std::vector<COLORREF> palette = { red, green, blue, white, black };
    std::vector<unsigned char> row24a = { 0, 0, 255, 0, 200, 0, 255, 0, 0 };
    std::vector<unsigned char> row24b = { 255, 255, 255, 0, 0, 0, 0, 0, 255 };
    // Each pixel is blue, green, red and an unused zero byte, so the green of 200 sits in the
    // second byte of its group.
    std::vector<unsigned char> row32a = { 0, 0, 255, 0, 0, 200, 0, 0, 255, 0, 0, 0 };
    std::vector<unsigned char> row32b = { 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0 };
    struct Case {
        const char* name;
        int bitsPixel;
        std::vector<unsigned char> bytes;
    } cases[] = {
        { "8-bit bottom-up", 8, makeBmp(3, 8, false, palette, { { 0, 1, 2 }, { 3, 4, 0 } }) },
        { "8-bit top-down", 8, makeBmp(3, 8, true, palette, { { 0, 1, 2 }, { 3, 4, 0 } }) },
        { "4-bit", 4, makeBmp(3, 4, false, palette, { { 0x01, 0x20 }, { 0x34, 0x00 } }) },
        { "24-bit", 24, makeBmp(3, 24, false, {}, { row24a, row24b }) },
        { "32-bit top-down", 32, makeBmp(3, 32, true, {}, { row32a, row32b }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP bitmap = createBitmapFromBmp(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(bitmap);
        BITMAP info {};
        ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmWidth, 3);
        EXPECT_EQ(info.bmHeight, 2);
        EXPECT_EQ(info.bmBitsPixel, c.bitsPixel);
        auto pixels = pixelsOf(bitmap);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(pixels[size_t(y)][size_t(x)], picture[y][x]) << x << "," << y;
        }
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

// Starts from one valid 3 x 1 file and damages a single property per case, so each rejection can
// be traced to that property. The undamaged file is decoded at the end to show that the base
// itself is accepted.
TEST(BmpDecoding, MalformedFilesGiveNoBitmap)
{
    const std::vector<COLORREF> palette = { red, green };
    const std::vector<unsigned char> good = makeBmp(3, 8, false, palette, { { 0, 1, 0 } });
    // Overwrites bytes in a copy of the good file without changing its length. Offsets count from
    // the file start: 10 is the pixel offset, 14 the header size, 18 the width, 28 the depth, 30
    // the compression and 46 the colour count. Values are little-endian, so { 0, 2, 0, 0 } means
    // 512 colours, more than the 256 an 8-bit index can reach.
    auto patched = [&](size_t offset, std::vector<unsigned char> bytes) {
        std::vector<unsigned char> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(offset));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        { "empty", {} },
        { "not BM", patched(0, { 'M', 'B' }) },
        { "pixels cut short", std::vector<unsigned char>(good.begin(), good.end() - 1) },
        { "pixel offset beyond the file", patched(10, { 0xFF, 0xFF, 0xFF, 0x7F }) },
        { "header size beyond the file", patched(14, { 0xFF, 0xFF, 0, 0 }) },
        { "odd header size", patched(14, { 20, 0, 0, 0 }) },
        { "zero width", patched(18, { 0, 0, 0, 0 }) },
        { "huge picture", patched(18, { 0, 0, 1, 0 }) },
        { "run-length compressed", patched(30, { 1, 0, 0, 0 }) },
        { "16 bits per pixel", patched(28, { 16, 0 }) },
        { "palette larger than the depth allows", patched(46, { 0, 2, 0, 0 }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(createBitmapFromBmp(c.bytes.data(), c.bytes.size()), nullptr);
    }
    EXPECT_NE(createBitmapFromBmp(good.data(), good.size()), nullptr);
}

// Gives each test a fresh 120 x 48 window and a device context on its client image. Tests that do
// not call fill() count on the class background being there already.
class GdiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensurePlatformApplication();
        window = createRecordingWindow(0, 0, 120, 48);
        dc = GetDC(window);
    }
    void TearDown() override
    {
        // The context belongs to the window, so it is released while the window still exists.
        ReleaseDC(window, dc);
        DestroyWindow(window);
    }
    void fill(COLORREF color)
    {
        HBRUSH brush = CreateSolidBrush(color);
        RECT all { 0, 0, 120, 48 };
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    HWND window = nullptr;
    HDC dc = nullptr;
};

// The last valid pixel is (119, 47); x = 120 is one past the right edge and must yield CLR_INVALID
// instead of a colour.
TEST_F(GdiTest, WindowImageStartsWithTheClassBackground)
{
    EXPECT_EQ(GetPixel(dc, 0, 0), background);
    EXPECT_EQ(GetPixel(dc, 119, 47), background);
    EXPECT_EQ(GetPixel(dc, 120, 0), CLR_INVALID);
}

TEST_F(GdiTest, BitBltCopiesASpriteExactlyAndClips)
{
    // A 4 x 3 sprite sheet; the 2 x 2 sprite at (1, 1) is blue white / black red.
    const std::vector<COLORREF> palette = { green, blue, white, black, red };
    std::vector<unsigned char> bmp
        = makeBmp(4, 8, false, palette, { { 0, 0, 0, 0 }, { 0, 1, 2, 0 }, { 0, 3, 4, 0 } });
    HBITMAP sheet = createBitmapFromBmp(bmp.data(), bmp.size());
    ASSERT_TRUE(sheet);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, sheet);
    EXPECT_TRUE(previous);
    // A selected bitmap must survive a delete attempt, since the copies below still read from it.
    // That is why the end of the test selects the previous object back before deleting the sheet.
    EXPECT_FALSE(DeleteObject(sheet)) << "selected into a context";

    ASSERT_TRUE(BitBlt(dc, 10, 20, 2, 2, memory, 1, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 10, 20), blue);
    EXPECT_EQ(GetPixel(dc, 11, 20), white);
    EXPECT_EQ(GetPixel(dc, 10, 21), black);
    EXPECT_EQ(GetPixel(dc, 11, 21), red);
    // These are the neighbours just left, right, above and below the 2 x 2 target, which catch a
    // copy that is one pixel too large or shifted.
    for (POINT p : { POINT { 9, 20 }, POINT { 12, 20 }, POINT { 10, 19 }, POINT { 10, 22 } })
        EXPECT_EQ(GetPixel(dc, p.x, p.y), background) << p.x << "," << p.y;

    // Partly outside the window on the left and top, and reading past the sheet's right edge.
    ASSERT_TRUE(BitBlt(dc, -1, -1, 2, 2, memory, 1, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 0, 0), red);
    // Target x = 118 reads sheet column 2, white, and x = 119 reads column 3, green. The other
    // eight columns lie outside both the window and the sheet.
    ASSERT_TRUE(BitBlt(dc, 118, 40, 10, 1, memory, 2, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 118, 40), white);
    EXPECT_EQ(GetPixel(dc, 119, 40), green);

    // Window to window, and within one window with overlap.
    HWND other = createRecordingWindow(0, 0, 8, 8);
    HDC otherDc = GetDC(other);
    ASSERT_TRUE(BitBlt(otherDc, 0, 0, 2, 2, dc, 10, 20, SRCCOPY));
    EXPECT_EQ(GetPixel(otherDc, 1, 1), red);
    // Column 11 is both source and target. A plain left-to-right copy in place would overwrite the
    // red at (11, 21) with black before reading it, and (12, 21) would end up black.
    ASSERT_TRUE(BitBlt(dc, 11, 20, 2, 2, dc, 10, 20, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 11, 20), blue);
    EXPECT_EQ(GetPixel(dc, 12, 21), red);
    ReleaseDC(other, otherDc);
    DestroyWindow(other);

    SelectObject(memory, previous);
    DeleteDC(memory);
    EXPECT_TRUE(DeleteObject(sheet));
}

// Enlarges 2 x 2 pixels to 6 x 4, so each source pixel becomes a block 3 wide and 2 high with no
// blending. Offset (3, 2) in the target, for example, maps to source (1, 1), white. The pixels
// just past the right and bottom edges must stay untouched.
TEST_F(GdiTest, StretchBltScalesByWholePixels)
{
    const std::vector<COLORREF> palette = { red, green, blue, white };
    std::vector<unsigned char> bmp = makeBmp(2, 8, false, palette, { { 0, 1 }, { 2, 3 } });
    HBITMAP bitmap = createBitmapFromBmp(bmp.data(), bmp.size());
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    ASSERT_TRUE(StretchBlt(dc, 4, 4, 6, 4, memory, 0, 0, 2, 2, SRCCOPY));
    const COLORREF expected[2][2] = { { red, green }, { blue, white } };
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(GetPixel(dc, 4 + x, 4 + y), expected[y / 2][x / 3]) << x << "," << y;
    }
    EXPECT_EQ(GetPixel(dc, 10, 4), background);
    EXPECT_EQ(GetPixel(dc, 4, 8), background);
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

// Win32 lines include their start and leave out their end: from (5, 10) to (16, 10), x = 5 to 15
// is drawn and 16 is not. The cases lie apart from each other, so the background checks around one
// line are not disturbed by another.
TEST_F(GdiTest, LinesLeaveTheirEndPointUntouched)
{
    LOGPEN logPen { PS_SOLID, POINT { 1, 0 }, red };
    HPEN pen = CreatePenIndirect(&logPen);
    HGDIOBJ previous = SelectObject(dc, pen);
    struct Case {
        POINT from, to;
    } cases[] = {
        { { 5, 10 }, { 16, 10 } }, // horizontal, rightwards
        { { 30, 2 }, { 30, 9 } }, // vertical, downwards
        { { 40, 20 }, { 33, 20 } }, // horizontal, leftwards
        { { 50, 30 }, { 55, 35 } }, // diagonal
    };
    for (const Case& c : cases) {
        MoveToEx(dc, c.from.x, c.from.y, nullptr);
        LineTo(dc, c.to.x, c.to.y);
        int steps = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
        // The comparisons give a step of -1, 0 or 1 per axis. For the line from x = 40 to 33, dx
        // is -1 and steps is 7, so the loop checks 40 down to 34.
        int dx = (c.to.x > c.from.x) - (c.to.x < c.from.x);
        int dy = (c.to.y > c.from.y) - (c.to.y < c.from.y);
        for (int i = 0; i < steps; ++i)
            EXPECT_EQ(GetPixel(dc, c.from.x + i * dx, c.from.y + i * dy), red) << i;
        EXPECT_EQ(GetPixel(dc, c.to.x, c.to.y), background) << "end point";
        EXPECT_EQ(GetPixel(dc, c.from.x - dx, c.from.y - dy), background) << "before the start";
    }
    // Nothing beside a horizontal line.
    EXPECT_EQ(GetPixel(dc, 10, 9), background);
    EXPECT_EQ(GetPixel(dc, 10, 11), background);
    // SelectObject returns the object it replaces, which must be this pen; once deselected, it can
    // be deleted.
    EXPECT_EQ(SelectObject(dc, previous), pen);
    EXPECT_TRUE(DeleteObject(pen));
}

// Draws the same text twice at the same place. The opaque pass records which pixels are letters,
// and the transparent pass must colour exactly those and leave the rest of the box alone.
TEST_F(GdiTest, TextCoversExactlyItsExtentInBothModes)
{
    const char* text = "Power off";
    SIZE extent {};
    ASSERT_TRUE(GetTextExtentPointA(dc, text, int(std::strlen(text)), &extent));
    EXPECT_GT(extent.cx, 30);
    EXPECT_GT(extent.cy, 8);
    // The text starts at x = 2, so this keeps its box clear of the right edge, where clipping
    // would spoil the comparison.
    ASSERT_LT(extent.cx + 4, 120);

    // Opaque (the default): the box is white with black letters, nothing else changes.
    fill(green);
    TextOutA(dc, 2, 3, text, int(std::strlen(text)));
    std::vector<bool> ink;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 120; ++x) {
            bool inside = x >= 2 && x < 2 + extent.cx && y >= 3 && y < 3 + extent.cy;
            COLORREF pixel = GetPixel(dc, x, y);
            if (!inside) {
                ASSERT_EQ(pixel, green) << x << "," << y;
                continue;
            }
            // Intermediate shades from smoothed glyph edges would fail here; the letter mask needs
            // each pixel in the box to be plainly one colour or the other.
            ASSERT_TRUE(pixel == white || pixel == black) << x << "," << y;
            // Pixels are stored row by row, so (x, y) lands at index (y - 3) * extent.cx + (x -
            // 2). The second pass must scan in the same order.
            ink.push_back(pixel == black);
        }
    }
    // Without this, a box with no letters in it would satisfy both passes.
    EXPECT_GT(std::count(ink.begin(), ink.end(), true), 20);

    // Transparent, in red: the same letter pixels, the background kept.
    fill(green);
    // SetBkMode returns the mode it replaces, which also confirms that a new context starts out
    // opaque.
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    SetTextColor(dc, red);
    TextOutA(dc, 2, 3, text, int(std::strlen(text)));
    size_t i = 0;
    for (int y = 3; y < 3 + extent.cy; ++y) {
        for (int x = 2; x < 2 + extent.cx; ++x)
            ASSERT_EQ(GetPixel(dc, x, y), ink[i++] ? red : green) << x << "," << y;
    }
}

TEST_F(GdiTest, PaintingErasesInvalidatedWindowsAndShowsTheImage)
{
    ShowWindow(window, SW_SHOW);
    pumpPending();
    // Green differs from the class background, so the pixel read after BeginPaint shows whether
    // erasing really took place.
    fill(green);
    InvalidateRect(window, nullptr, TRUE);
    PAINTSTRUCT paint;
    HDC paintDc = BeginPaint(window, &paint);
    EXPECT_EQ(paint.rcPaint.right, 120);
    EXPECT_EQ(GetPixel(paintDc, 5, 5), background) << "erased with the class brush";
    SetPixel(paintDc, 5, 5, blue);
    EndPaint(window, &paint);
    // Grabbing the widget checks what Qt displays rather than the image GDI drew into: the blue
    // pixel must arrive, and its neighbour must show the erased background.
    QImage shown = widgetOfWindow(window)->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(5, 5)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(shown.pixel(6, 5)), QColor(0, 6, 0));
}

} // namespace
