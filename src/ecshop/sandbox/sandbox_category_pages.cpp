// The sandbox shop's articlecat.php: the category list, its form, creation and removal.
#include "ecshop/sandbox/sandbox_shop_impl.h"

#include "text/char_helpers.h"
#include "text/literal.h"
#include "text/number_text.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>

namespace kc::ecshop {

// Creates a category under parent_id, where 0 means top level. It refuses an empty name, a missing
// parent, a parent of type kCategorySystem, kCategoryShopInfo or kCategoryShopHelp, and a sibling
// with the same name; the first refusal that applies is sent.
void SandboxShop::Impl::InsertCategory(Call& call)
{
    const std::string name = Param(call, "cat_name");
    const int parentId = kc::text::LeadingInt(Param(call, "parent_id"));
    const std::string sortOrder = Param(call, "sort_order");
    if (name.empty()) {
        SendMessage(call, KC_TEXT("分类名称不能为空。"), SandboxBackLinks());
        return;
    }
    std::string refusal;
    {
        const std::lock_guard lock(mutex);
        int type = kCategoryOrdinary;
        const SandboxCategory* parent = parentId != 0 ? FindCategory(parentId) : nullptr;
        if (parentId != 0 && !parent) {
            refusal = KC_TEXT("上级分类不存在。");
        } else if (parent
            && (parent->type == kCategorySystem || parent->type == kCategoryShopInfo
                || parent->type == kCategoryShopHelp)) {
            refusal = KC_TEXT("不能在该分类下添加子分类。");
        } else if (std::any_of(categories.begin(), categories.end(), [&](const SandboxCategory& category) {
                       return category.parentId == parentId && category.name == name;
                   })) {
            refusal = KC_TEXT("分类 ") + name + KC_TEXT(" 已经存在");
        } else {
            // A child of a kCategoryHelp category becomes kCategoryShopHelp, and that type cannot
            // take children in turn.
            if (parent && parent->type == kCategoryHelp)
                type = kCategoryShopHelp;
            const int id = AddCategoryLocked(name, parentId, type);
            // FindCategory returns the entry AddCategoryLocked just added, and the fields below
            // are set on it while the lock is still held.
            SandboxCategory& category = *FindCategory(id);
            // An empty sort_order defaults to 50.
            category.sortOrder = sortOrder.empty() ? 50 : kc::text::LeadingInt(sortOrder);
            category.showInNav = Param(call, "show_in_nav") == "1";
            category.keywords = Param(call, "keywords");
            category.description = Param(call, "cat_desc");
        }
    }
    if (!refusal.empty()) {
        SendMessage(call, refusal, SandboxBackLinks());
        return;
    }
    SendMessage(call, name + KC_TEXT("已成功添加"),
        {{KC_TEXT("继续添加新分类"), "articlecat.php?act=add"}, {KC_TEXT("返回分类列表"), "articlecat.php?act=list"}});
}

// Deletes one category and answers with JSON. A refusal gives code 1 with the reason; success
// gives code 0 with the rebuilt category table as a JSON string.
void SandboxShop::Impl::RemoveCategory(Call& call)
{
    const int id = kc::text::LeadingInt(Param(call, "id"));
    std::string refusal;
    std::vector<SandboxCategory> tree;
    std::map<int, int> counts;
    {
        const std::lock_guard lock(mutex);
        const SandboxCategory* category = FindCategory(id);
        if (!category) {
            refusal = KC_TEXT("分类不存在。");
        } else if (category->type == kCategorySystem || category->type == kCategoryShopInfo
            || category->type == kCategoryHelp) {
            refusal = KC_TEXT("系统保留分类，不允许删除。");
        } else if (std::any_of(categories.begin(), categories.end(),
                       [id](const SandboxCategory& other) { return other.parentId == id; })) {
            refusal = KC_TEXT("该分类下还有子分类，不能删除。");
        } else if (articlesByCategory.count(id) != 0) {
            refusal = KC_TEXT("该分类下还有文章，不能删除。请先删除或转移该分类下的文章。");
        } else {
            std::erase_if(categories, [id](const SandboxCategory& other) { return other.id == id; });
            // Marking the tree stale makes Tree() rebuild it without the removed category before
            // the table is drawn.
            treeValid = false;
            tree = Tree();
            counts = ArticleCounts();
        }
    }
    if (!refusal.empty()) {
        SendJson(call, JsonResult(1, refusal, "\"\""));
        return;
    }
    SendJson(call, JsonResult(0, "", SandboxJsonString(SandboxCategoryTable(tree, counts), Utf8())));
}

// insert and remove are handled before the tree is copied. add shows the form, and any other act
// shows the list with article counts.
void SandboxShop::Impl::ArticleCategory(Call& call)
{
    const std::string act = Param(call, "act");
    if (act == "insert") {
        InsertCategory(call);
        return;
    }
    if (act == "remove") {
        RemoveCategory(call);
        return;
    }
    std::vector<SandboxCategory> tree;
    std::map<int, int> counts;
    {
        const std::lock_guard lock(mutex);
        tree = Tree();
        counts = ArticleCounts();
    }
    if (act == "add")
        SendHtml(call, SandboxCategoryFormPage(Charset(), tree));
    else
        SendHtml(call, SandboxCategoryListPage(Charset(), tree, counts));
}

} // namespace kc::ecshop
