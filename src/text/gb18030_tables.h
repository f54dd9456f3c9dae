// The GB18030 tables the table-driven converters share, filled once from ICU's own GB18030 converter, and the
// inline steps that write and read one character with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kc::text {

// For each BMP code point: its GB18030 bytes as ICU writes them, the first in the lowest byte of the word and
// zeros above the last, so that the value tells the length (Gb18030Length). Surrogates hold 0 and are never
// looked up.
using Gb18030Encoder = std::array<uint32_t, 0x10000>;

inline constexpr size_t kGbTrailCount = 0xFE - 0x40 + 1; // trail bytes 40 to FE of a two-byte code
inline constexpr size_t kGbFourByteBmpCount = 39420; // four-byte codes 81 30 81 30 to 84 31 A4 39
inline constexpr uint32_t kGbSupplementaryStart = 189000; // the linear index of 90 30 81 30, U+10000

// The code point each two-byte code (lead 81 to FE, trail 40 to FE) and each four-byte code of the BMP range
// stands for, or 0 where ICU does not read the code back as the code point whose form it is (a code ICU maps
// one way only or not at all): the general converter decides those.
struct Gb18030Decoder {
    std::array<uint16_t, (0xFE - 0x81 + 1) * kGbTrailCount> pairs;
    std::array<uint16_t, kGbFourByteBmpCount> fours;
};

// The tables, built at first use; nullptr when ICU has no GB18030 converter.
const Gb18030Encoder* Gb18030EncoderTable();
const Gb18030Decoder* Gb18030DecoderTable();

// The byte count of an encoder value: one below 100 hex (ASCII and U+0000), two below 10000, else four.
inline size_t Gb18030Length(uint32_t packed)
{
    return packed < 0x100 ? 1 : packed < 0x10000 ? 2 : 4;
}

// Writes an encoder value's bytes at out, which has room for four, and gives the position after them.
inline char* PutGb18030(char* out, uint32_t packed)
{
    out[0] = static_cast<char>(packed & 0xFF);
    out[1] = static_cast<char>(packed >> 8 & 0xFF);
    out[2] = static_cast<char>(packed >> 16 & 0xFF);
    out[3] = static_cast<char>(packed >> 24 & 0xFF);
    return out + Gb18030Length(packed);
}

// Writes the four bytes of a code point above the BMP: the supplementary planes map linearly onto the
// four-byte codes from 90 30 81 30.
inline char* PutGb18030Supplementary(char* out, uint32_t cp)
{
    uint32_t index = cp - 0x10000;
    out[3] = static_cast<char>(0x30 + index % 10);
    index /= 10;
    out[2] = static_cast<char>(0x81 + index % 126);
    index /= 126;
    out[1] = static_cast<char>(0x30 + index % 10);
    index /= 10;
    out[0] = static_cast<char>(0x90 + index);
    return out + 4;
}

// Reads the character that starts at p[i] (not ASCII, i < n): gives its byte count, 2 or 4, and its code point,
// or 0 when the tables do not hold it (a byte that starts no character, a code cut short, a code ICU maps one
// way only, a four-byte code beyond U+10FFFF).
inline size_t ReadGb18030(const unsigned char* p, size_t i, size_t n, const Gb18030Decoder& tables, uint32_t& cp)
{
    const uint32_t lead = p[i];
    if (lead < 0x81 || lead > 0xFE || i + 1 >= n)
        return 0;
    const uint32_t second = p[i + 1];
    if (second >= 0x40 && second <= 0xFE) {
        cp = tables.pairs[(lead - 0x81) * kGbTrailCount + (second - 0x40)];
        return cp != 0 ? 2 : 0;
    }
    if (second < 0x30 || second > 0x39 || i + 3 >= n)
        return 0;
    const uint32_t third = p[i + 2];
    const uint32_t fourth = p[i + 3];
    if (third < 0x81 || third > 0xFE || fourth < 0x30 || fourth > 0x39)
        return 0;
    const uint32_t index = (((lead - 0x81) * 10 + (second - 0x30)) * 126 + (third - 0x81)) * 10 + (fourth - 0x30);
    if (index < kGbFourByteBmpCount) {
        cp = tables.fours[index];
        return cp != 0 ? 4 : 0;
    }
    if (index < kGbSupplementaryStart || index - kGbSupplementaryStart > 0x10FFFF - 0x10000)
        return 0;
    cp = 0x10000 + (index - kGbSupplementaryStart);
    return 4;
}

} // namespace kc::text
