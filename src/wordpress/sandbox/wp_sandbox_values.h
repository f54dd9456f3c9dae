// The values the WordPress stand-in reads and writes: one tree for JSON bodies and XML-RPC calls alike, its
// readers and writers, and the small codecs of the site (query strings, base64, slugs). UTF-8 throughout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kc::wordpress::sandbox {

struct Value {
    enum class Kind { kNull, kBool, kInt, kDouble, kString, kBase64, kDateTime, kArray, kStruct };

    Kind kind = Kind::kNull;
    bool truth = false;
    std::int64_t number = 0;
    std::string text; // a string (decoded), a base64 value's bytes, a double or a date as written
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members; // in document order

    static Value Null() { return {}; }
    static Value Bool(bool value);
    static Value Int(std::int64_t value);
    static Value String(std::string_view utf8);
    static Value DateTime(std::string_view iso); // "20261214T05:13:19"
    static Value Array(std::vector<Value> items = {});
    static Value Struct(std::vector<std::pair<std::string, Value>> members = {});

    // The first member of that name; nullptr when there is none (or this is no struct).
    const Value* Member(std::string_view name) const;
    Value& Add(std::string name, Value value); // appends a member
    // A string member's text, or a number as text; empty otherwise.
    std::string Text(std::string_view name) const;
    bool IsString() const { return kind == Kind::kString; }
    // An integer as WordPress takes one: a number without a fraction, or a string of digits ("12").
    bool AsInteger(std::int64_t& out) const;
    // A boolean as WordPress takes one: true/false, 1/0, "true"/"false", "1"/"0".
    bool AsBool(bool& out) const;
};

// A JSON document into a value; false when the text is not one complete JSON value.
bool ParseJson(std::string_view json, Value& out);
// As WordPress writes it: "/" as "\/" and every character beyond ASCII as \uXXXX, unless unescapedUnicode (a site
// whose plugin asks json_encode for JSON_UNESCAPED_UNICODE) keeps them as UTF-8.
std::string WriteJson(const Value& value, bool unescapedUnicode = false);

// An XML-RPC methodCall: its method name and parameters; false when the text is no call.
bool ParseXmlRpcCall(std::string_view xml, std::string& method, std::vector<Value>& params);
// A methodResponse with one value, and one with a fault.
std::string XmlRpcResponse(const Value& value);
std::string XmlRpcFault(int code, std::string_view message);

// "%XX" decoded (and "+" as a blank when plusIsSpace).
std::string PercentDecode(std::string_view text, bool plusIsSpace);
// "a=1&b=2" split into decoded pairs, in order.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view text);
// The UTF-8 bytes of text percent-encoded as a URL's query value (letters, digits and "-._~" stay).
std::string PercentEncode(std::string_view text);

std::string EncodeBase64(std::string_view bytes);
// White space ignored; false for text that is no base64.
bool DecodeBase64(std::string_view text, std::string& bytes);

// What WordPress makes of a title for its slug: tags removed with their text, typographic punctuation left out,
// blanks and dashes one "-", ASCII letters in lower case, other characters' UTF-8 bytes percent-encoded in lower
// case.
std::string SlugOf(std::string_view title);

// The text as WordPress shows it (title.rendered, content.rendered): "&" as "&#038;", "--" as "&#8212;", "..."
// as "&#8230;", straight quotes curly.
std::string Texturize(std::string_view text);

// Text for HTML and XML: & < > and " as their entities.
std::string Escaped(std::string_view text);

// The UTF-8 bytes of a code point appended.
void AppendUtf8(std::string& out, std::uint32_t point);

// Lower case ASCII letters; other bytes as they are.
std::string LowerAscii(std::string_view text);

} // namespace kc::wordpress::sandbox
