// The stand-in's REST API: the index, the user, posts and media, with WordPress's checks in its order (the
// parameters first, then who asks) and its error codes.
#include "wordpress/sandbox/wp_sandbox_site.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>

namespace kc::wordpress {

using sandbox::Value;

namespace {

// The statuses a client may set, and the ones "any" stands for when listing. "trash" is reached
// only through DELETE.
const char* const kStatuses[] = {"publish", "future", "draft", "pending", "private"};

// A route's collection and item id: "/wp/v2/posts/12" gives "/wp/v2/posts" and 12.
bool SplitRoute(std::string_view route, std::string_view collection, int& id)
{
    // Matches the bare collection with id 0, or the collection, a slash and 1 to 9 digits; nine
    // digits keep atoi inside int. "/wp/v2/posts/12" gives 12, while "/wp/v2/postsx", a letter id
    // or a ten-digit id do not match. An explicit "/0" also yields id 0 and is treated like the
    // collection.
    id = 0;
    if (route == collection)
        return true;
    if (!route.starts_with(collection) || route.size() <= collection.size() + 1 || route[collection.size()] != '/')
        return false;
    const std::string_view rest = route.substr(collection.size() + 1);
    if (rest.find_first_not_of("0123456789") != std::string_view::npos || rest.size() > 9)
        return false;
    id = std::atoi(std::string(rest).c_str());
    return true;
}

// A text field of a post as REST takes it: a string, or {"raw": "…"}.
bool TextParam(const Value& params, std::string_view name, std::string& out)
{
    // False only when the parameter is absent, leaving out untouched so an edit keeps the old
    // text. A struct gives its "raw" member, null clears the field, and any other kind gives its
    // text.
    const Value* value = params.Member(name);
    if (!value)
        return false;
    if (value->kind == Value::Kind::kStruct) {
        out = value->Text("raw");
        return true;
    }
    out = value->kind == Value::Kind::kNull ? std::string() : value->text;
    return true;
}

// An id list as REST takes it: an array, or a comma-separated string. False with the message WordPress gives for
// the first item that is no integer.
bool IdsParam(const Value& value, std::string_view name, std::vector<int>& ids, std::string& problem)
{
    // A single integer counts as a one-item list. An object, a boolean or a null is refused with
    // the array message.
    ids.clear();
    std::vector<Value> items;
    if (value.kind == Value::Kind::kArray) {
        items = value.items;
    } else if (value.kind == Value::Kind::kString) {
        size_t start = 0;
        // Splits at commas and skips empty pieces: "4,,5" gives 4 and 5, and an empty string gives
        // no ids. start may run one past the last comma, so the final piece is read too.
        while (start <= value.text.size()) {
            const size_t comma = std::min(value.text.find(',', start), value.text.size());
            const std::string piece = value.text.substr(start, comma - start);
            if (!piece.empty())
                items.push_back(Value::String(piece));
            start = comma + 1;
        }
    } else if (value.kind == Value::Kind::kInt) {
        items.push_back(value);
    } else {
        problem = std::string(name) + " is not of type array.";
        return false;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        std::int64_t number = 0;
        // The index counts the pieces kept after empty ones were dropped: if "x" in "4,x" is not
        // an integer to AsInteger, the message reads "categories[1] is not of type integer."
        if (!items[i].AsInteger(number)) {
            problem = std::string(name) + "[" + std::to_string(i) + "] is not of type integer.";
            return false;
        }
        ids.push_back(static_cast<int>(number));
    }
    return true;
}

// Checks that the bytes begin with the signature of the type the file name claims. Any type not
// listed here is refused.
bool IsPicture(std::string_view bytes, std::string_view type)
{
    if (type == "image/jpeg")
        return bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF";
    if (type == "image/png")
        return bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1A\n";
    if (type == "image/gif")
        return bytes.size() >= 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a");
    if (type == "image/webp")
        return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
    return false;
}

} // namespace

// Maps the extension, compared in lower case, to one of the four picture types uploads accept:
// "PHOTO.JPE" gives image/jpeg. Any other ending gives an empty string.
std::string AllowedPictureType(std::string_view fileName)
{
    const std::string lower = sandbox::LowerAscii(fileName);
    if (lower.ends_with(".jpg") || lower.ends_with(".jpeg") || lower.ends_with(".jpe"))
        return "image/jpeg";
    if (lower.ends_with(".png"))
        return "image/png";
    if (lower.ends_with(".gif"))
        return "image/gif";
    if (lower.ends_with(".webp"))
        return "image/webp";
    return {};
}

// A file passes only when its name gives an allowed type and its bytes match that type, so a PNG
// renamed to ".jpg" is refused.
bool PictureOfName(std::string_view fileName, std::string_view bytes)
{
    const std::string type = AllowedPictureType(fileName);
    return !type.empty() && IsPicture(bytes, type);
}

bool WpSandbox::Impl::RestParams(WpCall& call, Value& params)
{
    // Gathers the query parameters, then the body parameters, into one struct. A later plain name
    // replaces an earlier one, so a body overrides the query string. The result is false only
    // after the invalid-JSON error has already been sent, so callers just return.
    params = Value::Struct();
    const auto put = [&params](const std::string& name, Value value) {
        // "categories[]=4&categories[]=5" and "tags[0]=3" make arrays.
        const size_t bracket = name.find('[');
        // Bracketed names append to an array member of the base name:
        // "categories[]=4&categories[]=5" gives categories ["4","5"]. The index inside the
        // brackets is ignored, so "tags[1]=3&tags[0]=2" keeps the order of arrival.
        if (bracket != std::string::npos && name.ends_with("]")) {
            const std::string base = name.substr(0, bracket);
            for (auto& [memberName, member] : params.members) {
                if (memberName == base && member.kind == Value::Kind::kArray) {
                    member.items.push_back(std::move(value));
                    return;
                }
            }
            params.Add(base, Value::Array({std::move(value)}));
            return;
        }
        for (auto& [memberName, member] : params.members) {
            if (memberName == name) {
                member = std::move(value);
                return;
            }
        }
        params.Add(name, std::move(value));
    };
    for (const auto& [name, value] : call.query)
        put(name, Value::String(value));
    // The type is compared in lower case and by prefix, so a charset suffix is allowed.
    const std::string type = sandbox::LowerAscii(call.request.get_header_value("Content-Type"));
    if (type.starts_with("application/json")) {
        // An empty JSON body is no error: the query parameters alone stand.
        if (call.request.body.empty())
            return true;
        Value body;
        if (!sandbox::ParseJson(call.request.body, body)) {
            SendRestError(call, 400, "rest_invalid_json", "Invalid JSON body passed.",
                Value::Struct({{"status", Value::Int(400)}, {"json_error_code", Value::Int(4)},
                    {"json_error_message", Value::String("Syntax error")}}));
            return false;
        }
        // Only the members of a top-level object are taken; an array or scalar body parses but
        // adds nothing.
        for (auto& [name, value] : body.members)
            put(name, std::move(value));
    } else if (type.starts_with("application/x-www-form-urlencoded")) {
        // Form values arrive as strings, like query values. With any other content type the body
        // is not read here.
        for (const auto& [name, value] : sandbox::ParseQuery(call.request.body))
            put(name, Value::String(value));
    }
    return true;
}

void WpSandbox::Impl::PagingHeaders(WpCall& call, std::string_view route, size_t total, int perPage, int page) const
{
    // Ceiling division: 25 posts at 10 per page make 3 pages, and no posts make 0.
    const size_t pages = total == 0 ? 0 : (total + static_cast<size_t>(perPage) - 1) / static_cast<size_t>(perPage);
    call.response.set_header("X-WP-Total", std::to_string(total));
    call.response.set_header("X-WP-TotalPages", std::to_string(pages));
    std::string links;
    const auto link = [&](int other, const char* rel) {
        if (!links.empty())
            links += ", ";
        links += "<" + RestUrl(route, "per_page=" + std::to_string(perPage) + "&page=" + std::to_string(other))
            + ">; rel=\"" + rel + "\"";
    };
    // prev is clamped to the last page, so page 5 of 3 links back to page 3. next appears only
    // while the page is below the page count.
    if (page > 1 && pages > 0)
        link(std::min<int>(page - 1, static_cast<int>(pages)), "prev");
    if (static_cast<size_t>(page) < pages)
        link(page + 1, "next");
    // The REST root's Link goes beside the paging links; httplib keeps each as a header line of its own.
    if (!links.empty())
        call.response.set_header("Link", links);
}

void WpSandbox::Impl::Rest(WpCall& call, std::string route)
{
    // Normalises the route to one leading slash and no trailing one: "wp/v2/posts/" becomes
    // "/wp/v2/posts", and "" becomes "/".
    if (route.empty() || route.front() != '/')
        route.insert(route.begin(), '/');
    while (route.size() > 1 && route.back() == '/')
        route.pop_back();
    // Who asks is settled before any route is matched, so a stale nonce answers 403 on every
    // route, the index and unknown routes included.
    bool badNonce = false;
    const std::string user = RestUser(call, badNonce);
    if (badNonce) {
        SendRestError(call, 403, "rest_cookie_invalid_nonce", "Cookie check failed");
        return;
    }
    int id = 0;
    if (route == "/") {
        RestIndex(call);
    } else if (route == "/wp/v2/users/me") {
        if (user.empty()) {
            SendRestError(call, 401, "rest_not_logged_in", "You are not currently logged in.");
            return;
        }
        // The user is always reported with id 1, the same author id that PostJsonLocked and
        // MediaJsonLocked write.
        SendJson(call, 200,
            Value::Struct({{"id", Value::Int(1)}, {"name", Value::String(user)}, {"url", Value::String("")},
                {"description", Value::String("")}, {"link", Value::String(Home() + "/?author=1")},
                {"slug", Value::String(sandbox::SlugOf(user))}}));
    } else if (SplitRoute(route, "/wp/v2/posts", id)) {
        RestPosts(call, user, id);
    } else if (SplitRoute(route, "/wp/v2/tags", id)) {
        // Tags and categories share RestTerms and are told apart only by the taxonomy name passed.
        RestTerms(call, user, "post_tag", id);
    } else if (SplitRoute(route, "/wp/v2/categories", id)) {
        RestTerms(call, user, "category", id);
    } else if (SplitRoute(route, "/wp/v2/media", id)) {
        RestMedia(call, user, id);
    } else {
        SendRestError(call, 404, "rest_no_route", "No route was found matching the URL and request method.");
    }
}

void WpSandbox::Impl::RestIndex(WpCall& call)
{
    // Members are added in this order, and the offset of 8 hours and the Shanghai timezone are
    // constants, not options.
    Value index;
    index.Add("name", Value::String(options.siteName));
    index.Add("description", Value::String(""));
    index.Add("url", Value::String(Home()));
    index.Add("home", Value::String(Home()));
    index.Add("gmt_offset", Value::Int(8));
    index.Add("timezone_string", Value::String("Asia/Shanghai"));
    index.Add("namespaces",
        Value::Array({Value::String("oembed/1.0"), Value::String("wp/v2"), Value::String("wp-site-health/v1"),
            Value::String("wp-block-editor/v1")}));
    // Listed exactly when application passwords can be used: an empty array otherwise.
    if (options.applicationPasswords)
        index.Add("authentication",
            Value::Struct({{"application-passwords",
                Value::Struct({{"endpoints",
                    Value::Struct(
                        {{"authorization", Value::String(Home() + "/wp-admin/authorize-application.php")}})}})}}));
    else
        index.Add("authentication", Value::Array());
    // Each route is keyed by its pattern and holds only its namespace, which is empty for "/".
    Value routes = Value::Struct();
    for (const char* route : {"/", "/wp/v2/posts", "/wp/v2/posts/(?P<id>[\\d]+)", "/wp/v2/categories",
             "/wp/v2/categories/(?P<id>[\\d]+)", "/wp/v2/tags", "/wp/v2/tags/(?P<id>[\\d]+)", "/wp/v2/media",
             "/wp/v2/media/(?P<id>[\\d]+)", "/wp/v2/users/me", "/batch/v1"})
        routes.Add(route, Value::Struct({{"namespace", Value::String(std::string_view(route) == "/" ? "" : "wp/v2")}}));
    index.Add("routes", std::move(routes));
    index.Add("site_logo", Value::Int(0));
    index.Add("site_icon", Value::Int(0));
    SendJson(call, 200, index);
}

Value WpSandbox::Impl::PostJsonLocked(const WpPostRecord& record, bool edit) const
{
    const WpSandboxPost& post = record.post;
    // Builds a field of raw and rendered text; raw is added only in the edit context.
    const auto rendered = [edit](const std::string& raw, std::string shown) {
        Value field = Value::Struct();
        if (edit)
            field.Add("raw", Value::String(raw));
        field.Add("rendered", Value::String(shown));
        return field;
    };
    Value json;
    json.Add("id", Value::Int(post.id));
    // Both date fields and both modified fields are taken from dateGmt alone, so modified always
    // equals date.
    json.Add("date", Value::String(LocalOf(record.dateGmt)));
    json.Add("date_gmt", Value::String(record.dateGmt));
    json.Add("guid", rendered(Home() + "/?p=" + std::to_string(post.id), Home() + "/?p=" + std::to_string(post.id)));
    json.Add("modified", Value::String(LocalOf(record.dateGmt)));
    json.Add("modified_gmt", Value::String(record.dateGmt));
    if (edit)
        json.Add("password", Value::String(""));
    json.Add("slug", Value::String(post.slug));
    json.Add("status", Value::String(post.status));
    json.Add("type", Value::String("post"));
    json.Add("link", Value::String(post.link));
    json.Add("title", rendered(post.title, sandbox::Texturize(post.title)));
    Value content = rendered(post.content, sandbox::Texturize(post.content));
    content.Add("protected", Value::Bool(false));
    content.Add("block_version", Value::Int(0));
    json.Add("content", std::move(content));
    // The rendered excerpt is wrapped in a paragraph with a trailing newline, even when the
    // excerpt is empty.
    Value excerpt = rendered(post.excerpt, "<p>" + sandbox::Texturize(post.excerpt) + "</p>\n");
    excerpt.Add("protected", Value::Bool(false));
    json.Add("excerpt", std::move(excerpt));
    json.Add("author", Value::Int(1));
    json.Add("featured_media", Value::Int(post.featuredMedia));
    json.Add("comment_status", Value::String("open"));
    json.Add("ping_status", Value::String("open"));
    json.Add("sticky", Value::Bool(post.sticky));
    json.Add("template", Value::String(""));
    json.Add("format", Value::String("standard"));
    json.Add("meta", Value::Array());
    Value categories = Value::Array();
    for (const int id : post.categories)
        categories.items.push_back(Value::Int(id));
    json.Add("categories", std::move(categories));
    Value tags = Value::Array();
    for (const int id : post.tags)
        tags.items.push_back(Value::Int(id));
    json.Add("tags", std::move(tags));
    // The edit context adds a permalink template, which is "/%postname%/" under the home address
    // when Pretty() holds and the post's own link otherwise, and a slug generated from the title.
    if (edit) {
        json.Add("permalink_template", Value::String(Pretty() ? Home() + "/%postname%/" : post.link));
        json.Add("generated_slug", Value::String(sandbox::PercentDecode(sandbox::SlugOf(post.title), false)));
    }
    return json;
}

// Serves the collection and the single items of /wp/v2/posts: a GET list, then an existence check
// of the id, then DELETE, a GET of one item, and POST, PUT or PATCH writes, with id 0 standing for
// the collection.
void WpSandbox::Impl::RestPosts(WpCall& call, const std::string& user, int id)
{
    Value params;
    if (!RestParams(call, params))
        return;
    // context=edit asks for raw fields and needs a user.
    const bool edit = params.Text("context") == "edit";
    const auto invalid = [&](const std::string& name, const std::string& problem) {
        SendRestError(call, 400, "rest_invalid_param", "无效参数：" + name,
            Value::Struct({{"status", Value::Int(400)}, {"params", Value::Struct({{name, Value::String(problem)}})}}));
    };

    if (id == 0 && call.method == "GET") {
        // The statuses asked for: others than "publish" need a user who may edit posts.
        std::vector<std::string> statuses;
        // Without a status parameter only published posts are listed. "publish,draft" gives both,
        // and "any" adds all five statuses.
        const std::string status = params.Member("status") ? params.Text("status") : "publish";
        for (size_t start = 0; start <= status.size();) {
            const size_t comma = std::min(status.find(',', start), status.size());
            const std::string piece = status.substr(start, comma - start);
            if (piece == "any")
                statuses.insert(statuses.end(), std::begin(kStatuses), std::end(kStatuses));
            else if (!piece.empty())
                statuses.push_back(piece);
            start = comma + 1;
        }
        // An anonymous caller asking for any status but publish gets a 400 whose details carry a
        // 401, before per_page or page are looked at.
        if (user.empty()
            && std::any_of(statuses.begin(), statuses.end(), [](const std::string& s) { return s != "publish"; })) {
            SendRestError(call, 400, "rest_invalid_param", "无效参数：status",
                Value::Struct({{"status", Value::Int(400)},
                    {"params", Value::Struct({{"status", Value::String("Status is forbidden.")}})},
                    {"details",
                        Value::Struct({{"status",
                            Value::Struct({{"code", Value::String("rest_forbidden_status")},
                                {"message", Value::String("Status is forbidden.")},
                                {"data", Value::Struct({{"status", Value::Int(401)}})}})}})}}));
            return;
        }
        // atoi turns a non-number into 0, so "ten" fails the range check just as "0" does.
        const int perPage = params.Member("per_page") ? std::atoi(params.Text("per_page").c_str()) : 10;
        if (perPage < 1 || perPage > 100) {
            invalid("per_page", "per_page must be between 1 (inclusive) and 100 (inclusive)");
            return;
        }
        const int page = params.Member("page") ? std::atoi(params.Text("page").c_str()) : 1;
        if (page < 1) {
            invalid("page", "page must be greater than or equal to 1");
            return;
        }
        std::vector<int> categories;
        std::string problem;
        if (const Value* wanted = params.Member("categories");
            wanted && !IdsParam(*wanted, "categories", categories, problem)) {
            invalid("categories", problem);
            return;
        }
        // The edit context is refused to anonymous callers only after every parameter has passed.
        if (edit && user.empty()) {
            SendRestError(
                call, 401, "rest_forbidden_context", "Sorry, you are not allowed to edit posts in this post type.");
            return;
        }
        Value list = Value::Array();
        size_t total = 0;
        {
            const std::lock_guard lock(mutex);
            const std::vector<const WpPostRecord*> found = SearchLocked(params.Text("search"), statuses, categories);
            total = found.size();
            const size_t pages = (total + static_cast<size_t>(perPage) - 1) / static_cast<size_t>(perPage);
            // A page past the last one is an error only when something matched. With no matches
            // any page gives an empty list and X-WP-Total 0.
            if (total > 0 && static_cast<size_t>(page) > pages) {
                SendRestError(call, 400, "rest_post_invalid_page_number",
                    "The page number requested is larger than the number of pages available.");
                return;
            }
            // Page 2 at 10 per page takes indices 10 to 19 of the search result, stopping early at
            // total.
            for (size_t i = static_cast<size_t>(page - 1) * static_cast<size_t>(perPage);
                 i < total && i < static_cast<size_t>(page) * static_cast<size_t>(perPage); ++i)
                list.items.push_back(PostJsonLocked(*found[i], edit));
        }
        SendJson(call, 200, list);
        // The paging headers count every match, not only the items on this page.
        PagingHeaders(call, "/wp/v2/posts", total, perPage, page);
        return;
    }

    // An unknown id answers 404 before the method is looked at, so DELETE, GET and every write to
    // it get rest_post_invalid_id.
    if (id != 0) {
        const std::lock_guard lock(mutex);
        if (posts.find(id) == posts.end()) {
            SendRestError(call, 404, "rest_post_invalid_id", "文章ID无效。");
            return;
        }
    }

    if (call.method == "DELETE") {
        // DELETE on the collection itself has no route.
        if (id == 0) {
            SendRestError(call, 404, "rest_no_route", "No route was found matching the URL and request method.");
            return;
        }
        if (user.empty()) {
            SendRestError(call, 401, "rest_cannot_delete", "Sorry, you are not allowed to delete this post.");
            return;
        }
        bool force = false;
        // force stays false when the parameter is missing or when AsBool cannot read it.
        if (const Value* value = params.Member("force"))
            value->AsBool(force);
        const std::lock_guard lock(mutex);
        WpPostRecord& record = posts[id];
        // A forced delete removes the record and answers with its last edit form. Without force
        // the post moves to trash, and a second unforced delete answers 410.
        if (force) {
            const Value previous = PostJsonLocked(record, true);
            posts.erase(id);
            SendJson(call, 200, Value::Struct({{"deleted", Value::Bool(true)}, {"previous", previous}}));
            return;
        }
        if (record.post.status == "trash") {
            SendRestError(call, 410, "rest_already_trashed", "The post has already been deleted.");
            return;
        }
        record.post.status = "trash";
        UpdateLinkLocked(record.post);
        SendJson(call, 200, PostJsonLocked(record, true));
        return;
    }

    if (call.method == "GET") {
        const std::lock_guard lock(mutex);
        const WpPostRecord& record = posts[id];
        // An anonymous caller may read only a published post, and never in the edit context.
        if ((record.post.status != "publish" || edit) && user.empty()) {
            SendRestError(call, 401, edit ? "rest_forbidden_context" : "rest_forbidden",
                edit ? "Sorry, you are not allowed to edit this post." : "Sorry, you are not allowed to do that.");
            return;
        }
        SendJson(call, 200, PostJsonLocked(record, edit));
        return;
    }

    // Only POST, PUT and PATCH write; any other method finds no route.
    if (call.method != "POST" && call.method != "PUT" && call.method != "PATCH") {
        SendRestError(call, 404, "rest_no_route", "No route was found matching the URL and request method.");
        return;
    }
    // The parameters are checked before anyone's right to send them.
    std::vector<int> categories;
    std::vector<int> tags;
    std::string problem;
    const Value* categoriesParam = params.Member("categories");
    const Value* tagsParam = params.Member("tags");
    if (categoriesParam && !IdsParam(*categoriesParam, "categories", categories, problem)) {
        invalid("categories", problem);
        return;
    }
    if (tagsParam && !IdsParam(*tagsParam, "tags", tags, problem)) {
        invalid("tags", problem);
        return;
    }
    std::string status;
    if (params.Member("status")) {
        status = params.Text("status");
        // Only the five kStatuses are accepted, so "trash" cannot be set through a write.
        if (std::find(std::begin(kStatuses), std::end(kStatuses), status) == std::end(kStatuses)) {
            invalid("status", "status is not one of publish, future, draft, pending, private.");
            return;
        }
    }
    bool sticky = false;
    const Value* stickyParam = params.Member("sticky");
    // AsBool's result decides: a sticky value it cannot read is a parameter error, not false.
    if (stickyParam && !stickyParam->AsBool(sticky)) {
        invalid("sticky", "sticky is not of type boolean.");
        return;
    }
    std::int64_t featured = 0;
    const Value* featuredParam = params.Member("featured_media");
    if (featuredParam && !featuredParam->AsInteger(featured)) {
        invalid("featured_media", "featured_media is not of type integer.");
        return;
    }
    // Reached only after all parameters are valid; the error code for an anonymous caller tells a
    // create from an edit.
    if (user.empty()) {
        if (id == 0)
            SendRestError(call, 401, "rest_cannot_create", "Sorry, you are not allowed to create posts as this user.");
        else
            SendRestError(call, 401, "rest_cannot_edit", "Sorry, you are not allowed to edit this post.");
        return;
    }
    const std::lock_guard lock(mutex);
    // featured_media 0 means none; any other id must name a stored media item.
    if (featured != 0 && media.find(static_cast<int>(featured)) == media.end()) {
        SendRestError(call, 400, "rest_invalid_featured_media", "Invalid featured media ID.");
        return;
    }
    // An edit starts from a copy of the stored post, so every field the request leaves out keeps
    // its value.
    WpSandboxPost post = id == 0 ? WpSandboxPost() : posts[id].post;
    const bool hasTitle = TextParam(params, "title", post.title);
    const bool hasContent = TextParam(params, "content", post.content);
    const bool hasExcerpt = TextParam(params, "excerpt", post.excerpt);
    // A new post needs at least one of title, content and excerpt to be non-empty; an edit may
    // clear all three.
    if (id == 0 && post.title.empty() && post.content.empty() && post.excerpt.empty()) {
        SendRestError(call, 400, "empty_content", "内容，标题和摘要为空。");
        return;
    }
    (void)hasTitle;
    (void)hasContent;
    (void)hasExcerpt;
    // A given status wins. Otherwise a new post becomes a draft and an edited post keeps its
    // status.
    if (!status.empty())
        post.status = status;
    else if (id == 0)
        post.status = "draft";
    // An id the site does not hold is dropped without a word; a new post without categories gets the default one.
    if (categoriesParam) {
        post.categories.clear();
        for (const int category : categories) {
            if (TermLocked("category", category))
                post.categories.push_back(category);
        }
    } else if (id == 0) {
        post.categories = {1};
    }
    // Tags are replaced only when sent, and unknown tag ids are dropped as categories are. Unlike
    // categories, a new post gets no default tag.
    if (tagsParam) {
        post.tags.clear();
        for (const int tag : tags) {
            if (TermLocked("post_tag", tag))
                post.tags.push_back(tag);
        }
    }
    if (stickyParam)
        post.sticky = sticky;
    if (featuredParam)
        post.featuredMedia = static_cast<int>(featured);
    // A new post records its author and that it came through REST. The answer is 201, with a
    // Location header naming the new item.
    if (id == 0) {
        post.author = user;
        post.via = "rest";
        const int created = InsertPostLocked(std::move(post));
        call.response.set_header("Location", RestUrl("/wp/v2/posts/" + std::to_string(created)));
        SendJson(call, 201, PostJsonLocked(posts[created], true));
        return;
    }
    WpPostRecord& record = posts[id];
    // An edit that leaves a published post without a slug gets one from its title, made unique by
    // UniqueSlugLocked with the post's own id.
    if (post.slug.empty() && post.status == "publish")
        post.slug = UniqueSlugLocked(sandbox::SlugOf(post.title), id);
    // The edited copy replaces the stored post as a whole before its link is updated.
    record.post = std::move(post);
    UpdateLinkLocked(record.post);
    SendJson(call, 200, PostJsonLocked(record, true));
}

Value WpSandbox::Impl::MediaJsonLocked(const WpSandboxMedia& item) const
{
    // The stem drops only the last extension: "cat.photo.png" gives "cat.photo". A name without a
    // dot is used whole, both as slug and as title.
    const size_t dot = item.fileName.rfind('.');
    const std::string stem = dot == std::string::npos ? item.fileName : item.fileName.substr(0, dot);
    Value json;
    json.Add("id", Value::Int(item.id));
    // The date is the time of the answer, not of the upload.
    json.Add("date", Value::String(LocalOf(NowGmt())));
    json.Add("slug", Value::String(stem));
    json.Add("status", Value::String("inherit"));
    json.Add("type", Value::String("attachment"));
    json.Add("link", Value::String(Home() + "/?attachment_id=" + std::to_string(item.id)));
    json.Add("title", Value::Struct({{"raw", Value::String(stem)}, {"rendered", Value::String(stem)}}));
    json.Add("author", Value::Int(1));
    json.Add("media_type", Value::String("image"));
    json.Add("mime_type", Value::String(item.mimeType));
    // file is the path with its "/wp-content/uploads/" prefix cut off by length, so the path must
    // be at least that long or substr throws.
    json.Add("media_details",
        Value::Struct({{"filesize", Value::Int(static_cast<std::int64_t>(item.bytes.size()))},
            {"file", Value::String(item.path.substr(std::string("/wp-content/uploads/").size()))},
            {"sizes", Value::Struct()}}));
    json.Add("post", Value::Null());
    json.Add("source_url", Value::String(item.sourceUrl));
    return json;
}

void WpSandbox::Impl::RestMedia(WpCall& call, const std::string& user, int id)
{
    // A single item is shown to anyone, with no user check; only its existence is checked.
    if (id != 0) {
        const std::lock_guard lock(mutex);
        const auto found = media.find(id);
        if (found == media.end()) {
            SendRestError(call, 404, "rest_post_invalid_id", "文章ID无效。");
            return;
        }
        SendJson(call, 200, MediaJsonLocked(found->second));
        return;
    }
    // Any method but POST on the collection lists every item, without paging.
    if (call.method != "POST") {
        const std::lock_guard lock(mutex);
        Value list = Value::Array();
        for (const auto& [mediaId, item] : media)
            list.items.push_back(MediaJsonLocked(item));
        SendJson(call, 200, list);
        return;
    }
    // Uploads need a user, and this is checked before the body is looked at.
    if (user.empty()) {
        SendRestError(call, 401, "rest_cannot_create", "Sorry, you are not allowed to create posts as this user.");
        return;
    }
    std::string fileName;
    std::string bytes;
    // The content type is used as given when the boundary is read, and lowered only for the prefix
    // test.
    const std::string type = backend::RequestContentType(call.request);
    if (sandbox::LowerAscii(type).starts_with("multipart/form-data")) {
        // The "file" part of the form, as a browser's upload sends it.
        const size_t at = type.find("boundary=");
        // A quoted boundary loses its quotes: boundary="abc" gives abc.
        std::string boundary = at == std::string::npos ? std::string() : type.substr(at + 9);
        if (!boundary.empty() && boundary.front() == '"')
            boundary = boundary.substr(1, boundary.find('"', 1) - 1);
        const std::string& body = call.request.body;
        const std::string delimiter = "--" + boundary;
        // Each part runs from its delimiter through the blank line that ends its head, up to the
        // CRLF before the next delimiter. A part whose head names "file" supplies the filename and
        // the bytes, and a later such part overrides an earlier one. The loop stops when no head
        // end or no further delimiter is found.
        for (size_t start = body.find(delimiter); start != std::string::npos && !boundary.empty();) {
            const size_t headEnd = body.find("\r\n\r\n", start);
            const size_t next
                = headEnd == std::string::npos ? std::string::npos : body.find("\r\n" + delimiter, headEnd);
            if (next == std::string::npos)
                break;
            const std::string head = body.substr(start, headEnd - start);
            if (head.find("name=\"file\"") != std::string::npos) {
                const size_t name = head.find("filename=\"");
                if (name != std::string::npos)
                    fileName = head.substr(name + 10, head.find('"', name + 10) - name - 10);
                bytes = body.substr(headEnd + 4, next - headEnd - 4);
            }
            start = next + 2;
        }
        // A form without a file part that carries a filename counts as no data, whatever bytes it
        // holds.
        if (fileName.empty()) {
            SendRestError(call, 400, "rest_upload_no_data", "No data supplied.");
            return;
        }
    } else {
        // A raw body must come with a Content-Type and a Content-Disposition, and these are
        // checked in that order after the body itself.
        const std::string disposition = call.request.get_header_value("Content-Disposition");
        if (call.request.body.empty()) {
            SendRestError(call, 400, "rest_upload_no_data", "No data supplied.");
            return;
        }
        if (type.empty()) {
            SendRestError(call, 400, "rest_upload_no_content_type", "No Content-Type supplied.");
            return;
        }
        if (disposition.empty()) {
            SendRestError(call, 400, "rest_upload_no_content_disposition", "No Content-Disposition supplied.");
            return;
        }
        const size_t name = disposition.find("filename=");
        // The extended "filename*" form is refused outright, as is a header with no filename at
        // all.
        if (disposition.find("filename*") != std::string::npos || name == std::string::npos) {
            SendRestError(call, 400, "rest_upload_invalid_disposition",
                "Invalid Content-Disposition supplied. Content-Disposition needs to be formatted as `attachment; "
                "filename=\"image.png\"` or similar.");
            return;
        }
        // Takes the text after "filename=" up to any ';', then trims quotes and spaces at both
        // ends: 'attachment; filename="image.png"' gives image.png.
        fileName = disposition.substr(name + 9);
        fileName = fileName.substr(0, fileName.find(';'));
        while (!fileName.empty() && (fileName.front() == '"' || fileName.front() == ' '))
            fileName.erase(0, 1);
        while (!fileName.empty() && (fileName.back() == '"' || fileName.back() == ' '))
            fileName.pop_back();
        bytes = call.request.body;
    }
    // The file name's own folder parts never reach the uploads folder.
    if (const size_t slash = fileName.find_last_of("/\\"); slash != std::string::npos)
        fileName.erase(0, slash + 1);
    // The type is judged again from the cleaned name and the bytes, and a refusal answers 500 with
    // the sideload error code.
    if (!PictureOfName(fileName, bytes)) {
        SendRestError(call, 500, "rest_upload_sideload_error", "Sorry, you are not allowed to upload this file type.");
        return;
    }
    const std::lock_guard lock(mutex);
    // The stored type comes from the extension, which PictureOfName has just matched against the
    // bytes.
    const int created = InsertMediaLocked(fileName, AllowedPictureType(fileName), std::move(bytes), user);
    call.response.set_header("Location", RestUrl("/wp/v2/media/" + std::to_string(created)));
    SendJson(call, 201, MediaJsonLocked(media[created]));
}

} // namespace kc::wordpress
