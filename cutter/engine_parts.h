// What the parts of the clip cutter's stream engine share: the block rules the walk, the clock,
// the clip start and the clip end all apply, and the output blocks they write and read back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "cutter/cutter_context.h"
#include "cutter/packet_rewrite.h"
#include "cutter/stream_constants.h"

// Refuses the input: a message, captioned "error", that names it (cx.inputName) and says that it
// is no MPEG-1 system stream or Video CD track, and what was found instead.
void refuseInput(CutterContext& cx, const char* found);
// What the input is when it is no regular file, whose bytes cannot be read by their positions
// ("a pipe", "a directory", ...); null for a regular file.
const char* describeNonFile(FILE* input);

// Whether 00 00 01 code starts at pos, wholly inside size bytes. Inline, as the block checks
// below: the engine asks them several times for every block.
inline bool isStartCodeAt(const uint8_t* b, int size, int pos, uint8_t code)
{
    return pos >= 0 && pos + 4 <= size && b[pos] == 0 && b[pos + 1] == 0 && b[pos + 2] == 1
        && b[pos + 3] == code;
}
// The next audio or video packet start code (streams 0xC0, 0xE0) at from..last, or -1.
inline int findAvPacket(const uint8_t* b, int from, int last)
{
    // A pack header at from is passed over when no start code can begin inside it: one does
    // only where two bytes are 00, and bytes 4, 6, 8, 9 and 11 of an MPEG-1 pack header are not
    // (their marker bits; ISO/IEC 11172-1, 2.4.3.2); where one is, the search looks at each byte.
    int p = from < 0 ? 0 : from;
    if (p + mpeg1PackHeaderSize <= last && b[p] == 0 && b[p + 1] == 0 && b[p + 2] == 1
        && b[p + 3] == packStartCode && b[p + 4] && b[p + 6] && b[p + 8] && b[p + 9] && b[p + 11])
        p += mpeg1PackHeaderSize;
    // Packets follow one another: the next one most often starts right there (inline, as the
    // search's own first look, for the block's first packet and each one behind).
    if (p <= last && b[p] == 0 && b[p + 1] == 0 && b[p + 2] == 1
        && (b[p + 3] == audioStream0Code || b[p + 3] == videoStream0Code))
        return p;
    // One pass that checks the code byte with the prefix: the walk from a block's start would
    // otherwise stop at a system header first.
    return findEitherStartCode(b, p, last, audioStream0Code, videoStream0Code);
}
// Calls visit(p, header) for each audio and video packet of the block of size bytes, walked by
// their lengths (a start code whose header does not parse is stepped over); stops at the first
// visit that returns true, and returns whether one did.
// The walk starts at the block's first audio or video start code, `first` (-1 when none).
template <typename Visit>
bool forEachAvPacketFrom(const uint8_t* b, int size, int first, Visit visit)
{
    for (int p = first; p >= 0;) {
        PacketHeader h;
        if (!parsePacketHeader(b, size, p, &h)) {
            p = findAvPacket(b, p + 1, size - 7);
            continue;
        }
        if (visit(p, h))
            return true;
        // No start code fits behind a packet that ends in the block's last 7 bytes (most do).
        p = h.end <= size - 7 ? findAvPacket(b, h.end, size - 7) : -1;
    }
    return false;
}
template <typename Visit> bool forEachAvPacket(const uint8_t* b, int size, Visit visit)
{
    return forEachAvPacketFrom(b, size, findAvPacket(b, 0, size - 7), visit);
}
// Notes the audio and video packets of the block of size bytes (DemuxState::noted).
void noteAvPackets(DemuxState& d, const uint8_t* b, int size);
// Forgets the noted packets: the block changed where the walk reads, or it is done with.
inline void forgetAvPackets(DemuxState& d)
{
    d.noted.block = nullptr;
}
// The packets noted for the block of size bytes at b, or null.
inline const NotedPackets* notedFor(const DemuxState& d, const uint8_t* b, int size)
{
    return d.noted.block == b && d.noted.size == size ? &d.noted : nullptr;
}
// As forEachAvPacket, from the noted packets when they are the block's.
template <typename Visit>
bool forEachAvPacket(const DemuxState& d, const uint8_t* b, int size, Visit visit)
{
    const NotedPackets* n = notedFor(d, b, size);
    if (!n)
        return forEachAvPacket(b, size, visit);
    for (int i = 0; i < n->count; i++)
        if (visit(n->headers[i].pos, n->headers[i]))
            return true;
    return false;
}
// Turns the packets of the streams the output leaves out (DemuxState::otherStreams: audio and
// video streams but the first of each, private streams) into padding, walking the block's
// elements by their lengths from its pack.
void padOutOtherStreams(const DemuxState& d, uint8_t* b, int size);
// Whether the block of size bytes holds an audio or video packet from block offset from on.
bool holdsAvPacket(const uint8_t* b, int size, int from);
// Whether the block holds its pack header where the layout puts it (behind a sector header).
inline bool hasPackHeader(const DemuxState& d, const uint8_t* b, int size)
{
    int at = d.sectorHeaderSize;
    return isStartCodeAt(b, size, at, packStartCode) && at + 4 + timeStampBytes <= size;
}
// The transfer time of size bytes at the mux rate, in 90 kHz ticks (ISO/IEC 11172-1, 2.4.4.2),
// at least one for a block of bytes, so that the clocks of two blocks never coincide.
inline uint32_t transferTicks(const DemuxState& d, int size)
{
    // At least a tick: at the rate fields some muxers write (ffmpeg's 55 MB/s) a small pack
    // takes less, and two packs would carry the same clock.
    if (d.muxRateBytes <= 0 || size <= 0)
        return 0;
    return std::max<uint32_t>(1, uint32_t(int64_t(size) * 90000 / d.muxRateBytes));
}

