// The table-driven UTF-16 and Big5 conversions against ICU's general converter: the same bytes for every code
// they take, every code that reads back as itself taken, and damaged input left to the general converter.
#include "text/big5_fast_path.h"
#include "text/text_encoding.h"
#include "text/utf16_fast_path.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace {

using namespace kc::text;

// The same charsets under names the tables do not answer to, so that ConvertCharset goes through ICU alone.
constexpr std::string_view kIcuGb18030 = "ibm-1392";
constexpr std::string_view kIcuUtf16Le = "x-utf-16le";
constexpr std::string_view kIcuUtf16Be = "x-utf-16be";
constexpr std::string_view kIcuBig5 = "windows-950-2000";

void AppendUnit(std::string& out, uint32_t unit, bool bigEndian)
{
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

void AppendCodePoint(std::string& out, uint32_t cp, bool bigEndian)
{
    if (cp < 0x10000) {
        AppendUnit(out, cp, bigEndian);
    } else {
        AppendUnit(out, 0xD800 + ((cp - 0x10000) >> 10), bigEndian);
        AppendUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), bigEndian);
    }
}

bool IsSurrogate(uint32_t cp)
{
    return cp >= 0xD800 && cp <= 0xDFFF;
}

// The GB18030 form ICU gives a code point.
std::string Gb18030Of(uint32_t cp)
{
    std::string utf16;
    AppendCodePoint(utf16, cp, false);
    return ConvertCharset(utf16, kIcuUtf16Le, kIcuGb18030);
}

TEST(Utf16Tables, ReadEveryCodePointAsIcuDoes)
{
    for (const bool bigEndian : {false, true}) {
        // Every code point, U+0000 and the byte-order mark included, the supplementary ones as surrogate pairs.
        std::string all;
        for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp)
            if (!IsSurrogate(cp))
                AppendCodePoint(all, cp, bigEndian);
        const std::optional<std::string> fast = Utf16ToGb18030Fast(all, bigEndian);
        ASSERT_TRUE(fast.has_value()) << bigEndian;
        const std::string icu = ConvertCharset(all, bigEndian ? kIcuUtf16Be : kIcuUtf16Le, kIcuGb18030);
        ASSERT_FALSE(icu.empty());
        EXPECT_TRUE(*fast == icu) << "byte order " << (bigEndian ? "BE" : "LE");
    }
}

// Every two-byte code, every four-byte code of the BMP range and a spread of the supplementary ones, each
// between a letter and a space (no trail byte, so the code stands alone): what the tables give is ICU's, and a code ICU
// reads back as itself is never declined.
TEST(Utf16Tables, WriteEveryGb18030CodeAsIcuDoes)
{
    std::string taken;
    const auto check = [&](const std::string& code) {
        const std::string gb = "a" + code + " ";
        const std::string icu = ConvertCharset(gb, kIcuGb18030, kIcuUtf16Le);
        if (icu.empty())
            return false;
        if (const std::optional<std::string> fast = Gb18030ToUtf16Fast(gb, false)) {
            taken += code;
            return *fast == icu;
        }
        return ConvertCharset(icu, kIcuUtf16Le, kIcuGb18030) != gb;
    };
    for (int lead = 0x80; lead <= 0xFF; ++lead)
        for (int trail = 0; trail <= 0xFF; ++trail)
            ASSERT_TRUE(check({static_cast<char>(lead), static_cast<char>(trail)})) << std::hex << lead << ' ' << trail;
    for (int b1 = 0x81; b1 <= 0x84; ++b1)
        for (int b2 = 0x30; b2 <= 0x39; ++b2)
            for (int b3 = 0x81; b3 <= 0xFE; ++b3)
                for (int b4 = 0x30; b4 <= 0x39; ++b4)
                    ASSERT_TRUE(check(
                        {static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3), static_cast<char>(b4)}))
                        << std::hex << b1 << ' ' << b2 << ' ' << b3 << ' ' << b4;
    for (uint32_t cp = 0x10000; cp <= 0x10FFFF; cp += 0x3FF)
        ASSERT_TRUE(check(Gb18030Of(cp))) << std::hex << cp;
    ASSERT_TRUE(check(Gb18030Of(0x10FFFF)));
    // Past U+10FFFF, and a byte that starts no character.
    for (const char* code : {"\xE3\x32\x9A\x36", "\xFE\x39\xFE\x39", "\x80", "\xFF"})
        ASSERT_TRUE(check(code)) << code;
    // All the codes taken in one text, in both byte orders.
    for (const bool bigEndian : {false, true}) {
        const std::optional<std::string> fast = Gb18030ToUtf16Fast(taken, bigEndian);
        ASSERT_TRUE(fast.has_value());
        EXPECT_TRUE(*fast == ConvertCharset(taken, kIcuGb18030, bigEndian ? kIcuUtf16Be : kIcuUtf16Le));
    }
}

