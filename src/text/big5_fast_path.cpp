// Table-driven converters between Big5 and GB18030: ICU's Big5 converter reads every Big5 code and writes every
// BMP code point once, and the tables compose that with the shared GB18030 tables, so each character costs one
// look-up and the bytes are always ICU's.
#include "text/big5_fast_path.h"

#include "text/fast_path_support.h"
#include "text/gb18030_tables.h"

#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kc::text {
namespace {

constexpr size_t kTrailCount = 0xFE - 0x40 + 1; // trail bytes 40 to FE (ICU decides which of them are valid)
constexpr size_t kPairCount = (0xFE - 0x81 + 1) * kTrailCount; // lead bytes 81 to FE

// Big5 to GB18030: the GB18030 encoder value (see Gb18030Encoder) of each byte from 80 up that ICU reads as a
// character by itself, and of each two-byte code; 0 where ICU reads no character, or more than one.
struct Big5Decoder {
    std::array<uint32_t, 0x100> singles;
    std::array<uint32_t, kPairCount> pairs;
};

// GB18030 to Big5: the Big5 bytes ICU writes for each BMP code point (below 100 hex one byte, else the lead
// byte above the trail byte), and the same composed for each GB18030 two-byte code; 0 where ICU writes none.
struct Big5Encoder {
    std::array<uint16_t, 0x10000> bmp;
    std::array<uint16_t, (0xFE - 0x81 + 1) * kGbTrailCount> gbPairs;
};

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's Big5 converter, as the general path opens it, except that what it cannot convert is skipped
// instead of replaced, so that the tables can see it. Refused when some of its mappings join several
// characters (a table of single characters could not give those).
ConverterPtr OpenBig5()
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open("Big5", &status));
    if (U_FAILURE(status))
        return nullptr;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    USet* mapped = uset_openEmpty();
    ucnv_getUnicodeSet(converter.get(), mapped, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &status);
    bool joins = false; // an item of the set that is a string, not a range of code points
    for (int32_t item = 0; item < uset_getItemCount(mapped) && !joins && U_SUCCESS(status); ++item) {
        UChar32 first = 0;
        UChar32 last = 0;
        std::array<UChar, 8> text{};
        joins = uset_getItem(mapped, item, &first, &last, text.data(), static_cast<int32_t>(text.size()), &status) != 0;
    }
    uset_close(mapped);
    if (U_FAILURE(status) || joins)
        return nullptr;
    return converter;
}

// What ICU reads from bytes: each character with the offset of the byte it starts at.
bool Read(
    UConverter* converter, const std::vector<char>& bytes, std::vector<UChar>& chars, std::vector<int32_t>& offsets)
{
    chars.resize(bytes.size() + 16);
    offsets.resize(chars.size());
    UChar* target = chars.data();
    const char* source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, chars.data() + chars.size(), &source, bytes.data() + bytes.size(),
        offsets.data(), true, &status);
    chars.resize(static_cast<size_t>(target - chars.data()));
    offsets.resize(chars.size());
    return U_SUCCESS(status);
}

// Each code is read with a line feed after it: the code gave one character when exactly one character starts
// at its first byte, none at its others, and the line feed still comes out as itself (so the code did not
// take it in, nor end early).
template <size_t N>
bool ReadCodes(UConverter* converter, const std::vector<std::vector<char>>& codes, std::array<uint32_t, N>& table,
    const std::vector<size_t>& slots, const Gb18030Encoder& gb)
{
    std::vector<char> bytes;
    std::vector<size_t> starts;
    for (const std::vector<char>& code : codes) {
        starts.push_back(bytes.size());
        bytes.insert(bytes.end(), code.begin(), code.end());
        bytes.push_back('\n');
    }
    std::vector<UChar> chars;
    std::vector<int32_t> offsets;
    if (!Read(converter, bytes, chars, offsets))
        return false;
    size_t k = 0;
    for (size_t c = 0; c < codes.size(); ++c) {
        const auto start = static_cast<int32_t>(starts[c]);
        const auto end = start + static_cast<int32_t>(codes[c].size()); // the line feed
        while (k < chars.size() && offsets[k] < start)
            ++k;
        size_t first = 0;
        size_t inside = 0;
        bool lineFeed = false;
        UChar read = 0;
        for (; k < chars.size() && offsets[k] <= end; ++k) {
            if (offsets[k] == start) {
                ++first;
                read = chars[k];
            } else if (offsets[k] < end) {
                ++inside;
            } else {
                lineFeed = chars[k] == u'\n';
            }
        }
        if (first == 1 && inside == 0 && lineFeed && read != 0 && (read < 0xD800 || read > 0xDFFF))
            table[slots[c]] = gb[read];
    }
    return true;
}

