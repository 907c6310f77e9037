// The clip cutter's stream state (ISO/IEC 11172-1 system stream engine).
#pragma once

#include <cstdint>

struct PacketRecord {
    int64_t pos;          // offset of the packet's start code in the current block
    int32_t packetLength; // packet_length as read
    int64_t outOffset;    // output offset of the block that held the packet
    int64_t payloadStart; // offset of the first payload byte in the block
};

struct DemuxState {
    int32_t packSize;         // bytes per block, at most 2352
    int32_t muxRateBytes;     // input mux rate in bytes per second (mux_rate x 50)
    int64_t bytesWritten;     // current end offset of the output file
    int32_t sectorHeaderSize; // 24 for raw CD sectors, else 0
    bool videoStarted;
    bool audioStarted;
    int64_t heldBackLength; // bytes held back in workBuffer
    PacketRecord lastAudioPacket;
    PacketRecord lastGopPacket;
};
