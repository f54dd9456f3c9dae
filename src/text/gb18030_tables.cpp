// The shared GB18030 tables: ICU writes every BMP code point once, and every code that form gives is read back
// once through ICU, so the tables hold ICU's own mapping and nothing else.
#include "text/gb18030_tables.h"

#include <unicode/ucnv.h>

#include <memory>
#include <vector>

namespace kc::text {
namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr OpenGb18030()
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open("GB18030", &status));
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

std::unique_ptr<Gb18030Encoder> BuildEncoder()
{
    auto table = std::make_unique<Gb18030Encoder>();
    std::vector<UChar> all;
    all.reserve(0x10000);
    for (uint32_t cp = 1; cp < 0x10000; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF)
            all.push_back(static_cast<UChar>(cp));
    const ConverterPtr converter = OpenGb18030();
    if (!converter)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::vector<char> bytes(all.size() * 4 + 16);
    const int32_t length = ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
        all.data(), static_cast<int32_t>(all.size()), &status);
    if (U_FAILURE(status))
        return nullptr;
    // GB18030 is self-delimiting: one byte below 80, four when the second byte is a digit, else two.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    int32_t at = 0;
    for (UChar cp : all) {
        if (at >= length)
            return nullptr;
        int32_t count = 1;
        if (p[at] >= 0x80)
            count = (at + 1 < length && p[at + 1] >= 0x30 && p[at + 1] <= 0x39) ? 4 : 2;
        if (at + count > length)
            return nullptr;
        uint32_t packed = 0;
        for (int32_t i = 0; i < count; ++i)
            packed |= static_cast<uint32_t>(p[at + i]) << (8 * i);
        (*table)[cp] = packed;
        at += count;
    }
    return table;
}

// Reads the codes in bytes (each count bytes long) through ICU and clears every slot of table whose code does
// not read back as the code point the slot holds: a code point ICU writes only by a fallback would otherwise
// read back as another one.
template <size_t N>
bool KeepRoundTrips(std::array<uint16_t, N>& table, const std::vector<char>& bytes, const std::vector<size_t>& slots)
{
    const ConverterPtr converter = OpenGb18030();
    if (!converter)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> read(slots.size() + 16);
    const int32_t length = ucnv_toUChars(converter.get(), read.data(), static_cast<int32_t>(read.size()), bytes.data(),
        static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status) || length != static_cast<int32_t>(slots.size()))
        return false;
    for (size_t k = 0; k < slots.size(); ++k)
        if (read[k] != table[slots[k]])
            table[slots[k]] = 0;
    return true;
}

std::unique_ptr<Gb18030Decoder> BuildDecoder()
{
    const Gb18030Encoder* forward = Gb18030EncoderTable();
    if (!forward)
        return nullptr;
    auto tables = std::make_unique<Gb18030Decoder>();
    for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
        const uint32_t packed = (*forward)[cp];
        const uint32_t lead = packed & 0xFF;
        const uint32_t second = packed >> 8 & 0xFF;
        if (Gb18030Length(packed) == 2 && lead >= 0x81 && lead <= 0xFE && second >= 0x40 && second <= 0xFE) {
            tables->pairs[(lead - 0x81) * kGbTrailCount + (second - 0x40)] = static_cast<uint16_t>(cp);
        } else if (Gb18030Length(packed) == 4) {
            const uint32_t third = packed >> 16 & 0xFF;
            const uint32_t fourth = packed >> 24;
            const uint32_t index
                = (((lead - 0x81) * 10 + (second - 0x30)) * 126 + (third - 0x81)) * 10 + (fourth - 0x30);
            if (index < kGbFourByteBmpCount)
                tables->fours[index] = static_cast<uint16_t>(cp);
        }
    }
    std::vector<char> bytes;
    std::vector<size_t> slots;
    for (size_t slot = 0; slot < tables->pairs.size(); ++slot) {
        if (tables->pairs[slot] == 0)
            continue;
        bytes.push_back(static_cast<char>(0x81 + slot / kGbTrailCount));
        bytes.push_back(static_cast<char>(0x40 + slot % kGbTrailCount));
        slots.push_back(slot);
    }
    if (!KeepRoundTrips(tables->pairs, bytes, slots))
        return nullptr;
    bytes.clear();
    slots.clear();
    for (size_t slot = 0; slot < tables->fours.size(); ++slot) {
        if (tables->fours[slot] == 0)
            continue;
        size_t index = slot;
        const char fourth = static_cast<char>(0x30 + index % 10);
        index /= 10;
        const char third = static_cast<char>(0x81 + index % 126);
        index /= 126;
        const char second = static_cast<char>(0x30 + index % 10);
        index /= 10;
        bytes.insert(bytes.end(), {static_cast<char>(0x81 + index), second, third, fourth});
        slots.push_back(slot);
    }
    if (!KeepRoundTrips(tables->fours, bytes, slots))
        return nullptr;
    return tables;
}

} // namespace

const Gb18030Encoder* Gb18030EncoderTable()
{
    static const std::unique_ptr<Gb18030Encoder> table = BuildEncoder();
    return table.get();
}

const Gb18030Decoder* Gb18030DecoderTable()
{
    static const std::unique_ptr<Gb18030Decoder> tables = BuildDecoder();
    return tables.get();
}

} // namespace kc::text