// Every byte from 80 up, alone and followed by every byte, between a letter and a space (no trail byte, so the
// code stands alone).
TEST(Big5Tables, ReadEveryCodeAsIcuDoes)
{
    std::string taken;
    const auto check = [&](const std::string& code) {
        const std::string big5 = "a" + code + " ";
        const std::string icu = ConvertCharset(big5, kIcuBig5, kIcuGb18030);
        if (icu.empty())
            return false;
        if (const std::optional<std::string> fast = Big5ToGb18030Fast(big5)) {
            taken += code;
            return *fast == icu;
        }
        return ConvertCharset(icu, kIcuGb18030, kIcuBig5) != big5;
    };
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        ASSERT_TRUE(check({static_cast<char>(lead)})) << std::hex << lead;
        for (int trail = 0; trail <= 0xFF; ++trail)
            ASSERT_TRUE(check({static_cast<char>(lead), static_cast<char>(trail)})) << std::hex << lead << ' ' << trail;
    }
    // All the codes taken in one text.
    const std::optional<std::string> fast = Big5ToGb18030Fast(taken);
    ASSERT_TRUE(fast.has_value());
    EXPECT_TRUE(*fast == ConvertCharset(taken, kIcuBig5, kIcuGb18030));
}

// Every BMP code point as internal text between a letter and a space, and a spread of the supplementary ones (Big5
// holds none: ICU writes its replacement).
TEST(Big5Tables, WriteEveryCodePointAsIcuDoes)
{
    std::string taken;
    const auto check = [&](uint32_t cp) {
        const std::string gb = "a" + Gb18030Of(cp) + " ";
        const std::string icu = ConvertCharset(gb, kIcuGb18030, kIcuBig5);
        if (icu.empty())
            return false;
        if (const std::optional<std::string> fast = Gb18030ToBig5Fast(gb)) {
            taken += Gb18030Of(cp);
            return *fast == icu;
        }
        return ConvertCharset(icu, kIcuBig5, kIcuGb18030) != gb;
    };
    for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (!IsSurrogate(cp)) {
            ASSERT_TRUE(check(cp)) << std::hex << cp;
        }
    }
    for (uint32_t cp = 0x10000; cp <= 0x10FFFF; cp += 0x7FFF)
        ASSERT_TRUE(check(cp)) << std::hex << cp;
    const std::optional<std::string> fast = Gb18030ToBig5Fast(taken);
    ASSERT_TRUE(fast.has_value());
    EXPECT_TRUE(*fast == ConvertCharset(taken, kIcuGb18030, kIcuBig5));
}

// Input the tables decline: ConvertCharset then gives ICU's bytes, replacements included.
struct DeclinedCase {
    const char* what;
    std::string_view from;
    std::string_view to;
    std::string bytes;
    friend void PrintTo(const DeclinedCase& c, std::ostream* os) { *os << c.what; }
};

