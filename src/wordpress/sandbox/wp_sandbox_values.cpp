// The stand-in's value tree, its JSON and XML-RPC readers and writers, and the site's small codecs.
#include "wordpress/sandbox/wp_sandbox_values.h"

#include "text/json_writer.h"

#include <cstdlib>

namespace kc::wordpress::sandbox {
namespace {

constexpr int kMostDepth = 128; // deeper documents are no client's: refused rather than recursed into

void AppendUtf8(std::string& out, std::uint32_t point)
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

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// ---- JSON ----

class JsonReader {
public:
    explicit JsonReader(std::string_view text)
        : m_text(text)
    {
    }

    bool Document(Value& out)
    {
        if (!Read(out, 0))
            return false;
        Blanks();
        return m_at == m_text.size();
    }

private:
    void Blanks()
    {
        while (m_at < m_text.size()
            && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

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
            const int digit = HexDigit(m_text[m_at++]);
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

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
            out.kind = Value::Kind::kStruct;
            Blanks();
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

std::string XmlEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string XmlUnescaped(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 9) == "<![CDATA[") {
            const size_t end = text.find("]]>", i + 9);
            out += text.substr(i + 9, end == std::string_view::npos ? std::string_view::npos : end - i - 9);
            if (end == std::string_view::npos)
                break;
            i = end + 2;
            continue;
        }
        const size_t semi = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        if (semi == std::string_view::npos || semi - i > 10) {
            out += text[i];
            continue;
        }
        const std::string_view entity = text.substr(i + 1, semi - i - 1);
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.starts_with("#x") || entity.starts_with("#X"))
            AppendUtf8(
                out, static_cast<std::uint32_t>(std::strtoul(std::string(entity.substr(2)).c_str(), nullptr, 16)));
        else if (entity.starts_with("#"))
            AppendUtf8(
                out, static_cast<std::uint32_t>(std::strtoul(std::string(entity.substr(1)).c_str(), nullptr, 10)));
        else
            out.append(text.substr(i, semi - i + 1));
        i = semi;
    }
    return out;
}

// Walks the elements of a call: tags and the text between them.
class XmlReader {
public:
    explicit XmlReader(std::string_view xml)
        : m_xml(xml)
    {
    }

    // The next tag's name ("value", "/value", "nil/"), white space and text before it skipped into text.
    bool NextTag(std::string& name, std::string* textBefore = nullptr)
    {
        while (true) {
            const size_t open = FindTagStart(m_at);
            if (open == std::string_view::npos)
                return false;
            if (textBefore)
                *textBefore += m_xml.substr(m_at, open - m_at);
            if (m_xml.substr(open, 4) == "<!--") {
                const size_t end = m_xml.find("-->", open);
                if (end == std::string_view::npos)
                    return false;
                m_at = end + 3;
                continue;
            }
            const size_t close = m_xml.find('>', open);
            if (close == std::string_view::npos)
                return false;
            std::string_view tag = m_xml.substr(open + 1, close - open - 1);
            m_at = close + 1;
            if (tag.starts_with("?"))
                continue;
            const size_t space = tag.find_first_of(" \t\r\n");
            const bool selfClosing = tag.ends_with("/");
            name = std::string(
                tag.substr(0, space == std::string_view::npos ? tag.size() - (selfClosing ? 1 : 0) : space));
            if (selfClosing && name.back() != '/')
                name += '/';
            return true;
        }
    }

    // The raw text up to the closing tag of name (CDATA sections kept whole).
    bool TextUntil(std::string_view name, std::string& text)
    {
        const std::string closing = "</" + std::string(name) + ">";
        size_t at = m_at;
        while (true) {
            const size_t cdata = m_xml.find("<![CDATA[", at);
            const size_t end = m_xml.find(closing, at);
            if (end == std::string_view::npos)
                return false;
            if (cdata != std::string_view::npos && cdata < end) {
                const size_t cdataEnd = m_xml.find("]]>", cdata);
                if (cdataEnd == std::string_view::npos)
                    return false;
                at = cdataEnd + 3;
                continue;
            }
            text = XmlUnescaped(m_xml.substr(m_at, end - m_at));
            m_at = end + closing.size();
            return true;
        }
    }

private:
    size_t FindTagStart(size_t from) const
    {
        size_t at = from;
        while (true) {
            const size_t open = m_xml.find('<', at);
            if (open == std::string_view::npos || m_xml.substr(open, 9) != "<![CDATA[")
                return open;
            const size_t end = m_xml.find("]]>", open);
            if (end == std::string_view::npos)
                return std::string_view::npos;
            at = end + 3;
        }
    }

