// The libavcodec and libavutil calls of the frame-exact cut, for tovalinder-cut: the libraries are
// loaded when the first of them is made. Only --exact needs them, and loading them with the codec
// libraries they pull in cost every plain cut about 25 ms before its first byte (more than a
// tenth of cutting 290 MB). The player links the libraries as usual.
#include <cstdio>
#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
}

namespace {

// The library with this soname, loaded once; null (said once on stderr) when it cannot be.
void* library(const char* soname, void*& handle, bool& tried)
{
    if (!tried) {
        tried = true;
        handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            std::fprintf(stderr, "tovalinder-cut: cannot load %s: %s\n", soname, dlerror());
    }
    return handle;
}

void* codecLibrary()
{
    static void* handle = nullptr;
    static bool tried = false;
    return library("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), handle, tried);
}

void* utilLibrary()
{
    static void* handle = nullptr;
    static bool tried = false;
    return library("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), handle, tried);
}

// The library's own function of the same type and name, or null.
template <typename F>
F function(void* lib, const char* name)
{
    return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
}

} // namespace

// Each call finds the library's function once; without it the call fails as the library's own
// does when it has no codec or memory.
#define ON_DEMAND(lib, name) static const auto real = function<decltype(&name)>(lib(), #name)

const AVCodec* avcodec_find_decoder(enum AVCodecID id)
{
    ON_DEMAND(codecLibrary, avcodec_find_decoder);
    return real ? real(id) : nullptr;
}

const AVCodec* avcodec_find_encoder(enum AVCodecID id)
{
    ON_DEMAND(codecLibrary, avcodec_find_encoder);
    return real ? real(id) : nullptr;
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec)
{
    ON_DEMAND(codecLibrary, avcodec_alloc_context3);
    return real ? real(codec) : nullptr;
}

void avcodec_free_context(AVCodecContext** context)
{
    ON_DEMAND(codecLibrary, avcodec_free_context);
    if (real)
        real(context);
}

int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options)
{
    ON_DEMAND(codecLibrary, avcodec_open2);
    return real ? real(context, codec, options) : AVERROR(ENOSYS);
}

int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet)
{
    ON_DEMAND(codecLibrary, avcodec_send_packet);
    return real ? real(context, packet) : AVERROR(ENOSYS);
}

int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame)
{
    ON_DEMAND(codecLibrary, avcodec_receive_frame);
    return real ? real(context, frame) : AVERROR(ENOSYS);
}

int avcodec_send_frame(AVCodecContext* context, const AVFrame* frame)
{
    ON_DEMAND(codecLibrary, avcodec_send_frame);
    return real ? real(context, frame) : AVERROR(ENOSYS);
}

int avcodec_receive_packet(AVCodecContext* context, AVPacket* packet)
{
    ON_DEMAND(codecLibrary, avcodec_receive_packet);
    return real ? real(context, packet) : AVERROR(ENOSYS);
}

AVPacket* av_packet_alloc()
{
    ON_DEMAND(codecLibrary, av_packet_alloc);
    return real ? real() : nullptr;
}

void av_packet_free(AVPacket** packet)
{
    ON_DEMAND(codecLibrary, av_packet_free);
    if (real)
        real(packet);
}

void av_packet_unref(AVPacket* packet)
{
    ON_DEMAND(codecLibrary, av_packet_unref);
    if (real)
        real(packet);
}

int av_new_packet(AVPacket* packet, int size)
{
    ON_DEMAND(codecLibrary, av_new_packet);
    return real ? real(packet, size) : AVERROR(ENOMEM);
}

AVFrame* av_frame_alloc()
{
    ON_DEMAND(utilLibrary, av_frame_alloc);
    return real ? real() : nullptr;
}

void av_frame_free(AVFrame** frame)
{
    ON_DEMAND(utilLibrary, av_frame_free);
    if (real)
        real(frame);
}

void av_frame_unref(AVFrame* frame)
{
    ON_DEMAND(utilLibrary, av_frame_unref);
    if (real)
        real(frame);
}

int av_frame_get_buffer(AVFrame* frame, int align)
{
    ON_DEMAND(utilLibrary, av_frame_get_buffer);
    return real ? real(frame, align) : AVERROR(ENOMEM);
}

int av_opt_set_int(void* object, const char* name, int64_t value, int flags)
{
    ON_DEMAND(utilLibrary, av_opt_set_int);
    return real ? real(object, name, value, flags) : AVERROR(ENOSYS);
}

void av_log_set_level(int level)
{
    ON_DEMAND(utilLibrary, av_log_set_level);
    if (real)
        real(level);
}

AVRational av_d2q(double d, int max)
{
    ON_DEMAND(utilLibrary, av_d2q);
    return real ? real(d, max) : AVRational { 0, 1 };
}
