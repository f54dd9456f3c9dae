// Long text work on the GUI thread lets window events run now and then, never once per byte.
#include "platform/event_pump.h"
#include "text/entities.h"
#include "text/html_reader.h"
#include "text/tag_shield.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// The input is built by a function called inside the test, so the multi-megabyte texts exist only
// while their case runs. The work function runs the operation and ignores its result.
struct PumpCase {
    const char* name;
    std::function<std::string()> input;
    std::function<void(const std::string&)> work;
    friend void PrintTo(const PumpCase& c, std::ostream* os) { *os << c.name; }
};

class LongTextWork : public ::testing::TestWithParam<PumpCase> {
protected:
    // Clears the pump after each case, because the installed lambda holds a reference to a local
    // counter of the finished test.
    void TearDown() override { kc::platform::SetEventPump({}); }
};

TEST_P(LongTextWork, LetsEventsRunAtACoarseGrain)
{
    const PumpCase& c = GetParam();
    const std::string input = c.input();
    int pumps = 0;
    kc::platform::SetEventPump([&pumps] { ++pumps; });
    c.work(input);
    // At least two pumps shows events ran during the work, and the ceiling of one per thousand
    // input bytes shows they do not run per byte. Utf8Article is 349,525 copies of a 21-byte
    // piece, 7,340,025 bytes in all, so it must stay under 7,340 pumps.
    EXPECT_GE(pumps, 2) << c.name;
    EXPECT_LT(pumps, static_cast<int>(input.size() / 1000)) << c.name;
}

// Reserves once, so building each multi-megabyte input does not reallocate as it grows.
std::string Repeat(const std::string& piece, size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// 8 MB of UTF-8 article text: Chinese, ASCII and line breaks.
std::string Utf8Article()
{
    return Repeat("\xE4\xB8\xAD\xE6\x96\x87 text, \xE6\xA0\x87\xE9\xA2\x98\r\n", 8 * 1024 * 1024 / 24);
}

// The same in traditional characters (標題), which Big5 holds, as internal text.
std::string InternalTraditionalArticle()
{
    return kc::text::ConvertCharset(
        Repeat("\xE4\xB8\xAD\xE6\x96\x87 text, \xE6\xA8\x99\xE9\xA1\x8C\r\n", 8 * 1024 * 1024 / 24), "UTF-8",
        kc::text::kInternalCharset);
}

// The last argument names each instantiation after its case, so output reads
// GuiThread/LongTextWork.LetsEventsRunAtACoarseGrain/LoadTextOfBig5.
INSTANTIATE_TEST_SUITE_P(GuiThread, LongTextWork,
    ::testing::Values(PumpCase{"LoadTextOfUtf8", Utf8Article,
                          [](const std::string& bytes) { kc::text::LoadText({}, 0, nullptr, bytes); }},
        PumpCase{"LoadTextOfUtf16",
            [] {
                std::string bytes; // with the mark
                // The UTF-16 input comes from SaveText itself, so the load reads exactly what the
                // saver writes.
                kc::text::SaveText({}, InternalTraditionalArticle(), kc::text::kEncodingUtf16Le, &bytes);
                return bytes;
            },
            [](const std::string& bytes) { kc::text::LoadText({}, kc::text::kEncodingUtf16Le, nullptr, bytes); }},
        PumpCase{"LoadTextOfBig5",
            [] { return kc::text::ConvertCharset(InternalTraditionalArticle(), kc::text::kInternalCharset, "BIG5"); },
            [](const std::string& bytes) { kc::text::LoadText({}, kc::text::kEncodingBig5, nullptr, bytes); }},
        PumpCase{"SaveTextAsUtf16", InternalTraditionalArticle,
            [](const std::string& text) {
                std::string bytes;
                kc::text::SaveText({}, text, kc::text::kEncodingUtf16Be, &bytes);
            }},
        PumpCase{"SaveTextAsBig5", InternalTraditionalArticle,
            [](const std::string& text) {
                std::string bytes;
                kc::text::SaveText({}, text, kc::text::kEncodingBig5, &bytes);
            }},
        PumpCase{"LooksLikeUtf8", Utf8Article, [](const std::string& bytes) { kc::text::LooksLikeUtf8(bytes); }},
        PumpCase{"FindElementsOfRows",
            [] {
                // 100,000 rows of 48 bytes plus the table tags make about 4.8 MB, which allows
                // fewer than 4,800 pumps.
                return "<table>" + Repeat("<tr><td>row</td><td><a href=\"x\">x</a></td></tr>\n", 100000) + "</table>";
            },
            [](const std::string& html) {
                kc::text::HtmlReader reader;
                reader.FindElements(html, "tr");
            }},
        PumpCase{"ProtectOfTags", [] { return Repeat("<p class=\"a\">text</p>", 40000); },
            [](const std::string& text) {
                // Smaller inputs get tighter ceilings: 40,000 copies of a 21-byte paragraph make
                // 840,000 bytes, so fewer than 840 pumps.
                kc::text::TagShield shield;
                shield.Protect(text);
            }},
        PumpCase{"DecodeCommonEntitiesOfReferences", [] { return Repeat("&#20013;&#x6587; ", 40000); },
            [](const std::string& text) { kc::text::DecodeCommonEntities(text); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