    std::string_view m_xml;
    size_t m_at = 0;
};

std::string Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// After "<value>": reads the value up to and including "</value>".
bool ReadXmlValue(XmlReader& reader, Value& out, int depth)
{
    if (depth > kMostDepth)
        return false;
    std::string tag;
    std::string before;
    if (!reader.NextTag(tag, &before))
        return false;
    if (tag == "/value") {
        out = Value::String(XmlUnescaped(before)); // no type element: a string
        return true;
    }
    std::string text;
    if (tag == "string") {
        if (!reader.TextUntil("string", text))
            return false;
        out = Value::String(text);
    } else if (tag == "string/") {
        out = Value::String("");
    } else if (tag == "int" || tag == "i4" || tag == "i8") {
        if (!reader.TextUntil(tag, text))
            return false;
        out = Value::Int(std::strtoll(Trim(text).c_str(), nullptr, 10));
    } else if (tag == "boolean") {
        if (!reader.TextUntil(tag, text))
            return false;
        out = Value::Bool(Trim(text) == "1");
    } else if (tag == "double") {
        if (!reader.TextUntil(tag, text))
            return false;
        out.kind = Value::Kind::kDouble;
        out.text = Trim(text);
    } else if (tag == "base64") {
        if (!reader.TextUntil(tag, text))
            return false;
        out.kind = Value::Kind::kBase64;
        if (!DecodeBase64(text, out.text))
            return false;
    } else if (tag == "dateTime.iso8601") {
        if (!reader.TextUntil(tag, text))
            return false;
        out = Value::DateTime(Trim(text));
    } else if (tag == "nil/") {
        out = Value::Null();
    } else if (tag == "array") {
        out = Value::Array();
        std::string next;
        if (!reader.NextTag(next))
            return false;
        if (next == "data") {
            while (reader.NextTag(next) && next == "value") {
                Value item;
                if (!ReadXmlValue(reader, item, depth + 1))
                    return false;
                out.items.push_back(std::move(item));
            }
            if (next != "/data" || !reader.NextTag(next))
                return false;
        }
        if (next != "/array")
            return false;
    } else if (tag == "struct") {
        out = Value::Struct();
        std::string next;
        while (reader.NextTag(next) && next == "member") {
            std::string name;
            if (!reader.NextTag(next) || next != "name" || !reader.TextUntil("name", name))
                return false;
            if (!reader.NextTag(next) || next != "value")
                return false;
            Value member;
            if (!ReadXmlValue(reader, member, depth + 1))
                return false;
            if (!reader.NextTag(next) || next != "/member")
                return false;
            out.members.emplace_back(Trim(name), std::move(member));
        }
        if (next != "/struct")
            return false;
    } else {
        return false;
    }
    std::string closing;
    return reader.NextTag(closing) && closing == "/value";
}

void WriteXmlValue(std::string& out, const Value& value)
{
    out += "<value>";
    switch (value.kind) {
    case Value::Kind::kNull:
        out += "<nil/>";
        break;
    case Value::Kind::kBool:
        out += std::string("<boolean>") + (value.truth ? "1" : "0") + "</boolean>";
        break;
    case Value::Kind::kInt:
        out += "<int>" + std::to_string(value.number) + "</int>";
        break;
    case Value::Kind::kDouble:
        out += "<double>" + value.text + "</double>";
        break;
    case Value::Kind::kString:
        out += "<string>" + XmlEscaped(value.text) + "</string>";
        break;
    case Value::Kind::kBase64:
        out += "<base64>" + EncodeBase64(value.text) + "</base64>";
        break;
    case Value::Kind::kDateTime:
        out += "<dateTime.iso8601>" + value.text + "</dateTime.iso8601>";
        break;
    case Value::Kind::kArray:
        out += "<array><data>\n";
        for (const Value& item : value.items) {
            WriteXmlValue(out, item);
            out += "\n";
        }
        out += "</data></array>";
        break;
    case Value::Kind::kStruct:
        out += "<struct>\n";
        for (const auto& [name, member] : value.members) {
            out += "  <member><name>" + XmlEscaped(name) + "</name>";
            WriteXmlValue(out, member);
            out += "</member>\n";
        }
        out += "</struct>";
        break;
    }
    out += "</value>";
}

bool IsUnreservedByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

} // namespace

Value Value::Bool(bool value)
{
    Value v;
    v.kind = Kind::kBool;
    v.truth = value;
    return v;
}

