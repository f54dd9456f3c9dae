// Publishing, finding and deleting posts over REST or XML-RPC.
#include "wordpress/wp_posts.h"

#include "http/form_codec.h"
#include "log/run_log.h"
#include "sites/random_between.h"
#include "text/char_helpers.h"
#include "text/json_writer.h"
#include "text/literal.h"
#include "text/text_cleaner.h"
#include "wordpress/wp_categories.h"
#include "wordpress/wp_pictures.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace kc::wordpress {
namespace {

// Searches ask for 100 posts a page over at most 10 pages, so a title is looked for among at most
// 1000 posts. The XML-RPC search asks for that product, 1000, in a single call.
constexpr int kSearchPerPage = 100;
constexpr int kSearchMostPages = 10;
// A picture fetched for upload is capped at 10 MiB (10 shifted left by 20 bits) and 30 seconds.
// The cap is applied through the content policy built in PublishPost.
constexpr size_t kPictureMostBytes = size_t{10} << 20;
constexpr std::chrono::seconds kPictureTimeout{30};
constexpr int64_t kDeletionsPerBatch = 100; // ids a "batch" of the deletion's progress counts

// Lower-cases ASCII letters only; every other byte, including each byte of a multi-byte character,
// passes unchanged. This makes it usable as a case-insensitive key for tag names and site
// addresses.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// Trims spaces and tabs at both ends only; line breaks and other white space stay.
std::string Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

// Keywords "a,b" as tag names (internal text), trimmed, without empty ones and repeats.
std::vector<std::string> TagNames(std::string_view keywords)
{
    std::vector<std::string> names;
    size_t start = 0;
    // The "<=" lets the part after the last comma be read too. Example: "a, b,,a" gives parts "a",
    // " b", "" and "a", which yield ["a", "b"]. An empty keywords string gives an empty list.
    while (start <= keywords.size()) {
        // find returns npos when no comma is left; min turns that into the end of the text, so
        // substr takes the rest.
        const size_t comma = std::min(keywords.find(',', start), keywords.size());
        std::string name = Trimmed(keywords.substr(start, comma - start));
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
        start = comma + 1;
    }
    return names;
}

// Builds the excerpt by stripping tags, removing URLs, removing all whitespace, then keeping the
// first length characters (CharLeft). A length below 1 gives an empty excerpt without touching the
// body.
std::string Description(std::string_view body, int length)
{
    if (length < 1)
        return {};
    const text::TextCleaner cleaner;
    return text::CharLeft(cleaner.RemoveAllWhitespace(cleaner.RemoveUrls(cleaner.StripTags(body))), length);
}

// True when the category is one of the site's; the categories are read once per login.
bool KnownCategory(sites::SiteConfig& site, WpSession& session, int categoryId, bool& readable)
{
    // The first check on a session reads every category once and caches the ids on the session;
    // later calls only search the cached list. A failed read returns before categoriesKnown is
    // set, so the next call tries again.
    if (!session.categoriesKnown) {
        std::vector<WpCategory> categories;
        readable = ReadAllCategories(site, session, categories);
        if (!readable)
            return false;
        session.categoryIds.clear();
        for (const WpCategory& category : categories)
            session.categoryIds.push_back(category.id);
        session.categoriesKnown = true;
    }
    // readable is true here both after a fresh read and on the cached path. A false return from
    // this point means the id is not one of the site's.
    readable = true;
    return std::find(session.categoryIds.begin(), session.categoryIds.end(), categoryId) != session.categoryIds.end();
}

// WordPress checks a new tag's name and inserts it in two steps: two sites of one WordPress making the same tag at
// the same moment could both pass the check and leave two tags of one name. Sites of a run making tags on one
// WordPress take turns (one lock per site address; sites of other WordPresses never wait for it).
std::mutex& TagLock(const std::string& home)
{
    // mapMutex guards only the map. The returned per-site mutex is locked by the caller after
    // mapMutex has been released, so a site waiting for its turn never blocks lookups for other
    // addresses. Entries are never erased, so the reference stays valid for the rest of the run.
    static std::mutex mapMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    const std::lock_guard lock(mapMutex);
    std::unique_ptr<std::mutex>& entry = locks[Lower(home)];
    if (!entry)
        entry = std::make_unique<std::mutex>();
    return *entry;
}

// The ids of the tags (REST wants ids): each made when it is new, the id of the one there taken otherwise.
std::vector<int> TagIds(sites::SiteConfig& site, WpSession& session, const std::vector<std::string>& names)
{
    std::vector<int> ids;
    for (const std::string& name : names) {
        // The cache key is the tag's UTF-8 name in ASCII lower case, the same key PostOverXmlRpc
        // uses.
        const std::string key = Lower(Utf8(name));
        if (const auto known = session.tagIds.find(key); known != session.tagIds.end()) {
            ids.push_back(known->second);
            continue;
        }
        text::JsonWriter json;
        json.BeginObject().Key("name").String(Utf8(name)).EndObject();
        // The turn is held for this one POST only and released at the end of the loop body. Names
        // found in the cache never take it.
        const std::lock_guard turn(TagLock(session.home));
        const RestAnswer answer = Rest(site, session, "POST", "/wp/v2/tags", {}, json.Text());
        int id = 0;
        if (answer.status == 201 && answer.json)
            id = static_cast<int>(answer.body.Number("id"));
        else if (answer.code == "term_exists") // another site made it first, or it was there
            id = static_cast<int>(answer.body.Number("data.term_id"));
        // A tag whose id could not be learnt (no answer, or another error) is left out of the post
        // and not cached, so the next post tries to make it again.
        if (id >= 1) {
            session.tagIds[key] = id;
            ids.push_back(id);
        }
    }
    return ids;
}

backend::SubmitResult Refused(std::string page)
{
    backend::SubmitResult result;
    result.answer = backend::SubmissionAnswer::kRefused;
    result.page = std::move(page);
    return result;
}

// What a REST answer to the post tells.
backend::SubmitResult ResultOf(const RestAnswer& answer)
{
    backend::SubmitResult result;
    // The page keeps the answer's body, or the client's problem when no body came, so either can
    // be logged.
    result.page = Internal(answer.text.empty() ? answer.problem : answer.text);
    if (answer.status == 201 && answer.json) {
        result.answer = backend::SubmissionAnswer::kAccepted;
        result.id = static_cast<int>(answer.body.Number("id"));
        result.address = Internal(answer.body.Text("link"));
        return result;
    }
    // Example: a 403 with code "rest_cannot_create" is refused. A 401, or any 4xx with
    // "rest_cookie_invalid_nonce", marks the login lost and leaves the answer unknown.
    if (answer.json && answer.status >= 400 && answer.status < 500 && !answer.code.empty()) {
        // Not allowed any more: the login's session or nonce is gone; nothing was stored.
        result.loggedOut = answer.status == 401 || answer.code == "rest_cookie_invalid_nonce";
        result.answer = result.loggedOut ? backend::SubmissionAnswer::kUnknown : backend::SubmissionAnswer::kRefused;
        return result;
    }
    result.answer = backend::SubmissionAnswer::kUnknown; // no answer, a server error, an HTML page
    return result;
}

backend::SubmitResult PostOverRest(sites::SiteConfig& site, WpSession& session, const std::string& title,
    const std::string& body, const std::string& excerpt, int categoryId, const std::vector<int>& tags, bool sticky,
    int featured, const backend::SubmitOptions& options)
{
    // Text fields are converted to UTF-8 here and ids go as numbers. The category array always
    // holds the single site category.
    text::JsonWriter json;
    json.BeginObject();
    json.Key("title").String(Utf8(title));
    json.Key("content").String(Utf8(body));
    json.Key("excerpt").String(Utf8(excerpt));
    json.Key("status").String("publish");
    json.Key("categories").BeginArray().Number(static_cast<int64_t>(categoryId)).EndArray();
    json.Key("tags").BeginArray();
    for (const int tag : tags)
        json.Number(static_cast<int64_t>(tag));
    json.EndArray();
    json.Key("sticky").Bool(sticky);
    // featured 0 (no upload, or a failed one) leaves featured_media out.
    if (featured >= 1)
        json.Key("featured_media").Number(static_cast<int64_t>(featured));
    json.EndObject();
    // beforeAdding runs after the body is built and right before the request, so it runs even when
    // the request then fails.
    if (options.beforeAdding)
        options.beforeAdding();
    // The post gets a 90-second timeout; ResultOf turns the answer into accepted, refused or
    // unknown.
    return ResultOf(Rest(site, session, "POST", "/wp/v2/posts", {}, json.Text(), {}, {}, 90));
}

backend::SubmitResult PostOverXmlRpc(sites::SiteConfig& site, WpSession& session, const std::string& title,
    const std::string& body, const std::string& excerpt, int categoryId, const std::vector<std::string>& tags,
    bool sticky, int featured, const backend::SubmitOptions& options)
{
    // XML-RPC takes tag names (terms_names) where REST takes ids, so no tag requests precede this
    // call.
    std::vector<XmlRpcValue> tagNames;
    for (const std::string& tag : tags)
        tagNames.push_back(XmlRpcValue::String(Utf8(tag)));
    std::vector<std::pair<std::string, XmlRpcValue>> post = {{"post_type", XmlRpcValue::String("post")},
        {"post_status", XmlRpcValue::String("publish")}, {"post_title", XmlRpcValue::String(Utf8(title))},
        {"post_content", XmlRpcValue::String(Utf8(body))}, {"post_excerpt", XmlRpcValue::String(Utf8(excerpt))},
        {"terms", XmlRpcValue::Struct({{"category", XmlRpcValue::Array({XmlRpcValue::Int(categoryId)})}})},
        {"terms_names", XmlRpcValue::Struct({{"post_tag", XmlRpcValue::Array(std::move(tagNames))}})},
        {"sticky", XmlRpcValue::Bool(sticky)}};
    if (featured >= 1)
        post.emplace_back("post_thumbnail", XmlRpcValue::Int(featured));
    if (options.beforeAdding)
        options.beforeAdding();
    std::string problem;
    XmlRpcCallOptions call;
    call.timeoutSeconds = 90;
    call.problem = &problem;
    // The post makes its new tags itself (terms_names): the first post naming a tag this site has not used waits
    // its turn among the sites of the same WordPress, as a REST site's tag requests do.
    const bool newTags = std::any_of(tags.begin(), tags.end(),
        [&session](const std::string& tag) { return session.tagIds.count(Lower(Utf8(tag))) == 0; });
    // The lock is deferred and taken only when newTags is true, so a post whose tags all sit in
    // the session cache never waits.
    std::unique_lock<std::mutex> turn(TagLock(session.home), std::defer_lock);
    if (newTags)
        turn.lock();
    const XmlRpcAnswer answer = XmlRpc(site, session, "wp.newPost", {XmlRpcValue::Struct(std::move(post))}, call);
    // The turn ends as soon as wp.newPost answers, before the follow-up wp.getPost call.
    if (turn.owns_lock())
        turn.unlock();
    backend::SubmitResult result;
    if (answer.ok) {
        // emplace does not replace ids already cached; the 0 only marks the name as no longer new
        // for this session.
        for (const std::string& tag : tags)
            session.tagIds.emplace(Lower(Utf8(tag)), 0); // made or found by the post: no new tag for this site
        result.answer = backend::SubmissionAnswer::kAccepted;
        // Number() reads the id from the value's text; a value with no leading digits gives id 0.
        result.id = static_cast<int>(answer.value.Number());
        result.page = Internal(answer.value.text);
        // The answer is the id alone; the post names its link.
        const XmlRpcAnswer post = XmlRpc(site, session, "wp.getPost",
            {XmlRpcValue::Int(result.id), XmlRpcValue::Array({XmlRpcValue::String("link")})});
        // A failed wp.getPost leaves the address empty, but the post still counts as accepted.
        if (post.ok)
            result.address = Internal(post.value.Text("link"));
        return result;
    }
    if (answer.fault) {
        result.page = Internal(std::to_string(answer.faultCode) + ": " + answer.faultString);
        // Fault 403 marks the login lost with an unknown answer. Any other fault is a refusal,
        // with its code and string kept as the page.
        result.loggedOut = answer.faultCode == 403;
        result.answer = result.loggedOut ? backend::SubmissionAnswer::kUnknown : backend::SubmissionAnswer::kRefused;
        return result;
    }
    // Neither ok nor a fault means no parsable answer came. Only the client's problem text is
    // kept, and the answer stays at SubmitResult's default.
    result.page = problem;
    return result;
}

} // namespace

