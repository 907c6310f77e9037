// Feeds arbitrary bytes to the BMP decoder behind LoadBitmapA: nothing may crash or read out of
// bounds, and a decoded bitmap must report a size that fits the input's limits.
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "platform/win32_gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HBITMAP bitmap = createBitmapFromBmp(data, size);
    if (!bitmap)
        return 0;
    BITMAP info {};
    GetObjectA(bitmap, sizeof info, &info);
    assert(info.bmWidth > 0 && info.bmHeight > 0);
    assert(int64_t(info.bmWidth) * info.bmHeight <= 16 * 1024 * 1024);
    DeleteObject(bitmap);
    return 0;
}