Value Value::Int(std::int64_t value)
{
    Value v;
    v.kind = Kind::kInt;
    v.number = value;
    v.text = std::to_string(value);
    return v;
}

Value Value::String(std::string_view utf8)
{
    Value v;
    v.kind = Kind::kString;
    v.text = std::string(utf8);
    return v;
}

Value Value::DateTime(std::string_view iso)
{
    Value v;
    v.kind = Kind::kDateTime;
    v.text = std::string(iso);
    return v;
}

Value Value::Array(std::vector<Value> items)
{
    Value v;
    v.kind = Kind::kArray;
    v.items = std::move(items);
    return v;
}

Value Value::Struct(std::vector<std::pair<std::string, Value>> members)
{
    Value v;
    v.kind = Kind::kStruct;
    v.members = std::move(members);
    return v;
}

const Value* Value::Member(std::string_view name) const
{
    if (kind != Kind::kStruct)
        return nullptr;
    for (const auto& [memberName, member] : members) {
        if (memberName == name)
            return &member;
    }
    return nullptr;
}

Value& Value::Add(std::string name, Value value)
{
    kind = Kind::kStruct;
    members.emplace_back(std::move(name), std::move(value));
    return members.back().second;
}

std::string Value::Text(std::string_view name) const
{
    const Value* member = Member(name);
    if (!member)
        return {};
    if (member->kind == Kind::kString || member->kind == Kind::kInt || member->kind == Kind::kDouble)
        return member->text;
    return {};
}

bool Value::AsInteger(std::int64_t& out) const
{
    if (kind == Kind::kInt) {
        out = number;
        return true;
    }
    if (kind == Kind::kDouble) {
        const double value = std::strtod(text.c_str(), nullptr);
        if (value != static_cast<double>(static_cast<std::int64_t>(value)))
            return false;
        out = static_cast<std::int64_t>(value);
        return true;
    }
    if (kind != Kind::kString || text.empty() || text.size() > 18)
        return false;
    const size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size() || text.find_first_not_of("0123456789", start) != std::string::npos)
        return false;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

bool Value::AsBool(bool& out) const
{
    if (kind == Kind::kBool) {
        out = truth;
        return true;
    }
    if (kind == Kind::kInt && (number == 0 || number == 1)) {
        out = number == 1;
        return true;
    }
    if (kind == Kind::kString) {
        const std::string lower = LowerAscii(text);
        if (lower == "true" || lower == "1") {
            out = true;
            return true;
        }
        if (lower == "false" || lower == "0" || lower.empty()) {
            out = false;
            return true;
        }
    }
    return false;
}

bool ParseJson(std::string_view json, Value& out)
{
    out = Value();
    JsonReader reader(json);
    return reader.Document(out);
}

std::string WriteJson(const Value& value, bool unescapedUnicode)
{
    text::JsonWriter json;
    Write(json, value);
    // PHP's json_encode, which WordPress answers with: "/" as "\/", every other character than ASCII as \uXXXX
    // (UTF-16 units). Both occur only inside strings, so the whole text may be walked.
    std::string out;
    const std::string& written = json.Text();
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

bool ParseXmlRpcCall(std::string_view xml, std::string& method, std::vector<Value>& params)
{
    method.clear();
    params.clear();
    XmlReader reader(xml);
    std::string tag;
    if (!reader.NextTag(tag) || tag != "methodCall")
        return false;
    if (!reader.NextTag(tag) || tag != "methodName" || !reader.TextUntil("methodName", method))
        return false;
    method = Trim(method);
    if (!reader.NextTag(tag))
        return false;
    if (tag == "params") {
        while (reader.NextTag(tag) && tag == "param") {
            if (!reader.NextTag(tag) || tag != "value")
                return false;
            Value value;
            if (!ReadXmlValue(reader, value, 0))
                return false;
            params.push_back(std::move(value));
            if (!reader.NextTag(tag) || tag != "/param")
                return false;
        }
        if (tag != "/params" || !reader.NextTag(tag))
            return false;
    } else if (tag == "params/") {
        if (!reader.NextTag(tag))
            return false;
    }
    return tag == "/methodCall" && !method.empty();
}

std::string XmlRpcResponse(const Value& value)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse>\n  <params>\n    <param>\n      ";
    WriteXmlValue(out, value);
    out += "\n    </param>\n  </params>\n</methodResponse>\n";
    return out;
}

