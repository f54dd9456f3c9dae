// The system's patterns are written in the dialect of ECMAScript 3; the engine underneath (PCRE2) reads
// a richer one. This rewrites a pattern so that PCRE2 gives every construct its ECMAScript meaning.
#pragma once

#include <string>
#include <string_view>

namespace kc::text {

// Takes and gives UTF-8. The rewrite, outside and inside character classes:
// - \v is the vertical tab only (PCRE2 reads it as any vertical space);
// - an escaped letter without an ECMAScript meaning (\e \z \A \Q \h \R \K, and every other) is the
//   letter itself, as it is for ECMAScript; \c not followed by a letter is a backslash and a c;
// - \uD83D\uDE00 (a surrogate pair) is the one character it encodes; a lone surrogate stands for a
//   character that text can never hold, so it matches nothing;
// - "." stops at U+2028 and U+2029 as well as at CR and LF;
// - a "[" inside a class is a plain bracket, never the start of a POSIX class such as [:alpha:].
// Anything else is copied unchanged, so a pattern the engine refuses stays refused.
std::string ToEngineDialect(std::string_view pattern);

} // namespace kc::text
