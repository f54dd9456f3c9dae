// XML-RPC as WordPress speaks it: the call's XML made from values, and the answer's XML read back into values or
// a fault. Text is UTF-8 throughout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kc::wordpress {

struct XmlRpcValue {
    enum class Kind { kString, kInt, kBool, kDouble, kBase64, kDateTime, kStruct, kArray, kNil };

    Kind kind = Kind::kString;
    std::string text; // a scalar's text (UTF-8; base64 bytes decoded for kBase64)
    std::vector<std::pair<std::string, XmlRpcValue>> members; // kStruct, in document order
    std::vector<XmlRpcValue> items; // kArray

    static XmlRpcValue String(std::string_view utf8);
    static XmlRpcValue Int(int64_t value);
    static XmlRpcValue Bool(bool value);
    static XmlRpcValue Base64(std::string_view bytes);
    static XmlRpcValue Struct(std::vector<std::pair<std::string, XmlRpcValue>> members = {});
    static XmlRpcValue Array(std::vector<XmlRpcValue> items = {});

    // A member of a struct (the first of that name), nullptr when there is none.
    const XmlRpcValue* Member(std::string_view name) const;
    // A scalar member's text, empty when absent.
    std::string Text(std::string_view name) const;
    // A scalar as a number (an id comes back as a string "471" or an int): 0 when it is none.
    int64_t Number() const;
    bool Truth() const; // a boolean "1", or true/1 however written
};

// The request body of a call.
std::string XmlRpcCall(std::string_view method, const std::vector<XmlRpcValue>& params);

struct XmlRpcAnswer {
    bool ok = false; // an answer with a value
    bool fault = false; // an answer with a fault
    int faultCode = 0;
    std::string faultString; // UTF-8
    XmlRpcValue value;
};

// Reads a methodResponse. Neither ok nor fault when the text is no XML-RPC answer (an HTML page, a cut text).
XmlRpcAnswer ParseXmlRpcAnswer(std::string_view xml);

// Base64 of bytes, and bytes of base64 (white space ignored; empty for text that is none).
std::string EncodeBase64(std::string_view bytes);
std::string DecodeBase64(std::string_view text);

} // namespace kc::wordpress
