// Rewrites an ECMAScript-3 pattern for PCRE2 (compiled with PCRE2_ALT_BSUX, which already reads
// \xHH and \uHHHH as ECMAScript does).
#include "text/regex_dialect.h"

#include "text/number_text.h"

#include <algorithm>
#include <cstdint>

namespace kc::text {
namespace {

// Letters that mean something after a backslash in ECMAScript 3; any other escaped letter is itself.
constexpr std::string_view kEscapeLetters = "dDwWsSbBfnrtvcxu";

// The vertical tab, and "." as ECMAScript knows it: any character but the four line terminators.
constexpr std::string_view kVerticalTab = "\\x0b";
constexpr std::string_view kAnyButLineTerminator = "[^\\n\\r\\u2028\\u2029]";
// A lone surrogate can never occur in text: outside a class it is a group that never matches, as a
// range end it is the nearest end that text can hold.
constexpr std::string_view kNeverMatches = "(?:(?!))";
constexpr std::string_view kBelowSurrogates = "\\uD7FF";
constexpr std::string_view kAboveSurrogates = "\\uE000";

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

size_t Utf8Length(std::string_view text, size_t pos)
{
    const auto b = static_cast<unsigned char>(text[pos]);
    const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - pos);
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The code unit of a \uHHHH escape at pos, or -1 when there is none.
int32_t CodeUnitAt(std::string_view pattern, size_t pos)
{
    if (pos + 6 > pattern.size() || pattern[pos] != '\\' || pattern[pos + 1] != 'u')
        return -1;
    int32_t value = 0;
    for (size_t k = 2; k < 6; ++k) {
        const int digit = HexDigitValue(pattern[pos + k]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

struct UnicodeEscape {
    int32_t codePoint = -1; // -1: none at this position
    size_t length = 0;
    bool loneSurrogate = false;
};

// A \uHHHH escape at pos, or two of them that form a surrogate pair.
UnicodeEscape UnicodeEscapeAt(std::string_view pattern, size_t pos)
{
    const int32_t unit = CodeUnitAt(pattern, pos);
    if (unit < 0)
        return {};
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        const int32_t low = CodeUnitAt(pattern, pos + 6);
        if (low >= 0xDC00 && low <= 0xDFFF)
            return {0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), 12, false};
    }
    return {unit, 6, unit >= 0xD800 && unit <= 0xDFFF};
}

class DialectWriter {
public:
    explicit DialectWriter(std::string_view pattern)
        : m_pattern(pattern)
    {
        m_out.reserve(pattern.size() + 16);
    }

    std::string Run()
    {
        while (m_pos < m_pattern.size()) {
            const char c = m_pattern[m_pos];
            if (c == '\\')
                Escape();
            else if (!m_inClass)
                Plain(c);
            else
                InClass(c);
        }
        return std::move(m_out);
    }

private:
    void Plain(char c)
    {
        if (c == '[') {
            m_inClass = true;
            m_haveAtom = false;
            m_rangeOpen = false;
            m_out.push_back('[');
            ++m_pos;
            if (m_pos < m_pattern.size() && m_pattern[m_pos] == '^') {
                m_out.push_back('^');
                ++m_pos;
            }
        } else if (c == '.') {
            m_out.append(kAnyButLineTerminator);
            ++m_pos;
        } else {
            CopyCharacter();
        }
    }

    void InClass(char c)
    {
        if (c == ']') {
            m_inClass = false;
            m_out.push_back(']');
            ++m_pos;
        } else if (c == '-') {
            m_out.push_back('-');
            ++m_pos;
            m_rangeOpen = m_haveAtom && m_pos < m_pattern.size() && m_pattern[m_pos] != ']';
            m_haveAtom = false;
        } else if (c == '[') {
            m_out.append("\\[");
            ++m_pos;
            Atom();
        } else {
            CopyCharacter();
        }
    }

    void Escape()
    {
        if (m_pos + 1 >= m_pattern.size()) {
            m_out.push_back('\\'); // a pattern ending in a backslash stays refused
            ++m_pos;
            return;
        }
        const char letter = m_pattern[m_pos + 1];
        if (letter == 'u') {
            const UnicodeEscape escape = UnicodeEscapeAt(m_pattern, m_pos);
            if (escape.codePoint >= 0) {
                UnicodeCharacter(escape);
                return;
            }
        }
        if (letter == 'v') {
            m_out.append(kVerticalTab);
            m_pos += 2;
        } else if (letter == 'c') {
            const bool control = m_pos + 2 < m_pattern.size() && IsAsciiLetter(m_pattern[m_pos + 2]);
            m_out.append(control ? m_pattern.substr(m_pos, 3) : std::string_view("\\\\c"));
            m_pos += control ? 3 : 2;
        } else if (IsAsciiLetter(letter)
            && (kEscapeLetters.find(letter) == std::string_view::npos || (m_inClass && letter == 'B'))) {
            m_out.push_back(letter);
            m_pos += 2;
        } else {
            m_out.push_back('\\');
            ++m_pos;
            CopyCharacter();
            return;
        }
        Atom();
    }

    void UnicodeCharacter(const UnicodeEscape& escape)
    {
        const size_t start = m_pos;
        m_pos += escape.length;
        if (!escape.loneSurrogate) {
            if (escape.codePoint >= 0x10000)
                AppendUtf8(m_out, static_cast<uint32_t>(escape.codePoint));
            else
                m_out.append(m_pattern.substr(start, escape.length));
            Atom();
            return;
        }
        if (!m_inClass) {
            m_out.append(kNeverMatches);
            return;
        }
        if (m_rangeOpen) {
            m_out.append(kBelowSurrogates);
            Atom();
            return;
        }
        const bool startsRange = m_pos + 1 < m_pattern.size() && m_pattern[m_pos] == '-' && m_pattern[m_pos + 1] != ']';
        if (!startsRange)
            return; // a lone surrogate in a class adds nothing to it
        const UnicodeEscape upper = UnicodeEscapeAt(m_pattern, m_pos + 1);
        if (upper.loneSurrogate) {
            m_pos += 1 + upper.length; // a range of surrogates only: nothing text can hold
            return;
        }
        m_out.append(kAboveSurrogates);
        Atom();
    }

    // Copies the character at the current position whole, however many bytes it has.
    void CopyCharacter()
    {
        const size_t length = Utf8Length(m_pattern, m_pos);
        m_out.append(m_pattern.substr(m_pos, length));
        m_pos += length;
        Atom();
    }

    // Notes that a class now holds one more item: the end of an open range, or a possible range start.
    void Atom()
    {
        if (!m_inClass)
            return;
        m_haveAtom = !m_rangeOpen;
        m_rangeOpen = false;
    }

    std::string_view m_pattern;
    std::string m_out;
    size_t m_pos = 0;
    bool m_inClass = false;
    bool m_haveAtom = false;
    bool m_rangeOpen = false;
};

} // namespace

std::string ToEngineDialect(std::string_view pattern)
{
    return DialectWriter(pattern).Run();
}

} // namespace kc::text
