// XML-RPC calls written and answers read: a small reader of just the elements a methodResponse holds.
#include "wordpress/xml_rpc.h"

#include <cstdlib>
#include <string>

namespace kc::wordpress {
namespace {

// Each struct member or array item adds one level. ReadValueBody fails beyond this depth, which
// bounds the recursion.
constexpr int kMostDepth = 64; // nesting an answer may have; deeper is no answer of ours

// Escapes &, <, > and " for element text. The apostrophe stays as it is, since element text needs
// no escape for it.
std::string Escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control characters other than tab and line breaks have no place in XML 1.0.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                continue;
            out += c;
        }
    }
    return out;
}

// Writes one code point as UTF-8 in 1 to 4 bytes. Example: U+00E9 is below 0x800 and gives 0xC3
// 0xA9. Points from 0x110000 up write nothing.
void AppendUtf8(std::string& out, uint32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x110000) {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// The text of an element with its entities and CDATA sections decoded.
std::string Unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Walks byte by byte: CDATA contents are copied raw, entities are decoded, and everything else
    // is copied as is.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 9) == "<![CDATA[") {
            const size_t end = text.find("]]>", i + 9);
            out += text.substr(i + 9, end == std::string_view::npos ? std::string_view::npos : end - i - 9);
            // An unclosed CDATA section takes the rest of the text as its content.
            if (end == std::string_view::npos)
                break;
            // i lands on the last '>' of "]]>", and the loop's ++i steps past it.
            i = end + 2;
            continue;
        }
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t semi = text.find(';', i);
        // An '&' with no ';' within the next 10 bytes is kept literally; "AT&T rocks" stays
        // unchanged.
        if (semi == std::string_view::npos || semi - i > 10) {
            out += text[i];
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            // Numeric references decode to UTF-8: "&#65;" and "&#x41;" both give "A". Empty
            // digits, trailing junk, 0, or a point past 0x10FFFF keep the reference text as it
            // was.
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            char* end = nullptr;
            const unsigned long point = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            if (digits.empty() || *end != '\0' || point == 0 || point > 0x10FFFF) {
                out += text.substr(i, semi - i + 1);
            } else {
                AppendUtf8(out, static_cast<uint32_t>(point));
            }
        } else {
            out += text.substr(i, semi - i + 1);
        }
        // i moves to the ';', so the loop's ++i continues after the reference.
        i = semi;
    }
    return out;
}

// A reader over the answer's elements: tags, their text, nothing else of XML (no attributes are needed).
class Reader {
public:
    // The reader only views the text, so the caller's buffer must outlive it. m_at is the single
    // cursor that every method moves forward.
    explicit Reader(std::string_view xml)
        : m_xml(xml)
    {
    }

    // Skips the declaration, comments and white space; true when an element starts at the cursor.
    bool AtElement()
    {
        // This loops because a declaration may be followed by comments and more blanks. An
        // unclosed declaration or comment means there is no element.
        for (;;) {
            while (m_at < m_xml.size() && IsBlank(m_xml[m_at]))
                ++m_at;
            if (m_xml.substr(m_at, 2) == "<?" || m_xml.substr(m_at, 4) == "<!--") {
                const std::string_view close = m_xml.substr(m_at, 2) == "<?" ? "?>" : "-->";
                const size_t end = m_xml.find(close, m_at);
                if (end == std::string_view::npos)
                    return false;
                m_at = end + close.size();
                continue;
            }
            // An end tag ("</") is not an element start. This is what lets the loops over struct
            // members and array items stop at the enclosing end tag.
            return m_at < m_xml.size() && m_xml[m_at] == '<' && m_xml.substr(m_at, 2) != "</";
        }
    }

    // Reads a start tag: its name, and whether it closed itself ("<nil/>").
    bool Open(std::string& name, bool& empty)
    {
        if (!AtElement())
            return false;
        // The tag runs to the first '>'. Only the part before the first blank becomes the name, so
        // "<value type=x>" reads as "value".
        const size_t end = m_xml.find('>', m_at);
        if (end == std::string_view::npos)
            return false;
        std::string_view tag = m_xml.substr(m_at + 1, end - m_at - 1);
        empty = !tag.empty() && tag.back() == '/';
        if (empty)
            tag.remove_suffix(1);
        const size_t blank = tag.find_first_of(" \t\r\n");
        name = std::string(tag.substr(0, blank));
        m_at = end + 1;
        return !name.empty();
    }

