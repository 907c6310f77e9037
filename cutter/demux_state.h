// The clip cutter's stream state (ISO/IEC 11172-1 system stream engine).
#pragma once

#include <cstdint>

#include "cutter/packet_rewrite.h"
#include "cutter/stream_constants.h"

// Where a packet of the output lies: its block's output offset and its place in the block.
struct PacketRecord {
    int64_t pos; // offset of the packet's start code in its block
    int32_t packetLength; // packet_length as read
    int64_t outOffset; // output offset of the block that holds the packet
    int64_t payloadStart; // offset of the first payload byte in the block
    int32_t blockSize; // size of that block
};

// The audio and video packets of the block being handled as the walk by their lengths finds
// them (forEachAvPacket), noted once so that the engine's later looks at the block need not walk
// it again. They hold while the bytes the walk reads (start codes, packet lengths, the header
// bytes before the stamps, the pack header's marker bytes) stay as they were; block is null when
// none are noted (nor are those of a block with more than maxNotedPackets).
constexpr int maxNotedPackets = 16;
struct NotedPackets {
    const uint8_t* block;
    int size;
    int firstCode; // the block's first audio or video start code, or -1
    int count;
    PacketHeader headers[maxNotedPackets]; // the packets whose headers parse, in order
    bool audio, video; // whether one of those is of stream 0xC0, of 0xE0
};

constexpr int recentBlockCount = 4096;
constexpr int64_t pendingEmitOffset = -2;

struct DemuxState {
    // Bytes of the block being handled: 2352 for the raw sectors of a Video CD track; for a
    // plain stream the size of each block the walk hands out (one pack, or one packet of a
    // larger pack behind its pack header).
    int32_t packSize;
    int32_t muxRateBytes; // input mux rate in bytes per second (mux_rate x 50)
    int64_t bytesWritten; // current end offset of the output file
    int32_t sectorHeaderSize; // 24 for raw CD sectors, else 0
    bool videoAbsent; // the stream carries no video (stream 0xE0); set by probeStream
    bool audioAbsent; // the stream carries no audio (stream 0xC0); set by probeStream
    // Streams the probe saw besides audio 0xC0 and video 0xE0, which the output leaves out: bit
    // code - 0xC0 for another audio (0xC1-0xDF) or video (0xE1-0xEF) stream, bit 48 for private
    // stream 1 (0xBD), bit 49 for private stream 2 (0xBF).
    uint64_t otherStreams;
    NotedPackets noted;
    bool videoStarted; // the current clip's first GOP start code was found
    bool audioStarted; // the current clip's first audio frame sync was found
    int64_t heldBackLength; // bytes held back at the start of workBuffer
    PacketRecord lastAudioPacket; // latest audio packet written by a clip
    PacketRecord lastGopPacket; // latest written block with a GOP after the clip's first
    // That GOP's display start and its first picture's decoding time (output clock), taken as
    // its packet went by when the packet has no stamps (the picture's access unit began in the
    // packet before, with the sequence header in front of the GOP): from the decoding time the
    // pictures before reached, and the stream's reordering delay.
    bool lastGopTimesKnown;
    uint32_t lastGopDisplay;
    uint32_t lastGopDecode;
    int32_t gopsInClip; // GOP start codes the current clip's video holds
    // Start codes split across two video packets (muxers cut the video at any byte): the last
    // payload bytes of the clip's video packet scanned last, and the record of that packet as
    // written. lastGopSplit: how many bytes of lastGopPacket's GOP start code end its payload
    // (the rest begin the next video packet), 0 when the code lies wholly in it.
    uint8_t videoCarry[3];
    int32_t videoCarryLength;
    PacketRecord lastVideoPacket;
    int32_t lastGopSplit;
    bool gopBeganBefore; // the clip's first GOP start code ends in the next video packet
    // The flags byte of the clip's first GOP header (closed_gop, broken_link) when it lies in
    // the next video packet: its offset in that packet's payload, -1 when none is due.
    int32_t gopFlagsPending;
    int64_t clipStartOffset; // output offset at which the current clip began
    int64_t lastEmitOffset; // output offset of the block emitted last
    // While a block's packets are handled one after another, the block is written once after
    // the last: emitting it then only notes that it is wanted, and the records taken meanwhile
    // name pendingEmitOffset until it is written.
    bool emitDeferred;
    bool emitWanted;

    // The output clock (90 kHz). A clip's first written block takes the clock of its output
    // position; later blocks keep the input's clock pace at a fixed offset, so that every time
    // stamp of the clip moves by the same amount.
    bool clockLocked; // the current clip's offset is fixed
    uint32_t clockOffset; // output clock - input clock while locked
    uint32_t blockScr; // the clock given to the block handled last
    uint32_t blockInputScr; // that block's input clock
    bool blockHasClock; // the block handled last has a pack header
    bool scrWritten; // lastScr holds the clock of a written block
    uint32_t lastScr; // the clock of the block written last (or its place when it had none)
    uint32_t blockLag; // how long after its own clock the clip's block being emitted goes out
    // The decoding time, in the input's clock, of the current clip's latest stamped audio
    // (index 0) and video (1) packet: a step of the input clock that the stamps do not follow is
    // no new clock.
    bool inputStampKnown[2];
    uint32_t inputStamp[2];
    // What the stream carried since each of those packets' first frame or picture: the audio
    // payload bytes, and the pictures begun. A step whose stamps lie where that content puts
    // them is the stream's own pace (a packet of 64 KB holds seconds of it).
    int64_t audioBytesSinceStamp;
    int32_t picturesSinceStamp;

