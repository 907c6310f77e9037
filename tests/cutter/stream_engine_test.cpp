// The clip cutter's byte rules on blocks built byte by byte: time stamps, clock rebasing, clip
// starts on a GOP and an audio frame, the stream head, the end-of-clip trims, the probe, the
// RIFF/CDXA header, and hostile lengths.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "cutter/held_back.h"
#include "cutter/pack_walker.h"
#include "cutter/picture_scan.h"
#include "cutter/stream_engine.h"
#include "cutter/video_cd_sectors.h"
#include "tests/cutter/block_builder.h"

namespace {

uint32_t stampAt(const Bytes& b, int at)
{
    return readTimeStamp(&b[size_t(at)], nullptr);
}

Bytes slice(const Bytes& b, size_t from, size_t n)
{
    return Bytes(b.begin() + long(from), b.begin() + long(from + n));
}

// Runs one clip of the given blocks through the engine from input offset 0.
void cutBlocks(TestEngine& e, FILE* output, const std::vector<Bytes>& blocks)
{
    Bytes all;
    for (const Bytes& b : blocks)
        all.insert(all.end(), b.begin(), b.end());
    TempFile input(all);
    beginClip(e.cx, input.f, 0, int64_t(all.size()) + 5000); // ends past the input
    while (uint8_t* b = readClipBlock(e.cx, input.f))
        processClipPack(e.cx, output, b);
    finishClip(e.cx, output);
}

Bytes videoBlock(uint32_t scr, const Bytes& header, const Bytes& payload)
{
    Bytes b = packBlock(vcdPack, scr);
    putPacket(b, 12, 0xE0, header, payload, vcdPack);
    return b;
}

Bytes audioBlock(uint32_t scr, const Bytes& header, const Bytes& payload)
{
    Bytes b = packBlock(vcdPack, scr);
    putPacket(b, 12, 0xC0, header, payload, vcdPack);
    return b;
}

const Bytes frameSync = { 0xFF, 0xFD, 0x90, 0x04 }; // a Layer II frame header
constexpr int frameLength = 522; // 160 kb/s at 44.1 kHz: 144 x 160000 / 44100
constexpr uint32_t frameTicks = 2351; // 1152 samples at 44.1 kHz

// Layer II frames one after another, each its header and then bytes of the given value.
Bytes frames(int n, uint8_t fill = 0x66)
{
    Bytes all;
    for (int i = 0; i < n; i++) {
        all.insert(all.end(), frameSync.begin(), frameSync.end());
        all.insert(all.end(), size_t(frameLength - 4), fill);
    }
    return all;
}

// A block with one audio packet holding exactly the payload, then a padding packet.
Bytes audioPayloadBlock(uint32_t scr, const Bytes& header, const Bytes& payload)
{
    Bytes b = packBlock(vcdPack, scr);
    int end = 12 + 6 + int(header.size()) + int(payload.size());
    putPacket(b, 12, 0xC0, header, payload, end);
    putPacket(b, end, 0xBE, {}, {}, vcdPack);
    return b;
}

} // namespace

TEST(TimeStamp, LayoutPrefixAndMarkers)
{
    struct Case {
        uint32_t value;
        uint8_t prefix;
        Bytes field;
    } cases[] = {
        { 0x12345678, 0x2, { 0x21, 0x48, 0xD1, 0xAC, 0xF1 } },
        { 0xFFFFFFFF, 0x3, { 0x37, 0xFF, 0xFF, 0xFF, 0xFF } }, // bit 32 written as 0
        { 0, 0x1, { 0x11, 0x00, 0x01, 0x00, 0x01 } },
    };
    for (const Case& c : cases) {
        Bytes f(5);
        writeTimeStamp(f.data(), c.value, c.prefix);
        EXPECT_EQ(f, c.field) << c.value;
        bool ok = false;
        EXPECT_EQ(readTimeStamp(f.data(), &ok), c.value);
        EXPECT_TRUE(ok);
    }
    bool ok = true;
    const Bytes bit32 = { 0x2F, 0xFF, 0xFF, 0xFF, 0xFF };
    EXPECT_EQ(readTimeStamp(bit32.data(), &ok), 0xFFFFFFFFu); // bit 32 dropped
    EXPECT_TRUE(ok);
    for (int marker : { 0, 2, 4 }) {
        Bytes f = bit32;
        f[size_t(marker)] &= 0xFE;
        readTimeStamp(f.data(), &ok);
        EXPECT_FALSE(ok) << marker;
    }
}

