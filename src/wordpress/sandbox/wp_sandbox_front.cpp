// The stand-in's front pages: the home page and the posts, categories and pictures it links, the sitemaps, and
// what a site without rewrite rules does with an address it does not know.
#include "wordpress/sandbox/wp_sandbox_site.h"

#include <httplib.h>

#include <algorithm>

namespace kc::wordpress {
using sandbox::Escaped;

// Routes every front-end address: stored uploads first, then the query forms of the home page,
// then either the plain site's slash redirect or the pretty site's fixed files and slug lookup.
// Anything left unmatched gets the 404 page.
void WpSandbox::Impl::Front(WpCall& call)
{
    AddLinkHeader(call);
    const std::string& path = call.path;
    // Every HTML page shares this head, the 404 page included, so a client can find the REST root
    // and the RSD address from any page it fetches.
    const std::string head = "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"UTF-8\">\n"
                             "<link rel=\"https://api.w.org/\" href=\""
        + RestRoot() + "\" />\n<link rel=\"EditURI\" type=\"application/rsd+xml\" title=\"RSD\" href=\"" + Home()
        + "/xmlrpc.php?rsd\" />\n<meta name=\"generator\" content=\"WordPress 6.1.9\" />\n";
    // Callers pass the title and body already escaped; only the site name is escaped here.
    const auto page = [&](int status, const std::string& title, const std::string& body) {
        SendHtml(call, status,
            head + "<title>" + title + " &#8211; " + Escaped(options.siteName) + "</title></head>\n<body>\n" + body
                + "\n</body></html>\n");
    };

    // An upload is found only when its stored path matches the request path exactly; no match
    // falls to the 404 page.
    if (path.starts_with("/wp-content/uploads/")) {
        const std::lock_guard lock(mutex);
        for (const auto& [id, item] : media) {
            if (item.path == path) {
                call.response.status = 200;
                call.response.set_content(item.bytes, item.mimeType);
                return;
            }
        }
        page(404, "Page not found", "<h1>Page not found</h1>");
        return;
    }

    // A post, a category, a tag or a picture named in the query: plain sites show it, pretty ones send the
    // browser to its own address.
    if (path == "/" || path == "/index.php") {
        // Sitemap takes the mutex itself, so this branch runs before the lock below is taken. On a
        // plain site any sitemap value other than "index" gives the list of posts.
        if (call.HasQuery("sitemap")) {
            if (Pretty()) {
                Redirect(call, 301, Home() + "/wp-sitemap.xml");
                return;
            }
            Sitemap(call, call.Query("sitemap"));
            return;
        }
        const std::lock_guard lock(mutex);
        // When both are given, p wins, and a non-number reads as 0 through atoi. Media is searched
        // first, so an id held by both a media item and a post shows the picture.
        if (call.HasQuery("p") || call.HasQuery("attachment_id")) {
            const int id = std::atoi((call.HasQuery("p") ? call.Query("p") : call.Query("attachment_id")).c_str());
            if (const auto item = media.find(id); item != media.end()) {
                page(200, Escaped(item->second.fileName),
                    "<p><img src=\"" + Escaped(item->second.sourceUrl) + "\" alt=\"\" /></p>");
                return;
            }
            const auto found = posts.find(id);
            // Drafts, trashed and auto-draft posts answer 404 just as unknown ids do.
            if (found == posts.end() || found->second.post.status != "publish") {
                page(404, "Page not found", "<h1>Page not found</h1>");
                return;
            }
            const WpSandboxPost& post = found->second.post;
            if (Pretty()) {
                Redirect(call, 301, post.link);
                return;
            }
            call.response.set_header("X-Pingback", Home() + "/xmlrpc.php");
            // The content goes out as stored, without escaping.
            page(200, sandbox::Texturize(post.title),
                "<article><h1>" + sandbox::Texturize(post.title) + "</h1>\n" + post.content + "\n</article>");
            return;
        }
        if (call.HasQuery("cat")) {
            const WpSandboxTerm* term = TermLocked("category", std::atoi(call.Query("cat").c_str()));
            if (!term) {
                page(404, "Page not found", "<h1>Page not found</h1>");
                return;
            }
            if (Pretty()) {
                Redirect(call, 301, LinkOfTermLocked(*term));
                return;
            }
            std::string list;
            // Only posts naming this category itself are listed. A post filed only under a child
            // category does not appear on its parent's page.
            for (const auto& [id, record] : posts) {
                const WpSandboxPost& post = record.post;
                if (post.status == "publish"
                    && std::find(post.categories.begin(), post.categories.end(), term->id) != post.categories.end())
                    list += "<li><a href=\"" + Escaped(post.link) + "\">" + sandbox::Texturize(post.title)
                        + "</a></li>\n";
            }
            page(200, Escaped(term->name), "<h1>" + Escaped(term->name) + "</h1>\n<ul>\n" + list + "</ul>");
            return;
        }
        std::string list;
        // Walking the map in reverse puts the highest id first.
        for (auto it = posts.rbegin(); it != posts.rend(); ++it) {
            const WpSandboxPost& post = it->second.post;
            if (post.status == "publish")
                list += "<li><a href=\"" + Escaped(post.link) + "\">" + sandbox::Texturize(post.title) + "</a></li>\n";
        }
        page(200, Escaped(options.siteName), "<h1>" + Escaped(options.siteName) + "</h1>\n<ul>\n" + list + "</ul>");
        return;
    }

    // For example, on a plain site "/wp-sitemap.xml" gets a 301 to "/wp-sitemap.xml/", and that
    // address then shows the home page.
    if (!Pretty()) {
        // Without rewrite rules every other address is sent to its form with a slash, which shows the home page.
        if (!path.ends_with("/")) {
            Redirect(call, 301, Home() + path + "/");
            return;
        }
        // The query is dropped, so "/foo/?p=3" shows the home page and not post 3. The repeated
        // call runs outside any lock.
        call.path = "/";
        call.query.clear();
        Front(call);
        return;
    }
    if (path == "/wp-sitemap.xml") {
        Sitemap(call, "index");
        return;
    }
    // Any page number, such as "-2.xml", gets the same single list of every published post.
    if (path.starts_with("/wp-sitemap-posts-post-")) {
        Sitemap(call, "posts");
        return;
    }
    if (path == "/sitemap.xml") {
        Redirect(call, 302, Home() + "/wp-sitemap.xml");
        return;
    }
    if (path == "/robots.txt") {
        call.response.status = 200;
        call.response.set_content("User-agent: *\nDisallow: /wp-admin/\nAllow: /wp-admin/admin-ajax.php\n\nSitemap: "
                + Home() + "/wp-sitemap.xml\n",
            "text/plain; charset=UTF-8");
        return;
    }
    const std::lock_guard lock(mutex);
    // The path arrives decoded; the links hold their slugs percent-encoded.
    const std::string wanted = Home() + path;
    // Only the path is compared, so a query on the address is ignored.
    const auto same = [&wanted](const std::string& link) { return sandbox::PercentDecode(link, false) == wanted; };
    for (const auto& [id, record] : posts) {
        const WpSandboxPost& post = record.post;
        if (post.status == "publish" && same(post.link)) {
            call.response.set_header("X-Pingback", Home() + "/xmlrpc.php");
            page(200, sandbox::Texturize(post.title),
                "<article><h1>" + sandbox::Texturize(post.title) + "</h1>\n" + post.content + "\n</article>");
            return;
        }
    }
    // Posts are tried before terms. A term page shows only its name, without the post list that
    // the plain category page gives.
    for (const auto& [id, term] : terms) {
        if (same(LinkOfTermLocked(term))) {
            page(200, Escaped(term.name), "<h1>" + Escaped(term.name) + "</h1>");
            return;
        }
    }
    page(404, "Page not found", "<h1>Page not found</h1>");
}

// Builds either the index, which names one posts page, or the list of published post links. The
// value of which is compared only against "index".
void WpSandbox::Impl::Sitemap(WpCall& call, std::string_view which)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (which == "index") {
        // The plain address writes its ampersands as &amp; because the value goes into the XML
        // unescaped.
        const std::string posts1 = Pretty() ? Home() + "/wp-sitemap-posts-post-1.xml"
                                            : Home() + "/?sitemap=posts&amp;sitemap-subtype=post&amp;paged=1";
        xml += "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><sitemap><loc>" + posts1
            + "</loc></sitemap></sitemapindex>\n";
    } else {
        xml += "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
        const std::lock_guard lock(mutex);
        for (const auto& [id, record] : posts) {
            if (record.post.status == "publish")
                xml += "<url><loc>" + Escaped(record.post.link) + "</loc></url>";
        }
        xml += "</urlset>\n";
    }
    call.response.status = 200;
    call.response.set_content(xml, "application/xml; charset=UTF-8");
}

} // namespace kc::wordpress
