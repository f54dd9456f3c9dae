// Publishing one composed article to a shop through its back end's article form.
#pragma once

#include "backend/back_end_types.h"
#include "http/address_policy.h"

#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kc::sites {
struct SiteConfig;
} // namespace kc::sites

namespace kc::log {
class RunLog;
} // namespace kc::log

namespace kc::ecshop {

inline constexpr std::string_view kArticleBoundary = "----WebKitFormBoundarynQgcxEjRQzYWytVW";
inline constexpr std::string_view kArticleContentType
    = "multipart/form-data; boundary=----WebKitFormBoundarynQgcxEjRQzYWytVW";

// The values of the article form. act is "insert" for a new article, "update" for the edit that
// follows it, which also names the article (id) and its title (oldTitle).
struct ArticleForm {
    std::string title;
    int categoryId = 0;
    bool top = false;
    bool recommend = false;
    bool featured = false;
    std::string picture; // the cover picture address
    std::string author;
    std::string keywords; // separated by ","
    std::string description;
    std::string body;
    std::vector<std::string> goodsIds; // one source_select part each; none sends one empty part
    std::string act = "insert";
    std::string oldTitle;
    std::string id;
};

// How long the request that adds an article may take, in seconds: 90, or KC_SUBMIT_TIMEOUT_S (1 to 3600) when
// set, for a shop that takes longer (or tests that must not wait long for a killed run's request to end).
int SubmissionTimeoutSeconds();

// The multipart text of the form (internal text), its fields in the order the back end's own form sends.
std::string EncodeArticleForm(const ArticleForm& form);
// The bytes sent: the multipart text as it stands for a GBK site, converted to UTF-8 for a UTF-8 site.
std::string ArticleFormBytes(const ArticleForm& form, bool utf8);

// The description: the body without tags and web addresses, its white space collapsed (one space between
// words, none between Chinese characters), cut to its first length characters; empty when length is below 1.
std::string MakeDescription(std::string_view body, int length);

// The id of the article titled title in an article list page: the first row of the table "list-table"
// whose HTML, as it stands or with its character references decoded, holds the title (exact case) and
// whose first "value" attribute is an id of at least 1. 0 when no row qualifies.
int FindArticleId(std::string_view listPage, std::string_view title);

// True when a submission answer says the article was added or edited.
bool IsSubmissionAccepted(std::string_view answer);

// What a submission answer tells. The shop answers every form with its message page ("系统信息"):
// either the success words or its reason for refusing. Anything else (no answer, a connection cut
// before the page ended, an error page, garbage) leaves open whether the shop stored the article.
using backend::SubmissionAnswer;
SubmissionAnswer ReadSubmissionAnswer(std::string_view answer);

// True when a refusal says an article of that title exists already ("文章 X 已经存在").
bool SaysArticleExists(std::string_view answer);

// The id of the article titled exactly title in an article list page: a row of "list-table" with an
// element whose whole text (as written or with its character references decoded) is the title. 0 when
// there is none. Stricter than FindArticleId: a title that is only part of another does not count.
int FindArticleIdExactly(std::string_view listPage, std::string_view title);

// Whether the shop holds an article of that title, read from the first page of its article list (the newest
// articles) — of the category categoryId when it is 1 or more (a title is one article per category: another
// category may hold the same title) —; with search, of the list searched for the title (the back end's title
// search, so an article that newer ones have pushed off the first page is still found; a back end without the
// search shows the first page). kUnknown when the list could not be read. One request; when the shop answers it
// with its login page (it forgot the session: a 2.7.3 shop loses them all when its database restarts), the site
// logs in again and asks once more, and loggedInAgain (when given) is set.
using backend::ArticlePresence;
ArticlePresence LookUpArticle(kc::sites::SiteConfig& site, std::string_view title, int* id = nullptr,
    int categoryId = 0, bool search = false, bool* loggedInAgain = nullptr);

// The same, for an article that may be older: the newest page of its category first, then, when that page
// does not hold it, the title search (which a GBK shop may get wrong for titles holding a byte 5C, such as
// "運": so it only ever adds to what the first page found). Up to two requests.
ArticlePresence LookUpOlderArticle(kc::sites::SiteConfig& site, std::string_view title, int categoryId, int* id);

// What the caller adds besides the article (the back-end interface's options).
using backend::SubmitOptions;

// Submits the article to the site (whose client holds a back-end session). Draws the random
// attributes into the site record when randomAttributes is set, builds the description, the cover
// picture and the localised body (body receives it), links the related goods under the process-wide
// goods lock, and posts the form. response receives the answer of the last request that decides the
// result. Returns true when the shop accepted the article.
bool SubmitArticle(std::string_view title, std::string& body, kc::sites::SiteConfig& site, int siteIndex,
    std::string& response, const SubmitOptions& options = {});

} // namespace kc::ecshop
