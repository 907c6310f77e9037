// The BMP reader, the JPEG writer, conversion to JPEG, the 4-in-1 merge, output names and the
// disk-full exit, on real files in a fresh prefix.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "app/player_state.h"
#include "capture/bmp_file.h"
#include "capture/jpeg_writer.h"
#include "capture/merge_pictures.h"
#include "capture/output_name.h"
#include "platform/dos_path.h"
#include "platform/testing.h"
#include "tests/capture/picture_fixtures.h"
#include "tests/test_directory.h"

namespace fs = std::filesystem;

namespace {

// Solid colours that survive JPEG well, one per picture of a merge.
const Bgr blue { 255, 0, 0 }, green { 0, 200, 0 }, red { 0, 0, 255 }, white { 255, 255, 255 };
// Expected in the columns of a merged picture that no source pixel covers, where the three bytes
// are 0.
const Bgr black { 0, 0, 0 };

// Gives each test its own drive C: under a temporary directory and records every message box. Its
// members are public because the free function fourPictures writes through driveC from outside the
// class.
class PictureFiles : public testing::Test {
public:
    fs::path root, driveC;
    std::vector<std::string> boxes;

    void SetUp() override
    {
        root = makeTestDirectory("capture-files");
        setenv("TOVALINDER_PREFIX", (root / "prefix").c_str(), 1);
        resetPrefixForTesting();
        std::string c;
        ASSERT_TRUE(resolveDosPath("C:\\", c));
        driveC = c;
        initPlayerState(player);
        std::strcpy(player.WD, "C:\\");
        player.QU = 75;
        // Each box is kept as "text / caption" in the order shown and answered with IDOK, so no
        // test waits for a user. The hook holds this, so TearDown takes it out before the fixture
        // is destroyed.
        setMessageBoxHook([this](HWND, const char* text, const char* caption, UINT) {
            boxes.push_back(std::string(text) + " / " + caption);
            return IDOK;
        });
    }
    void TearDown() override
    {
        setMessageBoxHook(nullptr);
        resetPrefixForTesting();
        fs::remove_all(root);
    }
    // Writes C:\name and returns its DOS path.
    std::string put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        writeBytes(driveC / name, bytes);
        return "C:\\" + name;
    }
    std::vector<std::string> filesOnC()
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(driveC))
            if (e.is_regular_file())
                names.push_back(e.path().filename().string());
        // A directory iterator gives names in no fixed order; sorting lets the tests compare whole
        // lists.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Works on its own copy and drops the last bytes, which belong to the last stored row, the top of
// the picture. The cut must not exceed the size, or the unsigned subtraction wraps. A 16 x 16
// picture has 54 + 48 x 16 = 822 bytes; cut by 10 it has 812 while its headers still promise 822.
std::vector<uint8_t> cutShort(std::vector<uint8_t> bytes, size_t by)
{
    bytes.resize(bytes.size() - by);
    return bytes;
}

// The colour is captured by value, so the returned function stays valid after the argument is
// gone.
std::function<Bgr(int, int)> solid(Bgr colour)
{
    return [colour](int, int) { return colour; };
}

// Reads a BMP file's headers and layout check from its bytes.
BmpCheck checkBytes(const std::vector<uint8_t>& bytes, BmpGeometry& g)
{
    // The stream reads straight from the vector, which has to outlive it; mode "rb" never writes,
    // so casting away const does no harm. Headers that cannot be read count as truncated, the same
    // result as missing rows.
    FILE* in = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    BmpHeaders h;
    BmpCheck result = readBmpHeaders(in, h) ? checkBmpPicture(in, h, g) : BmpCheck::truncated;
    fclose(in);
    return result;
}

