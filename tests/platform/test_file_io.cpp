// File streams and file operations on DOS paths, on a real temporary tree.
#include <cstring>
#include <string>

#include "platform/file_io.h"
#include "tests/platform/dos_test_prefix.h"

namespace {

// Takes one file through wb, r+b, rb and w+b in an order where each step relies on the bytes the
// previous one left: creation, a change in place, a read, then truncation. Contents are checked
// through the Linux path as well, so the DOS name must reach the expected file.
TEST_F(DosPathTest, StreamsOpenOnlyWithTheFourBinaryModes)
{
    std::string path = dos(tree) + "\\Clip File.MPG";
    EXPECT_EQ(dosOpenFile(path.c_str(), "rb"), nullptr); // missing
    EXPECT_EQ(dosOpenFile(path.c_str(), "r+b"), nullptr);

    FILE* file = dosOpenFile(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fwrite("abcdef", 1, 6, file), 6u);
    fclose(file);
    EXPECT_EQ(readAll(tree / "Clip File.MPG"), "abcdef");

    file = dosOpenFile("clip file.mpg", "r+b"); // relative, other case: the same file
    ASSERT_NE(file, nullptr);
    // The r+b open must keep the old contents, so two bytes written at offset 2 turn abcdef into
    // abXYef.
    EXPECT_EQ(dosSeek(file, 2, SEEK_SET), 0);
    fwrite("XY", 1, 2, file);
    fclose(file);
    EXPECT_EQ(readAll(tree / "Clip File.MPG"), "abXYef");

    file = dosOpenFile(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(fread(buffer, 1, 8, file), 6u);
    EXPECT_EQ(fwrite("z", 1, 1, file), 0u); // read only
    fclose(file);

    file = dosOpenFile(path.c_str(), "w+b"); // truncates, then reads back
    ASSERT_NE(file, nullptr);
    fwrite("12", 1, 2, file);
    // C requires a reposition between writing and reading on an update stream, so this seek does
    // more than return to the start.
    dosSeek(file, 0, SEEK_SET);
    EXPECT_EQ(fread(buffer, 1, 8, file), 2u);
    fclose(file);

    // The file exists here, so a null result comes from the mode string. Spelling matters: rb+ is
    // refused although C treats it like r+b.
    for (const char* mode : { "r", "w", "ab", "a+b", "rb+", "", "wbx" })
        EXPECT_EQ(dosOpenFile(path.c_str(), mode), nullptr) << mode;
    EXPECT_EQ(dosOpenFile(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(dosOpenFile(nullptr, "rb"), nullptr);
    EXPECT_EQ(dosOpenFile(dos(tree).c_str(), "rb"), nullptr); // a directory
    EXPECT_EQ(dosOpenFile((dos(tree) + "\\nodir\\x.mpg").c_str(), "wb"), nullptr);
}

TEST_F(DosPathTest, PositionsPassFourGigabytes)
{
    FILE* file = dosOpenFile("big.mpg", "w+b");
    ASSERT_NE(file, nullptr);
    // This is 4294967301; cut to 32 bits it would become 5. The one byte written there makes the
    // file far + 1 bytes long, so one back from the end is far again.
    const int64_t far = (int64_t(1) << 32) + 5;
    ASSERT_EQ(dosSeek(file, far, SEEK_SET), 0);
    fputc('!', file);
    EXPECT_EQ(dosTell(file), far + 1);
    EXPECT_EQ(dosSeek(file, -1, SEEK_END), 0);
    EXPECT_EQ(dosTell(file), far);
    EXPECT_EQ(fgetc(file), '!');
    fclose(file);
    EXPECT_EQ(dosTell(nullptr), -1);
}

TEST_F(DosPathTest, ExistenceDeletionDirectoriesAttributesAndCopies)
{
    touch(tree / "Data/One.bmp", "picture");
    std::string base = dos(tree);
    EXPECT_TRUE(dosFileExists("data\\one.BMP"));
    EXPECT_TRUE(dosFileExists("DATA"));
    EXPECT_FALSE(dosFileExists("data\\two.bmp"));
    EXPECT_FALSE(dosFileExists(""));

    EXPECT_EQ(GetFileAttributesA("data"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("data\\one.bmp"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesA("data\\two.bmp"), INVALID_FILE_ATTRIBUTES);

    // TRUE means fail if the destination exists. The new file must keep the spelling Two.BMP,
    // because the check below uses the case-sensitive Linux path.
    EXPECT_TRUE(CopyFileA("data\\one.bmp", "Data\\Two.BMP", TRUE));
    EXPECT_EQ(readAll(tree / "Data/Two.BMP"), "picture");
    // Different contents tell a refused copy from one that went through.
    touch(tree / "Data/Two.BMP", "old");
    EXPECT_FALSE(CopyFileA("data\\one.bmp", "data\\two.bmp", TRUE)); // exists
    EXPECT_EQ(readAll(tree / "Data/Two.BMP"), "old");
    EXPECT_TRUE(CopyFileA("data\\one.bmp", "data\\two.bmp", FALSE));
    EXPECT_EQ(readAll(tree / "Data/Two.BMP"), "picture");
    // Both names mean one file, so truncating the destination before reading would destroy the
    // source.
    EXPECT_FALSE(CopyFileA("data\\one.bmp", "DATA\\ONE.BMP", FALSE)); // onto itself
    EXPECT_EQ(readAll(tree / "Data/One.bmp"), "picture");
    EXPECT_FALSE(CopyFileA("data", "copy", FALSE)); // not a file
    EXPECT_FALSE(CopyFileA("data\\none.bmp", "copy", FALSE));

    EXPECT_TRUE(CreateDirectoryA((base + "\\New Dir").c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(tree / "New Dir"));
    EXPECT_FALSE(CreateDirectoryA("new dir", nullptr)); // exists
    EXPECT_FALSE(CreateDirectoryA("a\\b\\c", nullptr));

    EXPECT_TRUE(DeleteFileA("DATA\\TWO.BMP"));
    EXPECT_FALSE(fs::exists(tree / "Data/Two.BMP"));
    EXPECT_FALSE(DeleteFileA("data\\two.bmp")); // already gone
    EXPECT_FALSE(DeleteFileA("new dir")); // files only
    EXPECT_TRUE(fs::is_directory(tree / "New Dir"));
    EXPECT_FALSE(DeleteFileA(nullptr));
}

} // namespace
