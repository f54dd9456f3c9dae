// XML-RPC as the stand-in reads a methodCall and writes its answers and faults.
#include "wordpress/sandbox/wp_sandbox_values.h"

#include <cstdlib>

namespace kc::wordpress::sandbox {
// The stand-in reads calls with a reader of its own, not the back end's: a fault shared by both would hide itself.
namespace {

constexpr int kMostDepth = 128; // deeper calls are no client's: refused rather than recursed into

// CDATA content is copied verbatim, and an unterminated section copies the rest and stops. An "&"
// counts as a reference only when a ";" follows within 10 bytes, otherwise it stays literal.
// Numeric references go through AppendUtf8, and unknown names are kept as written, so
// "&#x41;&#233;&nbsp;" gives "A", the bytes C3 A9, and "&nbsp;".
std::string XmlUnescaped(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 9) == "<![CDATA[") {
            const size_t end = text.find("]]>", i + 9);
            out += text.substr(i + 9, end == std::string_view::npos ? std::string_view::npos : end - i - 9);
            if (end == std::string_view::npos)
                break;
            // Lands on the last ">" of "]]>" so that the loop's increment steps past it.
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
        // Points at the ";" so that the increment resumes right after the reference.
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
        // The loop moves past comments and "<?...?>" declarations, so callers never see them. An
        // unterminated comment or tag ends the walk with false. textBefore is appended to rather
        // than replaced, so text on both sides of a skipped comment adds up.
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
            // The name ends at the first white space, so attributes are dropped. A self-closing
            // tag gets one trailing "/": "<nil/>" gives "nil/" and "<params />" gives "params/",
            // the forms callers compare against.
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
        // Child elements are not parsed; they stay in the text raw. A CDATA section that contains
        // the closing string is jumped over, so it cannot end the text early. The cursor moves
        // past the closing tag only on success.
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
    // A "<" inside CDATA is not a tag start. An unterminated section gives npos, which NextTag
    // reads as the end of input.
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

    // The view does not own the text, so the caller's XML must outlive the reader. m_at only ever
    // moves forward.
    std::string_view m_xml;
    size_t m_at = 0;
};

// Text that is all blanks gives an empty string.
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
        // The text is unescaped but not trimmed: "<value> a </value>" gives " a ".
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
        // Text that is not numeric gives 0 through strtoll rather than failing the call.
        out = Value::Int(std::strtoll(Trim(text).c_str(), nullptr, 10));
    } else if (tag == "boolean") {
        if (!reader.TextUntil(tag, text))
            return false;
        // Only "1" after trimming is true; "true" reads as false.
        out = Value::Bool(Trim(text) == "1");
    } else if (tag == "double") {
        if (!reader.TextUntil(tag, text))
            return false;
        // The double keeps its trimmed text, and number stays 0. AsInteger and WriteXmlValue both
        // read the text.
        out.kind = Value::Kind::kDouble;
        out.text = Trim(text);
    } else if (tag == "base64") {
        if (!reader.TextUntil(tag, text))
            return false;
        out.kind = Value::Kind::kBase64;
        // Base64 that does not decode fails the whole call.
        if (!DecodeBase64(text, out.text))
            return false;
    } else if (tag == "dateTime.iso8601") {
        if (!reader.TextUntil(tag, text))
            return false;
        out = Value::DateTime(Trim(text));
    } else if (tag == "nil/") {
        out = Value::Null();
    } else if (tag == "array") {
        // <data> is optional, so "<array></array>" gives an empty array. Inside <data>, items are
        // read until the first tag that is not <value>; that tag must be </data>, followed by
        // </array>.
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
        // Each member needs exactly <name> then <value> then </member>. Names are trimmed, and
        // repeated names are all kept in order.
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

// Strings and member names are escaped, double and date text is written as stored, and base64
// bytes are re-encoded. The newlines after items and members only lay out the text.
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
        out += "<string>" + Escaped(value.text) + "</string>";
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
            out += "  <member><name>" + Escaped(name) + "</name>";
            WriteXmlValue(out, member);
            out += "</member>\n";
        }
        out += "</struct>";
        break;
    }
    out += "</value>";
}

} // namespace

// Both outputs are cleared first; on false they may hold what was read before the failure. A
// leading "<?xml ...?>" is skipped by NextTag. <params> may hold any number of <param>, appear as
// "<params/>", or be absent. The method name is trimmed and must not be empty. Nothing after
// </methodCall> is read.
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
    // A fault is written as a struct with faultCode and faultString members inside <fault>.
    WriteXmlValue(out, Value::Struct({{"faultCode", Value::Int(code)}, {"faultString", Value::String(message)}}));
    out += "\n  </fault>\n</methodResponse>\n";
    return out;
}

} // namespace kc::wordpress::sandbox