// Reads the output block at offset into the reader's scratch buffer: a sector, or a pack header
// with what follows it up to the next pack header (knownSize when the caller knows it). Its
// size, or 0 when no whole block lies there.
int readOutputBlock(CutterContext& cx, FILE* output, int64_t offset, int knownSize = 0);
// Writes size bytes of b back at offset (a sector with its EDC made anew).
void writeBlockBack(CutterContext& cx, FILE* output, int64_t offset, uint8_t* b, int size);
// Gives a raw Form 2 sector of the output the EDC of its bytes.
void sealIfSector(const DemuxState& d, uint8_t* b, int size);
// The earliest of the blocks written last, back to the clip's start, whose clock is not earlier
// than `from`; `before` when there is none.
int64_t recentBlockFrom(const DemuxState& d, int64_t before, uint32_t from);
PacketRecord recordOf(const DemuxState& d, const PacketHeader& h);

// The clock: gives the block its output clock and moves its stamps with it.
bool rebaseClock(DemuxState& d, uint8_t* b, uint32_t* newScr, uint32_t* oldScr);
void rebaseBlock(DemuxState& d, uint8_t* b);
// The audio kind's end of a clip: writes the clip's held frames that its video reaches, drops
// the rest and the frame the clip's end cut short.
void finishAudioFrames(CutterContext& cx, FILE* out);
// Every video packet of the block becomes padding.
void padOutVideoPackets(uint8_t* b, int size);
// The clock a block of size bytes is written with: wanted, but never less than its transfer
// time after the block written before it.
inline uint32_t scheduledScr(const DemuxState& d, uint32_t wanted, int size)
{
    if (!d.scrWritten)
        return wanted;
    uint32_t floor = d.lastScr + transferTicks(d, size);
    return int32_t(wanted - floor) < 0 ? floor : wanted;
}
// The display time of the first picture of the GOP at block offset gop, from the presentation
// time of the picture behind it: ISO/IEC 11172-2, temporal_reference counts the pictures
// displayed before it in the GOP. False when that picture's header does not lie in the packet.
// The sequence header in front of the GOP at block offset gop of video packet h, with no picture
// between (ISO/IEC 11172-2, 2.4.2.2): its offset, *length its bytes up to the next start code;
// -1 when the packet holds none there.
int sequenceHeaderInFront(const uint8_t* b, const PacketHeader& h, int gop, int* length);
// Whether the n bytes of a sequence header are the one the output's video has in effect, and
// the note that they are now.
bool isOutputSequence(const DemuxState& d, const uint8_t* header, int n);
void noteOutputSequence(DemuxState& d, const uint8_t* header, int n);
// The temporal_reference of the first picture behind the GOP at block offset gop of video
// packet h, or -1 when its header does not lie in the packet.
int gopFirstReference(const uint8_t* b, const PacketHeader& h, int gop);
// The same for the clip's first GOP, also when its first picture's header lies in the next
// video packet (d.clipGopReferenceAt).
int gopReference(const DemuxState& d, const uint8_t* b, const PacketHeader& h, int gop);
// The PTS - DTS of a GOP's first picture of the given temporal_reference: the stream's reordering
// delay, and one picture period for each picture of the GOP displayed before it (the B-pictures
// behind it, decoded after it and shown as they are decoded).
uint32_t reorderOf(const DemuxState& d, int temporalReference);
// Learns the stream's reordering delay from the PTS - DTS of a GOP's first picture (of the given
// temporal_reference, none when -1).
void noteReorder(DemuxState& d, uint32_t ptsLessDts, int temporalReference);
bool gopStartFrom(const DemuxState& d, const uint8_t* b, const PacketHeader& h, int gop,
    uint32_t pts, uint32_t* time);
