// The stand-in's categories and tags over REST: listed by pages, created under a parent (a name there already is
// "term_exists" with its id), deleted only for good.
#include "wordpress/sandbox/wp_sandbox_site.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>

namespace kc::wordpress {

using sandbox::Value;

// Builds the REST shape of one term; every caller here holds mutex. The "count" is worked out
// fresh from the term's published posts, not stored on the term.
Value WpSandbox::Impl::TermJsonLocked(const WpSandboxTerm& term) const
{
    Value json;
    json.Add("id", Value::Int(term.id));
    json.Add("count", Value::Int(PublishedCountLocked(term.id)));
    json.Add("description", Value::String(term.description));
    json.Add("link", Value::String(LinkOfTermLocked(term)));
    json.Add("name", Value::String(term.name));
    json.Add("slug", Value::String(term.slug));
    json.Add("taxonomy", Value::String(term.taxonomy));
    // Only categories carry "parent"; a tag's JSON has no such key at all.
    if (term.taxonomy == "category")
        json.Add("parent", Value::Int(term.parent));
    json.Add("meta", Value::Array());
    return json;
}

// Parameters are read first, and a broken body ends the call there. A GET without id lists terms.
// Any id is then checked to exist and a GET for it is answered. DELETE follows, and anything left
// must be POST, PUT or PATCH: create when id is 0, update otherwise.
void WpSandbox::Impl::RestTerms(WpCall& call, const std::string& user, std::string_view taxonomy, int id)
{
    Value params;
    if (!RestParams(call, params))
        return;
    const std::string route = taxonomy == "category" ? "/wp/v2/categories" : "/wp/v2/tags";
    const bool hierarchical = taxonomy == "category";

    if (id == 0 && call.method == "GET") {
        // atoi turns a non-number into 0, so "per_page=abc" falls under the range check and gets a
        // 400, the same as 0 or 101.
        const int perPage = params.Member("per_page") ? std::atoi(params.Text("per_page").c_str()) : 10;
        if (perPage < 1 || perPage > 100) {
            SendRestError(call, 400, "rest_invalid_param", "无效参数：per_page",
                Value::Struct({{"status", Value::Int(400)},
                    {"params",
                        Value::Struct({{"per_page",
                            Value::String("per_page must be between 1 (inclusive) and 100 (inclusive)")}})}}));
            return;
        }
        // The page is clamped rather than refused: "page=0" or "page=-3" both become page 1.
        const int page = std::max(1, params.Member("page") ? std::atoi(params.Text("page").c_str()) : 1);
        const std::string orderBy = params.Member("orderby") ? params.Text("orderby") : "name";
        // An absent "order" reads as empty text, so only an explicit "desc" reverses the list.
        const bool descending = sandbox::LowerAscii(params.Text("order")) == "desc";
        const std::string search = sandbox::LowerAscii(params.Text("search"));
        bool hideEmpty = false;
        if (const Value* value = params.Member("hide_empty"))
            value->AsBool(hideEmpty);
        Value list = Value::Array();
        size_t total = 0;
        {
            // The lock is held across filtering, sorting and building the JSON, because found
            // keeps raw pointers into terms.
            const std::lock_guard lock(mutex);
            std::vector<const WpSandboxTerm*> found;
            for (const auto& [termId, term] : terms) {
                if (term.taxonomy != taxonomy)
                    continue;
                if (!search.empty() && sandbox::LowerAscii(term.name).find(search) == std::string::npos)
                    continue;
                // The parent filter compares by atoi, so "parent=0" keeps only top-level terms and
                // a non-number also means 0.
                if (params.Member("parent") && term.parent != std::atoi(params.Text("parent").c_str()))
                    continue;
                if (hideEmpty && PublishedCountLocked(term.id) == 0)
                    continue;
                found.push_back(&term);
            }
            // Ordered by name unless asked otherwise; ties by id.
            std::stable_sort(found.begin(), found.end(), [&](const WpSandboxTerm* a, const WpSandboxTerm* b) {
                // Any orderby other than "id" or "slug" falls back to the name, compared without
                // regard to ASCII case.
                if (orderBy == "id")
                    return a->id < b->id;
                if (orderBy == "slug")
                    return a->slug < b->slug;
                return sandbox::LowerAscii(a->name) < sandbox::LowerAscii(b->name);
            });
            // Terms come out of the map by ascending id and the sort is stable. Reversing
            // afterwards therefore also flips ties, so a descending list breaks ties by descending
            // id.
            if (descending)
                std::reverse(found.begin(), found.end());
            // The total counts every match before paging. With 25 matches and per_page 10, page 3
            // takes indices 20 to 24, and page 4 starts at 30, past the end, giving [].
            total = found.size();
            // A page past the end is an empty list for terms (posts answer 400).
            for (size_t i = static_cast<size_t>(page - 1) * static_cast<size_t>(perPage);
                 i < total && i < static_cast<size_t>(page) * static_cast<size_t>(perPage); ++i)
                list.items.push_back(TermJsonLocked(*found[i]));
        }
        SendJson(call, 200, list);
        PagingHeaders(call, route, total, perPage, page);
        return;
    }

    // This lock only lives for the block. A DELETE or update checked here takes mutex again below,
    // so the existence check and the change are not under one lock.
    if (id != 0) {
        const std::lock_guard lock(mutex);
        if (!TermLocked(taxonomy, id)) {
            SendRestError(call, 404, "rest_term_invalid", "Term does not exist.");
            return;
        }
        if (call.method == "GET") {
            // terms[id] cannot insert here, because TermLocked just found this id.
            SendJson(call, 200, TermJsonLocked(terms[id]));
            return;
        }
    }

    // Checks run in a fixed order: a missing id gives 404, then the user is checked, then force.
    if (call.method == "DELETE") {
        if (id == 0) {
            SendRestError(call, 404, "rest_no_route", "No route was found matching the URL and request method.");
            return;
        }
        // The default category may not be deleted by anyone.
        if (user.empty() || (hierarchical && id == 1)) {
            // With no user the answer is 401. A logged-in user asking to delete category 1 gets
            // 403.
            SendRestError(call, user.empty() ? 401 : 403, "rest_cannot_delete",
                "Sorry, you are not allowed to delete this term.");
            return;
        }
        bool force = false;
        if (const Value* value = params.Member("force"))
            value->AsBool(force);
        // A term can't be trashed, so a delete without force=true is refused with 501 and nothing
        // changes.
        if (!force) {
            SendRestError(
                call, 501, "rest_trash_not_supported", "Terms do not support trashing. Set 'force=true' to delete.");
            return;
        }
        const std::lock_guard lock(mutex);
        // The snapshot is taken before deleting, so "previous" shows the count and link the term
        // had.
        const Value previous = TermJsonLocked(terms[id]);
        DeleteTermLocked(id);
        SendJson(call, 200, Value::Struct({{"deleted", Value::Bool(true)}, {"previous", previous}}));
        return;
    }

    if (call.method != "POST" && call.method != "PUT" && call.method != "PATCH") {
        SendRestError(call, 404, "rest_no_route", "No route was found matching the URL and request method.");
        return;
    }
    // The name is required only when creating; an update may leave it out and keep the old name.
    if (id == 0 && !params.Member("name")) {
        SendRestError(call, 400, "rest_missing_callback_param", "缺少参数：name",
            Value::Struct({{"status", Value::Int(400)}, {"params", Value::Array({Value::String("name")})}}));
        return;
    }
    if (user.empty()) {
        SendRestError(call, 401, id == 0 ? "rest_cannot_create" : "rest_cannot_update",
            id == 0 ? "Sorry, you are not allowed to create terms in this taxonomy."
                    : "Sorry, you are not allowed to edit this term.");
        return;
    }
    const std::string name = params.Text("name");
    // An absent parent reads as 0, meaning top level; tags always get 0.
    const int parent = hierarchical ? std::atoi(params.Text("parent").c_str()) : 0;
    const std::lock_guard lock(mutex);
    // Only a positive parent is looked up; 0 and negative values pass unchecked.
    if (hierarchical && parent > 0 && !TermLocked(taxonomy, parent)) {
        SendRestError(call, 400, "rest_term_invalid", "Parent term does not exist.");
        return;
    }
    // Only spaces are trimmed, not tabs or newlines: "  News " becomes "News".
    std::string trimmed = name;
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.pop_back();
    while (!trimmed.empty() && trimmed.front() == ' ')
        trimmed.erase(0, 1);
    if (id == 0 && trimmed.empty()) {
        SendRestError(call, 400, "empty_term_name", "A name is required for this term.");
        return;
    }
    if (id == 0) {
        // For categories, a duplicate means the same name under the same parent. For tags, the -1
        // matches the name under any parent.
        if (const WpSandboxTerm* existing = FindTermLocked(taxonomy, trimmed, hierarchical ? parent : -1)) {
            // The id of the term there comes with the refusal, so a client can take it.
            Value error;
            error.Add("code", Value::String("term_exists"));
            error.Add("message", Value::String(hierarchical ? "父项目中已存在同名项目。" : "分类法中已存在同名项目。"));
            error.Add("data", Value::Struct({{"status", Value::Int(400)}, {"term_id", Value::Int(existing->id)}}));
            error.Add("additional_data", Value::Array({Value::Int(existing->id), Value::Int(existing->id)}));
            SendJson(call, 400, error);
            return;
        }
        // The new term gets a Location header pointing at its own route, and the answer is 201.
        const int created = AddTermLocked(taxonomy, trimmed, parent, 0, params.Text("description"));
        call.response.set_header("Location", RestUrl(route + "/" + std::to_string(created)));
        SendJson(call, 201, TermJsonLocked(terms[created]));
        return;
    }
    // On update, an empty or all-space name keeps the old name. The parent changes only when
    // "parent" is sent.
    WpSandboxTerm& term = terms[id];
    if (!trimmed.empty())
        term.name = trimmed;
    if (params.Member("description"))
        term.description = params.Text("description");
    if (hierarchical && params.Member("parent"))
        term.parent = parent;
    SendJson(call, 200, TermJsonLocked(term));
}

} // namespace kc::wordpress