TEST(BmpFile, HeadersDecodeLittleEndianAndEncodeBack)
{
    std::vector<uint8_t> bytes = bmpBytes(350, 2, solid(blue));
    // bmpBytes leaves these two fields 0. Giving them values shows that they are decoded from
    // their own offsets and not lost when the headers are encoded again.
    putLe(bytes, 38, 2835, 4); // biXPelsPerMeter
    putLe(bytes, 46, 7, 4); // biClrUsed
    BmpHeaders h;
    decodeBmpHeaders(bytes.data(), h);
    // The bytes 'B' (0x42) and 'M' (0x4D) read low byte first. The size below follows from the
    // padding: 350 x 3 = 1050 bytes are rounded up to 1052 for each of the two rows, 2158 bytes in
    // all.
    EXPECT_EQ(h.bfType, 0x4D42);
    EXPECT_EQ(h.bfSize, 54u + 1052 * 2);
    EXPECT_EQ(h.bfOffBits, 54u);
    EXPECT_EQ(h.biWidth, 350);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biXPelsPerMeter, 2835);
    EXPECT_EQ(h.biClrUsed, 7u);
    uint8_t again[bmpHeadersSize];
    encodeBmpHeaders(h, again);
    EXPECT_EQ(std::vector<uint8_t>(again, again + 54),
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + 54));
}

TEST(BmpFile, RowLengthAndAlignedWidth)
{
    // Two separate roundings to a multiple of 4: rowBytes rounds the bytes of a row, alignedWidth
    // the columns. Width 5 gives 15 bytes, so 16, and 8 columns; width 350 gives 1052 bytes and
    // 352 columns.
    const struct {
        int width, rowBytes, alignedWidth;
    } cases[] = { { 1, 4, 4 }, { 2, 8, 4 }, { 3, 12, 4 }, { 4, 12, 4 }, { 5, 16, 8 },
        { 350, 1052, 352 }, { 352, 1056, 352 } };
    for (const auto& c : cases) {
        BmpGeometry g {};
        ASSERT_EQ(checkBytes(bmpBytes(c.width, 1, solid(red)), g), BmpCheck::ok) << c.width;
        EXPECT_EQ(g.rowBytes, c.rowBytes) << c.width;
        EXPECT_EQ(g.alignedWidth, c.alignedWidth) << c.width;
    }
}

TEST(BmpFile, HostileHeadersAreRefusedBeforeAnyRowIsRead)
{
    // Each case overwrites one field of a good 6 x 3 picture: rows of 18 bytes padded to 20, 54 +
    // 60 = 114 bytes in all. Writing 'B' at 0 changes nothing. The byte cut from the last row is
    // only padding, yet the row counts as short. The offset 0xFFFFFFF0 plus 60 would wrap to 44 in
    // 32 bits and seem to fit, so the sum needs a wider type.
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
        int bytes;
        size_t cut; // bytes removed from the end
        BmpCheck expected;
    } cases[] = {
        { "intact", 0, 'B', 1, 0, BmpCheck::ok },
        { "8 bits per pixel", 28, 8, 2, 0, BmpCheck::notTrueColour },
        { "32 bits per pixel", 28, 32, 2, 0, BmpCheck::notTrueColour },
        { "width 0", 18, 0, 4, 0, BmpCheck::badLayout },
        { "negative width", 18, uint32_t(-4), 4, 0, BmpCheck::badLayout },
        { "top-down rows", 22, uint32_t(-3), 4, 0, BmpCheck::badLayout },
        { "wider than any side", 18, maxBmpSide + 1, 4, 0, BmpCheck::badLayout },
        { "pixels inside the headers", 10, 20, 4, 0, BmpCheck::badLayout },
        { "last row one byte short", 0, 'B', 1, 1, BmpCheck::truncated },
        { "huge size in a small file", 22, maxBmpSide, 4, 0, BmpCheck::truncated },
        { "offset beyond the end", 10, 0xFFFFFFF0u, 4, 0, BmpCheck::truncated },
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = bmpBytes(6, 3, solid(green));
        putLe(bytes, c.at, c.value, c.bytes);
        bytes.resize(bytes.size() - c.cut);
        BmpGeometry g {};
        EXPECT_EQ(checkBytes(bytes, g), c.expected) << c.what;
    }
}

