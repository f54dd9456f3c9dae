// The batch tool's per-site operations.
#include "ecshop/batch_operations.h"

#include "ecshop/batch_requests.h"
#include "sites/site_config.h"
#include "text/literal.h"
#include "text/number_text.h"

#include <algorithm>

namespace kc::ecshop {

std::vector<CategoryEntry> CategoryEntriesFromText(std::string_view text, std::string_view parentId)
{
    std::vector<CategoryEntry> entries;
    size_t start = 0;
    for (size_t pos = 0; pos <= text.size(); ++pos) {
        if (pos < text.size() && text[pos] != '\r' && text[pos] != '\n')
            continue;
        // A line without a name would only be refused by the shop and listed as a failure.
        if (pos > start)
            entries.push_back({std::string(parentId), std::string(text.substr(start, pos - start))});
        if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n')
            ++pos;
        start = pos + 1;
    }
    return entries;
}

bool HasBlankCategoryName(std::string_view line)
{
    std::string_view name = line.substr(0, std::min(line.find('|'), line.size()));
    while (!name.empty()) {
        if (name.front() == ' ' || name.front() == '\t')
            name.remove_prefix(1);
        else if (name.starts_with("\xA1\xA1")) // the full-width space
            name.remove_prefix(2);
        else
            return false;
    }
    return true;
}

int FirstBlankCategoryLine(std::string_view text)
{
    int number = 0;
    size_t start = 0;
    for (size_t pos = 0; pos <= text.size(); ++pos) {
        if (pos < text.size() && text[pos] != '\r' && text[pos] != '\n')
            continue;
        ++number;
        if (pos > start && HasBlankCategoryName(text.substr(start, pos - start)))
            return number;
        if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n')
            ++pos;
        start = pos + 1;
    }
    return 0;
}

int ParentIdOfFileName(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);
    return std::max(0, text::LeadingInt(name));
}

std::vector<size_t> EntriesForSite(size_t entryCount, CategorySpread spread, int count, size_t& cursor)
{
    std::vector<size_t> picks;
    if (spread == CategorySpread::kSame) {
        for (size_t k = 0; k < entryCount; ++k)
            picks.push_back(k);
        return picks;
    }
    // One pass over the list at most: a count above the list gives each entry once.
    const size_t wanted = std::min(entryCount, static_cast<size_t>(std::max(count, 0)));
    for (size_t k = 0; k < wanted; ++k) {
        cursor = cursor % entryCount + 1; // 1-based, back to 1 after the last
        picks.push_back(cursor - 1);
    }
    return picks;
}

CategoryCreation CreateCategoriesOnSite(kc::sites::SiteConfig& site, const std::vector<CategoryEntry>& entries,
    const std::vector<size_t>& picks, bool showInNav,
    const std::function<bool(const std::string& name, const CategoryCreation&)>& step)
{
    CategoryCreation creation;
    for (const size_t k : picks) {
        if (step && !step({}, creation))
            break;
        const CategoryEntry& entry = entries[k];
        if (!HasBlankCategoryName(entry.line) && CreateCategory(site, entry.parentId, entry.line, showInNav)) {
            ++creation.successes;
        } else {
            ++creation.failures;
            creation.failedLines += entry.line + "\r\n";
        }
        if (step && !step(SplitCategoryLine(entry.line).name, creation))
            break;
    }
    return creation;
}

std::int64_t DeleteArticlesOnSite(
    kc::sites::SiteConfig& site, int start, int end, const std::function<bool(std::int64_t batchesSent)>& afterBatch)
{
    const std::int64_t batches = ArticleBatchCount(start, end);
    std::int64_t sent = 0;
    for (std::int64_t index = 0; index < batches; ++index) {
        DeleteArticleBatch(site, ArticleIdBatchAt(start, end, index));
        ++sent;
        if (afterBatch && !afterBatch(sent))
            break;
    }
    return sent;
}

CategoryDeletion DeleteCategoriesOnSite(
    kc::sites::SiteConfig& site, int start, int end, const std::function<bool(const CategoryDeletion&)>& step)
{
    CategoryDeletion deletion;
    const long long stride = start < end ? 1 : -1;
    for (long long id = start;; id += stride) {
        if (step && !step(deletion))
            break;
        if (DeleteCategory(site, static_cast<int>(id)))
            ++deletion.successes;
        else
            ++deletion.failures;
        if (id == end)
            break;
    }
    if (step)
        step(deletion);
    return deletion;
}

std::string LoginFailedLine(std::string_view domain)
{
    return std::string(domain) + KC_TEXT(" 登录失败") + "\r\n";
}

std::string CountsLine(std::string_view domain, int successes, int failures)
{
    return std::string(domain) + KC_TEXT(" 成功 ") + std::to_string(successes) + KC_TEXT(" 个；失败 ")
        + std::to_string(failures) + KC_TEXT(" 个") + "\r\n";
}

std::string BatchesLine(std::string_view domain, std::int64_t batches)
{
    return std::string(domain) + KC_TEXT(" 已删除 ") + std::to_string(batches) + KC_TEXT(" 批") + "\r\n";
}

std::string FailedCategoriesBlock(std::string_view domain, std::string_view failedLines)
{
    return KC_TEXT("站点 ") + std::string(domain) + KC_TEXT(" 创建失败的分类数据：") + "\r\n" + std::string(failedLines)
        + "\r\n\r\n";
}

} // namespace kc::ecshop
