// CD-ROM XA Mode 2 Form 2 EDC, table-driven eight bytes at a time.
#include "cutter/sector_edc.h"

#include <cstring>

namespace {

constexpr uint32_t reflectedPolynomial = 0xD8018001;
constexpr int form2EdcFrom = 16; // the subheader
constexpr int form2EdcAt = 2348; // behind the 2324 bytes of user data

// t[s][v] is the CRC of byte v followed by s zero bytes, so one lookup per byte advances eight
// bytes at once.
struct Tables {
    uint32_t t[8][256];
    Tables()
    {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = (c >> 1) ^ ((c & 1) ? reflectedPolynomial : 0);
            t[0][i] = c;
        }
        // Each table appends one more zero byte to the entries of the table before, so the order
        // of s matters.
        for (int s = 1; s < 8; s++) {
            for (int i = 0; i < 256; i++)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
        }
    }
};

const Tables tables;

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

uint32_t sectorEdc(const uint8_t* p, size_t n)
{
    const auto& t = tables.t;
    uint32_t crc = 0;
    while (n >= 8) {
        // The running CRC is 32 bits wide and so folds into the first four bytes only; the first
        // byte has seven behind it, hence t[7].
        uint32_t a = crc ^ le32(p);
        uint32_t b = le32(p + 4);
        crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24]
            ^ t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
        p += 8;
        n -= 8;
    }
    // Takes the 0 to 7 bytes left over: a sector's 2332 bytes make 291 rounds of eight and 4
    // single steps.
    while (n-- > 0)
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

bool isForm2Sector(const uint8_t* s)
{
    return s[15] == 2 && (s[18] & 0x20);
}

void sealSector(uint8_t* s)
{
    // In a Form 1 sector these four bytes hold error correction data, which a write would destroy.
    if (!isForm2Sector(s))
        return;
    uint32_t edc = sectorEdc(s + form2EdcFrom, form2EdcAt - form2EdcFrom);
    s[form2EdcAt] = uint8_t(edc);
    s[form2EdcAt + 1] = uint8_t(edc >> 8);
    s[form2EdcAt + 2] = uint8_t(edc >> 16);
    s[form2EdcAt + 3] = uint8_t(edc >> 24);
}

// Does not check the form; the result means something only where isForm2Sector holds.
bool form2EdcHolds(const uint8_t* s)
{
    return le32(s + form2EdcAt) == sectorEdc(s + form2EdcFrom, form2EdcAt - form2EdcFrom);
}
