// Table-driven converters between UTF-16 and GB18030 over the shared GB18030 tables: one look-up per code
// unit, no pivot buffer.
#include "text/utf16_fast_path.h"

#include "text/fast_path_support.h"
#include "text/gb18030_tables.h"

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
        const uint32_t unit = Unit<kBigEndian>(p + i);
        if (unit < 0x80) {
            // ASCII, four units at a look where they all are: only their low bytes go out.
            uint64_t word = kNotAsciiBits<kBigEndian>;
            if (i + 8 <= n)
                std::memcpy(&word, p + i, 8);
            if ((word & kNotAsciiBits<kBigEndian>) == 0) {
                constexpr int kLow = kBigEndian ? 8 : 0;
                w[0] = static_cast<char>(word >> kLow);
                w[1] = static_cast<char>(word >> (kLow + 16));
                w[2] = static_cast<char>(word >> (kLow + 32));
                w[3] = static_cast<char>(word >> (kLow + 48));
                w += 4;
                i += 8;
            } else {
                *w++ = static_cast<char>(unit);
                i += 2;
            }
            continue;
        }
        if (unit - 0xD800 >= 0x800) { // not a surrogate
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

// Eight ASCII bytes as eight code units: each byte moves to the low half of its own two-byte unit.
template <bool kBigEndian> inline char* PutAsciiUnits(char* out, uint64_t eight)
{
    const auto spread = [](uint64_t four) {
        four = (four | four << 16) & 0x0000FFFF0000FFFFull;
        four = (four | four << 8) & 0x00FF00FF00FF00FFull;
        return kBigEndian ? four << 8 : four;
    };
    const uint64_t low = spread(eight & 0xFFFFFFFF);
    const uint64_t high = spread(eight >> 32);
    std::memcpy(out, &low, 8);
    std::memcpy(out + 8, &high, 8);
    return out + 16;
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
        const uint32_t lead = p[i];
        if (lead < 0x80) {
            uint64_t eight = 0x80;
            if (i + 8 <= n)
                std::memcpy(&eight, p + i, 8);
            if ((eight & 0x8080808080808080ull) == 0) {
                w = PutAsciiUnits<kBigEndian>(w, eight);
                i += 8;
            } else {
                w = PutUnit<kBigEndian>(w, lead);
                ++i;
            }
            continue;
        }
        // A two-byte code, the common case, with its step known before the look-up.
        if (i + 1 < n && lead >= 0x81 && lead <= 0xFE && p[i + 1] >= 0x40 && p[i + 1] <= 0xFE) {
            const uint32_t cp = tables->pairs[(lead - 0x81) * kGbTrailCount + (p[i + 1] - 0x40u)];
            if (cp == 0)
                return std::nullopt;
            w = PutUnit<kBigEndian>(w, cp);
            i += 2;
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
