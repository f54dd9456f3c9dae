// The category read every caller shares, over whichever back end serves the site.
#include "backend/back_end.h"

#include <cstdlib>

namespace kc::backend {

int SubmissionTimeoutSeconds()
{
    // The function-local static is set up once, on the first call; later changes to the variable
    // are not seen.
    static const int seconds = [] {
        const char* text = std::getenv("KC_SUBMIT_TIMEOUT_S");
        const int wanted = text != nullptr ? std::atoi(text) : 0;
        // atoi gives 0 for text that is not a number. So "abc", "0" and "4000" all fall back to
        // 90, while "120" gives 120.
        return wanted >= 1 && wanted <= 3600 ? wanted : 90;
    }();
    return seconds;
}

CategoryRead ReadSiteCategories(const BackEnd& backEnd, sites::SiteConfig& site, const std::vector<int>& keptChecks,
    const std::function<bool(int attempt)>& retry)
{
    constexpr int kLoginAttempts = 2;
    constexpr int kReadAttempts = 3;
    CategoryRead read;
    LoginResult login;
    // Stops at the first accepted login, so a site is logged into at most twice.
    for (int attempt = 0; attempt < kLoginAttempts && !login.ok; ++attempt)
        login = backEnd.Login(site);
    if (!login.ok) {
        read.outcome = CategoryReadOutcome::LoginFailed;
        read.reason = login.reason;
        read.failurePage = login.failurePage;
        return read;
    }
    for (int attempt = 1; attempt <= kReadAttempts; ++attempt) {
        std::vector<CategoryItem> items = backEnd.ReadCategories(site, keptChecks);
        if (!items.empty()) {
            read.outcome = CategoryReadOutcome::Read;
            read.items = std::move(items);
            return read;
        }
        // retry is also asked after the third empty read; its answer there changes nothing. Ending
        // early through a false answer leads to the same NoList outcome as using up every read.
        if (retry && !retry(attempt))
            break;
    }
    read.outcome = CategoryReadOutcome::NoList;
    return read;
}

} // namespace kc::backend
