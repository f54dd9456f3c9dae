// JSON as the stand-in reads a client's body and writes its answers (as PHP's json_encode does).
#include "wordpress/sandbox/wp_sandbox_values.h"

#include "text/json_writer.h"
#include "text/number_text.h"

#include <cstdlib>

namespace kc::wordpress::sandbox {
// The stand-in reads bodies with a reader of its own, not the back end's: a fault shared by both would hide itself.
namespace {

// Read compares the nesting against this before it reads anything. The root is at depth 0 and each
// array or object adds one, so a value at depth 128 is still read, while one at depth 129 fails
// the whole document.
constexpr int kMostDepth = 128; // deeper documents are no client's: refused rather than recursed into

// A recursive-descent reader over a borrowed string_view, so the text must outlive the reader.
// m_at is its only state and only moves forward. Every helper returns false at the first malformed
// byte, and the caller then gives up, leaving its output partly filled.
class JsonReader {
public:
    explicit JsonReader(std::string_view text)
        : m_text(text)
    {
    }

    // Reads one value and then requires that nothing but whitespace is left, so "1 2" or "{}x"
    // fail even though their first value is well formed.
    bool Document(Value& out)
    {
        if (!Read(out, 0))
            return false;
        Blanks();
        return m_at == m_text.size();
    }

private:
    // Skips only the four JSON whitespace characters; any other control byte is left for the next
    // token to reject.
    void Blanks()
    {
        while (m_at < m_text.size()
            && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    // Advances only on an exact match, so Read can try true, false and null one after another from
    // the same position. substr clips at the end of the text, so a truncated "tru" compares
    // unequal instead of reading past the end.
    bool Literal(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    bool Hex4(std::uint32_t& value)
    {
        if (m_at + 4 > m_text.size())
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = text::HexDigitValue(m_text[m_at++]);
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // Expects m_at on the opening quote and appends decoded characters to out, without clearing
    // it, up to the closing quote. Raw bytes below 0x20 are refused; every other byte, UTF-8
    // included, is copied unchanged. Running off the end before a closing quote fails.
    bool String(std::string& out)
    {
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            return false;
        ++m_at;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size())
                return false;
            const char escape = m_text[m_at++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t point = 0;
                if (!Hex4(point))
                    return false;
                if (point >= 0xD800 && point < 0xDC00 && m_text.substr(m_at, 2) == "\\u") {
                    m_at += 2;
                    std::uint32_t low = 0;
                    if (!Hex4(low))
                        return false;
                    if (low >= 0xDC00 && low < 0xE000)
                        point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, point);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    // Takes the longest run of digits, '.', 'e' and 'E' after an optional minus, and accepts a
    // sign only once one of those has been seen. For "-12e+3" the '+' is kept because the 'e' came
    // first. A lone "-" has no digit and fails.
    bool Number(Value& out)
    {
        const size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-')
            ++m_at;
        bool digits = false;
        bool fraction = false;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c >= '0' && c <= '9') {
                digits = true;
            } else if (c == '.' || c == 'e' || c == 'E' || ((c == '+' || c == '-') && fraction)) {
                fraction = true;
            } else {
                break;
            }
            ++m_at;
        }
        if (!digits)
            return false;
        // Both kinds keep the spelling they were written with: a double is later rebuilt from this
        // text, and an int carries strtoll's value beside it.
        const std::string written(m_text.substr(start, m_at - start));
        if (fraction) {
            out.kind = Value::Kind::kDouble;
            out.text = written;
        } else {
            out.kind = Value::Kind::kInt;
            out.number = std::strtoll(written.c_str(), nullptr, 10);
            out.text = written;
        }
        return true;
    }

    // Dispatches on the first non-blank character. Braces and brackets recurse with depth + 1, a
    // quote reads a string, then the three literals are tried, and anything else is read as a
    // number, which fails when no digit follows.
    bool Read(Value& out, int depth)
    {
        if (depth > kMostDepth)
            return false;
        Blanks();
        if (m_at >= m_text.size())
            return false;
        const char c = m_text[m_at];
        if (c == '{') {
            ++m_at;
            // Members stay in document order; a repeated name is appended again rather than
            // replacing the earlier member.
            out.kind = Value::Kind::kStruct;
            Blanks();
            // An empty object is accepted only straight after the brace. After a comma a name must
            // follow, so {"a":1,} fails in String.
            if (m_at < m_text.size() && m_text[m_at] == '}') {
                ++m_at;
                return true;
            }
            while (true) {
                Blanks();
                std::string name;
                if (!String(name))
                    return false;
                Blanks();
                if (m_at >= m_text.size() || m_text[m_at] != ':')
                    return false;
                ++m_at;
                Value member;
                if (!Read(member, depth + 1))
                    return false;
                out.members.emplace_back(std::move(name), std::move(member));
                Blanks();
                if (m_at < m_text.size() && m_text[m_at] == ',') {
                    ++m_at;
                    continue;
                }
                if (m_at < m_text.size() && m_text[m_at] == '}') {
                    ++m_at;
                    return true;
                }
                return false;
            }
        }
        if (c == '[') {
            ++m_at;
            out.kind = Value::Kind::kArray;
            Blanks();
            // Likewise "[]" is accepted, but "[1,]" fails, because a value must follow the comma.
            if (m_at < m_text.size() && m_text[m_at] == ']') {
                ++m_at;
                return true;
            }
            while (true) {
                Value item;
                if (!Read(item, depth + 1))
                    return false;
                out.items.push_back(std::move(item));
                Blanks();
                if (m_at < m_text.size() && m_text[m_at] == ',') {
                    ++m_at;
                    continue;
                }
                if (m_at < m_text.size() && m_text[m_at] == ']') {
                    ++m_at;
                    return true;
                }
                return false;
            }
        }
        if (c == '"') {
            out.kind = Value::Kind::kString;
            return String(out.text);
        }
        if (Literal("true")) {
            out = Value::Bool(true);
            return true;
        }
        if (Literal("false")) {
            out = Value::Bool(false);
            return true;
        }
        if (Literal("null")) {
            out = Value::Null();
            return true;
        }
        return Number(out);
    }

    std::string_view m_text;
    size_t m_at = 0;
};

// Walks a Value depth first and hands each node to the JsonWriter. kDateTime is written as its
// text and kBase64 as the encoded form of its bytes, so both come back from ParseJson as plain
// strings.
void Write(text::JsonWriter& json, const Value& value)
{
    switch (value.kind) {
    case Value::Kind::kNull:
        json.Null();
        break;
    case Value::Kind::kBool:
        json.Bool(value.truth);
        break;
    case Value::Kind::kInt:
        json.Number(value.number);
        break;
    case Value::Kind::kDouble:
        // The double is rebuilt from its stored spelling, so what is written is whatever strtod
        // makes of that text.
        json.Number(std::strtod(value.text.c_str(), nullptr));
        break;
    case Value::Kind::kString:
    case Value::Kind::kDateTime:
        json.String(value.text);
        break;
    case Value::Kind::kBase64:
        json.String(EncodeBase64(value.text));
        break;
    case Value::Kind::kArray:
        json.BeginArray();
        for (const Value& item : value.items)
            Write(json, item);
        json.EndArray();
        break;
    case Value::Kind::kStruct:
        json.BeginObject();
        for (const auto& [name, member] : value.members) {
            json.Key(name);
            Write(json, member);
        }
        json.EndObject();
        break;
    }
}

// ---- XML-RPC ----

} // namespace

// Resets out first, so after a failed parse the caller finds a partly read value rather than its
// old one. The result is false on malformed or trailing text.
bool ParseJson(std::string_view json, Value& out)
{
    out = Value();
    JsonReader reader(json);
    return reader.Document(out);
}

// Lets JsonWriter produce the JSON and then rewrites its output byte by byte. With
// unescapedUnicode set, only the slash escaping is applied.
std::string WriteJson(const Value& value, bool unescapedUnicode)
{
    text::JsonWriter json;
    Write(json, value);
    // PHP's json_encode, which WordPress answers with: "/" as "\/", every other character than ASCII as \uXXXX
    // (UTF-16 units). Both occur only inside strings, so the whole text may be walked.
    std::string out;
    const std::string& written = json.Text();
    // Escapes only ever lengthen the text, so a quarter more than the written size is reserved up
    // front.
    out.reserve(written.size() + written.size() / 4);
    static const char kHex[] = "0123456789abcdef";
    const auto unit = [&out](std::uint32_t code) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(code >> shift) & 0x0F];
    };
    for (size_t i = 0; i < written.size();) {
        const auto byte = static_cast<unsigned char>(written[i]);
        if (byte == '/') {
            out += "\\/";
            ++i;
            continue;
        }
        if (byte < 0x80 || unescapedUnicode) {
            out += written[i++];
            continue;
        }
        // The lead byte gives the sequence length: four bytes from 0xF0 up, three from 0xE0 up,
        // otherwise two. Its low 3, 4 or 5 bits start the code point, and each continuation byte
        // adds six more bits. "é" as C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        std::uint32_t point = byte & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
        for (size_t k = 1; k < length && i + k < written.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(written[i + k]) & 0x3F);
        i += length;
        if (point >= 0x10000) {
            point -= 0x10000;
            unit(0xD800 + (point >> 10));
            unit(0xDC00 + (point & 0x3FF));
        } else {
            unit(point);
        }
    }
    return out;
}

} // namespace kc::wordpress::sandbox
