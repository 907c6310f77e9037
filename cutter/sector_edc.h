// The error detection code of CD-ROM XA Mode 2 sectors (ISO/IEC 10149, ECMA-130 14.3): a 32-bit
// CRC with the polynomial (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), computed least significant
// bit first from zero, over the subheader and the user data, and stored little-endian behind
// them.
#pragma once

#include <cstddef>
#include <cstdint>

// The EDC of n bytes.
uint32_t sectorEdc(const uint8_t* bytes, size_t n);
// Whether the raw 2352-byte sector is of Form 2 (submode bit 5 of its subheader).
bool isForm2Sector(const uint8_t* sector);
// Stores the EDC of bytes 16..2347 at 2348..2351 of a Form 2 sector; other sectors stay as
// they are.
void sealSector(uint8_t* sector);
// Whether a Form 2 sector's stored EDC matches its bytes.
bool form2EdcHolds(const uint8_t* sector);
