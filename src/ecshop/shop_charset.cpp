// Which characters a shop can store, and the text it is sent with the others dealt with.
#include "ecshop/shop_charset.h"

#include "text/char_helpers.h"
#include "text/literal.h"

#include <cstdint>

namespace kc::ecshop {
namespace {

// The code point of a UTF-8 text's first character, 0 when it has none.
uint32_t FirstCodePoint(std::string_view utf8)
{
    if (utf8.empty())
        return 0;
    const auto byte = [&utf8](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(utf8[i])); };
    const uint32_t lead = byte(0);
    if (lead < 0x80)
        return lead;
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (utf8.size() < length)
        return 0;
    uint32_t point = lead & (length == 4 ? 0x07U : length == 3 ? 0x0FU : 0x1FU);
    for (size_t i = 1; i < length; ++i)
        point = (point << 6) | (byte(i) & 0x3FU);
    return point;
}

// Walks the text a character at a time: keep(character) decides, replace(character) gives what stands instead.
template <typename Replace> std::string Rewrite(std::string_view text, bool utf8Shop, Replace replace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = text::CharLength(text, at);
        const std::string_view character = text.substr(at, length);
        if (ShopStoresCharacter(character, utf8Shop))
            out += character;
        else
            out += replace(character);
        at += length;
    }
    return out;
}

} // namespace

bool ShopStoresCharacter(std::string_view character, bool utf8Shop)
{
    // Internal text is GB18030: GBK's characters keep their one or two bytes, every other character is a
    // four-byte sequence; those with a lead byte from 90 hex up lie beyond the Basic Multilingual Plane.
    if (character.size() != 4)
        return true;
    if (!utf8Shop)
        return false;
    return static_cast<unsigned char>(character[0]) < 0x90;
}

std::string WithoutUnstorable(std::string_view text, bool utf8Shop, std::string* dropped)
{
    if (dropped)
        dropped->clear();
    return Rewrite(text, utf8Shop, [dropped](std::string_view character) {
        if (dropped)
            *dropped += character;
        return std::string();
    });
}

std::string WithUnstorableAsReferences(std::string_view html, bool utf8Shop)
{
    return Rewrite(html, utf8Shop, [](std::string_view character) {
        const uint32_t point = FirstCodePoint(text::ToUtf8(character));
        return point == 0 ? std::string() : "&#" + std::to_string(point) + ";";
    });
}

} // namespace kc::ecshop