// The display start of a GOP whose first picture is decoded at `decode`: the stream's reordering
// delay later. That picture's temporal_reference counts in its own PTS - DTS (reorderOf) and in
// the pictures shown before it alike, so the time is known also when its header lies in the next
// packet. False while the stream's delay is not known.
bool gopStartFromDecode(const DemuxState& d, uint32_t decode, uint32_t* time);
// The display time of the first picture of the GOP at block offset gop of video packet h.
bool gopDisplayTime(
    const DemuxState& d, const uint8_t* b, const PacketHeader& h, int gop, uint32_t* time);
// The decoding time of the picture behind the GOP at block offset gop of video packet h: the
// packet's stamp is that of the first picture that begins in it, and pictures are decoded one
// period apart.
bool gopDecodeTime(
    const DemuxState& d, const uint8_t* b, const PacketHeader& h, int gop, uint32_t* time);
// The stamps of the first picture behind the clip's first GOP, at block offset gop of video
// packet h: the packet's own when that picture's access unit begins in it and no picture before
// it does; those of the packet before in which its unit began (d.leadPts, d.leadDts, moved by
// leadShift); failing those, estimated from the decoding time of the packet's first picture or,
// without stamps, of the clip's next picture (d.leadDecode), one picture period per picture
// before the GOP, and shown the stream's reordering delay later. False when not known.
bool gopPictureStamps(const DemuxState& d, const uint8_t* b, const PacketHeader& h, int gop,
    uint32_t leadShift, uint32_t* pts, uint32_t* dts);
// At a clip's first GOP (or, without video, its first audio frame) after a clip whose end is
// known: fixes the clip's clock offset so that it continues where the clip before ended.
void startJoinedClock(DemuxState& d, const uint8_t* b);
void startJoinedAudioClock(DemuxState& d, const uint8_t* b);
// At a clip's first GOP when the clip before's end is not known from its pictures: the clip's
// first picture is decoded one picture period after the last video stamp written.
void startClockAfterVideo(DemuxState& d, const uint8_t* b);
// At a clip's first GOP whose display start and first picture's decoding time (input clock) were
// found elsewhere: as startJoinedClock, or startClockAfterVideo when the join is not known from
// the pictures.
void startClockAtGop(DemuxState& d, const uint8_t* b, uint32_t start, uint32_t decode);

// Emits a block of a clip (the clip before's held tail blocks first, as far as they are due).
void emitClipBlock(CutterContext& cx, FILE* output, uint8_t* block);
// Takes the output back to where the clip before's held tail blocks began.
void rewindToTail(CutterContext& cx, FILE* output);
// Which held tail blocks writeTailBlocks writes: `due`, those whose own clock the output's clock
// has reached when the clip's block of clock `until` could go; `beforeAudio`, all of them (that
// block holds the clip's audio, which follows theirs), those not yet due at the output's clock;
// `all`, all of them at their own clocks (the clip's end).
enum class TailBlocks { due, beforeAudio, all };
// Writes the held tail blocks again, as `which` says.
void writeTailBlocks(CutterContext& cx, FILE* output, uint32_t until, TailBlocks which);
