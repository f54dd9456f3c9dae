// Simplified to traditional Chinese character mapping and back, used by the random text and pinyin tools.
#include "http/traditional_chinese.h"

#include "http/traditional_chinese_table.h"
#include "text/char_helpers.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace kc::http {
namespace {

// Joins the two bytes at i into one code, lead byte high, so bytes 0xB0 0xA1 give 0xB0A1; it is
// only called where CharLength found a two-byte character, so i + 1 lies inside text.
std::uint16_t CodeAt(const std::string& text, std::size_t i)
{
    return static_cast<std::uint16_t>(
        static_cast<unsigned char>(text[i]) << 8 | static_cast<unsigned char>(text[i + 1]));
}

bool IsGb2312Hanzi(std::uint16_t code)
{
    const int lead = code >> 8;
    const int trail = code & 0xFF;
    // Both bytes must lie in their ranges: 0xB0A1 passes, while 0xA1A1 fails on its lead byte.
    return lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

// The table turned round, sorted by the traditional code, one pair per traditional character.
const std::vector<TraditionalPair>& TraditionalToSimplified()
{
    // Built on the first call and kept for the rest of the process; every later call returns the
    // same sorted vector.
    static const std::vector<TraditionalPair> pairs = [] {
        std::vector<TraditionalPair> reversed;
        for (const TraditionalPair& pair : SimplifiedToTraditionalPairs()) {
            const auto same = std::find_if(reversed.begin(), reversed.end(),
                [&](const TraditionalPair& known) { return known.traditional == pair.traditional; });
            // The first pair seen for a traditional code is kept, unless it fails IsGb2312Hanzi
            // and a later pair with the same traditional code passes it, in which case the later
            // pair replaces it.
            if (same == reversed.end())
                reversed.push_back(pair);
            else if (!IsGb2312Hanzi(same->simplified) && IsGb2312Hanzi(pair.simplified))
                *same = pair;
        }
        // Sorted by the traditional code so that MapCharacters can binary-search it.
        std::sort(reversed.begin(), reversed.end(),
            [](const TraditionalPair& a, const TraditionalPair& b) { return a.traditional < b.traditional; });
        return reversed;
    }();
    return pairs;
}

// Replaces every two-byte character found as the from member of a pair (pairs sorted by it) by its to member.
std::string MapCharacters(std::string_view text, std::span<const TraditionalPair> pairs,
    std::uint16_t TraditionalPair::*from, std::uint16_t TraditionalPair::*to)
{
    std::string mapped(text);
    for (std::size_t i = 0; i < mapped.size();) {
        // Only two-byte characters are looked up; a character of any other length is stepped over
        // whole, so a lookup never starts inside a character.
        const std::size_t length = kc::text::CharLength(mapped, i);
        if (length == 2) {
            const std::uint16_t code = CodeAt(mapped, i);
            // lower_bound needs pairs sorted by the from member; the element it finds may still
            // differ, so equality is checked before replacing.
            const auto it = std::lower_bound(pairs.begin(), pairs.end(), code,
                [from](const TraditionalPair& pair, std::uint16_t key) { return pair.*from < key; });
            if (it != pairs.end() && (*it).*from == code) {
                // The to code overwrites the same two bytes, lead byte first, so the text keeps
                // its length.
                mapped[i] = static_cast<char>((*it).*to >> 8);
                mapped[i + 1] = static_cast<char>((*it).*to & 0xFF);
            }
        }
        i += length;
    }
    return mapped;
}

} // namespace

std::string ToSimplifiedChinese(std::string_view text)
{
    return MapCharacters(text, TraditionalToSimplified(), &TraditionalPair::traditional, &TraditionalPair::simplified);
}

std::string ToTraditionalChinese(std::string_view text)
{
    return MapCharacters(
        text, SimplifiedToTraditionalPairs(), &TraditionalPair::simplified, &TraditionalPair::traditional);
}

} // namespace kc::http