std::unique_ptr<Big5Decoder> BuildDecoder()
{
    const Gb18030Encoder* gb = Gb18030EncoderTable();
    const ConverterPtr converter = OpenBig5();
    if (!gb || !converter)
        return nullptr;
    // ASCII must read as itself: the loop copies it whole.
    std::vector<char> ascii(0x80);
    for (size_t b = 0; b < ascii.size(); ++b)
        ascii[b] = static_cast<char>(b);
    std::vector<UChar> chars;
    std::vector<int32_t> offsets;
    if (!Read(converter.get(), ascii, chars, offsets) || chars.size() != ascii.size())
        return nullptr;
    for (size_t b = 0; b < chars.size(); ++b)
        if (chars[b] != b)
            return nullptr;

    auto tables = std::make_unique<Big5Decoder>();
    std::vector<std::vector<char>> codes;
    std::vector<size_t> slots;
    for (size_t b = 0x80; b <= 0xFF; ++b) {
        codes.push_back({static_cast<char>(b)});
        slots.push_back(b);
    }
    if (!ReadCodes(converter.get(), codes, tables->singles, slots, *gb))
        return nullptr;
    codes.clear();
    slots.clear();
    for (size_t slot = 0; slot < kPairCount; ++slot) {
        const size_t lead = 0x81 + slot / kTrailCount;
        // After a byte that is a character by itself, the next byte starts the next character.
        if (tables->singles[lead] != 0)
            continue;
        codes.push_back({static_cast<char>(lead), static_cast<char>(0x40 + slot % kTrailCount)});
        slots.push_back(slot);
    }
    if (!ReadCodes(converter.get(), codes, tables->pairs, slots, *gb))
        return nullptr;
    return tables;
}

std::unique_ptr<Big5Encoder> BuildEncoder()
{
    const Gb18030Decoder* gb = Gb18030DecoderTable();
    const ConverterPtr converter = OpenBig5();
    if (!gb || !converter)
        return nullptr;
    std::vector<UChar> all;
    all.reserve(0x10000);
    for (uint32_t cp = 0; cp < 0x10000; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF)
            all.push_back(static_cast<UChar>(cp));
    std::vector<char> bytes(all.size() * 4 + 16);
    std::vector<int32_t> offsets(bytes.size());
    char* target = bytes.data();
    const UChar* source = all.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter.get(), &target, bytes.data() + bytes.size(), &source, all.data() + all.size(),
        offsets.data(), true, &status);
    if (U_FAILURE(status))
        return nullptr;
    const auto length = static_cast<size_t>(target - bytes.data());

    auto tables = std::make_unique<Big5Encoder>();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t ascii = 0;
    for (size_t at = 0; at < length;) {
        const int32_t from = offsets[at];
        size_t count = 1;
        while (at + count < length && offsets[at + count] == from)
            ++count;
        const uint32_t cp = all[static_cast<size_t>(from)];
        if (cp < 0x80) {
            // ASCII must be written as itself: the loop copies it whole.
            if (count != 1 || p[at] != cp)
                return nullptr;
            ++ascii;
        } else if (count == 1 && p[at] >= 0x80) {
            tables->bmp[cp] = p[at];
        } else if (count == 2 && p[at] >= 0x81) {
            tables->bmp[cp] = static_cast<uint16_t>(p[at] << 8 | p[at + 1]);
        }
        at += count;
    }
    if (ascii != 0x80)
        return nullptr;
    for (size_t slot = 0; slot < tables->gbPairs.size(); ++slot)
        if (const uint16_t cp = gb->pairs[slot])
            tables->gbPairs[slot] = tables->bmp[cp];
    return tables;
}