// The start code searches look at the positions from..last and at no other: a code one byte
// before from or after last is not found, wherever the range ends in the searches' wide steps
// (the last one overlaps the step before it).
TEST(StartCodes, FoundOnlyInsideTheRangeWhereverItEnds)
{
    for (int length = 1; length <= 140; length++) {
        const int from = 5, last = from + length - 1;
        for (int at = from - 3; at <= last + 3; at++) {
            Bytes b(size_t(last + 40), 0x55);
            for (size_t i = 0; i < b.size(); i += 7)
                b[i] = 0; // zeros that begin no prefix
            const Bytes code = { 0x00, 0x00, 0x01, 0xB8 };
            std::copy(code.begin(), code.end(), b.begin() + at);
            const int want = at >= from && at <= last ? at : -1;
            EXPECT_EQ(findStartCodePrefix(b.data(), from, last), want) << length << " " << at;
            EXPECT_EQ(findStartCode(b.data(), from, last, 0xB8), want) << length << " " << at;
            EXPECT_EQ(findEitherStartCode(b.data(), from, last, 0x00, 0xB8), want) << at;
            b[size_t(at + 3)] = 0xB3; // a prefix with another code is passed
            EXPECT_EQ(findEitherStartCode(b.data(), from, last, 0x00, 0xB8), -1) << at;
            EXPECT_EQ(findStartCodePrefix(b.data(), from, last), want) << length << " " << at;
        }
    }
}

TEST(Rebase, ClockFollowsOutputPositionAndStampsMoveWithIt)
{
    TestEngine e;
    e.demux.bytesWritten = 100 * vcdPack;
    const uint32_t newScr = uint32_t((100.0 * vcdPack + 9) * 90000.0 / vcdMuxRateBytes);
    ASSERT_EQ(newScr, 120004u);
    EXPECT_EQ(rebasedScr(100 * vcdPack, vcdMuxRateBytes), newScr);
    EXPECT_EQ(rebasedScr(123, 0), 0u);

    // SCR 1000; a video packet with PTS and DTS, an audio packet with a PTS whose marker is
    // wrong, and a second audio packet with a PTS close to the wrap.
    Bytes b = packBlock(vcdPack, 1000);
    putPacket(b, 12, 0xE0, ptsDts(50000, 46400), {}, 100);
    Bytes badPts = ptsOnly(7777);
    badPts[4] &= 0xFE;
    putPacket(b, 100, 0xC0, badPts, {}, 200);
    putPacket(b, 200, 0xC0, ptsOnly(0xFFFFFF00u), {}, vcdPack);
    TempFile out;
    writeHeadPack(e.cx, out.f, b.data());

    EXPECT_EQ(stampAt(b, 4), newScr);
    EXPECT_EQ(b[4] >> 4, 0x2);
    EXPECT_EQ(stampAt(b, 18), 50000 + newScr - 1000);
    EXPECT_EQ(b[18] >> 4, 0x3);
    EXPECT_EQ(stampAt(b, 23), 46400 + newScr - 1000);
    EXPECT_EQ(b[23] >> 4, 0x1);
    EXPECT_EQ(stampAt(b, 106), newScr);
    EXPECT_EQ(b[106] >> 4, 0x2);
    EXPECT_EQ(stampAt(b, 206), uint32_t(0xFFFFFF00u + newScr - 1000)); // wraps around
    EXPECT_EQ(out.contents(), b);
    EXPECT_EQ(e.demux.bytesWritten, 101 * vcdPack);
}