    // Reads up to the end tag of name; text receives what lies before it (raw).
    bool TextUntilClose(std::string_view name, std::string& text)
    {
        // The text is taken raw up to the matching end tag; entities and CDATA are decoded later
        // by Unescaped.
        const std::string close = "</" + std::string(name) + ">";
        size_t end = m_at;
        // CDATA may hold "</…>": the end tag is the first one outside such a section.
        for (;;) {
            const size_t cdata = m_xml.find("<![CDATA[", end);
            const size_t found = m_xml.find(close, end);
            if (found == std::string_view::npos)
                return false;
            // A CDATA section before the candidate end tag is skipped whole and the search
            // restarts after it. This way a "</string>" inside CDATA is not taken as the element's
            // end.
            if (cdata != std::string_view::npos && cdata < found) {
                const size_t cdataEnd = m_xml.find("]]>", cdata);
                if (cdataEnd == std::string_view::npos)
                    return false;
                end = cdataEnd + 3;
                continue;
            }
            text = std::string(m_xml.substr(m_at, found - m_at));
            m_at = found + close.size();
            return true;
        }
    }

    // Skips blanks and then requires the exact end tag; on failure only the blanks have been
    // consumed.
    bool Close(std::string_view name)
    {
        while (m_at < m_xml.size() && IsBlank(m_xml[m_at]))
            ++m_at;
        const std::string close = "</" + std::string(name) + ">";
        if (m_xml.substr(m_at, close.size()) != close)
            return false;
        m_at += close.size();
        return true;
    }

    // True when an end tag follows the blanks; it consumes only the blanks.
    bool AtClose()
    {
        while (m_at < m_xml.size() && IsBlank(m_xml[m_at]))
            ++m_at;
        return m_xml.substr(m_at, 2) == "</";
    }

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    std::string_view m_xml;
    size_t m_at = 0;
};

// Declared ahead because ReadValue and ReadValueBody call each other for nested values.
bool ReadValue(Reader& reader, XmlRpcValue& value, int depth);

// The inside of <value>: a typed element, or bare text (a string).
bool ReadValueBody(Reader& reader, XmlRpcValue& value, int depth)
{
    // Nesting beyond kMostDepth fails the whole answer instead of recursing further.
    if (depth > kMostDepth)
        return false;
    // A <value> may hold bare text with no type element; it is read as a string.
    if (!reader.AtElement()) {
        std::string text;
        if (!reader.TextUntilClose("value", text))
            return false;
        value.kind = XmlRpcValue::Kind::kString;
        value.text = Unescaped(text);
        return true;
    }
    std::string type;
    bool empty = false;
    if (!reader.Open(type, empty))
        return false;
    if (type == "struct") {
        value.kind = XmlRpcValue::Kind::kStruct;
        // Members are read until the next thing is not an element start, which is the struct's end
        // tag. "<struct/>" gives an empty struct.
        while (!empty && reader.AtElement()) {
            std::string member;
            bool memberEmpty = false;
            if (!reader.Open(member, memberEmpty) || member != "member" || memberEmpty)
                return false;
            std::string nameTag;
            bool nameEmpty = false;
            std::string name;
            if (!reader.Open(nameTag, nameEmpty) || nameTag != "name")
                return false;
            // "<name/>" gives a member with an empty name.
            if (!nameEmpty && !reader.TextUntilClose("name", name))
                return false;
            XmlRpcValue inner;
            if (!ReadValue(reader, inner, depth + 1) || !reader.Close("member"))
                return false;
            // Member order and duplicate names are kept; Member() later returns the first one of a
            // name.
            value.members.emplace_back(Unescaped(name), std::move(inner));
        }
    } else if (type == "array") {
        value.kind = XmlRpcValue::Kind::kArray;
        if (!empty) {
            std::string data;
            bool dataEmpty = false;
            // A non-empty array must hold a <data> element, and its items are read until data's
            // end tag.
            if (!reader.Open(data, dataEmpty) || data != "data")
                return false;
            while (!dataEmpty && reader.AtElement()) {
                XmlRpcValue inner;
                if (!ReadValue(reader, inner, depth + 1))
                    return false;
                value.items.push_back(std::move(inner));
            }
            if (!dataEmpty && !reader.Close("data"))
                return false;
        }
    } else {
        std::string text;
        if (!empty && !reader.TextUntilClose(type, text))
            return false;
        // Scalar text is decoded once here. Base64 text is then turned into raw bytes, so for
        // kBase64 the text field holds bytes.
        text = Unescaped(text);
        if (type == "int" || type == "i4" || type == "i8")
            value.kind = XmlRpcValue::Kind::kInt;
        else if (type == "boolean")
            value.kind = XmlRpcValue::Kind::kBool;
        else if (type == "double")
            value.kind = XmlRpcValue::Kind::kDouble;
        else if (type == "base64") {
            value.kind = XmlRpcValue::Kind::kBase64;
            text = DecodeBase64(text);
        } else if (type == "dateTime.iso8601")
            value.kind = XmlRpcValue::Kind::kDateTime;
        else if (type == "nil")
            value.kind = XmlRpcValue::Kind::kNil;
        else
            value.kind = XmlRpcValue::Kind::kString;
        value.text = std::move(text);
        empty = true; // the typed element is read whole
    }
    // Only struct and array still have their own end tag open at this point; scalars consumed
    // theirs in TextUntilClose.
    if (!empty && (type == "struct" || type == "array") && !reader.Close(type))
        return false;
    return reader.Close("value");
}

