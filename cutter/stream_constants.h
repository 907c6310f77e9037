// Start codes and sizes of MPEG-1 system streams (ISO/IEC 11172-1) and Video CD sectors, shared
// by the clip cutter's stream engine and its sector access.
#pragma once

#include <cstdint>

// ISO/IEC 11172-1, 2.4.3: every start code is the prefix 00 00 01 followed by one code byte.
constexpr uint8_t packStartCode = 0xBA;
constexpr uint8_t systemHeaderCode = 0xBB;
constexpr uint8_t paddingStreamCode = 0xBE;
constexpr uint8_t audioStream0Code = 0xC0;
constexpr uint8_t videoStream0Code = 0xE0;
// ISO/IEC 11172-2, 2.4.2: start codes inside the video elementary stream.
constexpr uint8_t sequenceHeaderCode = 0xB3;
constexpr uint8_t groupStartCode = 0xB8;
// A sequence header's bytes: the start code, 8 bytes of fields, and at most two quantizer
// matrices of 64 bytes (ISO/IEC 11172-2, 2.4.2.3).
constexpr int maxSequenceHeaderBytes = 4 + 8 + 2 * 64;

// Group of pictures header (ISO/IEC 11172-2, 2.4.2.4): byte 7 after the start code's first byte
// holds the last time_code bit, closed_gop and broken_link.
constexpr int gopFlagsByte = 7;
constexpr uint8_t closedGopMask = 0x40;
constexpr uint8_t brokenLinkMask = 0x20;

// Time stamp prefixes (ISO/IEC 11172-1, 2.4.3.2 and 2.4.3.3).
constexpr uint8_t scrPrefix = 0x2;
constexpr uint8_t ptsAlonePrefix = 0x2;
constexpr uint8_t ptsBeforeDtsPrefix = 0x3;
constexpr uint8_t dtsPrefix = 0x1;

constexpr int packetHeaderBytes = 6; // start code and packet_length
constexpr int timeStampBytes = 5;

// Blocks: one pack of a plain stream, or one raw CD-ROM XA sector of a Video CD track.
constexpr int maxPackSize = 2352;
constexpr int probeReadSize = 4096;
constexpr int probeMaxReads = 10000;
constexpr int headMaxFruitlessReads = 10000;
// The engine keeps this much zeroed slack behind the bytes it read, so look-ahead past the end of
// a short read never sees stale bytes.
constexpr int ioBlockSlack = 16;
constexpr int minIoBlockSize = probeReadSize + ioBlockSlack;

// Raw sectors (ISO/IEC 10149, CD-ROM XA form 2) and their RIFF/CDXA container.
constexpr int rawSectorSize = 2352;
constexpr int rawSectorHeaderSize = 24;
constexpr int form2UserDataBytes = 2324; // a Form 2 sector's user data: one Video CD pack
constexpr int sectorSyncBytes = 11; // the tested part of the sync: 00 and ten FF
constexpr int cdxaHeaderSize = 44;

// The largest step of the input clock (90 kHz) between two blocks of a clip taken as its pace.
constexpr int64_t maxLockedClockStep = 90000;
// How far apart in time muxers put audio and the video of its time (90 kHz): ffmpeg's some
// 0.8 s, VLC's up to 1.9 s.
constexpr int64_t maxAudioVideoSpread = 2 * 90000;

// How many blocks a clip's start may search for its first pack header.
constexpr int clipAlignMaxReads = 64;

// Growth step of the held-back bytes' buffer.
constexpr int heldBackGrowth = 102400;

// Audio frames looked at in one packet: a packet (at most 65535 bytes behind its length field)
// holds no more than 2731 of the shortest MPEG audio frames (24 bytes, Layer III at 8 kb/s and
// 24 kHz, ISO/IEC 13818-3).
constexpr int maxAudioFramesPerPacket = 65535 / 24 + 1;