std::string XmlRpcFault(int code, std::string_view message)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse>\n  <fault>\n    ";
    WriteXmlValue(out, Value::Struct({{"faultCode", Value::Int(code)}, {"faultString", Value::String(message)}}));
    out += "\n  </fault>\n</methodResponse>\n";
    return out;
}

std::string PercentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t amp = std::min(text.find('&', start), text.size());
        const std::string_view piece = text.substr(start, amp - start);
        if (!piece.empty()) {
            const size_t eq = piece.find('=');
            fields.emplace_back(PercentDecode(piece.substr(0, eq), true),
                eq == std::string_view::npos ? std::string() : PercentDecode(piece.substr(eq + 1), true));
        }
        start = amp + 1;
    }
    return fields;
}

std::string PercentEncode(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreservedByte(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string EncodeBase64(std::string_view bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[group & 0x3F] : '=';
    }
    return out;
}

bool DecodeBase64(std::string_view text, std::string& bytes)
{
    bytes.clear();
    std::uint32_t group = 0;
    int count = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=' || c == ' ' || c == '\r' || c == '\n' || c == '\t')
            continue;
        else
            return false;
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            bytes += static_cast<char>((group >> 16) & 0xFF);
            bytes += static_cast<char>((group >> 8) & 0xFF);
            bytes += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    if (count == 2) {
        bytes += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        bytes += static_cast<char>((group >> 10) & 0xFF);
        bytes += static_cast<char>((group >> 2) & 0xFF);
    } else if (count == 1) {
        return false;
    }
    return true;
}

std::string SlugOf(std::string_view title)
{
    // Typographic punctuation WordPress's sanitize_title leaves out, as UTF-8.
    static const std::vector<std::string_view> kDropped = {"\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x98",
        "\xE2\x80\x99", "\xE2\x80\x94", "\xE2\x80\x93", "\xE2\x80\xA6", "\xE3\x80\x81", "\xE3\x80\x82", "\xEF\xBC\x8C",
        "\xEF\xBC\x81", "\xEF\xBC\x9F", "\xEF\xBC\x9A", "\xEF\xBC\x9B", "\xEF\xBC\x88", "\xEF\xBC\x89", "\xE3\x80\x8A",
        "\xE3\x80\x8B", "\xE3\x80\x90", "\xE3\x80\x91", "\xC2\xAB", "\xC2\xBB"};
    static const char kHex[] = "0123456789abcdef";
    std::string slug;
    bool dash = false;
    const auto separate = [&] {
        if (!slug.empty())
            dash = true;
    };
    for (size_t i = 0; i < title.size();) {
        const char c = title[i];
        if (c == '<') {
            // A tag and everything up to its end vanish, as strip_tags does.
            const size_t close = title.find('>', i);
            i = close == std::string_view::npos ? title.size() : close + 1;
            continue;
        }
        bool dropped = false;
        for (const std::string_view mark : kDropped) {
            if (title.substr(i, mark.size()) == mark) {
                i += mark.size();
                dropped = true;
                break;
            }
        }
        if (dropped)
            continue;
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            length = std::min(length, title.size() - i);
            if (dash) {
                slug += '-';
                dash = false;
            }
            for (size_t k = 0; k < length; ++k) {
                const auto b = static_cast<unsigned char>(title[i + k]);
                slug += '%';
                slug += kHex[b >> 4];
                slug += kHex[b & 0x0F];
            }
            i += length;
            continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_') {
            if (dash) {
                slug += '-';
                dash = false;
            }
            slug += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        } else if (c == ' ' || c == '-' || c == '\t' || c == '.' || c == '/') {
            separate();
        }
        ++i;
    }
    return slug;
}

std::string Texturize(std::string_view text)
{
    std::string out;
    bool openQuote = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            // An entity written as one stays.
            const size_t semi = text.find(';', i);
            const bool entity = semi != std::string_view::npos && semi - i <= 8 && semi > i + 1
                && text.substr(i + 1, semi - i - 1).find_first_of(" &<>") == std::string_view::npos;
            out += entity ? "&" : "&#038;";
        } else if (text.substr(i, 3) == "...") {
            out += "&#8230;";
            i += 2;
        } else if (text.substr(i, 2) == "--") {
            out += "&#8212;";
            i += 1;
        } else if (c == '"') {
            out += openQuote ? "&#8220;" : "&#8221;";
            openQuote = !openQuote;
        } else if (c == '\'') {
            out += "&#8217;";
        } else {
            out += c;
        }
    }
    return out;
}

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

} // namespace kc::wordpress::sandbox