bool ReadValue(Reader& reader, XmlRpcValue& value, int depth)
{
    std::string name;
    bool empty = false;
    // "<value/>" gives an empty string without reading further.
    if (!reader.Open(name, empty) || name != "value")
        return false;
    if (empty) {
        value.kind = XmlRpcValue::Kind::kString;
        return true;
    }
    return ReadValueBody(reader, value, depth);
}

// int, boolean and double texts are written unescaped; Int and Bool fill them with digits only.
// String and date texts are escaped, and base64 bytes are encoded here.
void WriteValue(std::string& out, const XmlRpcValue& value)
{
    out += "<value>";
    switch (value.kind) {
    case XmlRpcValue::Kind::kString:
        out += "<string>" + Escaped(value.text) + "</string>";
        break;
    case XmlRpcValue::Kind::kInt:
        out += "<int>" + value.text + "</int>";
        break;
    case XmlRpcValue::Kind::kBool:
        out += "<boolean>" + value.text + "</boolean>";
        break;
    case XmlRpcValue::Kind::kDouble:
        out += "<double>" + value.text + "</double>";
        break;
    case XmlRpcValue::Kind::kBase64:
        out += "<base64>" + EncodeBase64(value.text) + "</base64>";
        break;
    case XmlRpcValue::Kind::kDateTime:
        out += "<dateTime.iso8601>" + Escaped(value.text) + "</dateTime.iso8601>";
        break;
    case XmlRpcValue::Kind::kNil:
        out += "<nil/>";
        break;
    case XmlRpcValue::Kind::kStruct:
        out += "<struct>";
        for (const auto& [name, member] : value.members) {
            out += "<member><name>" + Escaped(name) + "</name>";
            WriteValue(out, member);
            out += "</member>";
        }
        out += "</struct>";
        break;
    case XmlRpcValue::Kind::kArray:
        out += "<array><data>";
        for (const XmlRpcValue& item : value.items)
            WriteValue(out, item);
        out += "</data></array>";
        break;
    }
    out += "</value>";
}

} // namespace

// Sets only the text; kind stays at the struct's default.
XmlRpcValue XmlRpcValue::String(std::string_view utf8)
{
    XmlRpcValue value;
    value.text = std::string(utf8);
    return value;
}

// The number is stored as decimal text: Int(42) holds "42", the form WriteValue writes and
// Number() reads back.
XmlRpcValue XmlRpcValue::Int(int64_t number)
{
    XmlRpcValue value;
    value.kind = Kind::kInt;
    value.text = std::to_string(number);
    return value;
}

// Stored as "1" or "0"; Truth() accepts "1" or "true".
XmlRpcValue XmlRpcValue::Bool(bool truth)
{
    XmlRpcValue value;
    value.kind = Kind::kBool;
    value.text = truth ? "1" : "0";
    return value;
}

// Holds the raw bytes; WriteValue encodes them to base64 only when the call is written.
XmlRpcValue XmlRpcValue::Base64(std::string_view bytes)
{
    XmlRpcValue value;
    value.kind = Kind::kBase64;
    value.text = std::string(bytes);
    return value;
}

