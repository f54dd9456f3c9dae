// Replacing the values of tokens, keys and passwords in text that is shown or written down.
#include "text/redaction.h"

#include "text/char_helpers.h"

#include <array>

namespace kc::text {
namespace {

constexpr std::array<std::string_view, 27> kSecretNames = {"access_token", "refresh_token", "token", "client_id",
    "client_secret", "secret", "secret_key", "secretkey", "app_secret", "appsecret", "api_secret", "password", "passwd",
    "pwd", "safecode", "key", "apikey", "api_key", "api-key", "appkey", "app_key", "sign", "signature", "session_key",
    "session_secret", "authorization", "proxy-authorization"};

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// A parameter or member name may begin after one of these (or at the start).
bool IsBoundary(char c)
{
    switch (c) {
    case '?':
    case '&':
    case ';':
    case ',':
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '"':
    case '\'':
    case '{':
    case '(':
    case '[':
    case '>':
        return true;
    default:
        return false;
    }
}

// Where a parameter's value ends.
bool EndsValue(char c)
{
    switch (c) {
    case '&':
    case '#':
    case ';':
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '"':
    case '\'':
    case '<':
    case '>':
    case ')':
    case ',':
        return true;
    default:
        return false;
    }
}

bool IsSecretName(std::string_view name)
{
    for (const std::string_view secret : kSecretNames) {
        if (name.size() != secret.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = Lower(name[i]) == secret[i];
        if (same)
            return true;
    }
    return false;
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (Lower(text[at + i]) != word[i])
            return false;
    }
    return true;
}

size_t SkipBlanks(std::string_view text, size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    return at;
}

// The end of the user information of a URL whose "//" ends at from: the "@" before the host, or npos.
size_t UserInfoEnd(std::string_view text, size_t from)
{
    for (size_t at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '@')
            return at;
        if (c == '/' || c == '?' || c == '#' || EndsValue(c) || static_cast<unsigned char>(c) >= 0x80)
            return std::string_view::npos;
    }
    return std::string_view::npos;
}

} // namespace

std::string RedactSecrets(std::string_view given)
{
    const std::string byValue = RedactSecretValues(given);
    const std::string_view text = byValue;
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    bool atBoundary = true;
    while (pos < text.size()) {
        const size_t length = CharLength(text, pos);
        const char c = text[pos];
        if (length == 1 && c == ':' && text.compare(pos, 3, "://") == 0) {
            // http://user:password@host keeps the user and loses the password.
            out += "://";
            pos += 3;
            const size_t at = UserInfoEnd(text, pos);
            if (at != std::string_view::npos) {
                const size_t colon = text.substr(pos, at - pos).find(':');
                if (colon != std::string_view::npos) {
                    out.append(text.substr(pos, colon + 1)).append(kRedacted);
                    pos = at;
                }
            }
            atBoundary = false;
            continue;
        }
        if (length != 1 || !atBoundary || !IsNameChar(c)) {
            out.append(text.substr(pos, length));
            atBoundary = length == 1 && IsBoundary(c);
            pos += length;
            continue;
        }
        size_t end = pos;
        while (end < text.size() && IsNameChar(text[end]))
            ++end;
        const std::string_view name = text.substr(pos, end - pos);
        out.append(name);
        pos = end;
        atBoundary = false;
        if (!IsSecretName(name))
            continue;
        const bool quotedName = !out.empty() && out.size() > name.size() && out[out.size() - name.size() - 1] == '"'
            && pos < text.size() && text[pos] == '"';
        if (pos < text.size() && text[pos] == '=') {
            // name=value: a URL parameter or a form field.
            out += '=';
            size_t valueEnd = pos + 1;
            while (valueEnd < text.size() && !EndsValue(text[valueEnd]))
                ++valueEnd;
            if (valueEnd > pos + 1)
                out.append(kRedacted);
            pos = valueEnd;
        } else if (quotedName) {
            // "name" : "value", a JSON member.
            const size_t colon = SkipBlanks(text, pos + 1);
            if (colon >= text.size() || text[colon] != ':')
                continue;
            const size_t quote = SkipBlanks(text, colon + 1);
            if (quote >= text.size() || text[quote] != '"')
                continue;
            size_t close = quote + 1;
            while (close < text.size() && text[close] != '"') {
                close += text[close] == '\\' && close + 1 < text.size() ? 2 : 1;
            }
            if (close >= text.size())
                continue;
            out.append(text.substr(pos, quote + 1 - pos));
            if (close > quote + 1)
                out.append(kRedacted);
            out += '"';
            pos = close + 1;
        } else if (pos < text.size() && text[pos] == ':' && name.size() >= 13
            && StartsWithNoCase(name, name.size() - 13, "authorization")) {
            // A header line: its whole value.
            out += ':';
            size_t valueEnd = pos + 1;
            while (valueEnd < text.size() && text[valueEnd] != '\r' && text[valueEnd] != '\n')
                ++valueEnd;
            const size_t valueStart = SkipBlanks(text, pos + 1);
            out.append(text.substr(pos + 1, valueStart - pos - 1));
            if (valueEnd > valueStart)
                out.append(kRedacted);
            pos = valueEnd;
        }
    }
    return out;
}

} // namespace kc::text
