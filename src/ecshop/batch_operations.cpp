// The batch tool's per-site operations.
#include "ecshop/batch_operations.h"

#include "ecshop/batch_requests.h"
#include "ecshop/login.h"
#include "ecshop/shop_message.h"
#include "http/answer_decoding.h"
#include "http/http_client.h"
#include "sites/site_config.h"
#include "text/json_doc.h"
#include "text/literal.h"
#include "text/number_text.h"

#include <algorithm>

namespace kc::ecshop {
namespace {

// Gives the reason for a request that got no answer; when the transport reported no problem
// either, a fixed message is used, so a failure never carries an empty reason.
std::string NoAnswer(std::string_view transportProblem)
{
    return transportProblem.empty() ? KC_TEXT("网店没有回应") : std::string(transportProblem);
}

} // namespace

std::vector<CategoryEntry> CategoryEntriesFromText(std::string_view text, std::string_view parentId)
{
    std::vector<CategoryEntry> entries;
    size_t start = 0;
    // The loop runs up to pos == size so that a last line with no line end is still taken. For
    // example, "a\r\nb\n\nc" gives the entries a, b and c, and the empty line between b and c
    // gives none.
    for (size_t pos = 0; pos <= text.size(); ++pos) {
        if (pos < text.size() && text[pos] != '\r' && text[pos] != '\n')
            continue;
        // A line without a name would only be refused by the shop and listed as a failure.
        if (pos > start)
            entries.push_back({std::string(parentId), std::string(text.substr(start, pos - start))});
        // A CR directly followed by LF is one line end. Skipping the LF keeps it from ending a
        // second, empty line.
        if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n')
            ++pos;
        start = pos + 1;
    }
    return entries;
}

bool HasBlankCategoryName(std::string_view line)
{
    // The name is the part before the first '|'. When there is no bar, find gives npos, and min
    // turns that into the whole line.
    std::string_view name = line.substr(0, std::min(line.find('|'), line.size()));
    while (!name.empty()) {
        if (name.front() == ' ' || name.front() == '\t')
            name.remove_prefix(1);
        else if (name.starts_with("\xA1\xA1")) // the full-width space
            name.remove_prefix(2);
        else
            return false;
    }
    // Reached when the name was empty or held only blanks, as in "  |kw".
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
    // 0 means no non-empty line had a blank name.
    return 0;
}

int ParentIdOfFileName(std::string_view path)
{
    // Both slash kinds count as folder separators, and the last one found ends the folder part.
    const size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);
    // A negative leading number is clamped to 0.
    return std::max(0, text::LeadingInt(name));
}

std::vector<size_t> EntriesForSite(size_t entryCount, CategorySpread spread, int count, size_t& cursor)
{
    std::vector<size_t> picks;
    // kSame ignores both count and cursor.
    if (spread == CategorySpread::kSame) {
        for (size_t k = 0; k < entryCount; ++k)
            picks.push_back(k);
        return picks;
    }
    // One pass over the list at most: a count above the list gives each entry once.
    const size_t wanted = std::min(entryCount, static_cast<size_t>(std::max(count, 0)));
    for (size_t k = 0; k < wanted; ++k) {
        // Trace with entryCount 5, count 3 and cursor 4: the picks are 4, 0 and 1, and cursor ends
        // at 2, so the next site starts at index 2. A cursor of 0 starts at index 0.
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
        // step is asked before every entry, not only the first, with an empty name. A stop
        // therefore takes effect before another request is sent.
        if (step && !step({}, creation))
            break;
        const CategoryEntry& entry = entries[k];
        std::string answer;
        // The blank test comes first, so the short-circuit keeps a blank line from ever reaching
        // CreateCategory.
        const bool blank = HasBlankCategoryName(entry.line);
        if (!blank && CreateCategory(site, entry.parentId, entry.line, showInNav, &answer)) {
            ++creation.successes;
        } else {
            ++creation.failures;
            // The raw failed lines are gathered, each ending in CR LF, so FailedCategoriesBlock
            // can show them as a list.
            creation.failedLines += entry.line + "\r\n";
            // A name of only blanks is never sent: the shop would store a category nobody can tell apart.
            creation.failed.push_back(
                {entry.line, blank ? KC_TEXT("分类名称为空") : CreationRefusal(answer, http::LastTransportProblem())});
        }
        // The second call gets the entry's name field and counts that already include this entry.
        if (step && !step(SplitCategoryLine(entry.line).name, creation))
            break;
    }
    return creation;
}