backend::SubmitResult PublishPost(std::string_view title, std::string& body, sites::SiteConfig& site, int siteIndex,
    const backend::SubmitOptions& options)
{
    const std::shared_ptr<WpSession> session = SessionOf(site);
    // No session, or one whose login failed (kNone), asks the caller to log in again; nothing is
    // sent.
    if (!session || session->mode == AuthMode::kNone) {
        backend::SubmitResult result;
        result.loggedOut = true;
        return result;
    }
    bool readable = false;
    // The category is checked before anything is uploaded, so a wrong id costs no picture uploads.
    if (!KnownCategory(site, *session, site.categoryId, readable)) {
        if (!readable)
            return {}; // unknown: nothing was sent
        return Refused(KC_TEXT("分类 ") + std::to_string(site.categoryId)
            + KC_TEXT(" 不是这个 WordPress 网站的分类（请重新读取分类列表）"));
    }
    // A caller's generator is used when one is given. Otherwise a generator seeded from
    // random_device is made for this call.
    std::optional<std::mt19937> ownRandom;
    if (!options.random)
        ownRandom.emplace(std::random_device{}());
    std::mt19937& random = options.random ? *options.random : *ownRandom;
    // The three flags are redrawn for each post and written back into the site record. Of the
    // three, only top reaches the post here, as sticky.
    if (site.randomAttributes) {
        site.top = sites::RandomBetween(random, 1, 11) > 5;
        site.recommend = sites::RandomBetween(random, 1, 11) > 5;
        site.featured = sites::RandomBetween(random, 1, 11) > 5;
    }
    // The excerpt length is drawn between descMin and descMax. The excerpt is taken from the body
    // before its pictures are localised.
    const std::string excerpt = Description(body, sites::RandomBetween(random, site.descMin, site.descMax));

    http::ContentPolicy policy;
    policy.allowedNetworks = options.pictureNetworks;
    policy.mostBytes = kPictureMostBytes;
    policy.timeout = kPictureTimeout;
    std::vector<std::pair<std::string, UploadedPicture>> uploaded;
    int featured = 0;
    // Only the body's first picture source becomes the featured image. If its upload fails, the
    // failure is logged with the site index and the post goes on with featured 0.
    if (site.extractThumb || site.uploadThumb) {
        const std::vector<std::string> sources = PictureSources(body);
        if (!sources.empty()) {
            uploaded.emplace_back(sources.front(), UploadPicture(site, *session, sources.front(), policy));
            featured = uploaded.back().second.id;
            if (featured < 1 && options.log)
                options.log->LogLine(uploaded.back().second.problem, siteIndex);
        }
    }
    // uploaded already holds the featured upload when there was one, and it goes to
    // LocalisePictures along with the body.
    if (site.localiseImages)
        LocalisePictures(body, site, *session, siteIndex, title, policy, options.log, options.stopFlag, uploaded);

    const std::vector<std::string> tagNames = TagNames(site.keywordsChosen);
    // XML-RPC sends the tag names and lets the post make them; REST first resolves them to ids in
    // TagIds.
    if (session->mode == AuthMode::kXmlRpc)
        return PostOverXmlRpc(
            site, *session, std::string(title), body, excerpt, site.categoryId, tagNames, site.top, featured, options);
    const std::vector<int> tags = TagIds(site, *session, tagNames);
    return PostOverRest(
        site, *session, std::string(title), body, excerpt, site.categoryId, tags, site.top, featured, options);
}

