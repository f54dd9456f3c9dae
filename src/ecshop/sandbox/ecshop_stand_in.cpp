// Laying out the sandbox shop for an EcShop site, and its articles and pictures in the dry run's words.
#include "ecshop/sandbox/ecshop_stand_in.h"

#include "sites/domain_folder.h"
#include "sites/site_config.h"
#include "text/literal.h"

#include <algorithm>
#include <map>

namespace kc::ecshop {
namespace {

// Strips the given character from both ends. Text made only of that character, or empty text,
// gives empty text.
std::string Trimmed(std::string_view text, char what)
{
    const size_t first = text.find_first_not_of(what);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(what) - first + 1));
}

// The back end's directory as the shop serves it: under the folder the domain names ("shop.example.com/cn/" and
// "admin" give "cn/admin").
std::string ServedAdminDir(const sites::SiteConfig& site)
{
    const std::string path = sites::DomainFolder(site.domain);
    const std::string admin = Trimmed(site.adminDir, '/');
    // Either part may be empty. An empty domain folder gives just the admin directory, an empty
    // admin directory gives just the folder, and otherwise they are joined with "/".
    return path.empty() ? admin : admin.empty() ? path : path + "/" + admin;
}

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

// A declared type starting with "image/" wins. Otherwise the file name's extension decides,
// compared in lower case, and anything unrecognised counts as JPEG.
std::string PictureType(const std::string& fileName, const std::string& declared)
{
    if (declared.starts_with("image/"))
        return declared;
    const std::string lower = LowerAscii(fileName);
    if (lower.ends_with(".png"))
        return "image/png";
    if (lower.ends_with(".gif"))
        return "image/gif";
    if (lower.ends_with(".webp"))
        return "image/webp";
    return "image/jpeg";
}

} // namespace

// The sandbox shop starts without demo data and without recording requests. The seed is passed
// through to its options.
EcShopStandIn::EcShopStandIn(std::uint32_t seed)
{
    m_options.demoData = false;
    m_options.recordRequests = false;
    m_options.seed = seed;
}

void EcShopStandIn::AddSite(const sites::SiteConfig& site, const std::vector<backend::CategoryItem>& categories)
{
    // The first site added fixes the shop's encoding, back-end directory and main account;
    // encoding code 0 means UTF-8 and anything else GBK. Later sites can only add accounts.
    if (!m_laidOut) {
        m_laidOut = true;
        m_options.encoding = site.siteEncoding == 0 ? SandboxEncoding::kUtf8 : SandboxEncoding::kGbk;
        m_options.adminDir = ServedAdminDir(site);
        m_options.user = site.user;
        m_options.password = site.password;
        m_options.securityCode = site.securityCode;
    } else {
        // Another administrator of the same shop. The first site's password of a user is the shop's, so a site
        // with another one fails as it would on the real shop; so does another directory or encoding.
        const bool known = site.user == m_options.user
            || std::any_of(m_options.moreAccounts.begin(), m_options.moreAccounts.end(),
                [&](const auto& account) { return account.first == site.user; });
        // A user name already known keeps its first password, so a later site with the same user
        // and another password is not added.
        if (!known)
            m_options.moreAccounts.emplace_back(site.user, site.password);
    }
    // Each site's category list is kept separately, in the order AddSite was called, until Open
    // lays them out.
    m_categories.push_back(categories);
}

void EcShopStandIn::Open()
{
    // Open is idempotent. Categories passed to AddSite after the first Open are never laid out,
    // because the shop already exists.
    if (m_shop)
        return;
    // The shop is never started: the dry run's shared server hands it its requests.
    m_shop = std::make_unique<SandboxShop>(m_options);
    backend::LayOutStandInCategories(m_categories, [this](const backend::CategoryItem& item, int parent) {
        // A category whose image value is 0 is laid out as ordinary and any other as a system
        // category. The callback reports success when AddCategory returns a nonzero result.
        const int type = item.image == 0 ? kCategoryOrdinary : kCategorySystem;
        return m_shop->AddCategory(backend::StandInCategoryName(item), parent, type, item.value) != 0;
    });
    // The shop holds them now; the lists were only the layout.
    m_categories.clear();
    m_categories.shrink_to_fit();
}

void EcShopStandIn::Serve(const httplib::Request& request, httplib::Response& response)
{
    // Requires Open to have run first, because m_shop is dereferenced without a check.
    m_shop->Serve(request, response);
}

std::string EcShopStandIn::BackEndPath() const
{
    // For example, an admin directory of "cn/admin" gives "/cn/admin".
    return "/" + m_options.adminDir;
}

std::string EcShopStandIn::Description() const
{
    return KC_TEXT("试运行网店，后台目录 ") + m_options.adminDir
        + (m_options.encoding == SandboxEncoding::kUtf8 ? KC_TEXT("，UTF-8") : KC_TEXT("，GBK"));
}

std::vector<backend::ReceivedArticle> EcShopStandIn::Articles() const
{
    std::vector<backend::ReceivedArticle> received;
    // Before Open there is no shop, so the list is empty.
    if (!m_shop)
        return received;
    // Category ids are mapped to names first, so each article's category can be shown by name. An
    // id the shop lacks gets a placeholder, and the number is always appended in brackets.
    std::map<int, std::string> names;
    for (const SandboxCategory& category : m_shop->Categories())
        names[category.id] = category.name;
    for (const SandboxArticle& article : m_shop->Articles()) {
        backend::ReceivedArticle out;
        out.id = article.id;
        out.title = article.title;
        const auto name = names.find(article.categoryId);
        out.fields.push_back({KC_TEXT("分类"),
            (name == names.end() ? KC_TEXT("（网店没有此分类）") : name->second) + " ["
                + std::to_string(article.categoryId) + "]"});
        out.fields.push_back({KC_TEXT("关键词"), article.keywords});
        out.fields.push_back({KC_TEXT("描述"), article.description});
        out.fields.push_back({KC_TEXT("作者"), article.author});
        std::string attributes = article.articleType == 1 ? KC_TEXT("置顶") : KC_TEXT("普通");
        attributes += article.isOpen ? KC_TEXT("，显示") : KC_TEXT("，不显示");
        if (!article.linkUrl.empty() && article.linkUrl != "http://")
            attributes += KC_TEXT("，外部链接 ") + article.linkUrl;
        if (!article.picture.empty())
            attributes += KC_TEXT("，缩略图 ") + article.picture;
        if (!article.linkedGoods.empty()) {
            attributes += KC_TEXT("，关联商品");
            for (const int goods : article.linkedGoods)
                attributes += " " + std::to_string(goods);
        }
        // The edit count appears only once an article has been submitted again at least once.
        if (article.updates > 0)
            attributes += KC_TEXT("，编辑提交 ") + std::to_string(article.updates) + KC_TEXT(" 次");
        out.fields.push_back({KC_TEXT("属性"), attributes});
        out.fields.push_back({KC_TEXT("文章编号"), std::to_string(article.id)});
        out.body = article.content;
        out.addedBy = article.addedBy;
        received.push_back(std::move(out));
    }
    return received;
}

std::vector<backend::ReceivedPicture> EcShopStandIn::Pictures() const
{
    std::vector<backend::ReceivedPicture> pictures;
    if (!m_shop)
        return pictures;
    // Each upload keeps its URL and bytes; its type comes from PictureType, so a missing or
    // non-image declared type is inferred from the file name.
    for (const SandboxUpload& upload : m_shop->Uploads())
        pictures.push_back({upload.url, PictureType(upload.fileName, upload.contentType), upload.bytes});
    return pictures;
}

} // namespace kc::ecshop