TEST(Rebase, SecondClipContinuesTheClockAndMovesAllItsStamps)
{
    TestEngine e;
    TempFile out;
    // Clip 1: input clock 500000 on, 1200 ticks a pack; clip 2 from input clock 9000000 on.
    std::vector<Bytes> clip1, clip2;
    // Each clip's last block starts a picture: the one before is whole, that one is cut.
    auto payload = [](int k) {
        return k == 0 ? gopHeader(true)
            : k == 2  ? Bytes { 0x55, 0x55, 0, 0, 1, 0, 0, 0 }
                      : Bytes {};
    };
    for (int k = 0; k < 3; k++)
        clip1.push_back(videoBlock(
            500000 + 1200 * k, ptsDts(520000 + 1200 * k, 516400 + 1200 * k), payload(k)));
    for (int k = 0; k < 3; k++)
        clip2.push_back(videoBlock(
            9000000 + 1200 * k, ptsDts(9030000 + 3600 * k, 9026400 + 3600 * k), payload(k)));
    cutBlocks(e, out.f, clip1);
    int64_t clip2At = e.demux.bytesWritten;
    cutBlocks(e, out.f, clip2);
    Bytes o = out.contents();
    ASSERT_EQ(o.size(), 6u * vcdPack);

    uint32_t first = uint32_t((double(clip2At) + 9) * 90000.0 / vcdMuxRateBytes);
    for (int k = 0; k < 3; k++) {
        size_t at = size_t(clip2At) + size_t(k) * vcdPack;
        uint32_t scr = stampAt(o, int(at) + 4);
        EXPECT_EQ(scr, first + 1200 * k);
        if (k == 2) {
            // The clip ends before the picture that begins in the last packet, so the packet's
            // stamps, which are that picture's, go (ISO/IEC 11172-1, 2.4.3.3).
            EXPECT_EQ(o[at + 18], 0xFF);
            continue;
        }
        EXPECT_EQ(stampAt(o, int(at) + 18) - scr, 30000u + 2400u * k);
        EXPECT_EQ(stampAt(o, int(at) + 23) - scr, 26400u + 2400u * k);
    }
    EXPECT_EQ(stampAt(o, 4), uint32_t(9.0 * 90000.0 / vcdMuxRateBytes));
}

TEST(ClipStart, GopInsidePayloadMovesToItsStartAndFreedBytesAreFilled)
{
    struct Case {
        int k;
        bool closed;
        Bytes fill;
    } cases[] = {
        { 4, false, { 0, 0, 0, 0 } },
        { 6, true, { 0x00, 0x00, 0x01, 0xBE, 0x00, 0x00 } },
        { 10, false, { 0x00, 0x00, 0x01, 0xBE, 0x00, 0x04, 0x0F, 0xFF, 0xFF, 0xFF } },
    };
    for (const Case& c : cases) {
        TestEngine e;
        Bytes payload = concat({ Bytes(size_t(c.k), 0x11), gopHeader(c.closed), Bytes(30, 0x33) });
        Bytes b = packBlock(vcdPack, 0);
        int payloadStart = putPacket(b, 12, 0xE0, ptsDts(9000, 5400), payload, vcdPack);
        int oldLength = packetLength(b, 12);
        TempFile out;
        processClipPack(e.cx, out.f, b.data());

        EXPECT_TRUE(e.demux.videoStarted);
        EXPECT_EQ(packetLength(b, 12), oldLength - c.k) << c.k;
        Bytes gop = gopHeader(c.closed);
        gop[7] |= c.closed ? 0 : 0x20; // broken_link set on an open GOP only
        EXPECT_EQ(slice(b, size_t(payloadStart), gop.size()), gop) << c.k;
        EXPECT_EQ(b[size_t(vcdPack - c.k - 1)], 0xAA);
        EXPECT_EQ(slice(b, size_t(vcdPack - c.k), size_t(c.k)), c.fill) << c.k;
        EXPECT_EQ(out.contents(), b);
    }
}

