// The one interface every kind of site (an EcShop back end, a WordPress site) is reached through: log in, read,
// create and delete categories, submit an article and learn its address, look an article up by its exact title,
// delete articles, the sitemap step. The run, recovery, categories, batch operations, push and the dry run talk to a
// site only through it; which implementation serves a site is chosen in one place (src/backends/).
#pragma once

#include "backend/back_end_types.h"
#include "backend/site_kind.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kc::sites {
struct SiteConfig;
} // namespace kc::sites

namespace kc::backend {

class BackEnd {
public:
    virtual ~BackEnd() = default;

    virtual SiteKind Kind() const = 0;
    // What the kind can do with a site's settings (a table the callers read, never a kind check of theirs).
    virtual const Abilities& Can() const = 0;

    // Logs in with the site's client, which keeps the session (or the credentials it found to work) for every
    // later call. Safe for several sites at once; each call uses only its own site's client.
    virtual LoginResult Login(sites::SiteConfig& site) const = 0;

    // The site's words in an answer it gave (a refusal's message, an error's code and text), one line of internal
    // text; empty when the answer holds none.
    virtual std::string MessageOf(std::string_view answer) const = 0;

    // The title as the site will store it: characters it cannot store left out (dropped receives them). A later run
    // looks the article up by this title.
    virtual std::string StorableTitle(
        const sites::SiteConfig& site, std::string_view title, std::string* dropped = nullptr) const = 0;

    // Submits one composed article (the site logged in). body receives what was sent (localised pictures).
    virtual SubmitResult SubmitArticle(std::string_view title, std::string& body, sites::SiteConfig& site,
        int siteIndex, const SubmitOptions& options) const = 0;

    // Whether the site holds an article of exactly that title in that category (found: its id and address). older:
    // the article may be days old (a killed run's), so the look may go further than the newest page. A site that
    // forgot the session is logged into again on the way (loggedInAgain is then set).
    virtual ArticlePresence LookUpArticle(sites::SiteConfig& site, std::string_view title, int categoryId,
        FoundArticle* found, bool older, bool* loggedInAgain = nullptr) const = 0;

    // The site's categories (the site logged in); keptChecks stay checked where still present. An empty list when
    // none could be read.
    virtual std::vector<CategoryItem> ReadCategories(
        sites::SiteConfig& site, const std::vector<int>& keptChecks) const = 0;

    // The batch tool's operations on one logged-in site.
    virtual CategoryCreation CreateCategories(sites::SiteConfig& site, const std::vector<CategoryEntry>& entries,
        const std::vector<size_t>& picks, bool showInNav,
        const std::function<bool(const std::string& name, const CategoryCreation&)>& step) const = 0;
    virtual CategoryDeletion DeleteCategories(sites::SiteConfig& site, int start, int end,
        const std::function<bool(const CategoryDeletion&)>& step) const = 0;
    // Deletes the articles start..end; forGood: gone at once rather than moved to the trash where the kind has one.
    virtual ArticleDeletion DeleteArticles(sites::SiteConfig& site, int start, int end, bool forGood,
        const std::function<bool()>& keepGoing,
        const std::function<bool(std::int64_t batchesSent)>& afterBatch) const = 0;

    // The site's sitemap after it published: rebuilt through its back end, or kept by the site itself.
    virtual SitemapResult RebuildSitemap(sites::SiteConfig& site) const = 0;

    // The address of a category's page on the site's front end (internal text), which the window opens.
    virtual std::string CategoryPageAddress(const sites::SiteConfig& site, int categoryId) const = 0;
};

// The categories of a site read as the window and the categories command read them: up to two logins, then up to
// three reads of the list until one holds a category. retry is told the number of each read that found nothing (1,
// 2, 3), so a window can show it; it answers false to end the read there.
CategoryRead ReadSiteCategories(const BackEnd& backEnd, sites::SiteConfig& site, const std::vector<int>& keptChecks,
    const std::function<bool(int attempt)>& retry = {});

} // namespace kc::backend
