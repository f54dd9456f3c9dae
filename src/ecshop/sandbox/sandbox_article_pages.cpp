// The sandbox shop's article.php: the article list, the form and its submission, goods links and batch removal.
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

// Renders one page of the article list, newest (highest id) first. A cat_id above 0 limits it to
// that category; 0 or less lists every category. The slice and the category tree are copied under
// the lock, so the page is rendered after the lock is released.
void SandboxShop::Impl::ArticleList(Call& call)
{
    const int filter = kc::text::LeadingInt(Param(call, "cat_id"));
    const int wanted = kc::text::LeadingInt(Param(call, "page"));
    std::vector<SandboxArticle> slice;
    std::vector<SandboxCategory> tree;
    int count = 0;
    int page = 1;
    int pageCount = 1;
    {
        const std::lock_guard lock(mutex);
        // Shared empty set, so ids can bind to a reference when no filter is set or the category
        // has no articles.
        static const std::set<int> kNone;
        const auto byCategory = filter > 0 ? articlesByCategory.find(filter) : articlesByCategory.end();
        const std::set<int>& ids = byCategory == articlesByCategory.end() ? kNone : byCategory->second;
        count = static_cast<int>(filter > 0 ? ids.size() : articles.size());
        // Rounds up and never drops below one page: with 25 articles and 10 per page, (25 + 9) /
        // 10 = 3 pages, and with no articles there is still 1 page.
        pageCount = std::max(1, (count + kArticlesPerPage - 1) / kArticlesPerPage);
        // A page below 1 or past the end is pulled back into range, so asking for page 7 of 3
        // shows page 3.
        page = std::clamp(wanted, 1, pageCount);
        // Newest first: walk back from the end, skipping the earlier pages only.
        const int skip = (page - 1) * kArticlesPerPage;
        if (filter > 0) {
            auto it = ids.rbegin();
            // Capping the skip at count keeps advance from stepping past rend.
            std::advance(it, std::min(skip, count));
            for (; it != ids.rend() && static_cast<int>(slice.size()) < kArticlesPerPage; ++it)
                slice.push_back(articles.at(*it));
        } else {
            auto it = articles.rbegin();
            std::advance(it, std::min(skip, count));
            for (; it != articles.rend() && static_cast<int>(slice.size()) < kArticlesPerPage; ++it)
                slice.push_back(it->second);
        }
        tree = Tree();
    }
    // The back end's title search: the rows whose title holds the words (newest first, one page).
    if (const std::string keyword = Param(call, "keyword"); !keyword.empty()) {
        const std::lock_guard lock(mutex);
        // The search replaces the paged slice and ignores the requested page. Count becomes the
        // number of all matches, but only the first page of them is kept and page is reset to 1.
        // Matching is a plain byte substring test, so it is case-sensitive and depends on how the
        // title was stored.
        slice.clear();
        count = 0;
        for (auto it = articles.rbegin(); it != articles.rend(); ++it) {
            // The category filter still applies to the search, compared directly against each
            // article's categoryId.
            if (filter > 0 && it->second.categoryId != filter)
                continue;
            if (it->second.title.find(keyword) == std::string::npos)
                continue;
            ++count;
            if (static_cast<int>(slice.size()) < kArticlesPerPage)
                slice.push_back(it->second);
        }
        page = 1;
        pageCount = std::max(1, (count + kArticlesPerPage - 1) / kArticlesPerPage);
    }
    SendHtml(call, SandboxArticleListPage(Charset(), slice, tree, page, pageCount, count, filter));
}

// The view link is an absolute address on the requesting host and appears only when
// NamesArticles() holds. The add-again and back-to-list links are relative and always present.
std::vector<SandboxLink> SandboxShop::Impl::ArticleLinks(const Call& call, int id) const
{
    std::vector<SandboxLink> links;
    if (NamesArticles())
        links.push_back({KC_TEXT("查看文档"), "http://" + Host(call) + "/article.php?id=" + std::to_string(id)});
    links.push_back({KC_TEXT("继续添加新文章"), "article.php?act=add"});
    links.push_back({KC_TEXT("返回文章列表"), "article.php?act=list"});
    return links;
}

// The address push script of a later release's message page: the published address of the article.
std::string SandboxShop::Impl::PushScript(const Call& call, int id) const
{
    // Without NamesArticles() the message page gets no script at all.
    if (!NamesArticles())
        return {};
    return "<script type=\"text/javascript\">\r\nfunction push_zzbaidu(url) {}\r\npush_zzbaidu('http://" + Host(call)
        + "/article.php?id=" + std::to_string(id) + "');\r\n</script>\r\n";
}

