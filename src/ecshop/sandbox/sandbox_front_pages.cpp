// The sandbox shop's editor upload connector and its front end: the index, category and article pages, the pictures.
#include "ecshop/sandbox/sandbox_shop_impl.h"

#include "text/char_helpers.h"
#include "text/literal.h"
#include "text/number_text.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>

namespace kc::ecshop {

// Builds a page whose only content is a script calling the parent window's OnUploadCompleted with
// the code, URL, name and message. Each string is escaped by SandboxScriptString for a
// double-quoted script literal. The HTTP status is always 200, so success or failure travels only
// in the code.
void SandboxShop::Impl::SendUploadResult(
    Call& call, int code, std::string_view url, std::string_view name, std::string_view message)
{
    const std::string script = "<script type=\"text/javascript\">window.parent.OnUploadCompleted("
        + std::to_string(code) + ",\"" + SandboxScriptString(url) + "\",\"" + SandboxScriptString(name) + "\", \""
        + SandboxScriptString(message) + "\") ;</script>";
    call.response.status = 200;
    call.response.set_content(ToWire(script), std::string("text/html; charset=") + Charset());
}

// A rejected upload stores nothing. It answers code 1 for a missing session or a Type other than
// "Image", and code 202 for a missing file part or an unaccepted extension. An accepted upload
// answers 0, or 201 when it had to be renamed.
void SandboxShop::Impl::Upload(Call& call)
{
    if (!HasSession(call.request)) {
        SendUploadResult(call, 1, "", "", KC_TEXT("没有上传权限：请先登录管理中心。"));
        return;
    }
    std::string type;
    // Each Type field overwrites the last, so the last one in the query decides.
    for (const auto& [name, value] : call.query) {
        if (name == "Type")
            type = value;
    }
    if (type != "Image") {
        SendUploadResult(call, 1, "", "", "Invalid type specified");
        return;
    }
    const SandboxMultipartPart* file = nullptr;
    // The last part named NewFile that carries a filename attribute is the one taken.
    for (const SandboxMultipartPart& part : call.parts) {
        if (part.name == "NewFile" && part.hasFileName)
            file = &part;
    }
    if (!file) {
        SendUploadResult(call, 202, "", "", "");
        return;
    }
    // Example: "C:\pics\a.b.JPG" is cleaned to "a_b.JPG", and its extension is compared as "jpg".
    const std::string cleaned = SandboxCleanUploadName(FromWire(file->fileName));
    const size_t dot = cleaned.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : SandboxLowerAscii(cleaned.substr(dot + 1));
    // A name with no dot has an empty extension and is refused. dot == 0 is a bare ".jpg" with
    // nothing before it, which is also refused.
    if (dot == 0 || (ext != "jpg" && ext != "jpeg" && ext != "gif" && ext != "png" && ext != "bmp")) {
        SendUploadResult(call, 202, "", "", "");
        return;
    }
    const std::string base = cleaned.substr(0, dot);
    SandboxUpload upload;
    upload.contentType = file->contentType;
    upload.bytes = file->value;
    {
        // The name check and the insert share one lock, so two uploads of the same name at once
        // still get different names.
        const std::lock_guard lock(mutex);
        std::string name = cleaned;
        // Example: when "pic.jpg" is taken this tries "pic(1).jpg", then "pic(2).jpg", and so on.
        // The extension keeps the case it was sent in. code becomes 201 only if a rename happened,
        // otherwise it keeps its default.
        for (int n = 1; uploadIndex.count(name) != 0; ++n) {
            name = base + "(" + std::to_string(n) + ")." + cleaned.substr(dot + 1);
            upload.code = 201;
        }
        upload.fileName = name;
        upload.url = kUploadFolder + name;
        // The index value is the upload's position in uploads, which is the size of uploads before
        // the push.
        uploadIndex.emplace(name, uploads.size());
        uploads.push_back(upload);
    }
    SendUploadResult(call, upload.code, upload.url, upload.fileName, "");
}

// This takes mutex itself, so Front calls it before entering any locked block of its own.
bool SandboxShop::Impl::frontFileOf(const std::string& path) const
{
    const std::lock_guard lock(mutex);
    return frontFiles.count(path) != 0;
}

void SandboxShop::Impl::Front(Call& call)
{
    const std::string& path = call.path;
    // Uploaded pictures are looked up by their wire-decoded name. An unknown name falls through to
    // the 404 at the end.
    if (path.rfind(kUploadFolder, 0) == 0) {
        const std::string name = FromWire(path.substr(std::string_view(kUploadFolder).size()));
        std::optional<std::string> bytes;
        {
            const std::lock_guard lock(mutex);
            const auto it = uploadIndex.find(name);
            if (it != uploadIndex.end())
                bytes = uploads[it->second].bytes;
        }
        if (bytes) {
            call.response.set_content(*bytes, SandboxImageContentType(name));
            return;
        }
    } else if (path == "/sitemaps.xml" || frontFileOf(path)) {
        std::string bytes;
        {
            const std::lock_guard lock(mutex);
            const auto file = frontFiles.find(path);
            // A registered front file wins over the sitemap. The generated sitemapXml answers only
            // for "/sitemaps.xml" when no such file is set.
            bytes = file != frontFiles.end() ? file->second : sitemapXml;
        }
        // A sitemap that is still empty gives 404, while a registered file is served even when it
        // is empty.
        if (!bytes.empty() || path != "/sitemaps.xml") {
            call.response.set_content(bytes, path.ends_with(".xml") ? "application/xml" : "text/plain");
            return;
        }
    } else if (path == "/" || path == "/index.php") {
        // The tree is copied under the lock so the page can be built after the lock is released.
        std::vector<SandboxCategory> tree;
        {
            const std::lock_guard lock(mutex);
            tree = Tree();
        }
        SendHtml(call, SandboxFrontIndexPage(Charset(), tree));
        return;
    } else if (path == "/article_cat.php") {
        std::optional<SandboxCategory> category;
        std::vector<SandboxArticle> shown;
        {
            const std::lock_guard lock(mutex);
            // The id is read with LeadingInt from the merged body-and-query parameter.
            if (const SandboxCategory* found = FindCategory(kc::text::LeadingInt(Param(call, "id")))) {
                category = *found;
                const auto ids = articlesByCategory.find(found->id);
                if (ids != articlesByCategory.end()) {
                    // The category's id set is walked from its end, and only published articles
                    // are kept.
                    for (auto it = ids->second.rbegin(); it != ids->second.rend(); ++it) {
                        const SandboxArticle& article = articles.at(*it);
                        if (article.isOpen)
                            shown.push_back(article);
                    }
                }
            }
        }
        // An unknown category redirects to the index page rather than answering 404.
        if (category)
            SendHtml(call, SandboxFrontCategoryPage(Charset(), *category, shown));
        else
            Redirect(call, "./index.php");
        return;
    } else if (path == "/article.php") {
        std::optional<SandboxArticle> article;
        {
            const std::lock_guard lock(mutex);
            const SandboxArticle* found = FindArticle(kc::text::LeadingInt(Param(call, "id")));
            // A closed article is treated the same as a missing one.
            if (found && found->isOpen)
                article = *found;
        }
        if (article)
            SendHtml(call, SandboxFrontArticlePage(Charset(), *article));
        else
            Redirect(call, "./index.php");
        return;
    }
    // Every other path, including an upload name that was not found, gets the 404 page.
    SendHtml(call, SandboxNotFoundPage(Charset()), 404);
}

} // namespace kc::ecshop