TEST(ClipStart, BlocksBeforeTheFirstGopAreDroppedAndAudioStartsOnAWholeFrame)
{
    TestEngine e(OutputKind::mpg);
    TempFile out;
    Bytes plain = packBlock(vcdPack, 0);
    putPacket(plain, 12, 0xBB, {}, {}, vcdPack); // a system header, no audio or video
    // A false frame header (FF F.) before the first real one: no frame follows it.
    const Bytes lead = { 0x12, 0xFF, 0xF4, 0x56 };
    std::vector<Bytes> blocks = {
        audioPayloadBlock(0, ptsOnly(100), frames(2)), // before the video: dropped
        plain, // dropped
        videoBlock(0, noStamp(), Bytes(8, 0x44)), // no GOP yet: dropped
        videoBlock(0, noStamp(), concat({ Bytes(3, 0x44), gopHeader(false), iThenP() })), // starts
        plain, // written now
        audioPayloadBlock(0, ptsOnly(100), concat({ lead, frames(3) })),
        audioPayloadBlock(0, ptsOnly(100 + 3 * frameTicks), frames(2, 0x77)),
    };
    cutBlocks(e, out.f, blocks);
    Bytes o = out.contents();
    ASSERT_EQ(o.size(), 4u * vcdPack);
    EXPECT_EQ(o[size_t(vcdPack) + 15], 0xBB);
    // The first audio packet after the video start lost the bytes before its first frame.
    Bytes firstAudio = slice(o, 2 * vcdPack, vcdPack);
    EXPECT_EQ(slice(firstAudio, 12 + 6 + 5, 4), frameSync);
    EXPECT_EQ(packetLength(firstAudio, 12), 5 + 3 * frameLength);

    // The audio elementary stream is the whole frames from there on.
    TestEngine a(OutputKind::mp3);
    TempFile mp3;
    cutBlocks(a, mp3.f, blocks);
    EXPECT_EQ(mp3.contents(), concat({ frames(3), frames(2, 0x77) }));
}

TEST(StreamHead, EndsRightBehindTheSequenceHeader)
{
    const Bytes sequenceHeader
        = { 0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18 };
    Bytes audio = audioBlock(0, ptsOnly(100), frameSync);
    Bytes system = packBlock(vcdPack, 1200);
    putPacket(system, 12, 0xBB, {}, {}, vcdPack);
    Bytes video = videoBlock(
        2400, ptsDts(40000, 36400), concat({ sequenceHeader, gopHeader(false), Bytes(100, 0x55) }));
    Bytes input = concat({ audio, system, video, audioBlock(3600, ptsOnly(100), frameSync) });

    for (OutputKind kind : { OutputKind::mpg, OutputKind::m1v }) {
        TestEngine e(kind);
        TempFile in(input), out;
        ASSERT_TRUE(writeStreamHead(e.cx, in.f, out.f));
        EXPECT_TRUE(e.messages.empty());
        Bytes o = out.contents();
        if (kind == OutputKind::m1v) {
            EXPECT_TRUE(o.empty());
            EXPECT_EQ(e.heldBack(), sequenceHeader);
            continue;
        }
        ASSERT_EQ(o.size(), 2u * vcdPack); // the audio block was skipped
        EXPECT_EQ(slice(o, 12, 4), Bytes({ 0x00, 0x00, 0x01, 0xBB }));
        Bytes head = slice(o, vcdPack, vcdPack);
        int e0 = 12 + 6 + 10 + int(sequenceHeader.size()); // the GOP start code
        EXPECT_EQ(packetLength(head, 12), e0 - 12 - 6);
        EXPECT_EQ(slice(head, size_t(e0), 4), Bytes({ 0x00, 0x00, 0x01, 0xBE }));
        EXPECT_EQ(packetLength(head, e0), vcdPack - e0 - 6);
        EXPECT_EQ(head[size_t(e0 + 6)], 0x0F);
        EXPECT_EQ(head[vcdPack - 1], 0xFF);
    }

    // Leading blocks that all carry audio: the end of the input comes first.
    TestEngine e;
    TempFile in(concat({ audio, audio })), out;
    EXPECT_FALSE(writeStreamHead(e.cx, in.f, out.f));
    EXPECT_EQ(e.messages,
        std::vector<std::string>({ "input.mpg is not an MPEG-1 system stream or a Video CD track: "
                                   "found MPEG-1 packs without a whole video sequence header.|error" }));
}

