// Categories of a WordPress site over REST or XML-RPC.
#include "wordpress/wp_categories.h"

#include "http/form_codec.h"
#include "text/json_writer.h"
#include "text/literal.h"

#include <algorithm>
#include <map>

namespace kc::wordpress {
namespace {

// REST reads take pages of 100 and stop after at most 100 pages.
constexpr int kPerPage = 100;
constexpr int kMostPages = 100; // 10,000 categories: past that the tree is no site's of ours

// A WordPress error code and message win when present; status 0 means no HTTP answer came, so the
// transport's own problem text is used; otherwise the answer is reported as unreadable, along with
// its status.
std::string Reason(const RestAnswer& answer)
{
    if (!answer.code.empty())
        return Internal(answer.code + ": " + answer.message);
    if (answer.status == 0)
        return answer.problem;
    return KC_TEXT("WordPress 的回答看不懂（HTTP ") + std::to_string(answer.status) + "）";
}

// Without a fault the call got no usable answer, so a fixed text stands in for the fault code and
// string.
std::string FaultReason(const XmlRpcAnswer& answer)
{
    return answer.fault ? Internal(std::to_string(answer.faultCode) + ": " + answer.faultString)
                        : KC_TEXT("WordPress 的 XML-RPC 没有回答");
}

// The first field of "name|keywords|description", and the third.
std::string Field(std::string_view line, int index)
{
    // Skips index bars and then takes the text up to the next bar, or to the end. For "a|k|d" with
    // index 2 it skips two bars, starts at "d", finds no further bar and returns "d"; an index
    // past the last field gives an empty string.
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const size_t bar = line.find('|', start);
        if (bar == std::string_view::npos)
            return {};
        start = bar + 1;
    }
    const size_t bar = line.find('|', start);
    return std::string(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
}

// Blank names (ASCII or full-width blanks only) are no category.
bool IsBlankName(std::string_view name)
{
    // The full-width blank is matched by its bytes in the internal encoding. An empty name never
    // enters the loop and so counts as blank.
    const std::string fullWidth = KC_TEXT("　");
    size_t at = 0;
    while (at < name.size()) {
        if (name[at] == ' ' || name[at] == '\t')
            ++at;
        else if (name.substr(at, fullWidth.size()) == fullWidth)
            at += fullWidth.size();
        else
            return false;
    }
    return true;
}

} // namespace

bool ReadAllCategories(sites::SiteConfig& site, const WpSession& session, std::vector<WpCategory>& categories)
{
    categories.clear();
    // XML-RPC reads every category in one wp.getTerms call; hide_empty false keeps categories with
    // no posts. A missing term_id or parent reads as 0, and ids below 1 are dropped.
    if (session.mode == AuthMode::kXmlRpc) {
        const XmlRpcAnswer answer = XmlRpc(site, session, "wp.getTerms",
            {XmlRpcValue::String("category"), XmlRpcValue::Struct({{"hide_empty", XmlRpcValue::Bool(false)}})});
        if (!answer.ok || answer.value.kind != XmlRpcValue::Kind::kArray)
            return false;
        for (const XmlRpcValue& term : answer.value.items) {
            WpCategory category;
            category.id = term.Member("term_id") ? static_cast<int>(term.Member("term_id")->Number()) : 0;
            category.name = term.Text("name");
            category.parent = term.Member("parent") ? static_cast<int>(term.Member("parent")->Number()) : 0;
            if (category.id >= 1)
                categories.push_back(std::move(category));
        }
        return true;
    }
    // Pages are ordered by ascending id, so the list comes back in the site's creation order
    // across pages.
    for (int page = 1; page <= kMostPages; ++page) {
        const RestAnswer answer = Rest(site, session, "GET", "/wp/v2/categories",
            "per_page=" + std::to_string(kPerPage) + "&page=" + std::to_string(page) + "&orderby=id&order=asc");
        // A failure on the first page means nothing was read. Past page 1,
        // rest_invalid_page_number means the previous page was the last, so that case counts as
        // success.
        if (answer.status != 200 || !answer.json)
            return page > 1 && answer.code == "rest_invalid_page_number";
        // Count("") gives the length of the top-level array, and item paths are 1-based, "[1]" to
        // "[count]".
        const int count = answer.body.Count("");
        for (int i = 1; i <= count; ++i) {
            const std::string item = "[" + std::to_string(i) + "]";
            WpCategory category;
            category.id = static_cast<int>(answer.body.Number(item + ".id"));
            category.name = answer.body.Text(item + ".name");
            category.parent = static_cast<int>(answer.body.Number(item + ".parent"));
            if (category.id >= 1)
                categories.push_back(std::move(category));
        }
        // Reading stops on a short page or once the header's page total is reached; a missing
        // header parses as 0, which also ends reading after this page.
        const long long pages = std::atoll(answer.Header("X-WP-TotalPages").c_str());
        if (count < kPerPage || page >= pages)
            return true;
    }
    // Reaching kMostPages keeps whatever was read and reports success.
    return true;
}

std::vector<backend::CategoryItem> CategoryItemsOf(
    const std::vector<WpCategory>& categories, const std::vector<int>& keptChecks)
{
    // Indexes are grouped by parent id; a parent id missing from the list is filed under 0, so its
    // child becomes top-level.
    std::map<int, std::vector<size_t>> children; // parent id → indexes, in the site's order
    std::map<int, bool> known;
    for (const WpCategory& category : categories)
        known[category.id] = true;
    for (size_t i = 0; i < categories.size(); ++i) {
        // A parent the list does not hold (a damaged tree) makes a top-level item.
        const int parent = known.count(categories[i].parent) != 0 ? categories[i].parent : 0;
        children[parent].push_back(i);
    }
    std::vector<backend::CategoryItem> items;
    std::vector<std::pair<size_t, int>> stack; // category index, parent item index
    // Children are pushed in reverse so they pop in the site's order, giving a depth-first walk
    // where each parent precedes its subtree. With top-level [A, B] the stack holds B then A; A
    // pops first and its children go on top, so all of A's subtree comes before B.
    const auto pushChildren = [&](int parentId, int parentItem) {
        const auto found = children.find(parentId);
        if (found == children.end())
            return;
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
            stack.emplace_back(*it, parentItem);
    };
    pushChildren(0, -1);
    std::map<int, bool> placed;
    while (!stack.empty()) {
        const auto [index, parentItem] = stack.back();
        stack.pop_back();
        const WpCategory& category = categories[index];
        // placed makes each id appear at most once even if it is reachable twice.
        if (placed[category.id])
            continue; // a loop in a damaged tree
        placed[category.id] = true;
        backend::CategoryItem item;
        // parent is an index into items, -1 for top level; depth is 1 at top level and one more
        // than the parent's below it.
        item.text = Internal(category.name) + "[" + std::to_string(category.id) + "]";
        item.value = category.id;
        item.parent = parentItem;
        item.depth = parentItem < 0 ? 1 : items[static_cast<size_t>(parentItem)].depth + 1;
        item.image = 0;
        item.checkState = std::find(keptChecks.begin(), keptChecks.end(), category.id) != keptChecks.end()
            ? backend::kCategoryChecked
            : backend::kCategoryUnchecked;
        items.push_back(std::move(item));
        pushChildren(category.id, static_cast<int>(items.size()) - 1);
    }
    return items;
}

backend::CategoryCreation CreateWpCategories(sites::SiteConfig& site,
    const std::vector<backend::CategoryEntry>& entries, const std::vector<size_t>& picks,
    const std::function<bool(const std::string& name, const backend::CategoryCreation&)>& step)
{
    backend::CategoryCreation creation;
    const std::shared_ptr<WpSession> session = SessionOf(site);
    // step is called once with an empty name before any request; returning false cancels before
    // anything is created.
    if (step && !step({}, creation))
        return creation;
    for (const size_t pick : picks) {
        // Picks outside entries, or any pick when there is no session, are skipped without being
        // counted.
        if (pick >= entries.size() || !session)
            continue;
        const backend::CategoryEntry& entry = entries[pick];
        const std::string name = Field(entry.line, 0);
        const std::string description = Field(entry.line, 2);
        // atoi turns a non-numeric parentId into 0, and only values of 1 or more are sent, so such
        // a category is created at top level.
        const int parent = std::atoi(entry.parentId.c_str());
        std::string reason;
        // A blank name counts as a failure without any request being sent.
        if (IsBlankName(name)) {
            reason = KC_TEXT("分类名称是空的");
        } else if (session->mode == AuthMode::kXmlRpc) {
            std::vector<std::pair<std::string, XmlRpcValue>> term = {{"name", XmlRpcValue::String(Utf8(name))},
                {"taxonomy", XmlRpcValue::String("category")}, {"description", XmlRpcValue::String(Utf8(description))}};
            if (parent >= 1)
                term.emplace_back("parent", XmlRpcValue::Int(parent));
            const XmlRpcAnswer answer = XmlRpc(site, *session, "wp.newTerm", {XmlRpcValue::Struct(std::move(term))});
            if (!answer.ok)
                reason = FaultReason(answer);
        } else {
            text::JsonWriter json;
            json.BeginObject().Key("name").String(Utf8(name));
            if (!description.empty())
                json.Key("description").String(Utf8(description));
            if (parent >= 1)
                json.Key("parent").Number(static_cast<int64_t>(parent));
            json.EndObject();
            const RestAnswer answer = Rest(site, *session, "POST", "/wp/v2/categories", {}, json.Text());
            // Only 201 Created counts as success over REST.
            if (answer.status != 201)
                reason = Reason(answer);
        }
        if (reason.empty()) {
            ++creation.successes;
        } else {
            ++creation.failures;
            creation.failedLines += entry.line + "\r\n";
            creation.failed.push_back({entry.line, reason});
        }
        // After every attempt the session's category ids are marked stale, so a later
        // ReadCategories refreshes them.
        session->categoriesKnown = false;
        // step sees each name with the running totals; returning false stops before the next pick.
        if (step && !step(name, creation))
            break;
    }
    return creation;
}

backend::CategoryDeletion DeleteWpCategories(
    sites::SiteConfig& site, int start, int end, const std::function<bool(const backend::CategoryDeletion&)>& step)
{
    backend::CategoryDeletion deletion;
    const std::shared_ptr<WpSession> session = SessionOf(site);
    // Ids run from start to end inclusive in either direction, so start 5 and end 3 delete 5, 4,
    // then 3.
    const int direction = start <= end ? 1 : -1;
    for (int id = start;; id += direction) {
        // step runs before each id; a false return leaves at once, skipping the final step call
        // below.
        if (step && !step(deletion))
            return deletion;
        std::string reason;
        // Without a session every id in the range is counted as a failure.
        if (!session) {
            reason = KC_TEXT("没有登录");
        } else if (session->mode == AuthMode::kXmlRpc) {
            const XmlRpcAnswer answer
                = XmlRpc(site, *session, "wp.deleteTerm", {XmlRpcValue::String("category"), XmlRpcValue::Int(id)});
            // XML-RPC success needs both an answer and a true value.
            if (!answer.ok || !answer.value.Truth())
                reason = FaultReason(answer);
        } else {
            // Terms have no trash: only force deletes them.
            const RestAnswer answer
                = Rest(site, *session, "DELETE", "/wp/v2/categories/" + std::to_string(id), "force=true");
            if (answer.status != 200)
                reason = Reason(answer);
        }
        if (reason.empty()) {
            ++deletion.successes;
        } else {
            ++deletion.failures;
            deletion.failed.push_back({std::to_string(id), reason});
        }
        if (session)
            session->categoriesKnown = false;
        // Breaking only after id equals end makes the range inclusive and handles start equal to
        // end as a single id.
        if (id == end)
            break;
    }
    // One last step call reports the final totals; its return value is ignored.
    if (step)
        step(deletion);
    return deletion;
}

} // namespace kc::wordpress
