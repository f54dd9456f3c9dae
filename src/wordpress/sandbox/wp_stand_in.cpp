// Laying out the WordPress stand-in for a site, and its posts and media in the dry run's words.
#include "wordpress/sandbox/wp_stand_in.h"

#include "sites/site_config.h"
#include "text/literal.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <map>

namespace kc::wordpress {
namespace {

std::string Utf8(std::string_view internal)
{
    return text::ToUtf8(internal);
}

std::string Internal(std::string_view utf8)
{
    return text::FromUtf8(utf8);
}

} // namespace

// Demo data and request recording are switched off, and the account list starts empty, so the only
// accounts the sandbox will have are the ones AddSite adds.
WpStandIn::WpStandIn(std::uint32_t seed)
{
    m_options.demoData = false;
    m_options.recordRequests = false;
    m_options.seed = seed;
    m_options.accounts.clear();
}

void WpStandIn::AddSite(const sites::SiteConfig& site, const std::vector<backend::CategoryItem>& categories)
{
    // Only the first site sets the home address and whether application passwords are offered;
    // later sites add their account and category list only. Trailing slashes are stripped, so a
    // domain ending in "//" yields a home with neither slash.
    if (!m_laidOut) {
        m_laidOut = true;
        std::string home = std::string(site.useHttps ? "https://" : "http://") + Utf8(site.domain);
        while (!home.empty() && home.back() == '/')
            home.pop_back();
        m_options.home = home;
        // Application passwords work over https; over http only the login password does.
        m_options.applicationPasswords = site.useHttps;
    }
    // Accounts are matched by UTF-8 user name, and the same password fills both password slots of
    // the account.
    const std::string user = Utf8(site.user);
    // The first password given for a user is the site's: a site with another one fails, as on the real site.
    if (std::none_of(m_options.accounts.begin(), m_options.accounts.end(),
            [&](const WpSandboxAccount& account) { return account.user == user; }))
        m_options.accounts.push_back({user, Utf8(site.password), Utf8(site.password)});
    // Each site's list is kept whole and in AddSite order until Open lays all of them out at once.
    m_categories.push_back(categories);
}

void WpStandIn::Open()
{
    if (m_site)
        return;
    // The site is never started: the dry run's shared server hands it its requests.
    m_site = std::make_unique<WpSandbox>(m_options);
    // The callback reports success only when AddCategory returns a nonzero result.
    backend::LayOutStandInCategories(m_categories, [this](const backend::CategoryItem& item, int parent) {
        return m_site->AddCategory(Utf8(backend::StandInCategoryName(item)), parent, item.value) != 0;
    });
    // The lists are not needed once laid out; clearing and shrink_to_fit release their memory.
    m_categories.clear();
    m_categories.shrink_to_fit();
}

void WpStandIn::Serve(const httplib::Request& request, httplib::Response& response)
{
    m_site->Serve(request, response);
}

std::string WpStandIn::BackEndPath() const
{
    return "/wp-json/";
}

std::string WpStandIn::Description() const
{
    // Over https a real site takes application passwords; over http the login password only.
    return KC_TEXT("试运行 WordPress 网站，链接写作 ") + Internal(m_options.home)
        + (m_options.applicationPasswords ? KC_TEXT("，可用应用程序密码") : KC_TEXT("，只能用登录密码"));
}

// Before Open there is no sandbox, so the result is empty.
std::vector<backend::ReceivedArticle> WpStandIn::Articles() const
{
    std::vector<backend::ReceivedArticle> received;
    if (!m_site)
        return received;
    // Categories and tags go into one id-to-name map so a single lookup serves both lists.
    std::map<int, std::string> names;
    for (const WpSandboxTerm& term : m_site->Categories())
        names[term.id] = term.name;
    for (const WpSandboxTerm& term : m_site->Tags())
        names[term.id] = term.name;
    std::map<int, WpSandboxMedia> media;
    for (const WpSandboxMedia& item : m_site->Media())
        media[item.id] = item;
    // Names are joined with a full-width comma, an id with no known name shows as its number, and
    // withId adds the id in brackets. For example, ids {3, 9} where only 3 is named give "name
    // [3]，9 [9]".
    const auto namesOf = [&](const std::vector<int>& ids, bool withId) {
        std::string list;
        for (const int id : ids) {
            if (!list.empty())
                list += KC_TEXT("，");
            const auto name = names.find(id);
            list += name == names.end() ? std::to_string(id) : Internal(name->second);
            if (withId)
                list += " [" + std::to_string(id) + "]";
        }
        return list;
    };
    for (const WpSandboxPost& post : m_site->Posts()) {
        // What a failed call left behind is no post.
        if (post.status == "auto-draft")
            continue;
        backend::ReceivedArticle out;
        out.id = post.id;
        out.title = Internal(post.title);
        // The status field appears only for posts that are not published.
        if (post.status != "publish")
            out.fields.push_back({KC_TEXT("状态"), Internal(post.status)});
        out.fields.push_back(
            {KC_TEXT("分类"), post.categories.empty() ? KC_TEXT("（没有分类）") : namesOf(post.categories, true)});
        out.fields.push_back({KC_TEXT("标签"), namesOf(post.tags, false)});
        out.fields.push_back({KC_TEXT("摘要"), Internal(post.excerpt)});
        out.fields.push_back({KC_TEXT("置顶"), post.sticky ? KC_TEXT("是") : KC_TEXT("否")});
        // A featured-media id of 0, or one with no matching media item, falls through to the
        // "none" text.
        const auto featured = media.find(post.featuredMedia);
        if (featured != media.end())
            out.fields.push_back({KC_TEXT("特色图片"), Internal(featured->second.sourceUrl), true});
        else
            out.fields.push_back({KC_TEXT("特色图片"), KC_TEXT("（没有）")});
        out.fields.push_back({KC_TEXT("链接"), Internal(post.link)});
        // Any value of via other than "xml-rpc" is reported as REST.
        out.fields.push_back({KC_TEXT("发布方式"), post.via == "xml-rpc" ? "XML-RPC" : "REST"});
        out.fields.push_back({KC_TEXT("文章编号"), std::to_string(post.id)});
        out.body = Internal(post.content);
        out.addedBy = Internal(post.author);
        received.push_back(std::move(out));
    }
    return received;
}

std::vector<backend::ReceivedPicture> WpStandIn::Pictures() const
{
    std::vector<backend::ReceivedPicture> pictures;
    if (!m_site)
        return pictures;
    // One picture per media item in the sandbox's order; empty before Open.
    for (const WpSandboxMedia& item : m_site->Media())
        pictures.push_back({item.path, item.mimeType, item.bytes});
    return pictures;
}

} // namespace kc::wordpress
