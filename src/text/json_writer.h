// Writing a JSON document for scripts: objects, arrays, strings (UTF-8, escaped), numbers and booleans.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kc::text {

// Appends to one document as it is built; commas and nesting are kept track of. Strings are taken as UTF-8 and
// escaped as JSON requires (quotes, backslashes, control characters); bytes that are not UTF-8 become U+FFFD.
class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The next member's name (inside an object).
    JsonWriter& Key(std::string_view utf8);
    JsonWriter& String(std::string_view utf8);
    JsonWriter& Number(int64_t value);
    JsonWriter& Number(double value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    // The document so far (whole once every object and array is ended).
    const std::string& Text() const { return m_text; }

private:
    void Separate();

    std::string m_text;
    std::vector<bool> m_first; // per open container: no element written yet
    bool m_afterKey = false;
};

// A JSON string literal of UTF-8 text, quotes included.
std::string JsonString(std::string_view utf8);

} // namespace kc::text