// What the shop's database keeps of a text field (see SandboxArticle).
std::string SandboxShop::Impl::AsStored(std::string_view text) const
{
    std::string kept;
    kept.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = text::CharLength(text, at);
        const std::string_view character = text.substr(at, length);
        if (length != 4)
            kept += character;
        else if (!Utf8())
            kept += std::string("?") + character[1] + "?" + character[3];
        else if (static_cast<unsigned char>(character[0]) >= 0x90)
            kept += "????";
        else
            kept += character;
        at += length;
    }
    return kept;
}

void SandboxShop::Impl::SubmitArticle(Call& call, bool update)
{
    // Only parts that carry a filename count as files. hasFilePart records whether one of them is
    // the input named "file", which edits require.
    std::vector<SandboxFilePart> files;
    bool hasFilePart = false;
    for (const SandboxMultipartPart& part : call.parts) {
        if (part.hasFileName) {
            files.push_back({part.name, FromWire(part.fileName), part.contentType, part.value});
            hasFilePart = hasFilePart || part.name == "file";
        }
    }
    SandboxArticle form;
    // Title, author, keywords, description and content pass through AsStored, so the record and
    // the duplicate-title check see what the database would keep. link_url and article_pic are
    // kept as sent.
    form.title = AsStored(Param(call, "title"));
    form.categoryId = kc::text::LeadingInt(Param(call, "article_cat"));
    form.articleType = kc::text::LeadingInt(Param(call, "article_type"));
    form.isOpen = Param(call, "is_open") == "1";
    form.author = AsStored(Param(call, "author"));
    form.keywords = AsStored(Param(call, "keywords"));
    form.description = AsStored(Param(call, "description"));
    form.content = AsStored(Param(call, "FCKeditor1"));
    form.linkUrl = Param(call, "link_url");
    form.picture = Param(call, "article_pic");
    form.fields = call.form;
    form.files = std::move(files);
    // The session user becomes the author of a new article; on an edit it is replaced below with
    // the stored author.
    form.addedBy = SessionUser(call.request);
    form.arrival = call.arrival;
    // Adds use id 0 here; only an update reads the id field.
    const int updateId = update ? kc::text::LeadingInt(Param(call, "id")) : 0;
    const std::string title = form.title;
    // The emptiness test runs on the stored form of the title, before any lock is taken.
    if (title.empty()) {
        SendMessage(call, KC_TEXT("没有输入文章标题。"), SandboxBackLinks());
        return;
    }

    std::string refusal;
    int id = 0;
    {
        const std::lock_guard lock(mutex);
        SandboxArticle* article = update ? FindArticle(updateId) : nullptr;
        // titleIndex is keyed by category and title, so the same title may exist once in each
        // category.
        const auto taken = titleIndex.find({form.categoryId, form.title});
        // The checks run in this order, and the first one that fails is the message sent:
        // category, existing article on edit, file part on edit, then duplicate title.
        if (!FindCategory(form.categoryId)) {
            refusal = KC_TEXT("没有选择文章分类，或文章分类不存在。");
        } else if (update && !article) {
            refusal = KC_TEXT("文章不存在，无法编辑。");
        } else if (update && !hasFilePart) {
            // The back end reads the attachment's upload record on every edit; a form without the
            // file input cannot be saved.
            refusal = KC_TEXT("文章编辑失败：表单缺少附件项 file。");
        } else if (taken != titleIndex.end() && (!article || taken->second != article->id)) {
            refusal = KC_TEXT("文章 ") + title + KC_TEXT(" 已经存在");
        } else {
            if (article) {
                // The old index entries are removed first because the edit may change the category
                // or title; IndexArticle below adds the new ones.
                UnindexArticle(*article);
                form.id = article->id;
                // An edit keeps the id, counts one more update, carries over the linked goods and
                // keeps the original author.
                form.updates = article->updates + 1;
                form.linkedGoods = std::move(article->linkedGoods);
                form.addedBy = article->addedBy;
            } else {
                form.id = nextArticleId++;
            }
            // Only new articles count toward endSessionsEvery. With a value of 3, the third, sixth
            // and ninth add end every session; a value of 0 or less turns this off.
            if (!article && options.endSessionsEvery > 0 && ++addedArticles % options.endSessionsEvery == 0)
                sessions.clear();
            // Goods staged by add_link_goods attach to whichever article is saved next, without
            // duplicates. The staging list is then emptied.
            for (int goodsId : pendingGoods) {
                if (std::find(form.linkedGoods.begin(), form.linkedGoods.end(), goodsId) == form.linkedGoods.end())
                    form.linkedGoods.push_back(goodsId);
            }
            pendingGoods.clear();
            id = form.id;
            IndexArticle(form);
            articles[id] = std::move(form);
        }
    }
    // Messages are sent only after the lock has been released.
    if (!refusal.empty())
        SendMessage(call, refusal, SandboxBackLinks());
    else if (update)
        SendMessage(
            call, KC_TEXT("文章 ") + title + KC_TEXT(" 成功编辑"), ArticleLinks(call, id), PushScript(call, id));
    else
        SendMessage(call, KC_TEXT("文章已经添加成功"), ArticleLinks(call, id), PushScript(call, id));
}

