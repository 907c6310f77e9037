// Baseline JPEG compression with libjpeg; library errors return to the caller by longjmp.
#include "capture/jpeg_writer.h"

#include <csetjmp>
#include <jpeglib.h>

#include "platform/file_io.h"

namespace {

// The standard error manager, with an exit that jumps back instead of ending the program.
struct ErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf escape;
};

void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

void ignoreMessage(j_common_ptr) { }

} // namespace

bool compressJpeg(FILE* out, int quality, int width, int height, const uint8_t* picture)
{
    // Only plain data lives across setjmp: nothing here needs a destructor.
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = jumpBack;
    errors.standard.output_message = ignoreMessage;
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    // The rows are handed over in the BMP byte order: blue, green, red.
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t rowLength = size_t(width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture + info.next_scanline * rowLength);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool writeJpegFile(const char* name, int quality, int width, int height, const uint8_t* picture)
{
    FILE* out = dosOpenFile(name, "wb");
    if (!out)
        return false;
    bool written = compressJpeg(out, quality, width, height, picture);
    // A failure to flush the last bytes is a short write too.
    bool closed = fclose(out) == 0;
    return written && closed;
}