TEST(ClipEnd, VideoEndsBeforeTheLastGopAudioOnTheLastWholeFrame)
{
    TestEngine e;
    TempFile out;
    Bytes mixed = packBlock(vcdPack, 0);
    putPacket(mixed, 12, 0xE0, noStamp(), Bytes(4, 0x22), 100);
    putPacket(mixed, 100, 0xC0, noStamp(), Bytes(4, 0x99), 111); // more of frame C
    putPacket(mixed, 111, 0xBE, {}, {}, vcdPack);
    // Frames A and B, then B's rest and the first 200 bytes of C, which the clip's end cuts.
    Bytes ab = frames(2);
    Bytes c = frames(1, 0x99);
    std::vector<Bytes> clip1 = {
        videoBlock(0, noStamp(), gopHeader(true)), // 0
        audioPayloadBlock(0, ptsOnly(1000), slice(ab, 0, frameLength + 100)), // 1: A, B's start
        videoBlock(0, noStamp(), concat({ Bytes(20, 0x22), gopHeader(false) })), // 2: last GOP
        videoBlock(0, noStamp(), Bytes(50, 0x22)), // 3
        audioPayloadBlock(0, ptsOnly(1000 + 2 * frameTicks),
            concat({ slice(ab, frameLength + 100, frameLength - 100), slice(c, 0, 200) })), // 4
        mixed, // 5
    };
    cutBlocks(e, out.f, clip1);
    Bytes o = out.contents();
    ASSERT_EQ(o.size(), 6u * vcdPack);
    auto block = [&](int k) { return slice(o, size_t(k) * vcdPack, vcdPack); };

    Bytes b2 = block(2);
    int gopAt = 12 + 6 + 1 + 20;
    EXPECT_EQ(packetLength(b2, 12), gopAt - 12 - 6);
    EXPECT_EQ(slice(b2, size_t(gopAt), 4), Bytes({ 0x00, 0x00, 0x01, 0xBE }));
    for (int k : { 3, 5 }) {
        Bytes b = block(k);
        int pos = 12;
        EXPECT_EQ(b[size_t(pos + 3)], 0xBE) << k;
        EXPECT_EQ(b[size_t(pos + 6)], 0x0F) << k;
        EXPECT_EQ(b[size_t(k == 3 ? vcdPack - 1 : 99)], 0xFF) << k;
    }
    EXPECT_EQ(block(5)[103], 0xBE); // the packet with more of C goes with it
    // Frame C, cut short by the clip's end, is gone: B ends the packet, its stamp goes with C.
    Bytes b4 = block(4);
    int cAt = 12 + 6 + 5 + (frameLength - 100);
    EXPECT_EQ(packetLength(b4, 12), cAt - 12 - 6);
    EXPECT_EQ(slice(b4, size_t(cAt), 4), Bytes({ 0x00, 0x00, 0x01, 0xBE }));
    EXPECT_EQ(b4[18], 0xFF); // the PTS became stuffing
    EXPECT_EQ(slice(block(1), 12 + 6 + 5, frameLength + 100), slice(ab, 0, frameLength + 100));

    // A second clip with a single GOP and no audio: the records name blocks of clip 1, which
    // its end must leave alone.
    cutBlocks(e, out.f,
        { videoBlock(0, noStamp(), gopHeader(true)), videoBlock(0, noStamp(), iThenP()) });
    Bytes after = out.contents();
    ASSERT_EQ(after.size(), 8u * vcdPack);
    EXPECT_EQ(slice(after, 0, o.size()), o);
}

