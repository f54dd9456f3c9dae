// A WordPress site behind the back-end interface.
#include "wordpress/wordpress_back_end.h"

#include "log/failure_record.h"
#include "text/literal.h"
#include "text/redaction.h"
#include "wordpress/wp_categories.h"
#include "wordpress/wp_login.h"
#include "wordpress/wp_posts.h"
#include "wordpress/wp_site.h"

namespace kc::wordpress {
namespace {

// A session lost on the way (its nonce expired, the password changed): logged in again once.
bool LoginAgain(sites::SiteConfig& site, bool* loggedInAgain)
{
    if (!LogIn(site).ok)
        return false;
    if (loggedInAgain)
        *loggedInAgain = true;
    return true;
}

} // namespace

const backend::Abilities& WordPressBackEnd::Can() const
{
    static const backend::Abilities abilities = [] {
        backend::Abilities can;
        can.trash = true; // and no admin folder, goods, author text, 推荐/精选, captcha switch or own sitemap step
        return can;
    }();
    return abilities;
}

backend::LoginResult WordPressBackEnd::Login(sites::SiteConfig& site) const
{
    backend::LoginResult result = LogIn(site);
    // Kept where the failure viewer looks, as for every kind: the site's answer, or the reason when none came.
    if (!result.ok)
        log::KeepLoginFailurePage(
            result.answer.empty() ? log::OwnTextFailurePage(result.reason) : text::RedactSecrets(result.answer));
    return result;
}

std::string WordPressBackEnd::MessageOf(std::string_view answer) const
{
    return WordPressMessage(answer);
}

std::string WordPressBackEnd::StorableTitle(
    const sites::SiteConfig&, std::string_view title, std::string* dropped) const
{
    // The tables are utf8mb4: every character is kept.
    if (dropped)
        dropped->clear();
    return std::string(title);
}

backend::SubmitResult WordPressBackEnd::SubmitArticle(std::string_view title, std::string& body,
    sites::SiteConfig& site, int siteIndex, const backend::SubmitOptions& options) const
{
    backend::SubmitResult result = PublishPost(title, body, site, siteIndex, options);
    if (options.storedId)
        *options.storedId = result.id;
    return result;
}

backend::ArticlePresence WordPressBackEnd::LookUpArticle(sites::SiteConfig& site, std::string_view title,
    int categoryId, backend::FoundArticle* found, bool, bool* loggedInAgain) const
{
    backend::FoundArticle own;
    backend::ArticlePresence presence = FindPost(site, title, categoryId, &own);
    if (presence == backend::ArticlePresence::kUnknown && LoginAgain(site, loggedInAgain))
        presence = FindPost(site, title, categoryId, &own);
    if (found)
        *found = own;
    return presence;
}

std::vector<backend::CategoryItem> WordPressBackEnd::ReadCategories(
    sites::SiteConfig& site, const std::vector<int>& keptChecks) const
{
    const std::shared_ptr<WpSession> session = SessionOf(site);
    std::vector<WpCategory> categories;
    if (!session || !ReadAllCategories(site, *session, categories))
        return {};
    session->categoryIds.clear();
    for (const WpCategory& category : categories)
        session->categoryIds.push_back(category.id);
    session->categoriesKnown = true;
    return CategoryItemsOf(categories, keptChecks);
}

backend::CategoryCreation WordPressBackEnd::CreateCategories(sites::SiteConfig& site,
    const std::vector<backend::CategoryEntry>& entries, const std::vector<size_t>& picks, bool,
    const std::function<bool(const std::string& name, const backend::CategoryCreation&)>& step) const
{
    return CreateWpCategories(site, entries, picks, step);
}

backend::CategoryDeletion WordPressBackEnd::DeleteCategories(sites::SiteConfig& site, int start, int end,
    const std::function<bool(const backend::CategoryDeletion&)>& step) const
{
    return DeleteWpCategories(site, start, end, step);
}

backend::ArticleDeletion WordPressBackEnd::DeleteArticles(sites::SiteConfig& site, int start, int end, bool forGood,
    const std::function<bool()>& keepGoing, const std::function<bool(std::int64_t batchesSent)>& afterBatch) const
{
    return DeletePosts(site, start, end, forGood, keepGoing, afterBatch);
}

backend::SitemapResult WordPressBackEnd::RebuildSitemap(sites::SiteConfig& site) const
{
    // WordPress keeps its own sitemap: new posts are in it at once.
    backend::SitemapResult result;
    result.keptBySite = true;
    const std::shared_ptr<WpSession> session = SessionOf(site);
    const bool plain = !session || session->restRoot.find("rest_route=") != std::string::npos;
    result.address = HomeOf(site) + (plain ? "/?sitemap=index" : "/wp-sitemap.xml");
    return result;
}

std::string WordPressBackEnd::CategoryPageAddress(const sites::SiteConfig& site, int categoryId) const
{
    // Every WordPress takes the query form; one with pretty permalinks sends the browser on to the category's own.
    return HomeOf(site) + "/?cat=" + std::to_string(categoryId);
}

const WordPressBackEnd& WordPress()
{
    static const WordPressBackEnd backEnd;
    return backEnd;
}

} // namespace kc::wordpress
