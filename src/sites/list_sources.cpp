// List sources: fields, path switches, goods ids and path spreading.
#include "sites/list_sources.h"

#include "text/native_path.h"

#include <filesystem>

namespace kc::sites {
namespace {

// The value after marker in line, up to the next "&" (toAmpersand) or the line's end; empty when the
// marker is missing.
std::string_view ValueAfter(std::string_view line, std::string_view marker, bool toAmpersand)
{
    // Only the first occurrence of marker is used. With toAmpersand the value is cut at the first
    // "&" after it, and a value that runs to the line's end is refused, so the caller can try the
    // other form.
    const size_t start = line.find(marker);
    if (start == std::string_view::npos)
        return {};
    std::string_view value = line.substr(start + marker.size());
    if (toAmpersand) {
        const size_t end = value.find('&');
        if (end == std::string_view::npos)
            return {}; // no "&" after it: this form does not apply
        value = value.substr(0, end);
    }
    return value;
}

} // namespace

std::string& ListSourceOf(SiteConfig& site, ListKind kind)
{
    // Custom titles, and any number outside the seven listed kinds, fall through the switch to the
    // custom titles source.
    switch (kind) {
    case ListKind::kKeywords:
        return site.keywordsSource;
    case ListKind::kGoods:
        return site.goodsSource;
    case ListKind::kAuthors:
        return site.authorsSource;
    case ListKind::kBodyKeywords:
        return site.bodyInsertSource;
    case ListKind::kTailKeywords:
        return site.tailInsertSource;
    case ListKind::kTitleKeywords:
        return site.titleInsertSource;
    case ListKind::kCustomTitles:
        break;
    }
    return site.customTitlesSource;
}

void ApplyListPath(SiteConfig& site, ListKind kind, const std::string& path)
{
    // The path is stored first for every kind; the switch then turns on only what that kind's list
    // needs, and nothing for authors.
    ListSourceOf(site, kind) = path;
    switch (kind) {
    case ListKind::kKeywords:
        site.keywordsMode = 0; // 随机词组
        break;
    case ListKind::kGoods:
        site.goodsMode = 0; // 随机商品
        break;
    case ListKind::kAuthors:
        break;
    case ListKind::kBodyKeywords:
        site.bodyInsert = true;
        break;
    case ListKind::kTailKeywords:
        site.tailInsert = true;
        site.tailBlocks = false;
        break;
    case ListKind::kTitleKeywords:
        site.titleInsert = true;
        break;
    case ListKind::kCustomTitles:
        site.customTitles = true;
        break;
    }
}

std::vector<std::string> ListLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The loop runs one past the end so that the last line is kept without a line end. Text ending
    // in a line break therefore gets an empty last line, and empty text gives one empty line.
    for (size_t pos = 0; pos <= text.size(); ++pos) {
        if (pos < text.size() && text[pos] != '\r' && text[pos] != '\n')
            continue;
        lines.emplace_back(text.substr(start, pos - start));
        // A CR followed by LF is one line end, while a lone CR or LF each end a line, so "a\n\rb"
        // gives "a", "" and "b".
        if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n')
            ++pos;
        start = pos + 1;
    }
    return lines;
}

std::string GoodsIdsFromLinks(std::string_view text)
{
    std::string out;
    const std::vector<std::string> lines = ListLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        std::string_view value;
        // Tries "?id=" up to "&", then "?id=" to the end, then the same two for "&id="; the first
        // non-empty value wins. Example: "x?a=1&id=45" has no "?id=", and "&id=" has no "&" after
        // it, so the value runs to the end and gives "45".
        for (const std::string_view marker : {std::string_view("?id="), std::string_view("&id=")}) {
            for (const bool toAmpersand : {true, false}) {
                if (value.empty())
                    value = ValueAfter(line, marker, toAmpersand);
            }
        }
        if (value.empty())
            value = line;
        // Each input line gives one output line, empty ones too, so every id keeps the position of
        // its link.
        if (i > 0)
            out += "\r\n";
        for (const char c : value) {
            if (c >= '0' && c <= '9')
                out.push_back(c);
        }
    }
    return out;
}

bool NamesExistingFileOrFolder(std::string_view line)
{
    if (line.empty())
        return false;
    // The error_code overload makes an unreadable or invalid path count as missing instead of
    // throwing.
    std::error_code error;
    return std::filesystem::exists(text::NativePath(line), error);
}

ListPaths ClassifyListPaths(std::string_view text)
{
    const std::vector<std::string> lines = ListLines(text);
    // Only the first two lines are looked at: when the second names nothing existing, the list
    // counts as one path, whatever follows.
    if (lines.empty() || !NamesExistingFileOrFolder(lines[0]))
        return ListPaths::kNone;
    if (lines.size() >= 2 && NamesExistingFileOrFolder(lines[1]))
        return ListPaths::kSeveral;
    return ListPaths::kOne;
}

std::vector<std::string> PathsToSpread(std::string_view text, size_t siteCount)
{
    std::vector<std::string> paths;
    for (std::string& line : ListLines(text)) {
        // Lines that name nothing existing are skipped and do not count towards siteCount; reading
        // stops once every site has a path.
        if (paths.size() >= siteCount)
            break;
        if (NamesExistingFileOrFolder(line))
            paths.push_back(std::move(line));
    }
    return paths;
}

} // namespace kc::sites