backend::ArticlePresence FindPost(
    sites::SiteConfig& site, std::string_view title, int categoryId, backend::FoundArticle* found)
{
    const std::shared_ptr<WpSession> session = SessionOf(site);
    if (!session)
        return backend::ArticlePresence::kUnknown;
    // wanted is UTF-8 with spaces and tabs trimmed. Each hit's title is trimmed the same way
    // before the exact comparison.
    const std::string wanted = Trimmed(Utf8(title));
    if (session->mode == AuthMode::kXmlRpc) {
        const XmlRpcAnswer answer = XmlRpc(site, *session, "wp.getPosts",
            {XmlRpcValue::Struct({{"post_type", XmlRpcValue::String("post")},
                 {"post_status", XmlRpcValue::String("any")}, {"s", XmlRpcValue::String(wanted)},
                 {"number", XmlRpcValue::Int(kSearchPerPage * kSearchMostPages)}}),
                XmlRpcValue::Array({XmlRpcValue::String("post_title"), XmlRpcValue::String("link"),
                    XmlRpcValue::String("terms"), XmlRpcValue::String("post_status")})});
        // No answer, a fault, or a non-array answer cannot tell absence from failure, so the
        // result is unknown.
        if (!answer.ok || answer.value.kind != XmlRpcValue::Kind::kArray)
            return backend::ArticlePresence::kUnknown;
        for (const XmlRpcValue& post : answer.value.items) {
            // post_status "any" also returns trashed posts; those do not count as present.
            if (Trimmed(post.Text("post_title")) != wanted || post.Text("post_status") == "trash")
                continue;
            // A categoryId below 1 matches any category. Otherwise the post's terms must include a
            // category term with that term_id.
            bool inCategory = categoryId < 1;
            if (const XmlRpcValue* terms = post.Member("terms")) {
                for (const XmlRpcValue& term : terms->items) {
                    if (term.Text("taxonomy") == "category" && term.Member("term_id")
                        && term.Member("term_id")->Number() == categoryId)
                        inCategory = true;
                }
            }
            if (!inCategory)
                continue;
            if (found) {
                // A post without post_id reports id 0 while still counting as present.
                found->id = post.Member("post_id") ? static_cast<int>(post.Member("post_id")->Number()) : 0;
                found->address = Internal(post.Text("link"));
            }
            return backend::ArticlePresence::kPresent;
        }
        return backend::ArticlePresence::kAbsent;
    }
    for (int page = 1; page <= kSearchMostPages; ++page) {
        // UrlEncode takes internal text and sends its UTF-8 bytes.
        std::string query = "search=" + http::UrlEncode(Internal(wanted), true, false)
            + "&status=any&context=edit&per_page=" + std::to_string(kSearchPerPage) + "&page=" + std::to_string(page);
        if (categoryId >= 1)
            query += "&categories=" + std::to_string(categoryId);
        const RestAnswer answer = Rest(site, *session, "GET", "/wp/v2/posts", query);
        // Asking past the last page answers 400 with this code. It means the title was on none of
        // the earlier pages.
        if (answer.status == 400 && answer.code == "rest_post_invalid_page_number")
            return backend::ArticlePresence::kAbsent;
        if (answer.status != 200 || !answer.json)
            return backend::ArticlePresence::kUnknown;
        // Count("") is the number of items in the top-level array. Items are addressed 1-based as
        // "[1]", "[2]", and so on.
        const int count = answer.body.Count("");
        for (int i = 1; i <= count; ++i) {
            const std::string item = "[" + std::to_string(i) + "]";
            // The search matches words anywhere in title, excerpt and content: only the whole raw title counts.
            if (Trimmed(answer.body.Text(item + ".title.raw")) != wanted)
                continue;
            if (found) {
                found->id = static_cast<int>(answer.body.Number(item + ".id"));
                found->address = Internal(answer.body.Text(item + ".link"));
            }
            return backend::ArticlePresence::kPresent;
        }
        // A missing or non-numeric X-WP-TotalPages reads as 0, which ends the search after the
        // first page. Example: 100 hits with 3 total pages go on to page 2; 37 hits end the search
        // at once.
        const long long pages = std::atoll(answer.Header("X-WP-TotalPages").c_str());
        if (count < kSearchPerPage || page >= pages)
            return backend::ArticlePresence::kAbsent;
    }
    // Reached only when all 10 pages were full with no match, so hits past the first 1000 are
    // never examined.
    return backend::ArticlePresence::kAbsent;
}