std::optional<std::string> TableConversion(const DeclinedCase& c)
{
    if (c.from == "UTF-16LE" || c.from == "UTF-16BE")
        return Utf16ToGb18030Fast(c.bytes, c.from == "UTF-16BE");
    if (c.to == "UTF-16LE" || c.to == "UTF-16BE")
        return Gb18030ToUtf16Fast(c.bytes, c.to == "UTF-16BE");
    return c.from == "BIG5" ? Big5ToGb18030Fast(c.bytes) : Gb18030ToBig5Fast(c.bytes);
}

std::string_view IcuName(std::string_view name)
{
    return name == "UTF-16LE" ? kIcuUtf16Le
        : name == "UTF-16BE"  ? kIcuUtf16Be
        : name == "BIG5"      ? kIcuBig5
                              : kIcuGb18030;
}

class DeclinedInput : public ::testing::TestWithParam<DeclinedCase> { };

TEST_P(DeclinedInput, GoesToTheGeneralConverter)
{
    const DeclinedCase& c = GetParam();
    EXPECT_FALSE(TableConversion(c).has_value());
    const std::string icu = ConvertCharset(c.bytes, IcuName(c.from), IcuName(c.to));
    EXPECT_FALSE(icu.empty());
    EXPECT_EQ(ConvertCharset(c.bytes, c.from, c.to), icu);
}

INSTANTIATE_TEST_SUITE_P(Damaged, DeclinedInput,
    ::testing::Values(DeclinedCase{"odd byte count", "UTF-16LE", "GB18030", std::string("A\0B", 3)},
        DeclinedCase{"odd byte count, BE", "UTF-16BE", "GB18030", std::string("\0A\0", 3)},
        DeclinedCase{"high surrogate at the end", "UTF-16LE", "GB18030", std::string("A\0\x3D\xD8", 4)},
        DeclinedCase{"high surrogate before a letter", "UTF-16LE", "GB18030",
            std::string("\x3D\xD8"
                        "A\0",
                4)},
        DeclinedCase{"low surrogate alone", "UTF-16BE", "GB18030", std::string("\xDE\x00\0A", 4)},
        DeclinedCase{"surrogates the wrong way round", "UTF-16LE", "GB18030", std::string("\x00\xDE\x3D\xD8", 4)},
        DeclinedCase{"Big5 lead byte at the end", "BIG5", "GB18030", "a\xA4"},
        DeclinedCase{"Big5 lead byte before ASCII", "BIG5", "GB18030",
            "\xA4"
            "0"},
        DeclinedCase{"Big5 code with no character", "BIG5", "GB18030", "\xA3\xC0"},
        DeclinedCase{"GB18030 lead byte at the end", "GB18030", "UTF-16LE", "a\xD6"},
        DeclinedCase{"GB18030 byte 80", "GB18030", "UTF-16BE",
            "\x80"
            "a"},
        DeclinedCase{"GB18030 four-byte code cut short", "GB18030", "UTF-16LE", "\x81\x30\x81"},
        DeclinedCase{"GB18030 four-byte code past U+10FFFF", "GB18030", "UTF-16LE", "\xE3\x32\x9A\x36"},
        DeclinedCase{"a character Big5 lacks", "GB18030", "BIG5",
            "\xB1\xEA" // 标
            "a"},
        DeclinedCase{"a character above the BMP to Big5", "GB18030", "BIG5", "\x94\x39\xFC\x36"},
        DeclinedCase{"GB18030 lead byte at the end to Big5", "GB18030", "BIG5", "\xA4\xA4\xD6"}),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string_view(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(TableConversions, EmptyInputGivesEmptyText)
{
    EXPECT_EQ(Utf16ToGb18030Fast("", false), "");
    EXPECT_EQ(Gb18030ToUtf16Fast("", true), "");
    EXPECT_EQ(Big5ToGb18030Fast(""), "");
    EXPECT_EQ(Gb18030ToBig5Fast(""), "");
    for (const char* charset : {"UTF-16LE", "UTF-16BE", "BIG5"}) {
        EXPECT_EQ(ConvertCharset("", charset, kInternalCharset), "") << charset;
        EXPECT_EQ(ConvertCharset("", kInternalCharset, charset), "") << charset;
    }
}

} // namespace
