// Control characters from outside shown as escapes on terminals and in logs, everything else kept.
#include "text/control_chars.h"
#include "text/literal.h"

#include <gtest/gtest.h>

namespace {

using kc::text::EscapeControlCharacters;
using kc::text::EscapeControlCharactersUtf8;
using kc::text::FromUtf8;

TEST(ControlCharacters, AreEscapedAndEverythingElseStays)
{
    struct Case {
        const char* name;
        const char* utf8; // the text, as UTF-8
        const char* internal; // what the log shows (internal text escapes)
        const char* terminal; // what standard output shows
    };
    const Case cases[] = {
        {"a category name that retitles and clears the terminal", "分类\x1b]0;pwned\x07\x1b[2J",
            "分类\\x1b]0;pwned\\x07\\x1b[2J", "分类\\u001b]0;pwned\\u0007\\u001b[2J"},
        {"tab and line breaks stay", "a\tb\r\nc\nd", "a\tb\r\nc\nd", "a\tb\r\nc\nd"},
        {"a lone CR and DEL", "a\rb\x7f", "a\\x0db\\x7f", "a\\u000db\\u007f"},
        {"C1 controls",
            "x\xc2\x9b"
            "31m\xc2\x85y",
            "x\\u009b31m\\u0085y", "x\\u009b31m\\u0085y"},
        {"bidirectional overrides and isolates", "abc\xe2\x80\xaegpj.exe\xe2\x81\xa6z\xe2\x80\x8f",
            "abc\\u202egpj.exe\\u2066z\\u200f", "abc\\u202egpj.exe\\u2066z\\u200f"},
        {"Chinese, full-width and four-byte characters", "中文（全角）€𠀀", "中文（全角）€𠀀", "中文（全角）€𠀀"},
    };
    for (const Case& c : cases) {
        // The expected internal text also goes through FromUtf8, so the comparison is made in the
        // internal charset.
        EXPECT_EQ(EscapeControlCharacters(FromUtf8(c.utf8)), FromUtf8(c.internal)) << c.name;
        EXPECT_EQ(EscapeControlCharactersUtf8(c.utf8), c.terminal) << c.name;
    }
}

TEST(ControlCharacters, AnIncompleteCharacterAtTheEndIsKeptForTheNextPiece)
{
    // Counts the trailing bytes that begin a UTF-8 sequence still missing continuation bytes, so a
    // writer working in pieces can hold them back. A finished sequence gives 0, even after other
    // text.
    EXPECT_EQ(kc::text::IncompleteUtf8Tail("ab"), 0u);
    EXPECT_EQ(kc::text::IncompleteUtf8Tail("a\xe4"), 1u);
    EXPECT_EQ(kc::text::IncompleteUtf8Tail("a\xe4\xb8"), 2u);
    EXPECT_EQ(kc::text::IncompleteUtf8Tail("a\xe4\xb8\xad"), 0u);
    EXPECT_EQ(kc::text::IncompleteUtf8Tail("\xf0\xa0\x80"), 3u);
}

} // namespace
