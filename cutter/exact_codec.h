// Decoding and encoding MPEG-1 video pictures (ISO/IEC 11172-2) with libavcodec, for the pictures
// a frame-exact cut codes again at a clip's edges, and the picture comparison that checks them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A decoded picture: 4:2:0 planes without padding.
struct YuvPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
};

// One coded picture with the headers that precede it (sequence, group), as a decoder takes it.
struct CodedPicture {
    std::vector<uint8_t> bytes;
    int64_t display; // the picture's display index, given back with its decoded picture
};

// Decodes pictures given in coded order and keeps those whose display index lies in
// [first, last]. False with a reason when the decoder cannot be set up or one of them is missing.
bool decodePictures(const std::vector<CodedPicture>& coded, int64_t first, int64_t last,
    std::map<int64_t, YuvPicture>& out, std::string& error);

struct EncoderSettings {
    int width = 0, height = 0;
    int rateNumerator = 25, rateDenominator = 1;
    int aspectCode = 1; // pel_aspect_ratio of the sequence header
    int64_t bitRate = 1150000; // bit/s, also the peak rate
    bool constantRate = true; // every picture spends its share of the rate (Video CD)
    int64_t vbvBufferBits = 327680;
    // What the decoder buffer holds when the first picture is decoded, as far as the delivery of
    // the stream allows (taken between an eighth and three quarters of the buffer).
    int64_t initialBufferBits = 327680 * 3 / 4;
    bool bPictures = true;
};

// Encodes the pictures as one closed group of pictures, in the given (display) order. The result
// is a video elementary stream: a sequence header, one group header and the pictures.
bool encodePictures(const std::vector<const YuvPicture*>& pictures, const EncoderSettings& settings,
    std::vector<uint8_t>& es, std::string& error);

// Peak signal-to-noise ratio of the luma planes in dB (99 for identical planes).
double lumaPsnr(const YuvPicture& a, const YuvPicture& b);
