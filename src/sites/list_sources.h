// The seven list settings of a site as the list buttons edit them: which field each fills, what a list
// file path switches on, goods links turned into ids, and list file paths spread over the sites.
#pragma once

#include "sites/site_config.h"

#include <string>
#include <string_view>
#include <vector>

namespace kc::sites {

// The list buttons in the order the settings number them.
enum class ListKind : int {
    kKeywords = 0,
    kGoods = 1,
    kAuthors = 2,
    kBodyKeywords = 3,
    kTailKeywords = 4,
    kTitleKeywords = 5,
    kCustomTitles = 6,
};
inline constexpr int kListKinds = 7;

// The source field of a site that a list of this kind fills.
std::string& ListSourceOf(SiteConfig& site, ListKind kind);

// A list file path given to a site: the source becomes the path, and what a list of this kind needs to be
// read switches on (keywords and goods go to their list mode, the three insertions and the custom titles
// are turned on; the tail insertion leaves article-block mode).
void ApplyListPath(SiteConfig& site, ListKind kind, const std::string& path);

// One goods id per line: the value of the link's id parameter ("?id=" or "&id=", up to the next "&" or the
// line's end, the first that is not empty), or else the whole line, with every character but the ASCII
// digits removed. A line without digits becomes an empty line. Lines are joined with CR LF.
std::string GoodsIdsFromLinks(std::string_view text);

// The lines of a list text (CR LF, LF or CR end a line).
std::vector<std::string> ListLines(std::string_view text);

// Whether a line of a list names an existing file or folder (internal text path).
bool NamesExistingFileOrFolder(std::string_view line);

// What the first two lines of a list say about file paths.
enum class ListPaths { kNone, kOne, kSeveral };
ListPaths ClassifyListPaths(std::string_view text);

// The paths a list of several paths hands out, one per site in list order: the lines that name an existing
// file or folder, at most siteCount of them (the rest are left out).
std::vector<std::string> PathsToSpread(std::string_view text, size_t siteCount);

} // namespace kc::sites
