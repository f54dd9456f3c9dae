// Table-driven converters between UTF-16 and GB18030 over the shared GB18030 tables: one look-up per code
// unit, no pivot buffer.
#include "text/utf16_fast_path.h"

#include "text/fast_path_support.h"
#include "text/gb18030_tables.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kc::text {
namespace {

template <bool kBigEndian> inline uint32_t Unit(const unsigned char* p)
{
    return kBigEndian ? (static_cast<uint32_t>(p[0]) << 8 | p[1]) : (p[0] | static_cast<uint32_t>(p[1]) << 8);
}

template <bool kBigEndian> inline char* PutUnit(char* out, uint32_t unit)
{
    out[kBigEndian ? 1 : 0] = static_cast<char>(unit & 0xFF);
    out[kBigEndian ? 0 : 1] = static_cast<char>(unit >> 8);
    return out + 2;
}

static_assert(std::endian::native == std::endian::little, "four code units are looked at as one little-endian word");

// In four code units loaded as one little-endian word, the bits that are set unless every unit is below 80.
template <bool kBigEndian>
constexpr uint64_t kNotAsciiBits = kBigEndian ? 0x80FF80FF80FF80FFull : 0xFF80FF80FF80FF80ull;

template <bool kBigEndian> std::optional<std::string> FromUtf16(std::string_view utf16)
{
    const Gb18030Encoder* table = Gb18030EncoderTable();
    if (!table || utf16.size() % 2 != 0)
        return std::nullopt;
    // Chinese text keeps its size (two bytes a character either way), ASCII halves.
    ChunkedOutput out(utf16.size());
    char* w = out.Start();
    const auto* p = reinterpret_cast<const unsigned char*>(utf16.data());
    const size_t n = utf16.size();
    size_t i = 0;
    while (i < n) {
        if (w >= out.Limit())
            w = out.Flush(w, i);
        // Runs of ASCII, four units at a look: only the low bytes go out.
        uint64_t word;
        while (i + 8 <= n && w < out.Limit()) {
            std::memcpy(&word, p + i, 8);
            if (word & kNotAsciiBits<kBigEndian>)
                break;
            constexpr int kLow = kBigEndian ? 8 : 0;
            w[0] = static_cast<char>(word >> kLow);
            w[1] = static_cast<char>(word >> (kLow + 16));
            w[2] = static_cast<char>(word >> (kLow + 32));
            w[3] = static_cast<char>(word >> (kLow + 48));
            w += 4;
            i += 8;
        }
        if (i >= n)
            break;
        const uint32_t unit = Unit<kBigEndian>(p + i);
        if (unit < 0xD800 || unit > 0xDFFF) {
            w = PutGb18030(w, (*table)[unit]);
            i += 2;
            continue;
        }
        // A high surrogate and the low one after it; anything else is damage for the general converter.
        if (unit > 0xDBFF || i + 4 > n)
            return std::nullopt;
        const uint32_t low = Unit<kBigEndian>(p + i + 2);
        if (low < 0xDC00 || low > 0xDFFF)
            return std::nullopt;
        w = PutGb18030Supplementary(w, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 4;
    }
    return out.Finish(w);
}

template <bool kBigEndian> std::optional<std::string> ToUtf16(std::string_view gb)
{
    const Gb18030Decoder* tables = Gb18030DecoderTable();
    if (!tables)
        return std::nullopt;
    ChunkedOutput out(gb.size() * 2);
    char* w = out.Start();
    const auto* p = reinterpret_cast<const unsigned char*>(gb.data());
    const size_t n = gb.size();
    size_t i = 0;
    while (i < n) {
        if (w >= out.Limit())
            w = out.Flush(w, i);
        if (p[i] < 0x80) {
            // Each ASCII byte becomes a unit with a zero high byte.
            const size_t run = AsciiRunEnd(p, i + 1, std::min(n, i + static_cast<size_t>(out.Limit() - w) / 2));
            for (; i < run; ++i)
                w = PutUnit<kBigEndian>(w, p[i]);
            continue;
        }
        uint32_t cp = 0;
        const size_t length = ReadGb18030(p, i, n, *tables, cp);
        if (length == 0)
            return std::nullopt;
        i += length;
        if (cp < 0x10000) {
            w = PutUnit<kBigEndian>(w, cp);
        } else {
            w = PutUnit<kBigEndian>(w, 0xD800 + ((cp - 0x10000) >> 10));
            w = PutUnit<kBigEndian>(w, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out.Finish(w);
}

} // namespace

std::optional<std::string> Utf16ToGb18030Fast(std::string_view utf16, bool bigEndian)
{
    return bigEndian ? FromUtf16<true>(utf16) : FromUtf16<false>(utf16);
}

std::optional<std::string> Gb18030ToUtf16Fast(std::string_view gb, bool bigEndian)
{
    return bigEndian ? ToUtf16<true>(gb) : ToUtf16<false>(gb);
}

} // namespace kc::text