TEST_F(PictureFiles, ConversionKeepsColoursAndRowsOfAnyWidth)
{
    // 320 x 240 in four colour bands of 80 columns; then a picture 2 pixels wide whose 8-row
    // bands change colour, which would show any skew of the padded rows.
    const Bgr bands[] = { blue, green, red, white };
    // Width 2 pads 6 bytes to 8 and width 350 pads 1050 to 1052, so a reader that ignored padding
    // would drift from row to row. The third picture has a colour in each quarter: at y = 12 it is
    // green left of column 175 and white from there on.
    const struct {
        int width, height;
        std::function<Bgr(int, int)> pixel;
    } cases[] = {
        { 320, 240, [&](int x, int) { return bands[x / 80]; } },
        { 2, 64, [&](int, int y) { return bands[(y / 8) % 4]; } },
        { 350, 16, [&](int x, int y) { return x < 175 ? bands[y / 8] : bands[2 + y / 8]; } },
    };
    for (const auto& c : cases) {
        // The BMP already carries the .jpg name, since conversion works in place: the JPEG read
        // back below has replaced it under the same name.
        std::string name = put("00000001.jpg", bmpBytes(c.width, c.height, c.pixel));
        convertToJpeg(name.c_str());
        Picture jpeg = decodeJpeg(driveC / "00000001.jpg");
        // The sizes are asserted before any pixel is looked at, because Picture::at does not check
        // its coordinates.
        ASSERT_EQ(jpeg.width, c.width);
        ASSERT_EQ(jpeg.height, c.height);
        EXPECT_TRUE(jpeg.baseline);
        // Block centres, away from the colour edges that JPEG blurs.
        for (int y = 4; y < c.height; y += 8)
            for (int x = std::min(c.width - 1, 4); x < c.width; x += 8) {
                // For width 2 the columns start at min(1, 4) = 1 and the next step, 9, is already
                // outside, so one column is checked in every block row.
                ASSERT_TRUE(near(jpeg.at(x, y), c.pixel(x, y)))
                    << c.width << "x" << c.height << " at " << x << "," << y;
            }
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PictureFiles, ConversionLeavesUnusableFilesAsTheyAre)
{
    // The first case differs from a good file only in its bit count, 8 instead of 24. The last has
    // 20 bytes where the headers alone need 54.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "8 bits per pixel", bmpBytes(16, 16, solid(red), 8) },
        { "cut short", cutShort(bmpBytes(16, 16, solid(red)), 10) },
        { "shorter than its headers", std::vector<uint8_t>(20, 'B') },
    };
    for (const auto& c : cases) {
        std::string name = put("00000001.jpg", c.bytes);
        convertToJpeg(name.c_str());
        EXPECT_EQ(readBytes(driveC / "00000001.jpg"), c.bytes) << c.what;
    }
    // With no input there must be no output either: the list below still holds only the file from
    // the loop.
    convertToJpeg("C:\\MISSING.JPG");
    EXPECT_EQ(filesOnC(), std::vector<std::string> { "00000001.jpg" });
    EXPECT_TRUE(boxes.empty());
}

// Four pictures under C:\00000001..4 with the given colours and a marker pixel in picture 0's top
// left and picture 3's bottom right corner.
std::vector<std::string> fourPictures(PictureFiles& test, int w, int h, const char* extension)
{
    const Bgr colours[] = { blue, green, red, white };
    std::vector<std::string> names;
    for (int k = 0; k < 4; k++) {
        // k is captured by value and the rest by reference, which is enough because bmpBytes calls
        // the function before the loop goes on.
        auto pixel = [&, k](int x, int y) {
            if ((k == 0 && x == 0 && y == 0) || (k == 3 && x == w - 1 && y == h - 1))
                return Bgr { 10, 20, 30 };
            return colours[k];
        };
        char file[32];
        snprintf(file, sizeof file, "0000000%d%s", k + 1, extension);
        names.push_back("C:\\" + std::string(file));
        // The content is a BMP whatever the extension says; with ".jpg" the merge gets BMP data
        // under JPEG names.
        writeBytes(test.driveC / file, bmpBytes(w, h, pixel));
    }
    return names;
}

