// The plain results and options the back-end interface hands between a site and its callers.
#pragma once

#include "http/address_policy.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kc::log {
class RunLog;
} // namespace kc::log

namespace kc::backend {

// What a kind of site does with the settings of a site, so that a window or a run can say so instead of sending
// a setting nowhere.
struct Abilities {
    bool adminDir = false; // the administration folder of the address
    bool goodsLinks = false; // related goods ("商品ID")
    bool authorText = false; // the author field of an article
    bool recommendAndFeatured = false; // "推荐" and "精选"
    bool accessMethods = false; // the two access methods differ (cookies per host or per site)
    bool captchaSwitch = false; // the login captcha switch of the server files
    bool rebuildsSitemap = false; // a sitemap to rebuild through the back end (else the site keeps its own)
    bool trash = false; // deleted articles go to a trash first
    bool securityCode = false; // the login's security code
    bool siteEncoding = false; // the site's text encoding is chosen per site (UTF-8 or GBK)
};

struct LoginResult {
    bool ok = false;
    std::string answer; // the site's last answer (internal text), kept as the failure page
    std::string reason; // one line (internal text): the site's words, or what went wrong
    std::string failurePage; // where the failed login's answer was kept (a file), when the kind keeps it
};

// What a submission's answer tells.
enum class SubmissionAnswer {
    kAccepted, // the site took the article
    kRefused, // the site answered with its reason for not taking it
    kUnknown, // anything else: whether the site stored the article cannot be told from the answer
};

// What the caller adds besides the article: where the article goes out from and what it may be told.
struct SubmitOptions {
    // Read once a first pass succeeded: true submits the article a second time as an edit ("增强提交").
    std::function<bool()> enhancedSubmit;
    kc::log::RunLog* log = nullptr; // the picture steps' lines and the missed edit go here when given
    const std::atomic<bool>* stopFlag = nullptr; // the run's stop flag, read by the picture localisation
    // Networks besides the public ones that the article's remote pictures may be fetched from (the user's
    // setting); empty: public addresses only.
    std::vector<kc::http::IpNetwork> pictureNetworks;
    std::mt19937* random = nullptr; // the random source; none: a generator seeded anew for the call
    // Receives the article's id whenever the call learned it. Set while the call fails, the first pass stored the
    // article and only a later step failed: the article is in the site.
    int* storedId = nullptr;
    // Called right before the request that adds the article goes out (after pictures and goods links), so the
    // caller knows from when on the site may hold it.
    std::function<void()> beforeAdding;
    // Characters the caller already left out of the title because the site cannot store them: named in the one
    // line that lists what the article lost.
    std::string droppedFromTitle;
};

struct SubmitResult {
    SubmissionAnswer answer = SubmissionAnswer::kUnknown;
    bool loggedOut = false; // the site answered with its login page: the session is gone, nothing was stored
    bool exists = false; // refused because an article of that title is there already
    int id = 0; // the article's id when the call learned it
    bool storedInPart = false; // not accepted, but the first pass stored the article (id names it)
    std::string address; // the article's address when the answer names it
    std::string page; // the last answer (internal text), for the failure record
};

enum class ArticlePresence { kPresent, kAbsent, kUnknown };

struct FoundArticle {
    int id = 0;
    std::string address; // internal text
};

// Check states of a category tree item.
enum CategoryCheck : int {
    kCategoryUnchecked = 0,
    kCategoryChecked = 1,
    kCategoryLocked = 2, // a system or information category: the user cannot check it
};

// One category as the tree shows it, in the order of the site's list.
struct CategoryItem {
    std::string text; // name (character references decoded) + "[" + id + "]"
    int value = 0; // the category id
    int depth = 1; // 1 for top-level items
    int parent = -1; // index of the parent item in the list, -1 for a top-level item
    int image = 0; // 0 ordinary category, 1 any other kind
    int checkState = kCategoryUnchecked;

    bool operator==(const CategoryItem&) const = default;
};

enum class CategoryReadOutcome {
    Read, // the list held at least one category
    LoginFailed, // two logins were refused; the answer is in the login failure page
    NoList, // logged in, but three reads found no category row
};

struct CategoryRead {
    CategoryReadOutcome outcome = CategoryReadOutcome::NoList;
    std::vector<CategoryItem> items; // empty unless Read
    std::string reason; // LoginFailed: why, one line (internal text)
    std::string failurePage; // LoginFailed: where the answer was kept, when the kind keeps it
};

// One category to create: its parent id (decimal text) and its line "name|keywords|description".
struct CategoryEntry {
    std::string parentId;
    std::string line;
};

// An item the site did not take, and why: its message, or what became of the request (internal text).
struct BatchFailure {
    std::string item; // the category line as typed, the category id, or the article ids "first-last"
    std::string reason;
};

struct CategoryCreation {
    int successes = 0;
    int failures = 0;
    std::string failedLines; // the lines that failed, as typed, each followed by CR LF
    std::vector<BatchFailure> failed; // the same lines with the site's reason
};

struct ArticleDeletion {
    std::int64_t batchesSent = 0; // batches the site answered
    std::vector<BatchFailure> failed; // batches or articles that were not deleted, with the reason
};

struct CategoryDeletion {
    int successes = 0;
    int failures = 0;
    std::vector<BatchFailure> failed; // the ids not deleted, with the site's reason
};

// How long the request that adds an article may take, in seconds: 90, or KC_SUBMIT_TIMEOUT_S (1 to 3600) when set,
// for a site that takes longer (or tests that must not wait long for a killed run's request to end). A later run
// waits this long for a killed run's request before it trusts a site that does not hold the article.
int SubmissionTimeoutSeconds();

struct SitemapResult {
    bool rebuilt = false;
    bool keptBySite = false; // nothing to rebuild: the site keeps its sitemap itself (address names it)
    // The sitemap's address (internal text): when rebuilt, the one the shop names, else the shop's
    // "/sitemaps.xml", where a 2.7.3 shop writes it; the site's own when it keeps it.
    std::string address;
    std::string reason; // internal text: why not, in one line
};

} // namespace kc::backend
