// An EcShop shop's administration back end behind the back-end interface: each operation is the back end's own.
#include "ecshop/ecshop_back_end.h"

#include "ecshop/article_address.h"
#include "ecshop/back_end_address.h"
#include "ecshop/batch_operations.h"
#include "ecshop/categories.h"
#include "ecshop/login.h"
#include "ecshop/shop_charset.h"
#include "ecshop/shop_message.h"
#include "ecshop/sitemap.h"
#include "ecshop/submit_article.h"
#include "http/http_client.h"
#include "sites/site_config.h"
#include "text/literal.h"
#include "text/native_path.h"

namespace kc::ecshop {

const backend::Abilities& EcShopBackEnd::Can() const
{
    // The lambda runs once, on the first call. Every later call returns the same object.
    static const backend::Abilities abilities = [] {
        backend::Abilities can;
        can.adminDir = true;
        can.goodsLinks = true;
        can.authorText = true;
        can.recommendAndFeatured = true;
        can.accessMethods = true;
        can.captchaSwitch = true;
        can.rebuildsSitemap = true;
        // No trash, which fits DeleteArticles ignoring its trash flag.
        can.trash = false;
        can.securityCode = true;
        can.siteEncoding = true;
        return can;
    }();
    return abilities;
}

backend::LoginResult EcShopBackEnd::Login(sites::SiteConfig& site) const
{
    backend::LoginResult result;
    result.ok = ecshop::Login(site, &result.answer);
    if (!result.ok) {
        // The failure page path is set on every failed login.
        result.failurePage = text::InternalPath(LoginFailurePagePath());
        // The reason comes from the first source that is not empty: the shop's message page, then
        // the transport's problem, then a fixed text saying the answer was not a message page.
        result.reason = ShopMessage(result.answer);
        if (result.reason.empty())
            result.reason = http::LastTransportProblem();
        if (result.reason.empty())
            result.reason = KC_TEXT("网站的回答不是它的提示页（出错页或看不懂的内容）");
    }
    return result;
}

std::string EcShopBackEnd::MessageOf(std::string_view answer) const
{
    return ShopMessage(answer);
}

std::string EcShopBackEnd::StorableTitle(
    const sites::SiteConfig& site, std::string_view title, std::string* dropped) const
{
    return WithoutUnstorable(title, UsesUtf8(site), dropped);
}

backend::SubmitResult EcShopBackEnd::SubmitArticle(std::string_view title, std::string& body, sites::SiteConfig& site,
    int siteIndex, const backend::SubmitOptions& options) const
{
    backend::SubmitResult result;
    int storedId = 0;
    // A copy is used so storedId always points at the local value, whether or not the caller gave
    // a pointer. The caller's pointer is filled afterwards.
    backend::SubmitOptions own = options;
    own.storedId = &storedId;
    const bool accepted = ecshop::SubmitArticle(title, body, site, siteIndex, result.page, own);
    result.id = storedId;
    if (options.storedId)
        *options.storedId = storedId;
    if (accepted) {
        result.answer = backend::SubmissionAnswer::kAccepted;
        // On acceptance, the article's address is read from the returned page, relative to the
        // back end's article.php.
        result.address = ArticleAddressFromAnswer(result.page, BackEndBase(site) + "/article.php");
        return result;
    }
    // The article counts as stored in part when it was not accepted yet an id of 1 or more was
    // stored.
    result.storedInPart = storedId >= 1;
    result.answer = ReadSubmissionAnswer(result.page);
    result.exists = SaysArticleExists(result.page);
    // A shop that forgot the session sends the form to its login page before reading it.
    result.loggedOut = result.answer == backend::SubmissionAnswer::kUnknown && IsLoginForm(result.page);
    return result;
}

backend::ArticlePresence EcShopBackEnd::LookUpArticle(sites::SiteConfig& site, std::string_view title, int categoryId,
    backend::FoundArticle* found, bool older, bool* loggedInAgain) const
{
    int id = 0;
    // older selects the other lookup. loggedInAgain reaches only the normal one, which searches
    // with the last argument false.
    const backend::ArticlePresence presence = older
        ? LookUpOlderArticle(site, title, categoryId, &id)
        : ecshop::LookUpArticle(site, title, &id, categoryId, false, loggedInAgain);
    if (found) {
        found->id = id;
        // An address is built only when an id of 1 or more was found; otherwise it is empty.
        found->address = id >= 1 ? ArticleAddressOfId(site.domain, site.useHttps, id) : std::string();
    }
    return presence;
}

std::vector<backend::CategoryItem> EcShopBackEnd::ReadCategories(
    sites::SiteConfig& site, const std::vector<int>& keptChecks) const
{
    return ecshop::ReadCategories(site, keptChecks);
}

backend::CategoryCreation EcShopBackEnd::CreateCategories(sites::SiteConfig& site,
    const std::vector<backend::CategoryEntry>& entries, const std::vector<size_t>& picks, bool showInNav,
    const std::function<bool(const std::string& name, const backend::CategoryCreation&)>& step) const
{
    return CreateCategoriesOnSite(site, entries, picks, showInNav, step);
}

backend::CategoryDeletion EcShopBackEnd::DeleteCategories(sites::SiteConfig& site, int start, int end,
    const std::function<bool(const backend::CategoryDeletion&)>& step) const
{
    return DeleteCategoriesOnSite(site, start, end, step);
}

// The unnamed bool is the trash choice, and it has no effect here.
backend::ArticleDeletion EcShopBackEnd::DeleteArticles(sites::SiteConfig& site, int start, int end, bool,
    const std::function<bool()>& keepGoing, const std::function<bool(std::int64_t batchesSent)>& afterBatch) const
{
    // The back end has no trash: its batch removal deletes for good.
    return DeleteArticlesOnSite(site, start, end, keepGoing, afterBatch);
}

backend::SitemapResult EcShopBackEnd::RebuildSitemap(sites::SiteConfig& site) const
{
    return ecshop::RebuildSitemap(site);
}

const EcShopBackEnd& EcShop()
{
    // A single instance is made on the first call and shared by all callers.
    static const EcShopBackEnd backEnd;
    return backEnd;
}

std::string EcShopBackEnd::CategoryPageAddress(const sites::SiteConfig& site, int categoryId) const
{
    // The address uses the front end's base, not the back end's.
    return FrontEndBase(site) + "/article_cat.php?id=" + std::to_string(categoryId);
}

} // namespace kc::ecshop
