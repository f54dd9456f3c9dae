// Reading WordPress's JSON answers: string values decoded, and the error an answer carries.
#pragma once

#include "text/json_doc.h"

#include <string>
#include <string_view>

namespace kc::wordpress {

// The UTF-8 text of a JSON string value as the reader gives it (escapes as written): \uXXXX (surrogate pairs as
// one character), \" \\ \/ \b \f \n \r \t decoded.
std::string JsonUnescape(std::string_view escaped);

// A JSON answer read into a tree; its text at a path decoded.
class JsonAnswer {
public:
    // UTF-8 as it came: characters beyond ASCII may be escaped (as WordPress writes them) or not (as a plugin may
    // have it written); the reader walks internal text, so the latter are escaped before it reads them.
    bool Parse(std::string_view utf8);
    int Count(std::string_view path) const { return m_doc.Count(path); }
    // The value at path, decoded (UTF-8); an object or array as its JSON.
    std::string Text(std::string_view path) const { return JsonUnescape(m_doc.GetText(path)); }
    long long Number(std::string_view path) const;

private:
    text::JsonDoc m_doc;
};

} // namespace kc::wordpress
