// The pictures of a clip's first GOP as its video elementary stream goes by in pieces (ISO/IEC
// 11172-2, 2.4.2.4 and 2.4.2.5), and where a clip whose end cuts that GOP short ends soundly.
#pragma once

#include <algorithm>
#include <cstdint>

// A picture header or a GOP header after the first, as the scan meets it.
struct PictureSeen {
    bool gop; // a GOP header after the clip's first one: the scan stops there
    int index; // pictures of the first GOP before it, in decoding order
    int64_t at; // stream offset of its start code's first byte
    int temporalReference; // pictures displayed before it in its GOP
    int codingType; // picture_coding_type: 1 I, 2 P, 3 B, 4 D
};

// Finds start codes across the pieces: a picture counts from the first GOP header on, once the
// two bytes after its start code (temporal_reference, picture_coding_type) have come.
struct PictureScan {
    int64_t fed = 0; // stream bytes fed so far
    int zeros = 0; // zero bytes just before the current one (counted up to 2)
    bool codeNext = false; // the current byte is a start code's code byte
    bool inGop = false; // the first GOP header was seen
    bool stopped = false; // a second GOP header was seen
    int pictures = 0;
    int headerLeft = 0; // bytes still to come of the picture header being read
    uint8_t header[2] = {};
    int64_t headerAt = 0;

    // Feeds n bytes; calls seen(const PictureSeen&) for each complete picture header and for a
    // second GOP header.
    template <class Seen> void feed(const uint8_t* b, int n, Seen seen)
    {
        for (int i = 0; i < n && !stopped; i++, fed++) {
            uint8_t c = b[i];
            if (headerLeft > 0) {
                header[2 - headerLeft] = c;
                if (--headerLeft == 0) {
                    int tr = (header[0] << 2) | (header[1] >> 6);
                    seen(PictureSeen { false, pictures++, headerAt, tr, (header[1] >> 3) & 7 });
                }
            }
            if (codeNext) {
                codeNext = false;
                if (c == 0xB8) { // group_start_code
                    if (inGop) {
                        stopped = true;
                        seen(PictureSeen { true, pictures, fed - 3, 0, 0 });
                    }
                    inGop = true;
                } else if (c == 0x00 && inGop) { // picture_start_code
                    headerLeft = 2;
                    headerAt = fed - 3;
                }
            }
            if (c == 0x01 && zeros >= 2)
                codeNext = true;
            zeros = c == 0 ? std::min(zeros + 1, 2) : 0;
        }
    }
};

// Where the clip's video ends: before its first GOP's last I or P picture (the B pictures
// decoded after that picture are displayed before it and need it; those decoded before it are
// whole), or before a second GOP. A GOP with no I or P picture after its first keeps that one
// alone; a GOP of one picture keeps none, as the clip's end may have cut it short.
struct GopEnd {
    bool found = false;
    int64_t at = 0; // stream offset of the start code the video ends before
    int kept = 0; // pictures kept
    int keptLastShown = -1; // the largest temporal_reference among them, -1 when none
    int lastShown = -1; // the largest temporal_reference seen so far

    // Takes the picture into account; true when the video now ends before it.
    bool note(const PictureSeen& p)
    {
        bool anchor = p.codingType == 1 || p.codingType == 2 || p.codingType == 4;
        bool ends = p.gop || (p.index == 0 && !found) || p.index == 1 || (p.index > 1 && anchor);
        if (ends) {
            found = true;
            at = p.at;
            kept = p.index;
            keptLastShown = lastShown;
        }
        if (!p.gop && p.temporalReference > lastShown)
            lastShown = p.temporalReference;
        return ends;
    }
};