// A clip that holds one GOP ends before that GOP's last I or P picture, so that no B picture
// loses the picture it is predicted from; its kept pictures are shown up to the largest kept
// temporal_reference. Pictures are given in decoding order as (type, temporal_reference); the
// stream is fed one byte at a time too, as packets may split a start code or a picture header.
TEST(ClipEnd, OneGopEndsBeforeItsLastIOrPPicture)
{
    struct Case {
        const char* name;
        std::vector<std::pair<char, int>> pictures;
        bool secondGop;
        int kept, keptLastShown;
    } cases[] = {
        { "ends on a B",
            { { 'I', 2 }, { 'B', 0 }, { 'B', 1 }, { 'P', 5 }, { 'B', 3 }, { 'B', 4 }, { 'P', 8 },
                { 'B', 6 } },
            false, 6, 5 },
        { "ends on a P",
            { { 'I', 2 }, { 'B', 0 }, { 'B', 1 }, { 'P', 5 }, { 'B', 3 }, { 'B', 4 }, { 'P', 8 } },
            false, 6, 5 },
        { "no B pictures", { { 'I', 0 }, { 'P', 1 }, { 'P', 2 } }, false, 2, 1 },
        { "no P picture", { { 'I', 2 }, { 'B', 0 }, { 'B', 1 } }, false, 1, 2 },
        { "one picture", { { 'I', 0 } }, false, 0, -1 },
        { "a second GOP",
            { { 'I', 2 }, { 'B', 0 }, { 'B', 1 }, { 'P', 5 }, { 'B', 3 }, { 'B', 4 } }, true, 6,
            5 },
    };
    for (const Case& c : cases) {
        Bytes es = { 0, 0, 1, 0xB3, 1, 2, 3, 0, 0, 1, 0xB8, 0, 0, 0, 0 };
        std::vector<size_t> starts;
        for (auto [type, tr] : c.pictures) {
            starts.push_back(es.size());
            int code = type == 'I' ? 1 : type == 'P' ? 2 : 3;
            Bytes header = { 0, 0, 1, 0, uint8_t(tr >> 2), uint8_t((tr & 3) << 6 | code << 3), 0xFF,
                0, 0, 1, 1, 0x55, 0x55 }; // the header, then a slice
            es.insert(es.end(), header.begin(), header.end());
        }
        size_t gopAt = es.size();
        if (c.secondGop) {
            Bytes gop = { 0, 0, 1, 0xB8, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x08 };
            es.insert(es.end(), gop.begin(), gop.end());
        }
        for (int piece : { int(es.size()), 1 }) {
            PictureScan scan;
            GopEnd end;
            for (size_t at = 0; at < es.size(); at += size_t(piece))
                scan.feed(&es[at], std::min(piece, int(es.size() - at)),
                    [&](const PictureSeen& p) { end.note(p); });
            size_t expectedAt = c.secondGop ? gopAt : starts[size_t(c.kept)];
            EXPECT_TRUE(end.found) << c.name;
            EXPECT_EQ(end.at, int64_t(expectedAt)) << c.name << ", pieces of " << piece;
            EXPECT_EQ(end.kept, c.kept) << c.name;
            EXPECT_EQ(end.keptLastShown, c.keptLastShown) << c.name;
        }
    }
}

TEST(Probe, WhatTheInputIsOrWhatWasFound)
{
    auto packWith = [](uint8_t code) {
        Bytes b = packBlock(vcdPack, 0);
        putPacket(b, 12, code, code == 0xBE ? Bytes {} : noStamp(), {}, vcdPack);
        return b;
    };
    Bytes mpeg2 = packWith(0xE0);
    mpeg2[4] = 0x44; // '01' opens an ISO/IEC 13818-1 pack header
    const struct {
        const char* name;
        Bytes input;
        bool ok;
        bool videoAbsent, audioAbsent;
        const char* found;
    } cases[] = {
        { "video and audio", concat({ packWith(0xE0), packWith(0xC0) }), true, false, false, "" },
        { "audio only", concat({ packWith(0xC0), packWith(0xC0) }), true, true, false, "" },
        { "video only", concat({ Bytes(5, 0), packWith(0xE0) }), true, false, true, "" },
        { "MPEG-2", concat({ mpeg2, mpeg2 }), false, false, false,
            "found an MPEG-2 program stream" },
        { "no pack", Bytes(5000, 0x11), false, false, false, "found no MPEG-1 pack header" },
        { "empty", {}, false, false, false, "found an empty file" },
        { "padding only", concat({ packWith(0xBE), packWith(0xBE) }), false, false, false,
            "without audio or video" },
    };
    for (const auto& c : cases) {
        TestEngine e(OutputKind::mpg, 0);
        e.demux.muxRateBytes = 0;
        TempFile in(c.input);
        EXPECT_EQ(probeStream(e.cx, in.f), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(e.demux.muxRateBytes, vcdMuxRateBytes) << c.name;
            EXPECT_EQ(e.demux.videoAbsent, c.videoAbsent) << c.name;
            EXPECT_EQ(e.demux.audioAbsent, c.audioAbsent) << c.name;
            EXPECT_TRUE(e.messages.empty()) << c.name;
        } else {
            ASSERT_EQ(e.messages.size(), 1u) << c.name;
            EXPECT_EQ(e.messages[0].rfind("input.mpg is not an MPEG-1 system stream", 0), 0u)
                << e.messages[0];
            EXPECT_NE(e.messages[0].find(c.found), std::string::npos) << e.messages[0];
            EXPECT_NE(e.messages[0].find("|error"), std::string::npos) << e.messages[0];
        }
    }
}

