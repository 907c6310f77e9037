// The Data Encryption Standard block cipher (FIPS 46-3) in electronic-codebook mode, as the
// package trailer's file format requires. It is kept for compatibility with that format, not
// for secrecy.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t desBlockSize = 8;
constexpr size_t desKeySize = 8;

// The sixteen 48-bit round keys of one key (the parity bits of the key are ignored).
struct DesKeySchedule {
    uint64_t roundKeys[16];
};

// Expands an 8-byte key into its round keys.
void makeDesKeySchedule(const uint8_t key[desKeySize], DesKeySchedule& schedule);
// Enciphers or deciphers one 8-byte block in place (FIPS 46-3, the block read big-endian).
void encipherDesBlock(const DesKeySchedule& schedule, uint8_t block[desBlockSize]);
void decipherDesBlock(const DesKeySchedule& schedule, uint8_t block[desBlockSize]);
// Electronic-codebook mode over a buffer of whole blocks (size a multiple of 8; a trailing
// partial block is left as it is).
void encipherDesEcb(const uint8_t key[desKeySize], uint8_t* data, size_t size);
void decipherDesEcb(const uint8_t key[desKeySize], uint8_t* data, size_t size);
