// Conversion of captured BMP pictures to JPEG and the 4-in-1 merge.
#include "capture/merge_pictures.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/player_state.h"
#include "capture/bmp_file.h"
#include "capture/jpeg_writer.h"
#include "capture/output_name.h"
#include "platform/file_io.h"
#include "platform/win32_window.h"

namespace {

void reportOutOfMemory()
{
    MessageBoxA(nullptr, "out of memory !", "?", MB_OK);
}

// Closes the streams it holds when it goes out of scope.
struct OpenFiles {
    FILE* files[4] = {};
    ~OpenFiles()
    {
        for (FILE* f : files)
            if (f)
                fclose(f);
    }
};

// Reads and checks one picture's headers from the start of its file.
bool readPictureLayout(FILE* in, BmpHeaders& headers, BmpGeometry& geometry)
{
    return dosSeek(in, 0, SEEK_SET) == 0 && readBmpHeaders(in, headers)
        && checkBmpPicture(in, headers, geometry) == BmpCheck::ok;
}

} // namespace

void convertToJpeg(const char* name)
{
    OpenFiles open;
    FILE* in = open.files[0] = dosOpenFile(name, "rb");
    if (!in)
        return;
    BmpHeaders headers;
    BmpGeometry g;
    if (!readPictureLayout(in, headers, g))
        return;
    const size_t pictureRow = size_t(g.width) * 3;
    auto* picture = static_cast<uint8_t*>(std::malloc(pictureRow * size_t(g.height)));
    if (!picture) {
        reportOutOfMemory();
        return;
    }
    // The i-th row read (bottom row first) becomes picture row h - 1 - i; only its first 3w
    // bytes are pixels, the rest is row padding.
    bool complete = readBmpRows(in, headers, g, [&](int i, const uint8_t* row) {
        std::memcpy(picture + size_t(g.height - 1 - i) * pictureRow, row, pictureRow);
    });
    fclose(in);
    open.files[0] = nullptr;
    if (complete) {
        DeleteFileA(name);
        if (!writeJpegFile(name, player.QU, g.width, g.height, picture))
            reportDiskFull();
    }
    std::free(picture);
}

void mergeFourPictures(const char* const names[4])
{
    OpenFiles open;
    for (int k = 0; k < 4; k++)
        if (!(open.files[k] = dosOpenFile(names[k], k == 0 ? "r+b" : "rb")))
            return;

    BmpHeaders headers;
    BmpGeometry g;
    if (!readPictureLayout(open.files[0], headers, g))
        return;
    const size_t h = size_t(g.height);
    const size_t mergedRow = size_t(g.alignedWidth) * 6; // 2 x aw pixels of 3 bytes
    const size_t mergedSize = mergedRow * 2 * h; // 12 x h x aw
    // Zero-filled: the columns between w and aw of each quadrant come out black.
    auto* merged = static_cast<uint8_t*>(std::calloc(mergedSize, 1));
    if (!merged) {
        reportOutOfMemory();
        return;
    }

    // JPEG wants the top row first; a BMP keeps the bottom row first.
    const bool topRowFirst = player.JP == 1;
    bool complete = true;
    for (int k = 0; k < 4 && complete; k++) {
        BmpGeometry own = g;
        if (k > 0) {
            // Every picture must have picture 0's layout, or its rows would land skewed.
            complete = readPictureLayout(open.files[k], headers, own) && own.width == g.width
                && own.height == g.height;
            if (!complete)
                break;
        }
        const bool top = k < 2;
        const size_t left = k % 2 ? size_t(g.alignedWidth) * 3 : 0;
        complete = readBmpRows(open.files[k], headers, g, [&](int i, const uint8_t* row) {
            size_t r = topRowFirst ? (top ? h - 1 - i : 2 * h - 1 - i) : (top ? h + i : size_t(i));
            std::memcpy(merged + r * mergedRow + left, row, size_t(g.rowBytes));
        });
    }
    if (!complete) {
        std::free(merged);
        return;
    }
    for (int k = 1; k < 4; k++) {
        fclose(open.files[k]);
        open.files[k] = nullptr;
        DeleteFileA(names[k]);
    }

    // The header values read last, with the merged picture's size.
    headers.biWidth = 2 * g.alignedWidth;
    headers.biHeight = 2 * g.height;
    headers.biSizeImage = uint32_t(mergedSize);
    headers.bfSize
        = uint32_t(mergedSize + headers.bfOffBits); // 12 x h x aw + 54 as the device writes
    FILE* out = open.files[0];
    open.files[0] = nullptr;
    if (player.JP == 0) {
        bool written = dosSeek(out, 0, SEEK_SET) == 0 && writeBmpHeaders(out, headers)
            && dosSeek(out, headers.bfOffBits, SEEK_SET) == 0
            && fwrite(merged, mergedRow * 2, h, out) == h;
        // The last buffered bytes reach the file only at the close.
        bool closed = fclose(out) == 0;
        if (!written || !closed)
            reportDiskFull();
    } else {
        fclose(out);
        DeleteFileA(names[0]);
        if (!writeJpegFile(names[0], player.QU, 2 * g.alignedWidth, 2 * g.height, merged))
            reportDiskFull();
    }
    std::free(merged);
}