TEST(PackWalk, BlocksFollowThePacksAndPacketsByTheirLengths)
{
    // A pack larger than a sector: its system header and video packet, then an audio packet
    // with the padding behind it; a small pack filled with zeros to its size; stray bytes; a
    // pack after them; the end code.
    const uint32_t scr = 90000;
    Bytes large = packBlock(12, scr);
    Bytes system(18, 0);
    putPacket(system, 0, 0xBB, {}, Bytes(12, 0xFF), 18);
    Bytes video(3006, 0);
    putPacket(video, 0, 0xE0, noStamp(), {}, 3006);
    Bytes audio(1006, 0);
    putPacket(audio, 0, 0xC0, noStamp(), {}, 1006);
    Bytes padding(106, 0);
    putPacket(padding, 0, 0xBE, {}, {}, 106);
    Bytes small = packBlock(12 + 506 + 20, scr + 5000);
    putPacket(small, 12, 0xE0, noStamp(), {}, 12 + 506);
    Bytes last = packBlock(12 + 306, scr + 9000);
    putPacket(last, 12, 0xC0, noStamp(), {}, 12 + 306);
    Bytes stream = concat({ large, system, video, audio, padding, small,
        { 0x00, 0x00, 0x01, 0x07, 0x33, 0x00, 0x01 }, last, { 0x00, 0x00, 0x01, 0xB9 } });
    TempFile in(stream);

    StreamReader r = {};
    ASSERT_TRUE(openReader(r, in.f));
    seekReader(r, 0, INT64_MAX);
    const int64_t audioAt = 12 + 18 + 3006;
    const int64_t smallAt = audioAt + 1006 + 106;
    const struct {
        int64_t offset;
        int size;
        uint32_t scr;
    } expected[] = {
        { 0, 12 + 18 + 3006, scr },
        // Behind a copy of its pack's header, its clock moved on by the bytes before it.
        { audioAt, 12 + 1006 + 106, scr + uint32_t(audioAt * 90000 / vcdMuxRateBytes) },
        { smallAt, 12 + 506 + 20, scr + 5000 },
        { smallAt + 538 + 7, 12 + 306, scr + 9000 },
    };
    for (const auto& x : expected) {
        int size = 0;
        uint8_t* b = nextBlock(r, &size);
        ASSERT_NE(b, nullptr) << x.offset;
        EXPECT_EQ(r.blockOffset, x.offset);
        EXPECT_EQ(size, x.size) << x.offset;
        EXPECT_TRUE(isMpeg1PackHeader(b, size)) << x.offset;
        EXPECT_EQ(readTimeStamp(b + 4, nullptr), x.scr) << x.offset;
        EXPECT_EQ(packBlockLength(b, size), size) << x.offset;
    }
    int size = 0;
    EXPECT_EQ(nextBlock(r, &size), nullptr);

    // A limit ends the walk before the first block that runs past it.
    seekReader(r, 0, audioAt + 100);
    EXPECT_NE(nextBlock(r, &size), nullptr);
    EXPECT_EQ(nextBlock(r, &size), nullptr);
    releaseReader(r);
}

