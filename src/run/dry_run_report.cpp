// Writing the dry run's report page: the summary, each site's received articles and failures, the body
// sanitiser and the embedded pictures.
#include "run/dry_run_report.h"

#include "ecshop/sandbox/sandbox_shop.h"
#include "log/format_time.h"
#include "run/dry_run.h"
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
// The part of a failure answer shown.
constexpr size_t kAnswerChars = 600;

// ---- HTML pieces ----

std::string Escape(std::string_view text)
{
    return text::EscapeHtml(text);
}

// Internal text as escaped UTF-8.
std::string Html(std::string_view internal)
{
    return Escape(text::ToUtf8(internal));
}

std::string HtmlUtf8(const char* utf8)
{
    return Escape(utf8);
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = Lower(c);
    return out;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == ':';
}

std::string Base64(std::string_view bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const auto byte = [&](size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
        const unsigned value = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kDigits[(value >> 18) & 63];
        out += kDigits[(value >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(value >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
    }
    return out;
}

// ---- the body sanitiser ----

const std::set<std::string, std::less<>>& AllowedTags()
{
    static const std::set<std::string, std::less<>> tags
        = {"a", "b", "big", "blockquote", "br", "caption", "center", "code", "dd", "div", "dl", "dt", "em", "font",
            "h1", "h2", "h3", "h4", "h5", "h6", "hr", "i", "img", "li", "ol", "p", "pre", "s", "small", "span",
            "strike", "strong", "sub", "sup", "table", "tbody", "td", "tfoot", "th", "thead", "tr", "u", "ul"};
    return tags;
}

// Elements whose content is code or controls, not text: dropped together with it.
const std::set<std::string, std::less<>>& DroppedWithContent()
{
    static const std::set<std::string, std::less<>> tags = {"applet", "audio", "button", "canvas", "embed", "frame",
        "frameset", "head", "iframe", "math", "noembed", "noframes", "noscript", "object", "plaintext", "script",
        "select", "style", "svg", "template", "textarea", "title", "video", "xmp"};
    return tags;
}

bool IsVoid(std::string_view tag)
{
    return tag == "br" || tag == "hr" || tag == "img";
}

const std::set<std::string, std::less<>>& AllowedAttributes()
{
    static const std::set<std::string, std::less<>> names = {"align", "alt", "border", "cellpadding", "cellspacing",
        "color", "colspan", "face", "height", "rowspan", "size", "title", "valign", "width"};
    return names;
}

bool SafeLink(std::string_view href)
{
    size_t start = 0;
    while (start < href.size() && IsSpace(href[start]))
        ++start;
    const std::string lower = LowerAscii(href.substr(start, 8));
    return lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:");
}

struct Tag {
    std::string name; // lower case
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes; // lower-case name, value as written
};

// Reads the tag starting at body[at] == '<'; returns the position after its '>' (npos when it never ends).
size_t ReadTag(std::string_view body, size_t at, Tag& tag)
{
    size_t i = at + 1;
    if (i < body.size() && body[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const size_t nameStart = i;
    while (i < body.size() && IsNameChar(body[i]))
        ++i;
    tag.name = LowerAscii(body.substr(nameStart, i - nameStart));
    while (i < body.size()) {
        while (i < body.size() && (IsSpace(body[i]) || body[i] == '/'))
            ++i;
        if (i >= body.size())
            break;
        if (body[i] == '>')
            return i + 1;
        const size_t attrStart = i;
        while (i < body.size() && !IsSpace(body[i]) && body[i] != '=' && body[i] != '>' && body[i] != '/')
            ++i;
        std::string name = LowerAscii(body.substr(attrStart, i - attrStart));
        if (name.empty()) {
            ++i; // a stray quote or the like
            continue;
        }
        while (i < body.size() && IsSpace(body[i]))
            ++i;
        std::string value;
        if (i < body.size() && body[i] == '=') {
            ++i;
            while (i < body.size() && IsSpace(body[i]))
                ++i;
            if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
                const char quote = body[i];
                const size_t end = body.find(quote, i + 1);
                if (end == std::string_view::npos)
                    return std::string_view::npos;
                value = std::string(body.substr(i + 1, end - i - 1));
                i = end + 1;
            } else {
                const size_t valueStart = i;
                while (i < body.size() && !IsSpace(body[i]) && body[i] != '>')
                    ++i;
                value = std::string(body.substr(valueStart, i - valueStart));
            }
        }
        tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    return std::string_view::npos;
}

// Where the element opened by a dropped tag ends: after its closing tag, or the end of the body.
size_t SkipElement(std::string_view body, size_t from, std::string_view name)
{
    const std::string lower = LowerAscii(body.substr(from));
    const std::string closing = "</" + std::string(name);
    for (size_t at = lower.find(closing); at != std::string::npos; at = lower.find(closing, at + 1)) {
        const size_t after = at + closing.size();
        if (after < lower.size() && IsNameChar(lower[after]))
            continue;
        const size_t end = lower.find('>', after);
        return end == std::string::npos ? body.size() : from + end + 1;
    }
    return body.size();
}

} // namespace

std::string SafeBodyHtml(std::string_view body, const std::function<std::string(std::string_view src)>& imageSource)
{
    std::string out;
    out.reserve(body.size());
    std::vector<std::string> open;
    size_t i = 0;
    while (i < body.size()) {
        const size_t lt = body.find('<', i);
        out.append(body.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i));
        if (lt == std::string_view::npos)
            break;
        i = lt;
        const char next = i + 1 < body.size() ? body[i + 1] : '\0';
        if (body.substr(i, 4) == "<!--") {
            const size_t end = body.find("-->", i + 4);
            i = end == std::string_view::npos ? body.size() : end + 3;
            continue;
        }
        if (next == '!' || next == '?') {
            const size_t end = body.find('>', i);
            i = end == std::string_view::npos ? body.size() : end + 1;
            continue;
        }
        const bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
        if (!letter && next != '/') {
            out += "&lt;";
            ++i;
            continue;
        }
        Tag tag;
        const size_t end = ReadTag(body, i, tag);
        if (end == std::string_view::npos)
            break; // a tag that never ends takes the rest with it
        i = end;
        if (!tag.closing && DroppedWithContent().count(tag.name) != 0) {
            i = SkipElement(body, i, tag.name);
            continue;
        }
        if (AllowedTags().count(tag.name) == 0)
            continue;
        if (tag.closing) {
            const auto found = std::find(open.rbegin(), open.rend(), tag.name);
            if (found == open.rend())
                continue;
            const size_t keep = static_cast<size_t>(open.rend() - found) - 1;
            while (open.size() > keep) {
                out += "</" + open.back() + ">";
                open.pop_back();
            }
            continue;
        }
        std::string element = "<" + tag.name;
        for (const auto& [name, value] : tag.attributes) {
            if (tag.name == "img" && name == "src") {
                const std::string source = imageSource ? imageSource(value) : std::string();
                if (source.empty()) {
                    element.clear();
                    out += "<span class=\"image\">[" + HtmlUtf8("图片") + " " + Escape(value) + "]</span>";
                    break;
                }
                element += " src=\"" + Escape(source) + "\"";
            } else if (tag.name == "a" && name == "href") {
                if (SafeLink(value))
                    element += " href=\"" + Escape(value) + "\" rel=\"noreferrer noopener\" target=\"_blank\"";
            } else if (AllowedAttributes().count(name) != 0) {
                element += " " + name + "=\"" + Escape(value) + "\"";
            }
        }
        if (element.empty())
            continue;
        if (tag.name == "img" && element.find(" src=") == std::string::npos)
            continue; // an image without a source shows nothing
        out += element + ">";
        if (!IsVoid(tag.name))
            open.push_back(tag.name);
    }
    while (!open.empty()) {
        out += "</" + open.back() + ">";
        open.pop_back();
    }
    return out;
}

namespace {

// ---- the page ----

// The visible text of an answer page, shortened: enough to see the shop's message.
std::string AnswerText(std::string_view utf8Page)
{
    if (utf8Page.empty())
        return {};
    std::string stripped;
    size_t i = 0;
    while (i < utf8Page.size()) {
        const size_t lt = utf8Page.find('<', i);
        stripped.append(utf8Page.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i));
        if (lt == std::string_view::npos)
            break;
        Tag tag;
        const size_t end = ReadTag(utf8Page, lt, tag);
        if (end == std::string_view::npos)
            break;
        i = !tag.closing && DroppedWithContent().count(tag.name) != 0 ? SkipElement(utf8Page, end, tag.name) : end;
        stripped += ' ';
    }
    std::string text;
    for (const char c : stripped) {
        if (IsSpace(c)) {
            if (!text.empty() && text.back() != ' ')
                text += ' ';
        } else {
            text += c;
        }
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // Whole characters only: a UTF-8 continuation byte never starts the cut.
    size_t cut = 0;
    size_t chars = 0;
    while (cut < text.size() && chars < kAnswerChars) {
        ++cut;
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            ++cut;
        ++chars;
    }
    return cut < text.size() ? text.substr(0, cut) + " …" : text;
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

const char* const kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.25em; margin-top: 2em; border-bottom: 1px solid #ccc; }
table.summary, table.fields { border-collapse: collapse; margin: .5em 0; }
table.summary th, table.summary td, table.fields th, table.fields td { border: 1px solid #ccc; padding: .25em .5em;
  text-align: left; vertical-align: top; }
table.summary td.number { text-align: right; }
.note { color: #555; } .bad { color: #a00; } .good { color: #060; }
div.article { border: 1px solid #ddd; border-radius: 4px; padding: .5em 1em; margin: 1em 0; }
div.article h3 { margin: .25em 0; font-size: 1.1em; }
div.body { border-top: 1px dashed #ccc; margin-top: .5em; padding-top: .5em; overflow-x: auto; }
div.body img { max-width: 100%; }
span.image { color: #777; font-size: .9em; }
pre.answer { white-space: pre-wrap; background: #f6f6f6; padding: .5em; }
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

std::string FailureText(const DryRunFailure& failure)
{
    const std::string answer = AnswerText(text::ToUtf8(text::RedactSecrets(failure.answer)));
    return answer.empty() ? HtmlUtf8("（网店没有回答）") : Escape(answer);
}

} // namespace

std::string DryRunReportPage(const DryRun& run)
{
    const sites::SiteList& list = run.Sites();
    const std::vector<DryRunFailure> failures = run.Failures();
    const RunSummary& summary = run.Summary();

    std::string page = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
                       "style-src 'unsafe-inline'\">\n<meta name=\"referrer\" content=\"no-referrer\">\n<title>"
        + HtmlUtf8("试运行报告") + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
    page += "<h1>" + HtmlUtf8("试运行报告") + " " + Html(log::FormatTime(0)) + "</h1>\n";
    page += "<p class=\"note\">"
        + HtmlUtf8("文章发到了本机代替各网站的试运行网店，没有发到真实网站；文章文件、指定标题和配置文件都没有改动。"
                   "日志、失败记录和文章地址在：")
        + Html(text::InternalPath(run.Options().outputFolder)) + "</p>\n";
    page += "<p>" + HtmlUtf8("共发布 ") + std::to_string(summary.publishedTotal) + HtmlUtf8(" 篇文章，耗时 ")
        + Html(summary.duration) + (summary.stopped ? HtmlUtf8("（试运行被中途停止）") : std::string()) + "</p>\n";

    // ---- the summary table ----
    std::map<int, std::vector<const DryRunFailure*>> failuresOf;
    for (const DryRunFailure& failure : failures)
        failuresOf[failure.site].push_back(&failure);
    std::map<int, std::string> leftOut;
    for (const LeftOutSite& left : run.LeftOut())
        leftOut[left.site] = left.reason;

    page += "<h2>" + HtmlUtf8("一览") + "</h2>\n<table class=\"summary\">\n<tr><th>#</th><th>" + HtmlUtf8("站点")
        + "</th><th>" + HtmlUtf8("试运行网店") + "</th><th>" + HtmlUtf8("读取文章") + "</th><th>" + HtmlUtf8("发布成功")
        + "</th><th>" + HtmlUtf8("失败") + "</th><th>" + HtmlUtf8("情况") + "</th></tr>\n";
    for (size_t i = 0; i < list.sites.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const sites::SiteConfig& site = list.sites[i];
        const bool left = leftOut.count(n) != 0;
        if (!site.enabled && !left)
            continue;
        const StandInShop* shop = run.ShopOf(n);
        bool loginFailed = false;
        size_t submissionFailures = 0;
        for (const DryRunFailure* failure : failuresOf[n]) {
            loginFailed = loginFailed || failure->login;
            submissionFailures += failure->login ? 0 : 1;
        }
        std::string state;
        if (left)
            state = "<span class=\"bad\">" + HtmlUtf8("未代替：") + Html(leftOut[n]) + "</span>";
        else if (site.domain.empty() || site.user.empty() || site.password.empty())
            state = "<span class=\"bad\">" + HtmlUtf8("站点配置信息不足") + "</span>";
        else if (loginFailed)
            state = "<span class=\"bad\">" + HtmlUtf8("登录失败") + "</span>";
        else
            state = "<span class=\"good\">" + HtmlUtf8("已登录") + "</span>";
        page += "<tr><td class=\"number\">" + std::to_string(n) + "</td><td><a href=\"#site-" + std::to_string(n)
            + "\">" + Html(sites::SiteLabel(site)) + "</a></td><td>"
            + (shop ? Escape(shop->shop->ShopUrl() + "/" + shop->adminDir) : std::string())
            + "</td><td class=\"number\">" + std::to_string(site.articleTotal) + "</td><td class=\"number\">"
            + std::to_string(site.publishedCount) + "</td><td class=\"number\">" + std::to_string(submissionFailures)
            + "</td><td>" + state + "</td></tr>\n";
    }
    page += "</table>\n";
    if (run.RefusedCount() > 0) {
        page += "<p class=\"note\">" + HtmlUtf8("试运行拦截了 ") + std::to_string(run.RefusedCount())
            + HtmlUtf8(" 个发往外部地址的请求（都没有发出）：") + "</p>\n<ul>\n";
        for (const std::string& url : run.Refused())
            page += "<li>" + Html(text::RedactSecrets(url)) + "</li>\n";
        page += "</ul>\n";
    }
    if (run.StandInPictures() > 0)
        page += "<p class=\"note\">" + HtmlUtf8("文章中的 ") + std::to_string(run.StandInPictures())
            + HtmlUtf8(
                " 张远程图片没有下载，由本机生成的同类型灰色图片代替（命令行 run --dry-run --images 才下载真实图片）。")
            + "</p>\n";

    // ---- each site ----
    for (size_t i = 0; i < list.sites.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const sites::SiteConfig& site = list.sites[i];
        if (!site.enabled && leftOut.count(n) == 0)
            continue;
        page += "<h2 id=\"site-" + std::to_string(n) + "\">" + std::to_string(n) + ". " + Html(sites::SiteLabel(site))
            + "</h2>\n";
        const StandInShop* shop = run.ShopOf(n);
        if (shop == nullptr) {
            page += "<p class=\"bad\">"
                + (leftOut.count(n) != 0 ? HtmlUtf8("试运行无法代替该站点：") + Html(leftOut[n])
                                         : HtmlUtf8("站点配置信息不足，没有更新。"))
                + "</p>\n";
            continue;
        }
        page += "<p class=\"note\">" + HtmlUtf8("试运行网店 ") + Escape(shop->shop->ShopUrl()) + HtmlUtf8("，后台目录 ")
            + Html(shop->adminDir) + HtmlUtf8(site.siteEncoding == 0 ? "，UTF-8" : "，GBK")
            + (shop->treeFromSettings ? std::string() : HtmlUtf8("；站点没有保存分类树，分类按勾选的分类编号建立"))
            + "</p>\n";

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
            page += "<p class=\"note\">" + HtmlUtf8("与站点 ") + std::to_string(owner)
                + HtmlUtf8(" 是同一网店的同一管理员，网店收到的文章列在站点 ") + std::to_string(owner)
                + HtmlUtf8(" 下。") + "</p>\n";
        }

        const std::vector<const DryRunFailure*>& siteFailures = failuresOf[n];
        if (!siteFailures.empty()) {
            page += "<h3>" + HtmlUtf8("失败") + "</h3>\n<ul>\n";
            for (const DryRunFailure* failure : siteFailures) {
                page += "<li><b>"
                    + (failure->login ? HtmlUtf8("登录（三次都失败）") : HtmlUtf8("文章：") + Html(failure->title))
                    + "</b><pre class=\"answer\">" + FailureText(*failure) + "</pre></li>\n";
            }
            page += "</ul>\n";
        }
        page += "<h3>" + HtmlUtf8("网店收到的文章（") + std::to_string(received.size()) + HtmlUtf8(" 篇）") + "</h3>\n";
        for (size_t a = 0; a < received.size(); ++a)
            page += ArticleBlock(received[a], categories, pictures, a < kBodiesPerSite);
        if (received.size() > kBodiesPerSite)
            page += "<p class=\"note\">" + HtmlUtf8("前 ") + std::to_string(kBodiesPerSite)
                + HtmlUtf8(" 篇显示正文，其余只列出各项。") + "</p>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

std::filesystem::path WriteDryRunReport(const DryRun& run)
{
    const std::filesystem::path path
        = run.Options().outputFolder / text::NativePath(KC_TEXT("试运行报告 ") + log::FormatTime(0, "-") + ".html");
    std::error_code ignored;
    std::filesystem::create_directories(run.Options().outputFolder, ignored);
    const std::string page = DryRunReportPage(run);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(page.data(), static_cast<std::streamsize>(page.size()));
    if (!file.flush())
        return {};
    return path;
}

} // namespace kc::run