// Stages goods for the next saved article and answers with the whole staged list as JSON.
void SandboxShop::Impl::AddLinkGoods(Call& call)
{
    // add_ids is a JSON array of ids as strings: ["3","7"].
    const std::string ids = Param(call, "add_ids");
    std::vector<int> asked;
    // Every run of digits is one id and anything else is a separator, so ["3","7"] gives 3 and 7,
    // and "-3" reads as 3.
    for (size_t i = 0; i < ids.size();) {
        if (ids[i] >= '0' && ids[i] <= '9') {
            size_t end = i;
            while (end < ids.size() && ids[end] >= '0' && ids[end] <= '9')
                ++end;
            asked.push_back(kc::text::LeadingInt(std::string_view(ids).substr(i, end - i)));
            i = end;
        } else {
            ++i;
        }
    }
    std::vector<std::pair<int, std::string>> linked;
    {
        const std::lock_guard lock(mutex);
        for (int id : asked) {
            // goods is indexed from id 1, so only ids from 1 to goods.size() are staged. Other ids
            // and repeats are dropped silently.
            const bool known = id >= 1 && id <= static_cast<int>(goods.size());
            if (known && std::find(pendingGoods.begin(), pendingGoods.end(), id) == pendingGoods.end())
                pendingGoods.push_back(id);
        }
        // The reply lists everything staged so far, not only the ids in this request.
        for (int id : pendingGoods)
            linked.push_back(goods[static_cast<size_t>(id - 1)]);
    }
    std::string content = "[";
    for (const auto& [id, name] : linked) {
        if (content.size() > 1)
            content += ',';
        content += "{\"value\":\"" + std::to_string(id) + "\",\"text\":" + SandboxJsonString(name, Utf8())
            + ",\"data\":\"\"}";
    }
    content += "]";
    SendJson(call, JsonResult(0, "", content));
}

// Removes each listed article that exists, dropping its index entries before erasing it. Unknown
// ids are skipped, and the message reports success regardless.
void SandboxShop::Impl::BatchRemove(Call& call)
{
    std::vector<int> ids;
    for (const std::string& value : ParamList(call, "checkboxes[]"))
        ids.push_back(kc::text::LeadingInt(value));
    {
        const std::lock_guard lock(mutex);
        for (int id : ids) {
            const auto it = articles.find(id);
            if (it == articles.end())
                continue;
            UnindexArticle(it->second);
            articles.erase(it);
        }
    }
    SendMessage(call, KC_TEXT("批量操作成功"), {{KC_TEXT("返回文章列表"), "article.php?act=list"}});
}

// Dispatches article.php by act; an empty or unrecognised act falls through to the list. Both
// batch_remove and a batch form with type button_remove reach BatchRemove.
void SandboxShop::Impl::Article(Call& call)
{
    const std::string act = Param(call, "act");
    if (act == "insert" || act == "update") {
        SubmitArticle(call, act == "update");
    } else if (act == "add_link_goods") {
        AddLinkGoods(call);
    } else if (act == "batch_remove" || (act == "batch" && Param(call, "type") == "button_remove")) {
        BatchRemove(call);
    } else if (act == "add") {
        std::vector<SandboxCategory> tree;
        {
            const std::lock_guard lock(mutex);
            tree = Tree();
        }
        SendHtml(call, SandboxArticleFormPage(Charset(), tree, nullptr));
    } else if (act == "edit") {
        // The article is copied out under the lock, so the form is rendered with the lock
        // released.
        std::optional<SandboxArticle> article;
        std::vector<SandboxCategory> tree;
        {
            const std::lock_guard lock(mutex);
            if (const SandboxArticle* found = FindArticle(kc::text::LeadingInt(Param(call, "id"))))
                article = *found;
            tree = Tree();
        }
        if (article)
            SendHtml(call, SandboxArticleFormPage(Charset(), tree, &*article));
        else
            SendMessage(call, KC_TEXT("文章不存在，无法编辑。"), {{KC_TEXT("返回文章列表"), "article.php?act=list"}});
    } else {
        ArticleList(call);
    }
}

} // namespace kc::ecshop
