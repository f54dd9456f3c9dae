// Writing the dry run's report page: the summary, each site's received articles and failures, the body
// sanitiser and the embedded pictures.
#include "run/dry_run_report.h"

#include "log/format_time.h"
#include "run/dry_run.h"
#include "run/report_html.h"
#include "run/run_report.h"
#include "sites/site_config.h"
#include "text/entities.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/redaction.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace kc::run {
namespace {

// Bodies shown per site; a folder of thousands of articles lists the rest by title, so the page stays one
// a browser opens.
constexpr size_t kBodiesPerSite = 200;

std::string HtmlUtf8(const char* utf8)
{
    return Escape(utf8);
}

// Sites beyond this many fold each one's received articles into a closed section, as the run report folds their
// addresses: a page of ten thousand open article blocks takes a browser long to show.
constexpr size_t kOpenSites = 300;

// The pictures a stand-in holds, by the path the shop serves them under, as data: addresses.
class Pictures {
public:
    explicit Pictures(const StandInShop& shop)
    {
        m_key = shop.key;
        m_valid = true;
        for (const backend::ReceivedPicture& picture : shop.standIn->Pictures())
            m_data[picture.path] = "data:" + picture.type + ";base64," + Base64(picture.bytes);
    }

    // src as written in a body (UTF-8): a data: address when it names a picture of this shop.
    std::string Source(std::string_view src) const
    {
        if (!m_valid)
            return {};
        const std::string internal = text::FromUtf8(src);
        const auto key = http::ConnectKeyOf(internal);
        if (!key || !(*key == m_key))
            return {};
        for (const auto& [path, data] : m_data) {
            if (internal.ends_with(path))
                return data;
        }
        return {};
    }

private:
    bool m_valid = false;
    http::ConnectKey m_key;
    std::map<std::string, std::string> m_data;
};

const char* const kArticleStyle = R"(
div.article { border: 1px solid #ddd; border-radius: 4px; padding: .5em 1em; margin: 1em 0; }
div.article h3 { margin: .25em 0; font-size: 1.1em; }
div.body { border-top: 1px dashed #ccc; margin-top: .5em; padding-top: .5em; overflow-x: auto; }
div.body img { max-width: 100%; }
span.image { color: #777; font-size: .9em; }
img.picture { max-height: 120px; vertical-align: middle; }
table.fields th { white-space: nowrap; }
table.fields td { overflow-wrap: anywhere; }
)";

std::string FieldRow(const std::string& captionHtml, const std::string& html)
{
    return "<tr><th>" + captionHtml + "</th><td>" + html + "</td></tr>\n";
}

// What one stand-in received, read from it once however many sites it serves: its pictures, and its articles by
// the administrator who sent them (how the site tells its sites apart).
struct ShopReceived {
    explicit ShopReceived(const StandInShop& shop)
        : pictures(shop)
    {
        for (backend::ReceivedArticle& article : shop.standIn->Articles()) {
            std::string user = article.addedBy;
            byUser[user].push_back(std::move(article));
        }
    }
    Pictures pictures;
    std::map<std::string, std::vector<backend::ReceivedArticle>> byUser;
};

std::string ArticleBlock(const backend::ReceivedArticle& article, const Pictures& pictures, bool withBody, bool open)
{
    std::string html = "<div class=\"article\">\n<h3>" + Html(article.title) + "</h3>\n<table class=\"fields\">\n";
    for (const backend::ReceivedField& field : article.fields) {
        // A picture the site holds is shown, with its address beside it.
        const std::string data = field.picture ? pictures.Source(text::ToUtf8(field.value)) : std::string();
        html += FieldRow(Html(field.caption),
            data.empty() ? Html(field.value)
                         : "<img class=\"picture\" src=\"" + data + "\" alt=\"\"> <span class=\"image\">"
                    + Html(field.value) + "</span>");
    }
    html += "</table>\n";
    if (withBody) {
        html += std::string(open ? "<details open>" : "<details>") + "<summary>" + HtmlUtf8("正文")
            + "</summary><div class=\"body\">\n";
        html += SafeBodyHtml(
            text::ToUtf8(article.body), [&pictures](std::string_view src) { return pictures.Source(src); });
        html += "\n</div></details>\n";
    }
    html += "</div>\n";
    return html;
}

} // namespace

std::string DryRunReportPage(const DryRun& run)
{
    const sites::SiteList& list = run.Sites();
    RunReport report = ReportOfRun(run.Controller().State(), run.Summary());
    report.title = "试运行报告";
    report.style = kArticleStyle;
    report.extraColumn = "试运行网站";
    report.notesHtml.clear();
    report.notesHtml.push_back(
        HtmlUtf8("文章发到了本机代替各网站的试运行网站（EcShop 网店、WordPress 网站），没有发到真实网站；"
                 "文章文件、指定标题和配置文件都没有改动。"
                 "日志、失败记录和文章地址在：")
        + Html(text::InternalPath(run.Options().outputFolder)));
    if (run.RefusedCount() > 0) {
        std::string refused = HtmlUtf8("试运行拦截了 ") + std::to_string(run.RefusedCount())
            + HtmlUtf8(" 个发往外部地址的请求（都没有发出）：");
        for (const std::string& url : run.Refused())
            refused += "<br>" + Html(text::RedactSecrets(url));
        report.notesHtml.push_back(refused);
    }
    if (run.StandInPictures() > 0)
        report.notesHtml.push_back(HtmlUtf8("文章中的 ") + std::to_string(run.StandInPictures())
            + HtmlUtf8(" 张远程图片没有下载，由本机生成的同类型灰色图片代替（命令行 run --dry-run --images "
                       "才下载真实图片）。"));

    // Sites that could not be stood in for took no part in the run: shown with the reason.
    for (const LeftOutSite& left : run.LeftOut()) {
        ReportSite entry;
        entry.number = left.site;
        entry.label = sites::SiteLabel(list.sites[static_cast<size_t>(left.site - 1)]);
        entry.login = records::Login::kIncomplete;
        entry.stateHtml = "<span class=\"bad\">" + HtmlUtf8("未代替：") + Html(left.reason) + "</span>";
        report.sites.push_back(std::move(entry));
    }
    std::sort(report.sites.begin(), report.sites.end(),
        [](const ReportSite& a, const ReportSite& b) { return a.number < b.number; });

    const bool many = report.sites.size() > kOpenSites;
    // Each stand-in read once, when its first site is shown; a site's own articles are then looked up, so the page
    // takes time in proportion to the sites and what they received.
    std::map<const StandInShop*, std::unique_ptr<ShopReceived>> received;
    const std::string serverUrl = run.ServerUrl();
    for (ReportSite& entry : report.sites) {
        const int n = entry.number;
        const sites::SiteConfig& site = list.sites[static_cast<size_t>(n - 1)];
        const StandInShop* shop = run.ShopOf(n);
        if (shop == nullptr)
            continue;
        entry.extraCellHtml = Escape(serverUrl + shop->standIn->BackEndPath());
        std::string html = "<p class=\"note\">" + Escape(serverUrl) + HtmlUtf8("：")
            + Html(shop->standIn->Description())
            + (shop->treeFromSettings ? std::string() : HtmlUtf8("；站点没有保存分类树，分类按勾选的分类编号建立"))
            + "</p>\n";
        for (const SiteWarning& warning : run.Warnings()) {
            if (warning.site == n)
                html += "<p class=\"bad\">" + HtmlUtf8("注意：") + Html(warning.text) + "</p>\n";
        }

        std::unique_ptr<ShopReceived>& shopReceived = received[shop];
        if (!shopReceived)
            shopReceived = std::make_unique<ShopReceived>(*shop);
        // The shop tells its articles apart by the administrator who added them: two sites of one user on one
        // shop (a duplicate line, or one with a wrong password) show them under the first.
        const auto sameUser = std::find_if(shop->sites.begin(), shop->sites.end(),
            [&](int other) { return list.sites[static_cast<size_t>(other - 1)].user == site.user; });
        const int owner = sameUser == shop->sites.end() ? n : *sameUser;
        static const std::vector<backend::ReceivedArticle> kNone;
        const auto mine = shopReceived->byUser.find(site.user);
        const std::vector<backend::ReceivedArticle>& articles
            = owner != n || mine == shopReceived->byUser.end() ? kNone : mine->second;
        if (owner != n) {
            html += "<p class=\"note\">" + HtmlUtf8("与站点 ") + std::to_string(owner)
                + HtmlUtf8(" 是同一网店的同一管理员，网店收到的文章列在站点 ") + std::to_string(owner)
                + HtmlUtf8(" 下。") + "</p>\n";
        }
        const std::string caption = HtmlUtf8("网站收到的文章（") + std::to_string(articles.size()) + HtmlUtf8(" 篇）");
        html += many ? "<details><summary>" + caption + "</summary>\n" : "<h3>" + caption + "</h3>\n";
        for (size_t a = 0; a < articles.size(); ++a)
            html += ArticleBlock(articles[a], shopReceived->pictures, a < kBodiesPerSite, !many);
        if (articles.size() > kBodiesPerSite)
            html += "<p class=\"note\">" + HtmlUtf8("前 ") + std::to_string(kBodiesPerSite)
                + HtmlUtf8(" 篇显示正文，其余只列出各项。") + "</p>\n";
        if (many)
            html += "</details>\n";
        entry.extraHtml = std::move(html);
        // A stand-in of one site is done with once its site is shown.
        if (shop->sites.size() == 1)
            received.erase(shop);
    }
    return RunReportPage(report);
}

std::filesystem::path WriteDryRunReport(const DryRun& run)
{
    return WriteReportPage(DryRunReportPage(run), run.Options().outputFolder, KC_TEXT("试运行报告"));
}

} // namespace kc::run
