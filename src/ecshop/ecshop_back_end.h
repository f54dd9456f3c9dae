// An EcShop shop's administration back end behind the back-end interface.
#pragma once

#include "backend/back_end.h"

namespace kc::ecshop {

// Puts an EcShop shop behind the back-end interface. Every member is const and the class declares
// no fields, so the single instance returned by EcShop() can serve every site.
class EcShopBackEnd : public backend::BackEnd {
public:
    // The kind is fixed: every instance answers kEcShop whatever the site.
    backend::SiteKind Kind() const override { return backend::SiteKind::kEcShop; }
    const backend::Abilities& Can() const override;
    backend::LoginResult Login(sites::SiteConfig& site) const override;
    std::string MessageOf(std::string_view answer) const override;
    // dropped is an optional out-parameter and defaults to null, so callers that only want the
    // storable title can leave it out.
    std::string StorableTitle(
        const sites::SiteConfig& site, std::string_view title, std::string* dropped = nullptr) const override;
    backend::SubmitResult SubmitArticle(std::string_view title, std::string& body, sites::SiteConfig& site,
        int siteIndex, const backend::SubmitOptions& options) const override;
    // loggedInAgain is optional and defaults to null; found and older are always passed.
    backend::ArticlePresence LookUpArticle(sites::SiteConfig& site, std::string_view title, int categoryId,
        backend::FoundArticle* found, bool older, bool* loggedInAgain = nullptr) const override;
    std::vector<backend::CategoryItem> ReadCategories(
        sites::SiteConfig& site, const std::vector<int>& keptChecks) const override;
    // step is called with a category name and a CategoryCreation and returns a bool, which the
    // caller supplies alongside the entries and the picked indexes.
    backend::CategoryCreation CreateCategories(sites::SiteConfig& site,
        const std::vector<backend::CategoryEntry>& entries, const std::vector<size_t>& picks, bool showInNav,
        const std::function<bool(const std::string& name, const backend::CategoryCreation&)>& step) const override;
    backend::CategoryDeletion DeleteCategories(sites::SiteConfig& site, int start, int end,
        const std::function<bool(const backend::CategoryDeletion&)>& step) const override;
    // The two callbacks are separate: keepGoing takes nothing, while afterBatch receives the
    // number of batches sent so far.
    backend::ArticleDeletion DeleteArticles(sites::SiteConfig& site, int start, int end, bool forGood,
        const std::function<bool()>& keepGoing,
        const std::function<bool(std::int64_t batchesSent)>& afterBatch) const override;
    backend::SitemapResult RebuildSitemap(sites::SiteConfig& site) const override;
    std::string CategoryPageAddress(const sites::SiteConfig& site, int categoryId) const override;
};

// The one instance (it holds no state).
const EcShopBackEnd& EcShop();

} // namespace kc::ecshop
