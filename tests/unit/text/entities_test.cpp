// Named and numeric character references decoded into internal text.
#include "text/entities.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Writes expectations as UTF-8 and turns them into the GB18030 bytes the decoder produces.
std::string G(const char* utf8)
{
    return kc::text::ConvertCharset(utf8, "UTF-8", "GB18030");
}

struct EntityCase {
    std::string input;
    std::string expected;
    const char* what;
    friend void PrintTo(const EntityCase& c, std::ostream* os) { *os << c.what; }
};

class DecodeCommonEntitiesCases : public ::testing::TestWithParam<EntityCase> { };

TEST_P(DecodeCommonEntitiesCases, Decodes)
{
    const EntityCase& c = GetParam();
    EXPECT_EQ(kc::text::DecodeCommonEntities(c.input), c.expected);
}

// The cases pin how decoded output is looked at again: "&amp;lt;" becomes "<", yet "&#38;#20013;"
// keeps its reference. A decoded ';' closes a reference before it, and a decoded '#' opens one
// after '&'. Code points above 0xFFFF come out as a single GB18030 character.
INSTANTIATE_TEST_SUITE_P(References, DecodeCommonEntitiesCases,
    ::testing::Values(EntityCase{"&#20013;&#x4e2d;&#X4E2D;", G("中中中"), "decimal and hexadecimal"},
        EntityCase{"a&NBSP;b&Nbsp;c", "a b c", "named, any case"},
        EntityCase{"&amp;lt;", "<", "escaped reference decoded twice"},
        EntityCase{"&prime;&Prime;", G("′′"), "prime and Prime both single prime"},
        EntityCase{"&lt;&gt;&quot;&amp;", "<>\"&", "markup characters"},
        EntityCase{"&ldquo;&hellip;&rdquo;&sim;&perp;&ndash;&oplus;", G("“…”～⊥–⊕"), "GBK punctuation"},
        EntityCase{"&#128512;", G("😀"), "beyond 16 bits kept whole"},
        EntityCase{"&#128512", "&#128512", "no semicolon"},
        EntityCase{"AT&#T rules; ok", "AT&#T rules; ok", "not a number: text kept"},
        EntityCase{"&#;&#x;&#0;&#55296;", "&#;&#x;", "empty bodies kept, zero and surrogate dropped"},
        EntityCase{"&#38;#20013;", "&#20013;", "decoded ampersand not decoded again"},
        EntityCase{"&#20013&#59;", G("中"), "decoded semicolon closes the reference before it"},
        EntityCase{"&&#35;20013;", G("中"), "decoded hash opens a reference"},
        EntityCase{"&unknown; & plain", "&unknown; & plain", "other text unchanged"}));

// 20,000 copies of a 14-byte piece make 280,000 bytes holding 40,000 references. The expected text
// is built alongside, with one x, one character and one '&' per copy.
TEST(DecodeCommonEntities, ManyReferencesInLargeText)
{
    std::string input;
    std::string expected;
    for (int k = 0; k < 20000; ++k) {
        input += "x&#20013;&amp;";
        expected += "x" + G("中") + "&";
    }
    EXPECT_EQ(kc::text::DecodeCommonEntities(input), expected);
}

TEST(EscapeHtml, EscapesTheFiveAndLeavesMultiByteCharactersWhole)
{
    // GBK trail bytes start at 0x40, above all five characters, so a character is never split.
    const std::string text = G("中") + "<a href=\"x\">Tom's & Jerry</a>";
    // Decoding the escaped text restores the original, so every entity EscapeHtml writes, &#039;
    // included, is one DecodeCommonEntities reads.
    const std::string escaped = kc::text::EscapeHtml(text);
    EXPECT_EQ(escaped, G("中") + "&lt;a href=&quot;x&quot;&gt;Tom&#039;s &amp; Jerry&lt;/a&gt;");
    EXPECT_EQ(kc::text::DecodeCommonEntities(escaped), text);
}

} // namespace