ArticleDeletion DeleteArticlesOnSite(kc::sites::SiteConfig& site, int start, int end,
    const std::function<bool()>& keepGoing, const std::function<bool(std::int64_t batchesSent)>& afterBatch)
{
    ArticleDeletion deletion;
    // Only the batch count is computed up front. Each batch is built when it is reached, so a huge
    // range is never held in memory.
    const std::int64_t batches = ArticleBatchCount(start, end);
    for (std::int64_t index = 0; index < batches; ++index) {
        const std::vector<int> ids = ArticleIdBatchAt(start, end, index);
        // The stop is tested before each id as the batch fills: a stop during the login, or while the ids
        // are put together, sends nothing more, not even the ids gathered so far.
        for (size_t k = 0; k < ids.size(); ++k) {
            // keepGoing is asked once per id, so 100 times for a full batch. Returning here sends
            // nothing and hands back the results so far.
            if (keepGoing && !keepGoing())
                return deletion;
        }
        // Any non-empty answer counts as a sent batch, since the answer tells nothing more. An
        // empty answer is a failure named by its id range, such as "1-100", or "250-151" when
        // counting down.
        if (!DeleteArticleBatch(site, ids).empty()) {
            ++deletion.batchesSent;
        } else {
            deletion.failed.push_back({std::to_string(ids.front()) + "-" + std::to_string(ids.back()),
                NoAnswer(http::LastTransportProblem())});
        }
        // afterBatch also runs after a failed batch, with the sent count unchanged.
        if (afterBatch && !afterBatch(deletion.batchesSent))
            break;
    }
    return deletion;
}

CategoryDeletion DeleteCategoriesOnSite(
    kc::sites::SiteConfig& site, int start, int end, const std::function<bool(const CategoryDeletion&)>& step)
{
    CategoryDeletion deletion;
    // For start == end the direction makes no difference, since the loop stops after the first id.
    const long long stride = start < end ? 1 : -1;
    // id is a long long so stepping never overflows int near its limits. The loop ends on id ==
    // end, so both ends are removed.
    for (long long id = start;; id += stride) {
        if (step && !step(deletion))
            break;
        std::string answer;
        if (DeleteCategory(site, static_cast<int>(id), &answer)) {
            ++deletion.successes;
        } else {
            ++deletion.failures;
            deletion.failed.push_back({std::to_string(id), DeletionRefusal(answer, http::LastTransportProblem())});
        }
        if (id == end)
            break;
    }
    // step runs once more after the loop, even after it asked to stop, so the caller sees the
    // final counts. Its answer is ignored here.
    if (step)
        step(deletion);
    return deletion;
}

std::string CreationRefusal(std::string_view answer, std::string_view transportProblem)
{
    // The reason is chosen in this order: no answer gives the transport's problem; then the shop's
    // message page; then a login form, which means the session was lost; else a note that the
    // success text was missing.
    if (answer.empty())
        return NoAnswer(transportProblem);
    std::string message = ShopMessage(answer);
    if (!message.empty())
        return message;
    if (IsLoginForm(answer))
        return KC_TEXT("网店要求重新登录（登录已失效）");
    return KC_TEXT("网店的回应中没有“成功添加”");
}

std::string DeletionRefusal(std::string_view answer, std::string_view transportProblem)
{
    if (answer.empty())
        return NoAnswer(transportProblem);
    text::JsonDoc json;
    // The answer is parsed as it is first, then again after script escapes are undone, for answers
    // that arrive escaped.
    if (json.Parse(answer) || json.Parse(http::UnescapeScriptText(answer))) {
        // The message itself may still hold script escapes, so they are undone too.
        const std::string message = http::UnescapeScriptText(json.GetText("message"));
        if (!message.empty())
            return message;
    }
    if (IsLoginForm(answer))
        return KC_TEXT("网店要求重新登录（登录已失效）");
    return KC_TEXT("网店的回应中没有删除成功的标记");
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

std::string FailureLines(std::string_view domain, std::string_view what, const std::vector<BatchFailure>& failed)
{
    std::string lines;
    for (const BatchFailure& failure : failed)
        lines += std::string(domain) + " " + std::string(what) + failure.item + KC_TEXT("：") + failure.reason + "\r\n";
    return lines;
}

std::string FailedCategoriesBlock(std::string_view domain, std::string_view failedLines)
{
    // failedLines already end in CR LF. The two added line ends leave an empty line between the
    // blocks of different sites.
    return KC_TEXT("站点 ") + std::string(domain) + KC_TEXT(" 创建失败的分类数据：") + "\r\n" + std::string(failedLines)
        + "\r\n\r\n";
}

} // namespace kc::ecshop
