// The batch tool's operations on one logged-in site, and the texts they report: creating categories from
// entries, deleting a range of articles in batches, deleting a range of categories. The window walks the
// sites through the main window; the batch command walks them several at once. Both call these.
#pragma once

#include "backend/back_end_types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kc::sites {
struct SiteConfig;
} // namespace kc::sites

namespace kc::ecshop {

// The entries, results and failures of the batch operations are the back-end interface's.
using backend::ArticleDeletion;
using backend::BatchFailure;
using backend::CategoryCreation;
using backend::CategoryDeletion;
using backend::CategoryEntry;

// The lines of a typed list (CR LF, LF or CR end a line), each under parentId. Empty lines are no category.
std::vector<CategoryEntry> CategoryEntriesFromText(std::string_view text, std::string_view parentId);
// Whether a "name|keywords|description" line names no category: its name is empty or only blanks (ASCII or
// full-width), which a shop would store as a category nobody can see or pick.
bool HasBlankCategoryName(std::string_view line);
// The 1-based number of the first non-empty line of text whose name is blank; 0 when every one has a name.
int FirstBlankCategoryLine(std::string_view text);
// The parent id a category file's name gives: the leading number of the name without folder and extension
// ("12.txt" gives 12), 0 for a name that is no number.
int ParentIdOfFileName(std::string_view path);

// How entries are spread over the sites: every site gets all of them, or each its own share.
enum class CategorySpread { kSame, kDifferent };

// The indexes of the entries a site gets. kSame: all, in order. kDifferent: count entries (at most one
// of each) from the one after cursor on, round the list; cursor moves on, so the next site continues
// where this one stopped.
std::vector<size_t> EntriesForSite(size_t entryCount, CategorySpread spread, int count, size_t& cursor);

// Creates the picked entries on the logged-in site. step runs after each entry with its name; returning
// false stops the site's work (the stop flag). Also asked before the first entry, with an empty name. An
// entry with a blank name is refused without a request and counted as a failure.
CategoryCreation CreateCategoriesOnSite(kc::sites::SiteConfig& site, const std::vector<CategoryEntry>& entries,
    const std::vector<size_t>& picks, bool showInNav,
    const std::function<bool(const std::string& name, const CategoryCreation&)>& step);

// Deletes the articles start..end (both included, counting down when start is not below end) in batches
// of 100, made one at a time. keepGoing is asked before each id: false stops at once, and the batch being
// filled is not sent. afterBatch runs after each batch sent; false stops.
ArticleDeletion DeleteArticlesOnSite(kc::sites::SiteConfig& site, int start, int end,
    const std::function<bool()>& keepGoing, const std::function<bool(std::int64_t batchesSent)>& afterBatch);

// Removes the categories start..end one by one. step runs before each id with the counts so far (false
// stops) and once more at the end.
CategoryDeletion DeleteCategoriesOnSite(
    kc::sites::SiteConfig& site, int start, int end, const std::function<bool(const CategoryDeletion&)>& step);

// Why a creation (its answer lacks "成功添加") or a deletion (its answer lacks "error":0) did not happen: the
// shop's message (the message page's text, the JSON answer's message), else the transport's problem when no
// answer came, else a line that says the answer was not understood.
std::string CreationRefusal(std::string_view answer, std::string_view transportProblem);
std::string DeletionRefusal(std::string_view answer, std::string_view transportProblem);

// The summary lines, each ending in CR LF, and the failure view's block of one site.
std::string LoginFailedLine(std::string_view domain);
std::string CountsLine(std::string_view domain, int successes, int failures);
std::string BatchesLine(std::string_view domain, std::int64_t batches);
std::string FailedCategoriesBlock(std::string_view domain, std::string_view failedLines);
// One line per failure, each ending in CR LF: domain + " " + what + item + "：" + reason, what naming the kind
// of item ("分类 ", "分类ID ", "文章ID ").
std::string FailureLines(std::string_view domain, std::string_view what, const std::vector<BatchFailure>& failed);

} // namespace kc::ecshop