TEST_F(PictureFiles, MergeAsBmpPlacesFourQuadrants)
{
    player.JP = 0;
    // 352 x 240: 704 x 480, bfSize 12 x 240 x 352 + 54; 350 wide: quadrants of 352 columns.
    for (int w : { 352, 350 }) {
        std::vector<std::string> names = fourPictures(*this, w, 240, ".bmp");
        const char* four[4]
            = { names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str() };
        mergeFourPictures(four);
        // The merged picture takes the first name and the other three files are gone.
        EXPECT_EQ(filesOnC(), std::vector<std::string> { "00000001.bmp" });
        std::vector<uint8_t> bytes = readBytes(driveC / "00000001.bmp");
        BmpHeaders h;
        decodeBmpHeaders(bytes.data(), h);
        // 704 x 3 = 2112 bytes a row, times 480 rows, is 1013760, plus 54 for the headers. Width
        // 350 gives the same size because each quadrant is widened to 352 columns.
        EXPECT_EQ(h.bfSize, 1013814u);
        EXPECT_EQ(bytes.size(), 1013814u);
        EXPECT_EQ(h.biSizeImage, 1013760u);
        Picture merged = decodeBmp(driveC / "00000001.bmp");
        ASSERT_EQ(merged.width, 704);
        ASSERT_EQ(merged.height, 480);
        // The markers sit in opposite outer corners, so swapped quadrants or rows in the wrong
        // order would move them. For width 350 the second is at column 352 + 349 = 701.
        EXPECT_EQ(merged.at(0, 0), (Bgr { 10, 20, 30 })) << w;
        EXPECT_EQ(merged.at(352 + w - 1, 479), (Bgr { 10, 20, 30 })) << w;
        // Two opposite corners of each quadrant. The first probe starts at column 1 and the last
        // stops at w - 2, since the marker pixels occupy the corners themselves.
        const struct {
            int x, y;
            Bgr colour;
        } probes[] = { { 1, 0, blue }, { w - 1, 239, blue }, { 352, 0, green },
            { 352 + w - 1, 239, green }, { 0, 240, red }, { w - 1, 479, red }, { 352, 240, white },
            { 352 + w - 2, 479, white } };
        for (const auto& p : probes)
            EXPECT_EQ(merged.at(p.x, p.y), p.colour) << w << " at " << p.x << "," << p.y;
        if (w == 350) { // the columns between w and aw are left black
            for (int x : { 350, 351, 702, 703 })
                EXPECT_EQ(merged.at(x, 100), black) << x;
        }
        fs::remove(driveC / "00000001.bmp");
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PictureFiles, MergeAsJpegPlacesFourQuadrants)
{
    player.JP = 1;
    std::vector<std::string> names = fourPictures(*this, 350, 240, ".jpg");
    const char* four[4]
        = { names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str() };
    mergeFourPictures(four);
    EXPECT_EQ(filesOnC(), std::vector<std::string> { "00000001.jpg" });
    Picture merged = decodeJpeg(driveC / "00000001.jpg");
    ASSERT_EQ(merged.width, 704);
    ASSERT_EQ(merged.height, 480);
    EXPECT_TRUE(merged.baseline);
    // Middles and near-corner points of the quadrants, compared with a tolerance. Columns 340 and
    // 692 stay ten short of the black columns at 350 and 702, whose edge JPEG blurs.
    const struct {
        int x, y;
        Bgr colour;
    } probes[] = { { 100, 100, blue }, { 452, 100, green }, { 100, 340, red }, { 452, 340, white },
        { 340, 4, blue }, { 692, 4, green }, { 4, 476, red }, { 692, 476, white } };
    for (const auto& p : probes)
        EXPECT_TRUE(near(merged.at(p.x, p.y), p.colour)) << p.x << "," << p.y;
}

TEST_F(PictureFiles, MergeLeavesAllFilesWhenAnyPictureIsUnusable)
{
    // The unusable picture takes each of the four places at least once, so a merge that checked
    // only some of its inputs would be caught.
    const struct {
        const char* what;
        int picture;
        std::vector<uint8_t> bytes; // empty: the file is missing
    } cases[] = {
        { "missing third picture", 2, {} },
        { "first picture 8 bits per pixel", 0, bmpBytes(352, 240, solid(red), 8) },
        { "second picture 8 bits per pixel", 1, bmpBytes(352, 240, solid(red), 8) },
        { "last picture of another size", 3, bmpBytes(176, 120, solid(red)) },
        { "third picture cut short", 2, cutShort(bmpBytes(352, 240, solid(red)), 100) },
    };
    for (int jp : { 0, 1 }) {
        player.JP = jp;
        for (const auto& c : cases) {
            std::vector<std::string> names = fourPictures(*this, 352, 240, ".bmp");
            char file[32];
            snprintf(file, sizeof file, "0000000%d.bmp", c.picture + 1);
            if (c.bytes.empty())
                fs::remove(driveC / file);
            else
                writeBytes(driveC / file, c.bytes);
            // A missing file reads back as no bytes, the same as an empty one, so the comparison
            // cannot tell whether the merge created it; the check with fs::exists does that.
            std::vector<std::vector<uint8_t>> before;
            for (int k = 0; k < 4; k++)
                before.push_back(readBytes(driveC / names[k].substr(3)));
            const char* four[4]
                = { names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str() };
            mergeFourPictures(four);
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(readBytes(driveC / names[k].substr(3)), before[k]) << c.what << " " << k;
            EXPECT_EQ(fs::exists(driveC / file), !c.bytes.empty()) << c.what;
        }
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PictureFiles, LibraryErrorsComeBackAsFailures)
{
    std::vector<uint8_t> picture(64 * 64 * 3, 0x80);
    // /dev/full takes the open but fails every write: the library's error exit returns here.
    EXPECT_FALSE(writeJpegFile("Z:\\dev\\full", 75, 64, 64, picture.data()));
    EXPECT_FALSE(writeJpegFile("C:\\NO\\SUCH\\DIR.JPG", 75, 64, 64, picture.data()));
    // A good write after two failed ones shows that an error leaves nothing behind that spoils the
    // next file.
    EXPECT_TRUE(writeJpegFile("C:\\OK.JPG", 75, 64, 64, picture.data()));
    EXPECT_EQ(decodeJpeg(driveC / "OK.JPG").width, 64);
}

// Runs the operation with files limited to limit bytes, as on a disk that fills up.
void withFileSizeLimit(rlim_t limit, const std::function<void()>& operation)
{
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error the code under test can handle, so it is set before the limit and
    // restored after it.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; with the hard limit untouched, an ordinary process may raise
    // it again afterwards.
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    operation();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
}

TEST_F(PictureFiles, ShortWritesEndTheProgramThroughTheDiskFullBox)
{
    // Noise, so that the JPEG cannot be small.
    auto noise = [](int x, int y) {
        // The products wrap in 32 bits and depend only on x and y, so every run gets the same
        // noise. Pixel (1, 0) gives 0x9E3779B1, hence blue 0xB1, green 0x79 and red 0x37.
        uint32_t v = uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u);
        return Bgr { uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16) };
    };
    // Each source has 54 + 1056 x 240 = 253494 bytes and is written before the limit applies. The
    // merged BMP would need 1013814 bytes, well over 300000.
    const struct {
        const char* what;
        int jp;
        bool merge;
        rlim_t limit;
    } cases[] = {
        { "merged BMP", 0, true, 300000 },
        { "merged JPEG", 1, true, 4000 },
        { "converted JPEG", 1, false, 4000 },
    };
    for (const auto& c : cases) {
        boxes.clear();
        player.exitRequested = 0;
        player.JP = c.jp;
        std::vector<std::string> names;
        for (int k = 0; k < 4; k++) {
            char file[32];
            snprintf(file, sizeof file, "0000000%d.bmp", k + 1);
            names.push_back(put(file, bmpBytes(352, 240, noise)));
        }
        const char* four[4]
            = { names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str() };
        withFileSizeLimit(c.limit, [&] {
            if (c.merge)
                mergeFourPictures(four);
            else
                convertToJpeg(four[0]);
        });
        EXPECT_EQ(boxes, std::vector<std::string> { "Disk FUll ???, I will exit !!! / ERROR" })
            << c.what;
        // The exit is a request left in the player state, not an end of the process, so the loop
        // can go on; it is cleared at the start of each case.
        EXPECT_EQ(player.exitRequested, 1) << c.what;
        // What a failed write leaves behind is not part of the check; clearing it gives the next
        // case an empty drive.
        for (const std::string& file : filesOnC())
            fs::remove(driveC / file);
    }
}

