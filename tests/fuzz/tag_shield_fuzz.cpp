// TagShield and TextCleaner over fuzzed text.
//
// Properties:
// - shield/unshield round trip: Restore(Protect(x)) == x, with the default placeholder for any text without
//   FF bytes (never part of GBK text), and with a placeholder of the caller's for well-formed text (the
//   placeholder well-formed, its first byte not in x); every saved tag is one "<" ... ">", each in place of one
//   placeholder;
// - Protect with removeOnly deletes exactly the tags and keeps the tags saved before;
// - StripTags leaves no "<" with a ">" after it (for text without character references, which may decode to
//   new ones); RemoveAllWhitespace leaves no ASCII white space and is idempotent.
//
// Input: a switch byte, a line with the caller's placeholder, then the text.
#include "text/tag_shield.h"
#include "text/text_cleaner.h"
#include "text/text_encoding.h"

#include "fuzz_input.h"

#include <string>
#include <vector>

namespace {

using kc::fuzz::Check;
using kc::fuzz::CheckEqual;
using kc::text::kTagShieldPlaceholder;
using kc::text::TagShield;
using kc::text::TextCleaner;

std::string Without(std::string_view text, std::string_view piece)
{
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = text.find(piece, pos)) != std::string_view::npos; pos = hit + piece.size())
        out.append(text.substr(pos, hit - pos));
    return out.append(text.substr(pos));
}

// Whether a "<" has a ">" after it with something between, which the cleaner's tag pattern would take.
bool HasTag(std::string_view text)
{
    const size_t open = text.find('<');
    return open != std::string_view::npos && text.find('>', open + 2) != std::string_view::npos;
}

bool WellFormed(std::string_view text)
{
    using kc::text::ConvertCharset;
    using kc::text::kInternalCharset;
    return ConvertCharset(ConvertCharset(text, kInternalCharset, "UTF-8"), "UTF-8", kInternalCharset) == text;
}

void ShieldRoundTrip(std::string_view text, std::string_view placeholder)
{
    TagShield shield;
    const std::string shielded = shield.Protect(text, placeholder);
    CheckEqual(shield.Restore(shielded), text, "Restore(Protect(x)) == x");
    for (const std::string& tag : shield.SavedTags())
        Check(tag.size() >= 2 && tag.front() == '<' && tag.back() == '>' && tag.find('<', 1) == std::string::npos
                && tag.find('>') == tag.size() - 1,
            "a saved tag is one < ... >");
    if (placeholder.empty()) {
        const size_t placeholders
            = (shielded.size() - Without(shielded, kTagShieldPlaceholder).size()) / kTagShieldPlaceholder.size();
        Check(placeholders == shield.SavedTags().size(), "one placeholder per saved tag");
        const std::vector<std::string> saved = shield.SavedTags();
        CheckEqual(shield.Protect(text, {}, true), Without(shielded, kTagShieldPlaceholder),
            "removeOnly deletes exactly the tags");
        Check(shield.SavedTags() == saved, "removeOnly keeps the saved tags");
    }
}

void Cleaner(std::string_view text)
{
    const TextCleaner cleaner;
    const std::string compact = cleaner.RemoveAllWhitespace(text);
    Check(compact.find_first_of(" \t\n\v\f\r") == std::string::npos, "RemoveAllWhitespace leaves no white space");
    CheckEqual(cleaner.RemoveAllWhitespace(compact), compact, "RemoveAllWhitespace is idempotent");
    const std::string plain = cleaner.StripTags(text);
    if (text.find('&') == std::string_view::npos)
        Check(!HasTag(plain), "StripTags leaves no tag");
    cleaner.RemoveUrls(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kc::fuzz::FuzzInput in(data, size);
    in.Byte();
    const std::string_view placeholder = in.Field();
    const std::string_view text = in.Rest();
    if (text.find('\xFF') == std::string_view::npos)
        ShieldRoundTrip(text, {});
    // A placeholder of the caller's is looked for on character boundaries, so the text must have them too: after
    // a lone lead byte the placeholder's first byte would be read as its trail.
    if (!placeholder.empty() && text.find(placeholder.front()) == std::string_view::npos && WellFormed(placeholder)
        && WellFormed(text))
        ShieldRoundTrip(text, placeholder);
    Cleaner(text);
    return 0;
}
