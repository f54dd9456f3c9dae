// Splits one fuzz input into the switches and texts a target needs, and stops a target when a property fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kc::fuzz {

// Every target reads inputs of at most this many bytes (libFuzzer's -max_len in scripts/fuzz.sh); longer ones
// are cut, so a corpus entry from elsewhere never makes one run slow or large.
inline constexpr size_t kMaxInput = 4096;

// The input read front to back: single bytes for switches and small numbers, fields that end at a separator
// byte (a seed stays a readable text file), and the rest. Past the end everything reads as zero or empty.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size)
        : m_text(reinterpret_cast<const char*>(data), size < kMaxInput ? size : kMaxInput)
    {
    }

    bool Empty() const { return m_pos >= m_text.size(); }

    uint8_t Byte() { return Empty() ? 0 : static_cast<uint8_t>(m_text[m_pos++]); }

    // The bytes up to the next separator (which is consumed), or up to the end.
    std::string_view Field(char separator = '\n')
    {
        const std::string_view rest = m_text.substr(m_pos);
        const size_t end = rest.find(separator);
        m_pos += end == std::string_view::npos ? rest.size() : end + 1;
        return rest.substr(0, end);
    }

    std::string_view Rest()
    {
        const std::string_view rest = m_text.substr(m_pos);
        m_pos = m_text.size();
        return rest;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// Printable form of internal text for a failure message: bytes outside 20 to 7E hex as \xHH.
inline std::string Shown(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

// A property did not hold: say which, show the texts involved, and abort so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* property, std::string_view a = {}, std::string_view b = {})
{
    std::fprintf(stderr, "\n*** property failed: %s\n", property);
    if (!a.empty() || !b.empty())
        std::fprintf(stderr, "    got:      \"%s\"\n    expected: \"%s\"\n", Shown(a).c_str(), Shown(b).c_str());
    std::abort();
}

inline void Check(bool holds, const char* property)
{
    if (!holds)
        Fail(property);
}

inline void CheckEqual(std::string_view got, std::string_view expected, const char* property)
{
    if (got != expected)
        Fail(property, got, expected);
}

} // namespace kc::fuzz