const Big5Decoder* DecoderTable()
{
    static const std::unique_ptr<Big5Decoder> tables = BuildDecoder();
    return tables.get();
}

const Big5Encoder* EncoderTable()
{
    static const std::unique_ptr<Big5Encoder> tables = BuildEncoder();
    return tables.get();
}

} // namespace

std::optional<std::string> Big5ToGb18030Fast(std::string_view big5)
{
    const Big5Decoder* tables = DecoderTable();
    if (!tables)
        return std::nullopt;
    // Two bytes a character either way, bar the few Big5 codes of characters GB18030 writes in four.
    ChunkedOutput out(big5.size());
    char* w = out.Start();
    const auto* p = reinterpret_cast<const unsigned char*>(big5.data());
    const size_t n = big5.size();
    size_t i = 0;
    while (i < n) {
        if (w >= out.Limit())
            w = out.Flush(w, i);
        if (p[i] < 0x80) {
            w = CopyAsciiRun(p, i, n, w, out.Limit());
            continue;
        }
        const uint32_t lead = p[i];
        if (const uint32_t single = tables->singles[lead]) {
            w = PutGb18030(w, single);
            ++i;
            continue;
        }
        if (lead < 0x81 || lead > 0xFE || i + 1 >= n || p[i + 1] < 0x40 || p[i + 1] > 0xFE)
            return std::nullopt;
        const uint32_t packed = tables->pairs[(lead - 0x81) * kTrailCount + (p[i + 1] - 0x40u)];
        if (packed == 0)
            return std::nullopt;
        w = PutGb18030(w, packed);
        i += 2;
    }
    return out.Finish(w);
}

std::optional<std::string> Gb18030ToBig5Fast(std::string_view gb)
{
    const Gb18030Decoder* gbTables = Gb18030DecoderTable();
    const Big5Encoder* tables = EncoderTable();
    if (!gbTables || !tables)
        return std::nullopt;
    ChunkedOutput out(gb.size());
    char* w = out.Start();
    const auto* p = reinterpret_cast<const unsigned char*>(gb.data());
    const size_t n = gb.size();
    size_t i = 0;
    while (i < n) {
        if (w >= out.Limit())
            w = out.Flush(w, i);
        if (p[i] < 0x80) {
            w = CopyAsciiRun(p, i, n, w, out.Limit());
            continue;
        }
        uint32_t big5;
        if (i + 1 < n && p[i] >= 0x81 && p[i] <= 0xFE && p[i + 1] >= 0x40 && p[i + 1] <= 0xFE) {
            // A two-byte code, the common case: one look-up.
            big5 = tables->gbPairs[(p[i] - 0x81u) * kGbTrailCount + (p[i + 1] - 0x40u)];
            i += 2;
        } else {
            uint32_t cp = 0;
            const size_t length = ReadGb18030(p, i, n, *gbTables, cp);
            if (length == 0 || cp >= 0x10000)
                return std::nullopt;
            big5 = tables->bmp[cp];
            i += length;
        }
        if (big5 == 0)
            return std::nullopt;
        if (big5 < 0x100) {
            *w++ = static_cast<char>(big5);
        } else {
            w[0] = static_cast<char>(big5 >> 8);
            w[1] = static_cast<char>(big5 & 0xFF);
            w += 2;
        }
    }
    return out.Finish(w);
}

} // namespace kc::text