backend::ArticleDeletion DeletePosts(sites::SiteConfig& site, int start, int end, bool forGood,
    const std::function<bool()>& keepGoing, const std::function<bool(std::int64_t batchesSent)>& afterBatch)
{
    backend::ArticleDeletion deletion;
    const std::shared_ptr<WpSession> session = SessionOf(site);
    // The range includes both ends and may run downwards: start 5 and end 3 delete 5, 4 and 3.
    const int direction = start <= end ? 1 : -1;
    int64_t inBatch = 0;
    for (int id = start;; id += direction) {
        // keepGoing is asked before each id. Stopping here returns without a final afterBatch call
        // for the ids already done.
        if (keepGoing && !keepGoing())
            return deletion;
        std::string reason;
        // Without a session every id gets the same failure reason. The loop still walks the whole
        // range and reports its batches.
        if (!session) {
            reason = KC_TEXT("没有登录");
        } else if (session->mode == AuthMode::kXmlRpc) {
            // A deletion moves a post to the trash, and one in the trash out for good: for good takes a second call,
            // unless the first one already took it from the trash (the second then finds no post).
            XmlRpcAnswer answer = XmlRpc(site, *session, "wp.deletePost", {XmlRpcValue::Int(id)});
            // A 404 fault on the second call means the first call already removed the post for
            // good, so the first, successful answer is kept. Any other second answer replaces it.
            if (answer.ok && forGood) {
                const XmlRpcAnswer second = XmlRpc(site, *session, "wp.deletePost", {XmlRpcValue::Int(id)});
                if (!(second.fault && second.faultCode == 404))
                    answer = second;
            }
            if (!answer.ok)
                reason = answer.fault ? Internal(std::to_string(answer.faultCode) + ": " + answer.faultString)
                                      : KC_TEXT("WordPress 的 XML-RPC 没有回答");
        } else {
            // force=true skips the trash. Rest sends DELETE as a POST carrying _method=DELETE.
            const RestAnswer answer
                = Rest(site, *session, "DELETE", "/wp/v2/posts/" + std::to_string(id), forGood ? "force=true" : "");
            // The reason is chosen in this order: the REST error's code and message, then the
            // client's problem when no answer came (status 0), then the bare HTTP status.
            if (answer.status != 200)
                reason = !answer.code.empty() ? Internal(answer.code + ": " + answer.message)
                    : answer.status == 0
                    ? answer.problem
                    : KC_TEXT("WordPress 的回答看不懂（HTTP ") + std::to_string(answer.status) + "）";
        }
        if (!reason.empty())
            deletion.failed.push_back({std::to_string(id), reason});
        const bool last = id == end;
        // afterBatch gets the running batch count after every 100 ids and after the last one.
        // Example: 250 ids give calls with 1, 2 and 3. Returning false stops at once.
        if (++inBatch == kDeletionsPerBatch || last) {
            inBatch = 0;
            ++deletion.batchesSent;
            if (afterBatch && !afterBatch(deletion.batchesSent))
                return deletion;
        }
        if (last)
            break;
    }
    return deletion;
}

std::string WordPressMessage(std::string_view answer)
{
    // The answer arrives as internal text and is parsed as UTF-8; each of the three recognised
    // forms gives internal text back.
    const std::string utf8 = Utf8(answer);
    JsonAnswer json;
    if (json.Parse(utf8)) {
        const std::string code = json.Text("code");
        const std::string message = json.Text("message");
        // A message without a code is returned alone; with a code it becomes "code: message".
        if (!code.empty() || !message.empty())
            return Internal(code.empty() ? message : code + ": " + message);
    }
    const XmlRpcAnswer fault = ParseXmlRpcAnswer(utf8);
    if (fault.fault)
        return Internal(std::to_string(fault.faultCode) + ": " + fault.faultString);
    // "403: …", as a submission keeps an XML-RPC fault.
    size_t digits = 0;
    // Text already in the stored fault form, such as "403: Forbidden", is returned as it is, cut
    // to its first 400 bytes. Anything else gives an empty string.
    while (digits < answer.size() && answer[digits] >= '0' && answer[digits] <= '9')
        ++digits;
    if (digits > 0 && answer.substr(digits, 2) == ": ")
        return std::string(answer.substr(0, std::min<size_t>(answer.size(), 400)));
    return {};
}

} // namespace kc::wordpress
