// Regex with a fuzzed pattern, switches, replacement and subject.
//
// Properties: nothing crashes or runs away; a refused pattern, or a subject the engine gives up on, leaves
// Replace with the subject exactly as given and Execute with no match; with no match Replace gives the subject
// back as it is; matches lie in order in the subject and Replace with an empty replacement removes exactly
// their bytes; a pattern wrapped in a group whose $1 is each whole match replaces every match by itself;
// EscapeAll and WildcardToPattern of well-formed text give patterns that match the text itself; a copy finds
// the same.
//
// Input: a switch byte (ignore case, multi-line, global), a line with the pattern, a line with the
// replacement, then the subject.
#include "text/char_helpers.h"
#include "text/regex.h"
#include "text/text_encoding.h"

#include "fuzz_input.h"

#include <string>

namespace {

using kc::fuzz::Check;
using kc::fuzz::CheckEqual;
using kc::text::Regex;

constexpr size_t kMostPattern = 256;
constexpr size_t kMostSubject = 1024; // backtracking patterns over long subjects only measure the engine

// The subject as the engine's matches see it: through UTF-8 and back.
std::string Normalised(std::string_view text)
{
    using kc::text::ConvertCharset;
    using kc::text::kInternalCharset;
    return ConvertCharset(ConvertCharset(text, kInternalCharset, "UTF-8"), "UTF-8", kInternalCharset);
}

void Refused(Regex& regex, std::string_view subject, std::string_view replacement)
{
    Check(regex.Failed(), "a refused pattern is reported");
    Check(regex.Execute(subject) == 0 && regex.MatchCount() == 0 && regex.Match(1).empty(), "no match after a refusal");
    CheckEqual(regex.Replace(subject, replacement), subject, "Replace keeps the subject when the pattern is refused");
}

void Matches(Regex& regex, std::string_view subject, std::string_view replacement)
{
    const int count = regex.Execute(subject);
    Check(count == regex.MatchCount() && count >= 0, "Execute gives the match count");
    if (regex.Failed()) {
        Check(count == 0, "an engine that gives up reports no match");
        CheckEqual(regex.Replace(subject, replacement), subject, "Replace keeps the subject when the engine gives up");
        return;
    }
    if (count == 0) {
        CheckEqual(regex.Replace(subject, replacement), subject, "Replace without a match keeps the subject");
        return;
    }
    const std::string normalised = Normalised(subject);
    const int characters = kc::text::CharCount(normalised, 2);
    size_t matched = 0;
    int previous = 0;
    for (int i = 1; i <= count; ++i) {
        int index = -1;
        const std::string match = regex.MatchAt(i, true, &index);
        Check(index >= previous && index <= characters, "matches lie in order in the subject");
        previous = index;
        matched += match.size();
    }
    Check(regex.Match(count + 1).empty() && regex.Match(0).empty(), "no match outside 1 to the count");
    const Regex copy(regex);
    const std::string removed = regex.Replace(subject, {});
    if (!regex.Failed())
        Check(removed.size() + matched == normalised.size(), "Replace with nothing removes exactly the matches");
    Regex again = copy;
    Check(again.Execute(subject) == count || again.Failed(), "a copy finds the same matches");
}

void WrappedReplacesByItself(std::string_view pattern, std::string_view subject, uint8_t switches)
{
    if (pattern.starts_with('?') || pattern.starts_with('*'))
        return; // "(?" and "(*" are no capturing group
    Regex regex;
    if (!regex.Create("(" + std::string(pattern) + ")", switches & 1, switches & 2, switches & 4))
        return;
    const int count = regex.Execute(subject);
    if (count == 0 || regex.Failed())
        return;
    for (int i = 1; i <= count; ++i)
        if (regex.SubMatch(i, 1) != regex.Match(i))
            return; // $1 is not the whole match (an alternative outside the group)
    const std::string replaced = regex.Replace(subject, "$1");
    if (!regex.Failed())
        CheckEqual(replaced, Normalised(subject), "every match replaced by itself gives the subject");
}

void EscapedTextMatchesItself(std::string_view text)
{
    const std::string normalised = Normalised(text);
    if (normalised.empty() || normalised != text)
        return; // a backslash put after a lone lead byte would become its trail byte
    Regex literal;
    Check(literal.Create(Regex::EscapeAll(text), false), "an escaped text is a pattern");
    Check(literal.Execute(text) >= 1 && literal.Match(1) == normalised, "an escaped text matches itself");
    if (text.find('|') != std::string_view::npos)
        return; // a wildcard "|" still separates alternatives
    Regex wildcard;
    if (!wildcard.Create(Regex::WildcardToPattern(text), false))
        return;
    const int count = wildcard.Execute(text);
    // A run of "*" becomes a run of ".*", which the engine may give up on (its match limit).
    if (!wildcard.Failed())
        Check(count >= 1 && wildcard.Match(1) == normalised, "a wildcard pattern matches its text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kc::fuzz::FuzzInput in(data, size);
    const uint8_t switches = in.Byte();
    const std::string_view pattern = in.Field().substr(0, kMostPattern);
    const std::string_view replacement = in.Field().substr(0, kMostPattern);
    const std::string_view subject = in.Rest().substr(0, kMostSubject);

    Regex regex;
    const bool created = regex.Create(pattern, switches & 1, switches & 2, switches & 4);
    CheckEqual(regex.Pattern(), pattern, "Pattern gives the pattern");
    if (created) {
        Check(!regex.Failed(), "a compiled pattern is no failure");
        Matches(regex, subject, replacement);
    } else {
        Refused(regex, subject, replacement);
    }
    WrappedReplacesByItself(pattern, subject, switches);
    EscapedTextMatchesItself(pattern);
    return 0;
}
