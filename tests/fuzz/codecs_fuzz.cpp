// The form and URL codec, the character-reference decoders and the script-escape decoder over fuzzed text.
//
// Properties (decode(encode(x)) == x):
// - UrlDecode(UrlEncode(x)) gives x up to its first zero byte, in GBK and in UTF-8 (there x as the converter
//   reads it back), with and without the separators kept; the encoding holds only the bytes it may;
// - DecodeCommonEntities and DecodeHtmlEntities give x back from x with every "&" written as a reference, and
//   give text the converter can hold back from its characters written as decimal, hexadecimal or named
//   references (a switch byte picks which, character by character);
// - UnescapeScriptText gives such text back from its characters beyond ASCII written as \uXXXX escapes
//   (surrogate pairs beyond the 16-bit range);
// - MatchAlternatives reports an alternative that is in the text at the position it gives, and agrees with
//   itself between "any" and "all"; PageCharsetToGb2312 leaves nothing to do for a second call.
//
// Input: a switch byte, a line of "|"-separated alternatives, then the text.
#include "http/answer_decoding.h"
#include "http/form_codec.h"
#include "text/entities.h"
#include "text/text_encoding.h"

#include "fuzz_input.h"

#include <string>
#include <vector>

namespace {

using namespace kc::http;
using kc::fuzz::Check;
using kc::fuzz::CheckEqual;
using kc::text::ConvertCharset;
using kc::text::kInternalCharset;

std::string ToUtf8(std::string_view text)
{
    return ConvertCharset(text, kInternalCharset, "UTF-8");
}

std::string FromUtf8(std::string_view text)
{
    return ConvertCharset(text, "UTF-8", kInternalCharset);
}

// The code points of well-formed UTF-8.
std::vector<char32_t> CodePoints(std::string_view utf8)
{
    std::vector<char32_t> points;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? b : b & (0x7F >> length);
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            point = point << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        points.push_back(point);
        i += length;
    }
    return points;
}

std::string Hex(char32_t value, int width)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
    return out;
}

std::string AmpersandsAsReferences(std::string_view text, std::string_view reference)
{
    std::string out;
    for (const char c : text)
        out.append(c == '&' ? reference : std::string_view(&c, 1));
    return out;
}

// Each character as a reference: named where the decoder has the name and the switch bit says so, else
// decimal (at least two digits) or hexadecimal. Zero bytes stay as they are.
std::string AsReferences(const std::vector<char32_t>& points, uint8_t switches, bool common)
{
    std::string out;
    unsigned bit = 0;
    for (const char32_t point : points) {
        const unsigned choice = (switches >> (bit++ % 7)) & 3;
        const char* name = nullptr;
        switch (point) {
        case '<':
            name = "lt";
            break;
        case '>':
            name = "gt";
            break;
        case '"':
            name = "quot";
            break;
        case 0x2026:
            name = "hellip";
            break;
        case 0x201C:
            name = "ldquo";
            break;
        case 0x2014:
            name = "mdash";
            break;
        case '&':
            name = common ? nullptr : "amp"; // the common decoder takes "&amp;" before the others
            break;
        }
        if (point == 0)
            out += '\0';
        else if (name && choice == 0)
            out.append("&").append(name).append(";");
        else if (choice == 1)
            out.append("&#x").append(Hex(point, 6)).append(";");
        else
            out.append("&#").append(point < 10 ? "0" : "").append(std::to_string(point)).append(";");
    }
    return out;
}

std::string AsScriptEscapes(const std::vector<char32_t>& points)
{
    std::string out;
    for (const char32_t point : points) {
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x10000) {
            out.append("\\u").append(Hex(point, 4));
        } else {
            const char32_t offset = point - 0x10000;
            out.append("\\u").append(Hex(0xD800 + (offset >> 10), 4));
            out.append("\\u").append(Hex(0xDC00 + (offset & 0x3FF), 4));
        }
    }
    return out;
}

void UrlCodec(std::string_view text)
{
    const std::string_view upToZero = text.substr(0, text.find('\0'));
    for (const bool keep : {false, true}) {
        const std::string gbk = UrlEncode(text, false, keep);
        Check(gbk.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._-%&=")
                    == std::string::npos
                && (keep || gbk.find_first_of("&=") == std::string::npos),
            "UrlEncode writes only letters, digits, . _ - and escapes");
        CheckEqual(UrlDecode(gbk, false), upToZero, "UrlDecode(UrlEncode(x)) in GBK");
        CheckEqual(UrlDecode(UrlEncode(text, true, keep), true), FromUtf8(ToUtf8(upToZero)),
            "UrlDecode(UrlEncode(x)) in UTF-8");
    }
}

void References(std::string_view text, uint8_t switches)
{
    CheckEqual(kc::text::DecodeCommonEntities(AmpersandsAsReferences(text, "&#38;")), text,
        "DecodeCommonEntities gives back a text whose & are references");
    CheckEqual(DecodeHtmlEntities(AmpersandsAsReferences(text, "&amp;")), text,
        "DecodeHtmlEntities gives back a text whose & are &amp;");
    const std::string utf8 = ToUtf8(text);
    if (FromUtf8(utf8) != text)
        return; // only text the converter reads back as itself has characters to write as references
    const std::vector<char32_t> points = CodePoints(utf8);
    CheckEqual(kc::text::DecodeCommonEntities(AsReferences(points, switches, true)), text,
        "DecodeCommonEntities gives back characters written as references");
    CheckEqual(DecodeHtmlEntities(AsReferences(points, switches, false)), text,
        "DecodeHtmlEntities gives back characters written as references");
    if (text.find('\\') == std::string_view::npos)
        CheckEqual(UnescapeScriptText(AsScriptEscapes(points)), text,
            "UnescapeScriptText gives back characters written as \\u escapes");
}

void Alternatives(std::string_view text, std::string_view alternatives, bool caseInsensitive)
{
    std::string matched;
    int position = -1;
    const bool any = MatchAlternatives(text, alternatives, true, "|", caseInsensitive, &matched, &position);
    if (any) {
        Check(!matched.empty() && position >= 1, "a match names its alternative and position");
        const std::string_view at = text.substr(static_cast<size_t>(position) - 1, matched.size());
        Check(at.size() == matched.size(), "the match lies in the text");
        for (size_t i = 0; i < at.size(); ++i) {
            const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
            Check(caseInsensitive ? lower(at[i]) == lower(matched[i]) : at[i] == matched[i],
                "the text holds the alternative reported at its position");
        }
    } else {
        Check(matched.empty() && position == 0, "no match leaves matched and position empty");
    }
    const bool all = MatchAlternatives(text, alternatives, false, "|", caseInsensitive);
    Check(!all || any, "every alternative found means one is found");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kc::fuzz::FuzzInput in(data, size);
    const uint8_t switches = in.Byte();
    const std::string_view alternatives = in.Field();
    const std::string_view text = in.Rest();
    UrlCodec(text);
    References(text, switches);
    Alternatives(text, alternatives, switches & 0x80);
    const std::string page = PageCharsetToGb2312(text);
    CheckEqual(PageCharsetToGb2312(page), page, "PageCharsetToGb2312 leaves no UTF-8 declaration behind");
    return 0;
}
