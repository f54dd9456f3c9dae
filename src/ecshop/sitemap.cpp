// The sitemap form read and posted back.
#include "ecshop/sitemap.h"

#include "ecshop/back_end_address.h"
#include "ecshop/shop_message.h"
#include "http/form_codec.h"
#include "http/http_client.h"
#include "sites/site_config.h"
#include "text/entities.h"
#include "text/html_reader.h"
#include "text/literal.h"
#include "text/markers.h"

#include <algorithm>

namespace kc::ecshop {
namespace {

// Every attribute read here has its character references decoded, so an href or value written as
// "&amp;" reaches the form or link test as "&".
std::string Attribute(text::HtmlReader& reader, const std::string& element, std::string_view name)
{
    return text::DecodeCommonEntities(reader.GetAttribute(element, name));
}

// The first http address in the answer's links: the sitemap file the shop names.
std::string SitemapAddress(std::string_view answer)
{
    text::HtmlReader reader;
    const int links = reader.FindElements(answer, "a");
    // The reader numbers the elements it found from 1 up to the count FindElements returned.
    for (int i = 1; i <= links; ++i) {
        const std::string href = Attribute(reader, reader.ElementAt(i), "href");
        if (href.find("sitemap") != std::string::npos && href.starts_with("http"))
            return href;
    }
    return {};
}

} // namespace

std::vector<std::pair<std::string, std::string>> SitemapFormFields(std::string_view page)
{
    text::HtmlReader reader;
    // Only the page's first form is read; a page without one gives no fields.
    const std::string form = reader.FindElement(page, "form");
    std::vector<std::pair<std::string, std::string>> fields;
    const int inputs = reader.FindElements(form, "input|select");
    for (int i = 1; i <= inputs; ++i) {
        const std::string element = reader.ElementAt(i);
        const std::string name = Attribute(reader, element, "name");
        // An element without a name is skipped.
        if (name.empty())
            continue;
        // A select is told from an input by its first eight characters starting with "<select".
        if (element.size() > 7 && text::FindText(element.substr(0, 8), "<select", 0, false) == 0) {
            text::HtmlReader options;
            const int count = options.FindElements(element, "option");
            std::string value;
            for (int k = 1; k <= count; ++k) {
                const std::string option = options.ElementAt(k);
                const std::string start = option.substr(0, option.find('>'));
                // The first option's value is kept until a selected one is met, and the loop stops
                // there. With "daily", "weekly selected", "monthly" the value is "weekly"; with
                // none selected it is "daily". Only the opening tag is searched, so option text
                // holding "selected" does not count.
                if (k == 1 || text::FindText(start, "selected", 0, false) != std::string::npos)
                    value = Attribute(options, option, "value");
                if (text::FindText(start, "selected", 0, false) != std::string::npos)
                    break;
            }
            // A select without options is still sent, with an empty value.
            fields.emplace_back(name, value);
            continue;
        }
        const std::string type = Attribute(reader, element, "type");
        // Button-like inputs are left out, since a browser sends none of them unless it is the one
        // clicked.
        if (type == "submit" || type == "button" || type == "reset" || type == "image")
            continue;
        fields.emplace_back(name, Attribute(reader, element, "value"));
    }
    return fields;
}

SitemapResult RebuildSitemap(sites::SiteConfig& site)
{
    SitemapResult result;
    const std::string base = BackEndBase(site);
    int encoding = RequestEncodingCode(site);
    // The first request has an empty body and only reads the form.
    const std::string page = SiteClient(site).Request(base + "/sitemap.php", {}, &encoding);
    const auto fields = SitemapFormFields(page);
    bool complete = true;
    // All six names of kSitemapFields must be in the form; a login page or a failed request holds
    // none of them and stops here.
    for (const std::string_view field : kSitemapFields) {
        complete = complete
            && std::any_of(fields.begin(), fields.end(), [&](const auto& entry) { return entry.first == field; });
    }
    if (!complete) {
        // A known transport problem explains the missing form better than the fixed reason, so it
        // is preferred.
        const std::string problem = http::LastTransportProblem();
        result.reason = problem.empty() ? KC_TEXT("后台没有站点地图的设置页（sitemap.php）") : problem;
        return result;
    }
    // The shop's own values go back as they are; only the action is the form's.
    std::string body;
    bool hasAct = false;
    for (const auto& [name, value] : fields) {
        hasAct = hasAct || name == "act";
        // Pairs keep the form's order, joined by "&", each name and value URL-encoded in the
        // site's charset.
        body += (body.empty() ? "" : "&") + http::UrlEncode(name, UsesUtf8(site), false) + "="
            + http::UrlEncode(value, UsesUtf8(site), false);
    }
    // When the form has no act field, act=edit is appended.
    if (!hasAct)
        body += "&act=edit";
    // The encoding is set again before the second request.
    encoding = RequestEncodingCode(site);
    const std::string answer = SiteClient(site).Request(base + "/sitemap.php", body, &encoding);
    if (answer.find(KC_TEXT("站点地图已经生成到相应目录下")) != std::string::npos) {
        result.rebuilt = true;
        // The sitemap address comes from the answer's own links when it names one.
        result.address = SitemapAddress(answer);
        // A 2.7.3 shop names no file: it writes sitemaps.xml into the shop's root.
        if (result.address.empty())
            result.address = FrontEndBase(site) + "/sitemaps.xml";
        return result;
    }
    if (answer.find(KC_TEXT("生成站点地图失败")) != std::string::npos) {
        // The shop's own reason from its bold message cell is used; the fixed failure words are
        // the reason only when no message can be read.
        const std::string message = ShopMessage(answer);
        result.reason = message.empty() ? KC_TEXT("生成站点地图失败") : message;
        return result;
    }
    const std::string problem = http::LastTransportProblem();
    // An empty answer with a transport problem reports that problem; every other answer is
    // reported as unrecognised.
    result.reason = answer.empty() && !problem.empty() ? problem : KC_TEXT("站点地图的回答无法识别");
    return result;
}

} // namespace kc::ecshop
