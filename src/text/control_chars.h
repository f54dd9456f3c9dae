// Showing control characters from outside (shops' answers, titles, names, file contents) as visible escapes, so
// that text on a terminal or in a log cannot move the cursor, retitle or clear the terminal, or turn a line round.
#pragma once

#include <string>
#include <string_view>

namespace kc::text {

// Internal text with its control characters written as escapes: every C0 byte but TAB and LF (a CR only when
// no LF follows it) and DEL as "\x1b", and the C1 controls (U+0080 to U+009F), the bidirectional marks,
// embeddings, overrides and isolates (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as "\u202e".
// Everything else stays byte for byte.
std::string EscapeControlCharacters(std::string_view internal);

// The same for UTF-8 text, every one written "\u001b", "\u202e": a valid JSON escape of the same character, so a
// JSON document on standard output stays valid and means the same.
std::string EscapeControlCharactersUtf8(std::string_view utf8);

// How many bytes at the end of utf8 begin a character that is not complete yet (0 to 3): a caller escaping a
// stream piece by piece keeps them for the next piece.
size_t IncompleteUtf8Tail(std::string_view utf8);

} // namespace kc::text
