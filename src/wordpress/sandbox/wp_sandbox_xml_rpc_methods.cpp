// The stand-in's XML-RPC: the wp.* methods a publishing client calls, with the login password in every call,
// faults with HTTP 200, and HTTP 405 for every login where XML-RPC is switched off.
#include "wordpress/sandbox/wp_sandbox_site.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>

namespace kc::wordpress {

using sandbox::Value;

namespace {

// The only names the dispatcher accepts. system.listMethods answers with them in this order, and
// any other name faults before login.
const char* const kMethods[] = {"wp.getUsersBlogs", "wp.getTerms", "wp.newTerm", "wp.deleteTerm", "wp.uploadFile",
    "wp.newPost", "wp.getPost", "wp.getPosts", "wp.deletePost", "system.listMethods", "demo.sayHello"};

// "2026-12-14T05:13:19" as XML-RPC writes a date: "20261214T05:13:19".
Value XmlRpcDate(std::string_view iso)
{
    std::string date(iso);
    date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
    return Value::DateTime(date);
}

// An XML-RPC answer or fault, kept until the call ends.
struct Answer {
    bool fault = false;
    int code = 0;
    std::string message;
    Value value;
    int httpStatus = 200;
};

Answer Fault(int code, std::string_view message, int httpStatus = 200)
{
    Answer answer;
    answer.fault = true;
    answer.code = code;
    answer.message = std::string(message);
    answer.httpStatus = httpStatus;
    return answer;
}

Answer Result(Value value)
{
    Answer answer;
    answer.value = std::move(value);
    return answer;
}

// A missing index or a value that is not integer-like gives 0, and the result is narrowed to int.
int IntParam(const std::vector<Value>& params, size_t index)
{
    if (index >= params.size())
        return 0;
    std::int64_t number = 0;
    return params[index].AsInteger(number) ? static_cast<int>(number) : 0;
}

// The text field whatever the kind: a string, an int's digits, a double as written, base64 bytes.
// It is empty for bool, array, struct or a missing index.
std::string TextParam(const std::vector<Value>& params, size_t index)
{
    return index < params.size() ? params[index].text : std::string();
}

} // namespace

// Checks run in a fixed order: parse, known method, the two methods open to all, the site's
// XML-RPC switch, login, then the method itself under the mutex. Each path ends with exactly one
// send, which writes both the status and the XML body.
void WpSandbox::Impl::XmlRpc(WpCall& call)
{
    std::string method;
    std::vector<Value> params;
    const auto send = [&call](const Answer& answer) {
        call.response.status = answer.httpStatus;
        call.response.set_content(
            answer.fault ? sandbox::XmlRpcFault(answer.code, answer.message) : sandbox::XmlRpcResponse(answer.value),
            "text/xml; charset=UTF-8");
    };
    if (!sandbox::ParseXmlRpcCall(call.request.body, method, params)) {
        send(Fault(-32700, "parse error. not well formed"));
        return;
    }
    if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods)) {
        send(Fault(-32601, "server error. requested method " + method + " does not exist."));
        return;
    }
    // These two answer whatever the site's settings.
    if (method == "system.listMethods") {
        Value names = Value::Array();
        for (const char* name : kMethods)
            names.items.push_back(Value::String(name));
        send(Result(std::move(names)));
        return;
    }
    if (method == "demo.sayHello") {
        send(Result(Value::String("Hello!")));
        return;
    }
    // Every other method logs in first: where XML-RPC is off that fails, right password or wrong.
    if (!options.xmlRpc) {
        send(Fault(405, "XML-RPC services are disabled on this site.", 405));
        return;
    }
    // wp.getUsersBlogs takes the username and password as params 0 and 1. The other wp.* methods
    // take a blog id first, so theirs are 1 and 2.
    const size_t userAt = method == "wp.getUsersBlogs" ? 0 : 1;
    std::string user;
    {
        // The lock covers only the login and is released before the second lock below. That second
        // lock is held until return, send included, because every *Locked helper and the posts,
        // terms and media maps are used under it.
        const std::lock_guard lock(mutex);
        user = CheckLoginLocked(TextParam(params, userAt), TextParam(params, userAt + 1));
    }
    if (user.empty()) {
        send(Fault(403, "用户名或密码不正确。"));
        return;
    }
    const std::lock_guard lock(mutex);
    // Ids and parent are written as strings, while count is an int taken from the published-post
    // count.
    const auto termStruct = [this](const WpSandboxTerm& term) {
        return Value::Struct({{"term_id", Value::String(std::to_string(term.id))}, {"name", Value::String(term.name)},
            {"slug", Value::String(term.slug)}, {"term_group", Value::String("0")},
            {"term_taxonomy_id", Value::String(std::to_string(term.id))}, {"taxonomy", Value::String(term.taxonomy)},
            {"description", Value::String(term.description)}, {"parent", Value::String(std::to_string(term.parent))},
            {"count", Value::Int(PublishedCountLocked(term.id))}, {"filter", Value::String("raw")},
            {"custom_fields", Value::Array()}});
    };
    // A post's struct with the fields asked for (post_id always; "post", "terms" and "custom_fields" name groups).
    const auto postStruct = [&](const WpPostRecord& record, const Value* fields) {
        const WpSandboxPost& post = record.post;
        // Without a fields array every field is included. With one, a field goes in when its own
        // name or its group is listed, so ["terms"] yields post_id and terms only.
        const auto wanted = [&](std::string_view name, std::string_view group) {
            if (!fields || fields->kind != Value::Kind::kArray)
                return true;
            return std::any_of(fields->items.begin(), fields->items.end(),
                [&](const Value& field) { return field.text == name || field.text == group; });
        };
        Value out;
        out.Add("post_id", Value::String(std::to_string(post.id)));
        // post_date and post_modified both come from record.dateGmt through LocalOf, as do their
        // GMT forms, so the modified date always equals the post date.
        const std::pair<const char*, Value> postFields[] = {{"post_title", Value::String(post.title)},
            {"post_date", XmlRpcDate(LocalOf(record.dateGmt))}, {"post_date_gmt", XmlRpcDate(record.dateGmt)},
            {"post_modified", XmlRpcDate(LocalOf(record.dateGmt))}, {"post_modified_gmt", XmlRpcDate(record.dateGmt)},
            {"post_status", Value::String(post.status)}, {"post_type", Value::String("post")},
            {"post_name", Value::String(post.slug)}, {"post_author", Value::String("1")},
            {"post_password", Value::String("")}, {"post_excerpt", Value::String(post.excerpt)},
            {"post_content", Value::String(post.content)}, {"post_parent", Value::String("0")},
            {"post_mime_type", Value::String("")}, {"link", Value::String(post.link)},
            {"guid", Value::String(Home() + "/?p=" + std::to_string(post.id))}, {"menu_order", Value::Int(0)},
            {"comment_status", Value::String("open")}, {"ping_status", Value::String("open")},
            {"sticky", Value::Bool(post.sticky)}, {"post_format", Value::String("standard")}};
        for (const auto& [name, value] : postFields) {
            if (wanted(name, "post"))
                out.Add(name, value);
        }
        if (wanted("post_thumbnail", "post")) {
            // Gives an empty array when featuredMedia names no stored item.
            const auto item = media.find(post.featuredMedia);
            out.Add("post_thumbnail",
                item == media.end() ? Value::Array()
                                    : Value::Struct({{"attachment_id", Value::String(std::to_string(item->first))},
                                        {"link", Value::String(item->second.sourceUrl)},
                                        {"thumbnail", Value::String(item->second.sourceUrl)},
                                        {"title", Value::String(item->second.fileName)}}));
        }
        if (wanted("terms", "terms")) {
            Value list = Value::Array();
            // Categories come before tags, and ids that no longer name a term are skipped.
            for (const int id : post.categories) {
                if (const WpSandboxTerm* term = TermLocked("category", id))
                    list.items.push_back(termStruct(*term));
            }
            for (const int id : post.tags) {
                if (const WpSandboxTerm* term = TermLocked("post_tag", id))
                    list.items.push_back(termStruct(*term));
            }
            out.Add("terms", std::move(list));
        }
        if (wanted("custom_fields", "custom_fields"))
            out.Add("custom_fields", Value::Array());
        return out;
    };
    const auto validTaxonomy
        = [](std::string_view taxonomy) { return taxonomy == "category" || taxonomy == "post_tag"; };

    // A single blog is reported, with blogid "1" and isAdmin true.
    if (method == "wp.getUsersBlogs") {
        send(Result(Value::Array({Value::Struct(
            {{"isAdmin", Value::Bool(true)}, {"url", Value::String(Home() + "/")}, {"blogid", Value::String("1")},
                {"blogName", Value::String(options.siteName)}, {"xmlrpc", Value::String(Home() + "/xmlrpc.php")}})})));
        return;
    }
    if (method == "wp.getTerms") {
        // params[3] is the taxonomy and params[4] an optional filter struct.
        const std::string taxonomy = TextParam(params, 3);
        if (!validTaxonomy(taxonomy)) {
            send(Fault(403, "Invalid taxonomy."));
            return;
        }
        const Value filter = params.size() > 4 ? params[4] : Value::Struct();
        // get_terms leaves out the terms without posts unless told otherwise.
        bool hideEmpty = true;
        // AsBool writes only on success, so a hide_empty that is not boolean-like leaves the
        // default true.
        if (const Value* value = filter.Member("hide_empty"))
            value->AsBool(hideEmpty);
        const std::string search = sandbox::LowerAscii(filter.Text("search"));
        Value list = Value::Array();
        std::vector<const WpSandboxTerm*> found;
        for (const auto& [id, term] : terms) {
            if (term.taxonomy == taxonomy && (!hideEmpty || PublishedCountLocked(id) > 0)
                && (search.empty() || sandbox::LowerAscii(term.name).find(search) != std::string::npos))
                found.push_back(&term);
        }
        // Names are compared in ASCII lower case. The sort is stable, so equal names keep the
        // order of the terms map.
        std::stable_sort(found.begin(), found.end(), [](const WpSandboxTerm* a, const WpSandboxTerm* b) {
            return sandbox::LowerAscii(a->name) < sandbox::LowerAscii(b->name);
        });
        // A negative or non-numeric offset becomes 0, and a number that is absent or at most 0
        // means no limit. With 5 terms found, offset 2 and number 2 give indexes 2 and 3; number 0
        // gives indexes 2 to 4.
        const size_t offset = static_cast<size_t>(std::max(0, std::atoi(filter.Text("offset").c_str())));
        const int number = std::atoi(filter.Text("number").c_str());
        for (size_t i = offset; i < found.size() && (number <= 0 || i < offset + static_cast<size_t>(number)); ++i)
            list.items.push_back(termStruct(*found[i]));
        send(Result(std::move(list)));
        return;
    }
    if (method == "wp.newTerm") {
        const Value content = params.size() > 3 ? params[3] : Value::Struct();
        const std::string taxonomy = content.Text("taxonomy");
        if (!validTaxonomy(taxonomy)) {
            send(Fault(403, "Invalid taxonomy."));
            return;
        }
        const std::string name = content.Text("name");
        if (name.empty()) {
            send(Fault(403, "The term name cannot be empty."));
            return;
        }
        int parent = 0;
        // Giving "parent" at all, even as 0, faults for post_tag. A parent that is not
        // integer-like reads as 0, which skips the existence check.
        if (const Value* value = content.Member("parent")) {
            std::int64_t number = 0;
            value->AsInteger(number);
            parent = static_cast<int>(number);
            if (taxonomy != "category") {
                send(Fault(403, "This taxonomy is not hierarchical."));
                return;
            }
            if (parent > 0 && !TermLocked(taxonomy, parent)) {
                send(Fault(403, "Parent term does not exist."));
                return;
            }
        }
        // Categories are checked for a duplicate under the same parent; tags pass -1 as the
        // parent. The fault text depends on the taxonomy.
        if (FindTermLocked(taxonomy, name, taxonomy == "category" ? parent : -1)) {
            send(Fault(500, taxonomy == "category" ? "父项目中已存在同名项目。" : "分类法中已存在同名项目。"));
            return;
        }
        // The new id goes back as a string. A missing description is passed as an empty string.
        const int id = AddTermLocked(taxonomy, name, parent, 0, content.Text("description"));
        send(Result(Value::String(std::to_string(id))));
        return;
    }
    if (method == "wp.deleteTerm") {
        const std::string taxonomy = TextParam(params, 3);
        const int id = IntParam(params, 4);
        if (!validTaxonomy(taxonomy)) {
            send(Fault(403, "Invalid taxonomy."));
            return;
        }
        // Existence is checked first, so an unknown id faults with 404 before the guard on
        // category 1, which can never be deleted.
        if (!TermLocked(taxonomy, id)) {
            send(Fault(404, "Invalid term ID."));
            return;
        }
        if (taxonomy == "category" && id == 1) {
            send(Fault(401, "Sorry, you are not allowed to delete this term."));
            return;
        }
        DeleteTermLocked(id);
        send(Result(Value::Bool(true)));
        return;
    }
    if (method == "wp.uploadFile") {
        const Value data = params.size() > 3 ? params[3] : Value::Struct();
        std::string name = data.Text("name");
        // Only the last path component is kept, so "x/y\\z.png" becomes "z.png" before the
        // extension check.
        if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
            name.erase(0, slash + 1);
        const Value* bits = data.Member("bits");
        // The name's extension decides, as wp_upload_bits checks it.
        if (AllowedPictureType(name).empty()) {
            send(Fault(
                500, "Could not write file " + name + " (Sorry, you are not allowed to upload this file type.)."));
            return;
        }
        // Without a bits member the item is stored with no bytes. For a base64 value, bits->text
        // already holds the decoded bytes. The item is recorded under the logged-in user.
        const int id = InsertMediaLocked(name, AllowedPictureType(name), bits ? bits->text : std::string(), user);
        const WpSandboxMedia& item = media[id];
        send(Result(Value::Struct({{"attachment_id", Value::String(std::to_string(id))},
            {"date_created_gmt", XmlRpcDate(NowGmt())}, {"parent", Value::Int(0)},
            {"link", Value::String(item.sourceUrl)}, {"title", Value::String(item.fileName)},
            {"caption", Value::String("")}, {"description", Value::String("")},
            {"metadata", Value::Struct({{"filesize", Value::Int(static_cast<std::int64_t>(item.bytes.size()))}})},
            {"type", Value::String(item.mimeType)}, {"thumbnail", Value::String(item.sourceUrl)},
            {"id", Value::String(std::to_string(id))}, {"file", Value::String(item.fileName)},
            {"url", Value::String(item.sourceUrl)}})));
        return;
    }
    if (method == "wp.newPost") {
        // params[3] is the content struct; an absent or empty post_type counts as "post".
        const Value content = params.size() > 3 ? params[3] : Value::Struct();
        if (!content.Text("post_type").empty() && content.Text("post_type") != "post") {
            send(Fault(401, "Invalid post type."));
            return;
        }
        // WordPress makes an auto-draft first and fills it in; a call that fails leaves the auto-draft.
        WpSandboxPost draft;
        draft.status = "auto-draft";
        draft.title = "自动草稿";
        draft.author = user;
        // The auto-draft's id is kept for the real post. It stays in posts when any fault below
        // returns early.
        const int id = InsertPostLocked(std::move(draft));
        WpSandboxPost post;
        post.id = id;
        post.author = user;
        post.via = "xml-rpc";
        post.title = content.Text("post_title");
        post.content = content.Text("post_content");
        post.excerpt = content.Text("post_excerpt");
        // "draft" is used only when the member is absent; a post_status given as empty stays
        // empty.
        post.status = content.Member("post_status") ? content.Text("post_status") : "draft";
        if (const Value* sticky = content.Member("sticky"))
            sticky->AsBool(post.sticky);
        // sticky changes only when AsBool succeeds, and it is checked against the status already
        // settled above.
        if (post.sticky && post.status != "publish") {
            send(Fault(401, "Only published posts can be made sticky."));
            return;
        }
        if (const Value* thumbnail = content.Member("post_thumbnail")) {
            std::int64_t number = 0;
            thumbnail->AsInteger(number);
            // 0 means no featured image. A value that is not integer-like reads as 0, and an id
            // naming no media faults.
            if (number != 0 && media.find(static_cast<int>(number)) == media.end()) {
                send(Fault(404, "Invalid attachment ID."));
                return;
            }
            post.featuredMedia = static_cast<int>(number);
        }
        bool categoriesGiven = false;
        // A struct from taxonomy to an array of ids. Every id must name an existing term of that
        // taxonomy, and any category entry suppresses the default category.
        if (const Value* byId = content.Member("terms")) {
            for (const auto& [taxonomy, ids] : byId->members) {
                if (!validTaxonomy(taxonomy)) {
                    send(Fault(401, "Sorry, one of the given taxonomies is not supported by the post type."));
                    return;
                }
                for (const Value& item : ids.items) {
                    std::int64_t number = 0;
                    item.AsInteger(number);
                    if (!TermLocked(taxonomy, static_cast<int>(number))) {
                        send(Fault(403, "Invalid term ID."));
                        return;
                    }
                    (taxonomy == "category" ? post.categories : post.tags).push_back(static_cast<int>(number));
                    categoriesGiven = categoriesGiven || taxonomy == "category";
                }
            }
        }
        if (const Value* byName = content.Member("terms_names")) {
            // Names are found among the terms of the taxonomy (any parent) and made when missing; a name two
            // categories share cannot be told apart.
            std::vector<std::pair<std::string, std::string>> missing;
            for (const auto& [taxonomy, names] : byName->members) {
                if (!validTaxonomy(taxonomy)) {
                    send(Fault(401, "Sorry, one of the given taxonomies is not supported by the post type."));
                    return;
                }
                for (const Value& item : names.items) {
                    const std::string lower = sandbox::LowerAscii(item.text);
                    std::vector<int> matches;
                    for (const auto& [termId, term] : terms) {
                        if (term.taxonomy == taxonomy && sandbox::LowerAscii(term.name) == lower)
                            matches.push_back(termId);
                    }
                    if (matches.size() > 1 && taxonomy == "category") {
                        send(Fault(401, "层级分类法项名不明确，请指定项目的ID。"));
                        return;
                    }
                    if (matches.empty())
                        missing.emplace_back(taxonomy, item.text);
                    else
                        (taxonomy == "category" ? post.categories : post.tags).push_back(matches.front());
                    categoriesGiven = categoriesGiven || taxonomy == "category";
                }
            }
            for (const auto& [taxonomy, name] : missing) {
                // New terms get parent 0. They remain even when the empty-content check below
                // faults.
                const int created = AddTermLocked(taxonomy, name, 0);
                (taxonomy == "category" ? post.categories : post.tags).push_back(created);
            }
        }
        // This check comes after term creation and after the auto-draft was inserted.
        if (post.title.empty() && post.content.empty() && post.excerpt.empty()) {
            send(Fault(500, "Content, title, and excerpt are empty."));
            return;
        }
        // Category 1 is used only when neither terms nor terms_names named a category.
        if (!categoriesGiven)
            post.categories = {1};
        WpPostRecord& record = posts[id];
        // Only publish and draft get a slug from the title; other statuses keep the default slug.
        if (post.status == "publish" || post.status == "draft")
            post.slug = UniqueSlugLocked(sandbox::SlugOf(post.title), id);
        // The auto-draft's post is replaced whole. The record's other fields, such as dateGmt,
        // stay as they were.
        record.post = std::move(post);
        UpdateLinkLocked(record.post);
        send(Result(Value::String(std::to_string(id))));
        return;
    }
    if (method == "wp.getPost") {
        // params[3] is the post id and params[4] an optional fields list.
        const auto found = posts.find(IntParam(params, 3));
        if (found == posts.end()) {
            send(Fault(404, "文章ID无效。"));
            return;
        }
        send(Result(postStruct(found->second, params.size() > 4 ? &params[4] : nullptr)));
        return;
    }
    if (method == "wp.getPosts") {
        const Value filter = params.size() > 3 ? params[3] : Value::Struct();
        // The status defaults to "publish" only when the member is absent; "any" expands to the
        // five listed statuses.
        std::string status = filter.Member("post_status") ? filter.Text("post_status") : "publish";
        std::vector<std::string> statuses;
        if (status == "any")
            statuses = {"publish", "future", "draft", "pending", "private"};
        else
            statuses = {status};
        const std::vector<const WpPostRecord*> found = SearchLocked(filter.Text("s"), statuses, {});
        const size_t offset = static_cast<size_t>(std::max(0, std::atoi(filter.Text("offset").c_str())));
        // number defaults to 10, and a value at most 0 yields an empty list, unlike wp.getTerms.
        // With 25 found, offset 20 and the default number give the last 5.
        const int number = filter.Member("number") ? std::atoi(filter.Text("number").c_str()) : 10;
        Value list = Value::Array();
        for (size_t i = offset; i < found.size() && i < offset + static_cast<size_t>(std::max(0, number)); ++i)
            list.items.push_back(postStruct(*found[i], params.size() > 4 ? &params[4] : nullptr));
        send(Result(std::move(list)));
        return;
    }
    if (method == "wp.deletePost") {
        const int id = IntParam(params, 3);
        const auto found = posts.find(id);
        if (found == posts.end()) {
            send(Fault(404, "文章ID无效。"));
            return;
        }
        // The first deletion moves the post to the trash, the second deletes it.
        if (found->second.post.status == "trash") {
            // The record is erased from posts.
            posts.erase(found);
        } else {
            found->second.post.status = "trash";
            UpdateLinkLocked(found->second.post);
        }
        send(Result(Value::Bool(true)));
        return;
    }
    // Reached only by a name in kMethods that has no branch above; each current name has one.
    send(Fault(-32601, "server error. requested method " + method + " does not exist."));
}

} // namespace kc::wordpress
