// Writing the dry run's report page: the summary, each site's received articles and failures, the body
// sanitiser and the embedded pictures.
#include "run/dry_run_report.h"

#include "ecshop/sandbox/sandbox_shop.h"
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

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

std::string ImageType(const std::string& fileName, const std::string& declared)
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

// The pictures a stand-in holds, by the path the shop serves them under, as data: addresses.
class Pictures {
public:
    explicit Pictures(const StandInShop* shop)
    {
        if (shop == nullptr)
            return;
        m_key = shop->key;
        m_valid = true;
        for (const ecshop::SandboxUpload& upload : shop->shop->Uploads())
            m_data[upload.url]
                = "data:" + ImageType(upload.fileName, upload.contentType) + ";base64," + Base64(upload.bytes);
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
)";

std::string CategoryText(const std::map<int, std::string>& names, int id)
{
    const auto found = names.find(id);
    const std::string name = found == names.end() ? KC_TEXT("（网店没有此分类）") : found->second;
    return Html(name) + " [" + std::to_string(id) + "]";
}

std::string FieldRow(const char* caption, const std::string& html)
{
    return "<tr><th>" + HtmlUtf8(caption) + "</th><td>" + html + "</td></tr>\n";
}

std::string ArticleBlock(const ecshop::SandboxArticle& article, const std::map<int, std::string>& categories,
    const Pictures& pictures, bool withBody)
{
    std::string html = "<div class=\"article\">\n<h3>" + Html(article.title) + "</h3>\n<table class=\"fields\">\n";
    html += FieldRow("分类", CategoryText(categories, article.categoryId));
    html += FieldRow("关键词", Html(article.keywords));
    html += FieldRow("描述", Html(article.description));
    html += FieldRow("作者", Html(article.author));
    std::string attributes = HtmlUtf8(article.articleType == 1 ? "置顶" : "普通");
    attributes += HtmlUtf8(article.isOpen ? "，显示" : "，不显示");
    if (!article.linkUrl.empty() && article.linkUrl != "http://")
        attributes += HtmlUtf8("，外部链接 ") + Html(article.linkUrl);
    if (!article.picture.empty())
        attributes += HtmlUtf8("，缩略图 ") + Html(article.picture);
    if (!article.linkedGoods.empty()) {
        attributes += HtmlUtf8("，关联商品");
        for (const int goods : article.linkedGoods)
            attributes += " " + std::to_string(goods);
    }
    if (article.updates > 0)
        attributes += HtmlUtf8("，编辑提交 ") + std::to_string(article.updates) + HtmlUtf8(" 次");
    html += FieldRow("属性", attributes);
    html += FieldRow("文章编号", std::to_string(article.id));
    html += "</table>\n";
    if (withBody) {
        html += "<details open><summary>" + HtmlUtf8("正文") + "</summary><div class=\"body\">\n";
        html += SafeBodyHtml(
            text::ToUtf8(article.content), [&pictures](std::string_view src) { return pictures.Source(src); });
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
    report.extraColumn = "试运行网店";
    report.notesHtml.clear();
    report.notesHtml.push_back(
        HtmlUtf8("文章发到了本机代替各网站的试运行网店，没有发到真实网站；文章文件、指定标题和配置文件都没有改动。"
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

    for (ReportSite& entry : report.sites) {
        const int n = entry.number;
        const sites::SiteConfig& site = list.sites[static_cast<size_t>(n - 1)];
        const StandInShop* shop = run.ShopOf(n);
        if (shop == nullptr)
            continue;
        entry.extraCellHtml = Escape(shop->shop->ShopUrl() + "/" + shop->adminDir);
        std::string html = "<p class=\"note\">" + HtmlUtf8("试运行网店 ") + Escape(shop->shop->ShopUrl())
            + HtmlUtf8("，后台目录 ") + Html(shop->adminDir) + HtmlUtf8(site.siteEncoding == 0 ? "，UTF-8" : "，GBK")
            + (shop->treeFromSettings ? std::string() : HtmlUtf8("；站点没有保存分类树，分类按勾选的分类编号建立"))
            + "</p>\n";
        for (const SiteWarning& warning : run.Warnings()) {
            if (warning.site == n)
                html += "<p class=\"bad\">" + HtmlUtf8("注意：") + Html(warning.text) + "</p>\n";
        }

        std::map<int, std::string> categories;
        for (const ecshop::SandboxCategory& category : shop->shop->Categories())
            categories[category.id] = category.name;
        const Pictures pictures(shop);
        // The shop tells its articles apart by the administrator who added them: two sites of one user on one
        // shop (a duplicate line, or one with a wrong password) show them under the first.
        const auto sameUser = std::find_if(shop->sites.begin(), shop->sites.end(),
            [&](int other) { return list.sites[static_cast<size_t>(other - 1)].user == site.user; });
        const int owner = sameUser == shop->sites.end() ? n : *sameUser;
        std::vector<ecshop::SandboxArticle> received = shop->shop->Articles();
        std::erase_if(received, [&](const ecshop::SandboxArticle& article) { return article.addedBy != site.user; });
        if (owner != n) {
            received.clear();
            html += "<p class=\"note\">" + HtmlUtf8("与站点 ") + std::to_string(owner)
                + HtmlUtf8(" 是同一网店的同一管理员，网店收到的文章列在站点 ") + std::to_string(owner)
                + HtmlUtf8(" 下。") + "</p>\n";
        }
        html += "<h3>" + HtmlUtf8("网店收到的文章（") + std::to_string(received.size()) + HtmlUtf8(" 篇）") + "</h3>\n";
        for (size_t a = 0; a < received.size(); ++a)
            html += ArticleBlock(received[a], categories, pictures, a < kBodiesPerSite);
        if (received.size() > kBodiesPerSite)
            html += "<p class=\"note\">" + HtmlUtf8("前 ") + std::to_string(kBodiesPerSite)
                + HtmlUtf8(" 篇显示正文，其余只列出各项。") + "</p>\n";
        entry.extraHtml = std::move(html);
    }
    return RunReportPage(report);
}

std::filesystem::path WriteDryRunReport(const DryRun& run)
{
    return WriteReportPage(DryRunReportPage(run), run.Options().outputFolder, KC_TEXT("试运行报告"));
}

} // namespace kc::run