    // Seamless joins (mpg kind): each clip's presentation continues where the clip before ended.
    // The reordering delay: PTS - DTS of the latest GOP's first picture less one picture period
    // per picture shown before it in its GOP (its temporal_reference), 0 when unknown.
    uint32_t reorderTicks;
    double pictureTicks; // picture period from the sequence header (90 kHz), 0 when unknown
    double audioFrameTicks; // audio frame period from the first frame header, 0 when unknown
    // The kind of the stream's audio frames, from the first audio packets; none when the probe
    // found no chain of frames there. Set by probeStream.
    AudioKind audioKind;
    bool joinVideoKnown; // joinVideoEnd holds the end of the clip before's last picture
    uint32_t joinVideoEnd; // output clock at which that picture's display ends
    // What the output's streams reached so far: the decoding time after the last video packet
    // with a stamp, and the end of the last audio packet's frames. A clip whose join is not
    // known from its pictures starts behind them, so that no stamp runs backwards.
    bool videoDecodeKnown;
    uint32_t videoDecodeEnd;
    bool audioReachKnown;
    uint32_t audioReach;
    bool reachPending; // reachPacket, written since, tells audioReach anew
    PacketRecord reachPacket; // the clip's latest audio packet written with a stamp
    // A clip's lead-in, before its first GOP (ISO/IEC 11172-1, 2.1: a picture's access unit
    // begins with the sequence or GOP header in front of it, and a packet's stamps belong to the
    // first access unit that begins in it): whether the next picture's unit has begun, and the
    // stamps, in the input's clock, of the packet it began in; and the decoding time of the next
    // picture to begin, from the latest stamps and the pictures since (one period apart).
    bool unitBegun;
    bool leadStampsKnown;
    uint32_t leadPts;
    uint32_t leadDts;
    bool leadDecodeKnown;
    uint32_t leadDecode;
    bool joinAudioKnown; // joinAudioEnd holds the end of the clip before's last audio frame
    uint32_t joinAudioEnd; // output clock at which that frame ends
    // The clip before's last blocks that carry audio but lie behind its last video: they sit in
    // heldBack (unused by the mpg kind) and at the output's end from tailOffset on, and are
    // written again among the next clip's first blocks in clock order.
    bool tailPending; // the next emitted block first takes the output back to tailOffset
    int64_t tailOffset; // output offset of the first such block
    int64_t tailRead; // bytes of heldBack already written again
    uint32_t tailLastScr; // the clock of the block before tailOffset

    // The latest blocks written, for the end-of-clip trims that look back from the last GOP.
    struct RecentBlock {
        int64_t offset;
        uint32_t scr;
        uint32_t lag; // how long after its own clock the block was written (0 when not known)
    } recent[recentBlockCount];
    int64_t recentCount; // blocks recorded since the job began; entry k % recentBlockCount

    // The sequence header a decoder of the output's video read last (ISO/IEC 11172-2, 2.4.2.3):
    // the head's, then the one in front of each GOP written, where its packet holds it; 0 bytes
    // when not known. A clip whose first GOP has another one in front of it (streams of other
    // picture sizes or rates joined end to end) starts with that header.
    int32_t outputSequenceLength;
    uint8_t outputSequence[maxSequenceHeaderBytes];

    // What the job's clips put in the output so far: clips whose video kept a picture (a GOP
    // was written), and audio frames (mp3 kind: whole frames written; mpg kind: clips whose
    // audio began on a frame).
    int32_t clipsWithPictures;
    int64_t audioFrames;

    // The display start and the first picture's decoding time (output clock) of the current
    // clip's first GOP, when known as it was written.
    bool clipGopTimesKnown;
    uint32_t clipGopDisplay;
    uint32_t clipGopDecode;
    // The temporal_reference of the first picture behind the clip's first GOP, whose start code
    // is at clipGopReferenceAt in the block being taken, when that picture's header does not lie
    // in the GOP's packet but in the next video packet; clipGopReferenceAt is null otherwise.
    const uint8_t* clipGopReferenceAt;
    int32_t clipGopReference;
    // The pictures of the clip's latest GOP so far, in decoding order, when its start was seen.
    bool gopIndexKnown;
    int32_t gopPictures;
    // The latest presentation time (input clock) of the current clip's video packets, when one
    // had a stamp; and whether the walk has gone on past the clip's end for its late audio.
    bool clipVideoPtsKnown;
    uint32_t clipVideoPtsMax;
    bool clipAudioPtsKnown; // the same for its audio packets
    uint32_t clipAudioPtsMax;
    bool lateAudioRunOn;
    // The display start of the clip's first GOP and the display time of its first picture that
    // a decoder shows (the I-picture of an open GOP, whose B-pictures before it the link broken
    // at the clip's start leaves out), output clock, when known: where the clip's audio starts.
    bool clipShownKnown;
    uint32_t clipGopShown;
    uint32_t clipFirstShown;
    // The display start of the clip's latest GOP after its first (input clock), when that GOP's
    // time is known: the clip's video reaches it. The audio kind of a stream with video (input
    // clock): the time of the frame at the start of the held-back bytes, when known; frames of
    // the clip's audio are written once the video is known to reach their middle, and none
    // whose middle lies before audioFrom (the clip's first picture shown).
    bool audioReleaseKnown;
    uint32_t audioRelease;
    bool heldFrameTimeKnown;
    uint32_t heldFrameTime;
    bool audioFromKnown;
    uint32_t audioFrom;
};
