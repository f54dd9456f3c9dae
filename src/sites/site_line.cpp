// Site lines and the options copy.
#include "sites/site_line.h"

#include "config/config_store.h"
#include "sites/site_list.h"
#include "text/domain.h"
#include "text/literal.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kc::sites {
namespace {

std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    // At most kSiteLineFields fields are cut, and the last one ends at the next "|", so text after
    // an eighteenth bar is dropped. A line without any bar still gives one field, so fields[0]
    // always exists for the caller.
    while (fields.size() < kSiteLineFields) {
        const size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    return fields;
}

bool IsTrue(std::string_view text)
{
    // Only an exact match counts; surrounding spaces or any other text give false.
    return text == KC_TEXT("真");
}

// "1" or "wordpress" (any case) is a WordPress site; anything else an EcShop one.
int32_t KindFromText(std::string_view text)
{
    // Only ASCII letters are lower-cased, so "WordPress" and "WP" give 1 as well as "1"; "2",
    // "ecshop" or empty text give 0.
    std::string lower;
    for (const char c : text)
        lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower == "1" || lower == "wordpress" || lower == "wp" ? 1 : 0;
}

} // namespace

int32_t CountFromText(std::string_view text)
{
    // Non-finite results give 0. The rest is truncated towards zero (3.9 gives 3, -2.5 gives -2)
    // and saturated at the int32 limits, so 1e12 gives 2147483647.
    const double number = config::ParseNumber(text);
    if (!std::isfinite(number))
        return 0;
    const double truncated = std::trunc(number);
    if (truncated >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (truncated <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(truncated);
}

float IntervalFromText(std::string_view text)
{
    const double number = config::ParseNumber(text);
    // Magnitudes beyond the range of float give 0 instead of turning infinite when narrowed.
    if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max()))
        return 0;
    return static_cast<float>(number);
}

void ApplySiteLine(SiteConfig& site, std::string_view line)
{
    const std::vector<std::string_view> fields = SplitFields(line);
    // Domain and directory as the panel keeps them: without scheme, slashes and spaces.
    site.domain = text::NormaliseDomain(fields[0]);
    // Fields from the second on are applied only when not empty, so a line like "host|||" changes
    // the domain alone.
    for (size_t k = 1; k < fields.size(); ++k) {
        const std::string_view field = fields[k];
        if (field.empty())
            continue;
        // k + 1 makes each case label the field's one-based number. SplitFields gives at most
        // eighteen fields, so default is reached only by the eighteenth, the kind.
        switch (k + 1) {
        case 2:
            site.user = std::string(field);
            break;
        case 3:
            site.password = std::string(field);
            break;
        case 4:
            site.siteEncoding = CountFromText(field);
            break;
        case 5:
            site.adminDir = text::NormaliseDomain(field);
            // An admin directory that normalising leaves empty falls back to kDefaultAdminDir, so
            // a non-empty field never clears it.
            if (site.adminDir.empty())
                site.adminDir = std::string(kDefaultAdminDir);
            break;
        case 6:
            site.securityCode = std::string(field);
            break;
        case 7:
            site.useHttps = IsTrue(field);
            break;
        case 8:
            site.articleDir = std::string(field);
            break;
        case 9:
            site.fileFilter = std::string(field);
            break;
        case 10:
            site.fileEncoding = CountFromText(field);
            break;
        case 11:
            site.articleQuota = CountFromText(field);
            break;
        case 12:
            site.intervalMin = IntervalFromText(field);
            break;
        case 13:
            site.intervalMax = IntervalFromText(field);
            break;
        case 14:
            site.deleteAfter = IsTrue(field);
            break;
        case 15:
            site.firstLineTitle = IsTrue(field);
            break;
        case 16:
            site.paragraphTags = IsTrue(field);
            break;
        case 17:
            site.rewriteType = CountFromText(field);
            break;
        default:
            site.backEndKind = KindFromText(field);
            break;
        }
    }
}

void CopySiteOptions(const SiteConfig& source, SiteConfig& target)
{
    // The whole copy is built from source first and target's own fields are then put back into it,
    // so every field not put back comes from source, run-time ones such as counters and bags
    // included. This also works when source and target are the same record.
    SiteConfig copy = source;
    copy.domain = target.domain;
    copy.user = target.user;
    copy.password = target.password;
    copy.siteEncoding = target.siteEncoding;
    copy.adminDir = target.adminDir;
    copy.securityCode = target.securityCode;
    copy.useHttps = target.useHttps;
    copy.backEndKind = target.backEndKind;
    copy.categoryData = target.categoryData;
    copy.categoryIds = target.categoryIds;
    copy.categorySelected = target.categorySelected;
    copy.enabled = target.enabled;
    target = std::move(copy);
}

} // namespace kc::sites
