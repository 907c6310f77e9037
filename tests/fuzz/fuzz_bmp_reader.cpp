// Captured BMP pictures: both headers, the layout checks against the file's length, and the
// bounded reading of the rows into a picture buffer as the JPEG conversion does.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/bmp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!in)
        return 0;
    BmpHeaders headers;
    BmpGeometry g;
    if (readBmpHeaders(in, headers) && checkBmpPicture(in, headers, g) == BmpCheck::ok) {
        const size_t pictureRow = size_t(g.width) * 3;
        std::vector<uint8_t> picture(pictureRow * size_t(g.height));
        readBmpRows(in, headers, g, [&](int i, const uint8_t* row) {
            std::memcpy(picture.data() + size_t(g.height - 1 - i) * pictureRow, row, pictureRow);
        });
    }
    fclose(in);
    return 0;
}