TEST(VideoCd, SectorsAreFoundAndTheRiffHeaderCopiedThenRewritten)
{
    // A RIFF/CDXA file: 44 header bytes, then sectors with the pack 24 bytes in.
    Bytes header(44, 0x5A);
    std::memcpy(header.data(), "RIFF", 4);
    auto sector = [](uint32_t scr, bool video) {
        Bytes s = packBlock(2352, scr, 176400 - 1500, 24);
        s[0] = 0;
        std::fill(s.begin() + 1, s.begin() + 11, 0xFF);
        putPacket(s, 24 + 12, 0xE0, noStamp(),
            video ? concat({ { 0, 0, 1, 0xB3, 1, 2, 3, 4 }, gopHeader(true) }) : Bytes {}, 2348);
        std::fill(s.begin() + 2348, s.end(), 0xEE);
        return s;
    };
    Bytes input = concat({ header, sector(0, true), sector(1200, false) });
    TestEngine e;
    TempFile in(input), out;
    ASSERT_TRUE(probeStream(e.cx, in.f));
    EXPECT_EQ(e.demux.packSize, 2352);
    ASSERT_TRUE(writeStreamHead(e.cx, in.f, out.f));
    EXPECT_EQ(e.demux.sectorHeaderSize, 24);
    Bytes o = out.contents();
    ASSERT_EQ(o.size(), 44u + 2352u);
    EXPECT_EQ(slice(o, 0, 44), header);
    EXPECT_EQ(slice(o, 44, 24), slice(input, 44, 24)); // sector header copied unchanged
    EXPECT_EQ(slice(o, 44 + 2348, 4), Bytes(4, 0xEE));
    EXPECT_EQ(e.demux.bytesWritten, 44 + 2352);
    EXPECT_EQ(findSectorSync(input.data(), 2352 - 11), 44);

    e.demux.bytesWritten = 44 + 103 * 2352;
    ASSERT_EQ(e.demux.bytesWritten, 242300);
    writeCdxaHeader(e.cx, out.f);
    Bytes h = slice(out.contents(), 0, 44);
    const Bytes expected = { 'R', 'I', 'F', 'F', 0x74, 0xB2, 0x03, 0x00, 'C', 'D', 'X', 'A', 'f',
        'm', 't', ' ', 16, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x15, 0x55, 0x58, 0x41, 0x02, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 'd', 'a', 't', 'a', 0x50, 0xB2, 0x03, 0x00 };
    EXPECT_EQ(h, expected); // 242292 = 0x3B274, 242256 = 0x3B250
}

TEST(Hostile, LengthsReachingPastTheBlockAreNeverFollowed)
{
    TestEngine e;
    TempFile out;
    // packet_length runs past the block; stuffing runs past the packet end.
    Bytes longPacket = packBlock(vcdPack, 0);
    putPacket(longPacket, 12, 0xE0, {}, gopHeader(false), vcdPack);
    longPacket[16] = 0xFF;
    Bytes stuffed = packBlock(vcdPack, 0);
    putPacket(stuffed, 12, 0xE0, Bytes(20, 0xFF), {}, 38);
    stuffed[16] = 0;
    stuffed[17] = 19; // the header claims more than the packet holds
    for (Bytes b : { longPacket, stuffed }) {
        Bytes before = b;
        processClipPack(e.cx, out.f, b.data());
        EXPECT_EQ(slice(b, 9, vcdPack - 9), slice(before, 9, vcdPack - 9));
        EXPECT_FALSE(e.demux.videoStarted);
    }
    EXPECT_TRUE(out.contents().empty());

    // Blocks too small for their headers, in both layouts.
    for (int size : { 1, 4, 11, 30 }) {
        for (int sector : { 0, 24 }) {
            TestEngine t(OutputKind::mpg, size);
            t.demux.sectorHeaderSize = sector;
            t.demux.videoStarted = true;
            Bytes b(size_t(size), 0);
            b[0] = 0;
            if (size > 3) {
                b[2] = 1;
                b[3] = 0xE0;
            }
            TempFile o;
            processClipPack(t.cx, o.f, b.data());
            finishClip(t.cx, o.f);
            EXPECT_EQ(o.contents().size(), size_t(size));
        }
    }
}

TEST(Output, ShortWriteStopsTheEngineOnce)
{
    FILE* full = std::fopen("/dev/full", "w+b");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    TestEngine e;
    Bytes b = videoBlock(0, noStamp(), gopHeader(true));
    processClipPack(e.cx, full, b.data());
    processClipPack(e.cx, full, b.data());
    finishClip(e.cx, full);
    EXPECT_TRUE(e.cx.failed);
    EXPECT_EQ(TestEngine::diskFullCalls, 1);
    EXPECT_EQ(e.demux.bytesWritten, 0);
    std::fclose(full);
}

TEST(HeldBack, GrowsToTheNeededSizePlusTheGrowthStep)
{
    TestEngine e(OutputKind::m1v);
    Bytes bytes(100, 7);
    appendHeldBack(e.cx, bytes.data(), 40);
    EXPECT_EQ(e.workBufferSize, 64);
    appendHeldBack(e.cx, bytes.data(), 100);
    EXPECT_EQ(e.workBufferSize, 140 + 102400);
    EXPECT_EQ(e.heldBack(), Bytes(140, 7));
    replaceHeldBack(e.cx, bytes.data(), 3);
    EXPECT_EQ(e.demux.heldBackLength, 3);
}
