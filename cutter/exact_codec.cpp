// libavcodec's MPEG-1 video decoder and encoder for the pictures at the edges of frame-exact
// clips.
#include "cutter/exact_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace {

// Decodes MPEG-1 pictures into padding-free planes keyed by display index, and encodes a run of
// such planes into one elementary stream. Both directions work alike: a picture goes into the
// libavcodec context, whatever is ready is drained, and a null input at the end flushes what was
// held back for reordering. Context, packet and frame are freed at scope exit, so the early error
// returns release them too.
struct CodecContext {
    AVCodecContext* cx = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~CodecContext()
    {
        avcodec_free_context(&cx);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

// Copies row by row because linesize may be wider than the picture. Chroma sizes round up, so a
// width of 353 gives 177 chroma samples a row. The frame must be 4:2:0, which the caller checks
// first.
YuvPicture copyFrame(const AVFrame* f)
{
    YuvPicture p;
    p.width = f->width;
    p.height = f->height;
    int cw = (f->width + 1) / 2, ch = (f->height + 1) / 2;
    p.y.resize(size_t(f->width) * size_t(f->height));
    p.u.resize(size_t(cw) * size_t(ch));
    p.v.resize(size_t(cw) * size_t(ch));
    for (int r = 0; r < f->height; ++r)
        std::memcpy(
            &p.y[size_t(r) * size_t(f->width)], f->data[0] + r * f->linesize[0], size_t(f->width));
    for (int r = 0; r < ch; ++r) {
        std::memcpy(&p.u[size_t(r) * size_t(cw)], f->data[1] + r * f->linesize[1], size_t(cw));
        std::memcpy(&p.v[size_t(r) * size_t(cw)], f->data[2] + r * f->linesize[2], size_t(cw));
    }
    return p;
}

// The sample aspect ratio of pel_aspect_ratio (ISO/IEC 11172-2, 2.4.3.2): height/width of a pel.
AVRational sampleAspectOf(int code)
{
    // Indexed by the code itself; entry 0 is never read. libavcodec wants width over height, so
    // the value is inverted: code 8 has 9157 and gives about 1.092.
    static const int heightOverWidth10000[15] = { 10000, 10000, 6735, 7031, 7615, 8055, 8437, 8935,
        9157, 9815, 10255, 10695, 11250, 11575, 12015 };
    if (code < 1 || code > 14)
        code = 1;
    return av_d2q(10000.0 / heightOverWidth10000[code], 10000);
}

// libavcodec reports what it meets on stderr; the cut reports its own failures.
void quietCodecs()
{
    static bool done = false;
    if (!done)
        av_log_set_level(AV_LOG_QUIET);
    done = true;
}

} // namespace

bool decodePictures(const std::vector<CodedPicture>& coded, int64_t first, int64_t last,
    std::map<int64_t, YuvPicture>& out, std::string& error)
{
    quietCodecs();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
    CodecContext c;
    if (!codec || !(c.cx = avcodec_alloc_context3(codec)) || !c.packet || !c.frame) {
        error = "no MPEG-1 video decoder";
        return false;
    }
    c.cx->thread_count = 1;
    if (avcodec_open2(c.cx, codec, nullptr) < 0) {
        error = "the MPEG-1 video decoder does not open";
        return false;
    }
    // One packet may yield no frame or several, as B pictures change the order. The packet's pts
    // comes back on its frame and becomes the map key; pictures outside the range are dropped.
    auto drain = [&]() {
        while (avcodec_receive_frame(c.cx, c.frame) == 0) {
            int64_t display = c.frame->pts;
            if (display >= first && display <= last && c.frame->format == AV_PIX_FMT_YUV420P)
                out[display] = copyFrame(c.frame);
            av_frame_unref(c.frame);
        }
    };
    for (const CodedPicture& p : coded) {
        // av_new_packet adds the zeroed padding that libavcodec's bitstream readers need beyond
        // the data, so the bytes are copied rather than pointed to.
        if (av_new_packet(c.packet, int(p.bytes.size())) < 0) {
            error = "out of memory";
            return false;
        }
        std::memcpy(c.packet->data, p.bytes.data(), p.bytes.size());
        c.packet->pts = p.display;
        c.packet->dts = AV_NOPTS_VALUE;
        int rc = avcodec_send_packet(c.cx, c.packet);
        av_packet_unref(c.packet);
        // Invalid data is let pass here, as the damaged picture may lie outside the range; the
        // check after the flush catches it if it was wanted.
        if (rc < 0 && rc != AVERROR_INVALIDDATA) {
            error = "the decoder refused a picture";
            return false;
        }
        drain();
    }
    // Without this flush the decoder would keep the last reference picture, which it holds back
    // until a later one arrives.
    avcodec_send_packet(c.cx, nullptr);
    drain();
    for (int64_t d = first; d <= last; ++d)
        if (!out.count(d)) {
            error = "picture " + std::to_string(d) + " did not decode";
            return false;
        }
    return true;
}

// Every picture must have exactly the size in the settings. The cutter's splitRun accepts one
// group header only, so the group length is set beyond the run's length.
bool encodePictures(const std::vector<const YuvPicture*>& pictures, const EncoderSettings& s,
    std::vector<uint8_t>& es, std::string& error)
{
    es.clear();
    quietCodecs();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    CodecContext c;
    if (!codec || !(c.cx = avcodec_alloc_context3(codec)) || !c.packet || !c.frame) {
        error = "no MPEG-1 video encoder";
        return false;
    }
    AVCodecContext* cx = c.cx;
    cx->width = s.width;
    cx->height = s.height;
    cx->pix_fmt = AV_PIX_FMT_YUV420P;
    cx->time_base = AVRational { s.rateDenominator, s.rateNumerator };
    cx->framerate = AVRational { s.rateNumerator, s.rateDenominator };
    cx->sample_aspect_ratio = sampleAspectOf(s.aspectCode);
    cx->bit_rate = s.bitRate;
    cx->rc_max_rate = s.bitRate;
    cx->rc_min_rate = s.constantRate ? s.bitRate : 0;
    cx->rc_buffer_size = int(s.vbvBufferBits);
    cx->rc_initial_buffer_occupancy = int(
        std::clamp<int64_t>(s.initialBufferBits, s.vbvBufferBits / 8, s.vbvBufferBits * 3 / 4));
    // One closed group for the whole run, whatever the scene does.
    cx->gop_size = int(pictures.size()) + 1;
    cx->max_b_frames = s.bPictures && pictures.size() > 2 ? 2 : 0;
    cx->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    cx->mb_decision = FF_MB_DECISION_RD;
    cx->thread_count = 1;
    // libavcodec does not open a closed-group encoder with scene change detection active, so this
    // comes before avcodec_open2. A call that does not find the option is ignored.
    av_opt_set_int(cx->priv_data, "sc_threshold", 1000000000, 0);
    av_opt_set_int(cx, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    if (avcodec_open2(cx, codec, nullptr) < 0) {
        error = "the MPEG-1 video encoder does not open";
        return false;
    }
    auto drain = [&]() {
        while (avcodec_receive_packet(cx, c.packet) == 0) {
            es.insert(es.end(), c.packet->data, c.packet->data + c.packet->size);
            av_packet_unref(c.packet);
        }
    };
    int64_t pts = 0;
    for (const YuvPicture* p : pictures) {
        // Taking a new buffer each time keeps the copy from overwriting a picture the encoder
        // still holds for reordering. The unref also resets the fields, so they are set after it.
        av_frame_unref(c.frame);
        c.frame->format = AV_PIX_FMT_YUV420P;
        c.frame->width = s.width;
        c.frame->height = s.height;
        if (p->width != s.width || p->height != s.height || av_frame_get_buffer(c.frame, 0) < 0) {
            error = "a picture of the wrong size";
            return false;
        }
        int cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
        for (int r = 0; r < s.height; ++r)
            std::memcpy(c.frame->data[0] + r * c.frame->linesize[0],
                &p->y[size_t(r) * size_t(s.width)], size_t(s.width));
        for (int r = 0; r < ch; ++r) {
            std::memcpy(c.frame->data[1] + r * c.frame->linesize[1], &p->u[size_t(r) * size_t(cw)],
                size_t(cw));
            std::memcpy(c.frame->data[2] + r * c.frame->linesize[2], &p->v[size_t(r) * size_t(cw)],
                size_t(cw));
        }
        c.frame->pts = pts++;
        // pts has already been incremented, so 1 means the first picture: it is forced intra, and
        // the encoder picks the other types.
        c.frame->pict_type = pts == 1 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(cx, c.frame) < 0) {
            error = "the encoder refused a picture";
            return false;
        }
        drain();
    }
    avcodec_send_frame(cx, nullptr);
    drain();
    // The encoder may end the sequence; the cut continues it.
    if (es.size() >= 4 && es[es.size() - 4] == 0 && es[es.size() - 3] == 0 && es[es.size() - 2] == 1
        && es[es.size() - 1] == 0xB7)
        es.resize(es.size() - 4);
    return true;
}

// Sizes are compared as sample counts, and unequal or empty planes give 0. If every sample is off
// by 5, the mean square is 25 and the result 10 * log10(65025 / 25), about 34.2 dB.
double lumaPsnr(const YuvPicture& a, const YuvPicture& b)
{
    if (a.y.size() != b.y.size() || a.y.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.y.size(); ++i) {
        double d = double(a.y[i]) - double(b.y[i]);
        sum += d * d;
    }
    if (sum == 0)
        return 99;
    double mse = sum / double(a.y.size());
    return 10 * std::log10(255.0 * 255.0 / mse);
}