XmlRpcValue XmlRpcValue::Struct(std::vector<std::pair<std::string, XmlRpcValue>> members)
{
    XmlRpcValue value;
    value.kind = Kind::kStruct;
    value.members = std::move(members);
    return value;
}

XmlRpcValue XmlRpcValue::Array(std::vector<XmlRpcValue> items)
{
    XmlRpcValue value;
    value.kind = Kind::kArray;
    value.items = std::move(items);
    return value;
}

// A linear search that returns the first member with that name. It returns nullptr when the name
// is absent, and for values built without members.
const XmlRpcValue* XmlRpcValue::Member(std::string_view name) const
{
    for (const auto& [memberName, member] : members) {
        if (memberName == name)
            return &member;
    }
    return nullptr;
}

// A missing member gives an empty string, the same result as a member whose text is empty.
std::string XmlRpcValue::Text(std::string_view name) const
{
    const XmlRpcValue* member = Member(name);
    return member ? member->text : std::string();
}

// Reads a leading decimal number as strtoll does, after any leading blanks. No digits gives 0, so
// "abc" and "0" both read as 0.
int64_t XmlRpcValue::Number() const
{
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str() ? number : 0;
}

// Only "1" and "true" are true; "TRUE" or "yes" read as false.
bool XmlRpcValue::Truth() const
{
    return text == "1" || text == "true";
}

// Every parameter becomes <param><value>…</value></param>, in order; the method name is escaped
// like text.
std::string XmlRpcCall(std::string_view method, const std::vector<XmlRpcValue>& params)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodCall><methodName>";
    out += Escaped(method);
    out += "</methodName><params>";
    for (const XmlRpcValue& param : params) {
        out += "<param>";
        WriteValue(out, param);
        out += "</param>";
    }
    out += "</params></methodCall>\n";
    return out;
}

// Any answer not shaped like a methodResponse leaves both ok and fault false, which callers treat
// as no answer.
XmlRpcAnswer ParseXmlRpcAnswer(std::string_view xml)
{
    XmlRpcAnswer answer;
    Reader reader(xml);
    std::string name;
    bool empty = false;
    if (!reader.Open(name, empty) || name != "methodResponse" || empty)
        return answer;
    // The second element must be fault or params. An empty "<params/>" counts as no answer.
    if (!reader.Open(name, empty) || empty)
        return answer;
    if (name == "fault") {
        XmlRpcValue fault;
        if (!ReadValue(reader, fault, 0) || !reader.Close("fault"))
            return answer;
        answer.fault = true;
        // A fault without a faultCode member keeps faultCode at its default.
        if (const XmlRpcValue* code = fault.Member("faultCode"))
            answer.faultCode = static_cast<int>(code->Number());
        answer.faultString = fault.Text("faultString");
        return answer;
    }
    if (name != "params")
        return answer;
    if (!reader.Open(name, empty) || name != "param" || empty)
        return answer;
    // Only the first param is read; nothing after its end tag is checked.
    if (!ReadValue(reader, answer.value, 0) || !reader.Close("param"))
        return answer;
    answer.ok = true;
    return answer;
}

// Encodes each three bytes as four characters and pads the end: "Ma" gives "TWE=", and "M" gives
// "TQ==".
std::string EncodeBase64(std::string_view bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // The condition i + 2 < size keeps only whole groups of three in the loop. The 1 or 2 bytes
    // left over go to the padded tail.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16)
            | (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8)
            | static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    if (i < bytes.size()) {
        uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Decodes six bits per character and emits a byte each time 8 bits have gathered. '=' and
// whitespace are skipped wherever they appear; any other character makes the whole result empty.
std::string DecodeBase64(std::string_view text)
{
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= 'A' && c <= 'Z')
            digit = c - 'A';
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            digit = c - '0' + 52;
        else if (c == '+')
            digit = 62;
        else if (c == '/')
            digit = 63;
        else if (c == '=' || c == ' ' || c == '\r' || c == '\n' || c == '\t')
            continue;
        else
            return {};
        // Each output byte takes the 8 bits just above the pending count, so bits shifted out of
        // the 32-bit buffer are never needed. Example: "TWE=" gathers 18 bits, emits "M" and "a",
        // and drops the 2 leftover bits.
        buffer = (buffer << 6) | static_cast<uint32_t>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

} // namespace kc::wordpress
