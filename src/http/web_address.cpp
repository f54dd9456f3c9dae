// Making an address found in a page absolute, and telling an address a browser may be sent to.
#include "http/web_address.h"

#include <algorithm>
#include <vector>

namespace kc::http {
namespace {

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool HasUnsafeByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x00 to 0x20 (controls and space), 0x7F, quotes, angle brackets, backslash and
        // backtick are unsafe; bytes from 0x80 up pass.
        return byte <= 0x20 || byte == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == '`';
    });
}

// The scheme of an absolute address ("HTTP" of "HTTP://x"), empty when the text has none.
std::string_view SchemeOf(std::string_view address)
{
    // OR-ing 0x20 folds an ASCII capital to its small letter, so 'H' (0x48) is tested as 'h'
    // (0x68); the first character must be a letter.
    if (address.empty() || !((address[0] | 0x20) >= 'a' && (address[0] | 0x20) <= 'z'))
        return {};
    for (size_t i = 1; i < address.size(); ++i) {
        const char c = address[i];
        if (c == ':')
            return address.substr(0, i);
        const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        // Any character other than a letter, digit, '+', '-' or '.' before the first colon means
        // no scheme: "a/b:c" gives empty, as does text without a colon.
        if (!letter && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return {};
    }
    return {};
}

bool IsWebScheme(std::string_view scheme)
{
    std::string lower(scheme);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(c | 0x20); });
    return lower == "http" || lower == "https";
}

// The path with its "." and ".." segments resolved; a ".." above the root stays at the root.
std::string WithoutDotSegments(std::string_view path)
{
    std::vector<std::string_view> kept;
    size_t start = 1; // paths here begin with "/"
    bool endsInDirectory = false;
    // Allowing start to equal the size turns a trailing slash into a last, empty segment, so "/a/"
    // comes out as "/a/". For "/a/b/../c/." kept becomes a, c, and the final "." sets
    // endsInDirectory, giving "/a/c/".
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        const std::string_view segment = path.substr(start, slash - start);
        endsInDirectory = segment == "." || segment == "..";
        if (segment == "..") {
            if (!kept.empty())
                kept.pop_back();
        } else if (segment != ".") {
            kept.push_back(segment);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string_view segment : kept) {
        out += '/';
        out += segment;
    }
    // When every segment is dropped, as with "/..", the root "/" remains.
    if (out.empty() || endsInDirectory)
        out += '/';
    return out;
}

std::string WithResolvedPath(std::string_view origin, std::string_view pathAndRest)
{
    // npos is the largest size_t, so min picks whichever of '?' or '#' comes first; with neither,
    // the whole text is path. Only path is dot-resolved.
    const size_t end = std::min(pathAndRest.find('?'), pathAndRest.find('#'));
    const std::string_view path = pathAndRest.substr(0, end);
    const std::string_view rest = end == std::string_view::npos ? std::string_view() : pathAndRest.substr(end);
    return std::string(origin) + WithoutDotSegments(path.empty() ? std::string_view("/") : path) + std::string(rest);
}

} // namespace

bool IsWebAddress(std::string_view address)
{
    const std::string_view scheme = SchemeOf(address);
    if (scheme.empty() || !IsWebScheme(scheme) || HasUnsafeByte(address))
        return false;
    const std::string_view afterScheme = address.substr(scheme.size() + 1);
    if (afterScheme.substr(0, 2) != "//")
        return false;
    const std::string_view authority = afterScheme.substr(2, afterScheme.find_first_of("/?#", 2) - 2);
    return !authority.empty() && authority.front() != '@' && authority.front() != ':';
}

std::string AbsoluteWebAddress(std::string_view base, std::string_view link)
{
    while (!link.empty() && IsAsciiSpace(link.front()))
        link.remove_prefix(1);
    while (!link.empty() && IsAsciiSpace(link.back()))
        link.remove_suffix(1);
    if (link.empty() || HasUnsafeByte(link) || !IsWebAddress(base))
        return {};
    // A link with its own scheme is kept only as it stands, so "javascript:x" gives empty.
    if (!SchemeOf(link).empty())
        return IsWebAddress(link) ? std::string(link) : std::string();
    const std::string_view scheme = SchemeOf(base);
    if (link.substr(0, 2) == "//") {
        std::string absolute = std::string(scheme) + ":" + std::string(link);
        return IsWebAddress(absolute) ? absolute : std::string();
    }
    const size_t authorityStart = scheme.size() + 3;
    const size_t pathStart = std::min(base.find_first_of("/?#", authorityStart), base.size());
    const std::string_view origin = base.substr(0, pathStart);
    const std::string_view basePathAndRest = base.substr(pathStart);
    const std::string_view basePath = basePathAndRest.substr(0, basePathAndRest.find_first_of("?#"));
    if (link.front() == '/')
        return WithResolvedPath(origin, link);
    // A query link keeps the base path ("/" when empty) and drops the base's query and fragment.
    if (link.front() == '?')
        return std::string(origin) + (basePath.empty() ? "/" : std::string(basePath)) + std::string(link);
    if (link.front() == '#') {
        const std::string_view withoutFragment = base.substr(0, base.find('#'));
        return std::string(withoutFragment) + std::string(link);
    }
    // A relative link joins the base's directory up to its last slash: "/d/p" with "../x" gives
    // "/d/../x", resolved to "/x"; a base without a path uses "/".
    const size_t lastSlash = basePath.rfind('/');
    const std::string directory
        = lastSlash == std::string_view::npos ? "/" : std::string(basePath.substr(0, lastSlash + 1));
    return WithResolvedPath(origin, directory + std::string(link));
}

} // namespace kc::http