TEST_F(PictureFiles, OutputNamesSkipExistingFilesAndFitAnyWorkDirectory)
{
    writeBytes(driveC / "00000001.mpg", { 1 });
    writeBytes(driveC / "00000002.MPG", { 1 }); // names are matched without regard to case
    char name[outputNameSize];
    makeOutputName(".mpg", name, sizeof name);
    EXPECT_STREQ(name, "C:\\00000003.mpg");
    // One counter serves all extensions: 00000001.jpg is free, but the number goes on from 3 to 4.
    makeOutputName(".jpg", name, sizeof name);
    EXPECT_STREQ(name, "C:\\00000004.jpg");
    EXPECT_EQ(player.fileNumber, 4);

    // A work directory of the longest length a setting holds.
    std::string longDir(123, 'd');
    fs::create_directories(driveC / longDir);
    std::string wd = "C:\\" + longDir + "\\";
    ASSERT_EQ(wd.size(), 127u);
    std::strcpy(player.WD, wd.c_str());
    player.fileNumber = 99999998;
    makeOutputName(".bmp", name, sizeof name);
    EXPECT_EQ(std::string(name), wd + "99999999.bmp");
    // Eight digits are a minimum, not a limit: the ninth makes the name 127 + 13 = 140 characters,
    // and the buffer must hold it with its terminator.
    makeOutputName(".bmp", name, sizeof name);
    EXPECT_EQ(std::string(name), wd + "100000000.bmp");
}

} // namespace

TEST_F(PictureFiles, AnOutputThatCannotBeCreatedIsToldWithItsDirectoryAndWhy)
{
    writeBytes(driveC / "A.TXT", { 1, 2, 3 });
    // The expected Linux paths append "/NOWHERE" and the like, so a trailing slash would double; a
    // lone "/" is kept.
    std::string c = driveC.string();
    while (c.size() > 1 && c.back() == '/')
        c.pop_back();
    // With error 0 the reason comes from the state of the directory itself. A usable directory
    // gives a box only when an error number explains the failure; without one, the last case, the
    // function returns false and shows nothing.
    const struct {
        const char* workDirectory;
        int error;
        std::string problem; // "" when no box is due
        std::string linuxPath;
    } cases[] = {
        { "C:\\NOWHERE\\", 0, "it does not exist", c + "/NOWHERE" },
        { "C:\\NOWHERE\\DEEPER\\", 0, "it does not exist", c + "/NOWHERE/DEEPER" },
        { "C:\\A.TXT\\", 0, "it is not a directory", c + "/A.TXT" },
        { "Q:\\CLIPS\\", 0, "its drive is not known", "(none)" },
        { "C:\\", ENOSPC, "no space left on device", c },
        { "C:\\", 0, "", "" },
    };
    for (const auto& k : cases) {
        std::strcpy(player.WD, k.workDirectory);
        const std::string name = std::string(k.workDirectory) + "00000001.mpg";
        boxes.clear();
        EXPECT_EQ(reportOutputNotCreated(name.c_str(), k.error), !k.problem.empty())
            << k.workDirectory;
        if (k.problem.empty()) {
            EXPECT_TRUE(boxes.empty()) << k.workDirectory;
            continue;
        }
        // Asserted, not just expected, because the next check reads boxes[0].
        ASSERT_EQ(boxes.size(), 1u) << k.workDirectory;
        EXPECT_EQ(boxes[0],
            "Cannot create 00000001.mpg in the work directory: " + k.problem
                + ".\r\n\r\nWork directory: " + k.workDirectory + "\r\nLinux path: " + k.linuxPath
                + "\r\n\r\nChoose another work directory on the Options page (F1). / Work "
                  "Directory")
            << k.workDirectory;
    }
}
