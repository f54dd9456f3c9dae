// The kinds of site, their settings values and names.
#include "backend/site_kind.h"

#include <algorithm>

namespace kc::backend {

int KindValue(SiteKind kind)
{
    // The cast gives the settings value only because the enumerators are declared as 0 and 1;
    // KindOfValue maps those same numbers back.
    return static_cast<int>(kind);
}

std::optional<SiteKind> KindOfValue(long long value)
{
    // Only 0 and 1 name a kind; any other value, negative or 2 and up, gives nullopt and the
    // caller picks the fallback.
    if (value == 0)
        return SiteKind::kEcShop;
    if (value == 1)
        return SiteKind::kWordPress;
    return std::nullopt;
}

std::string_view KindName(SiteKind kind)
{
    // Any kind other than kWordPress is named "ecshop".
    return kind == SiteKind::kWordPress ? "wordpress" : "ecshop";
}

std::optional<SiteKind> KindOfName(std::string_view name)
{
    std::string lower(name);
    // Lowers ASCII letters only, so "WP" matches "wp", but a name with spaces around it matches
    // nothing.
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (lower == "ecshop" || lower == "0")
        return SiteKind::kEcShop;
    if (lower == "wordpress" || lower == "wp" || lower == "1")
        return SiteKind::kWordPress;
    return std::nullopt;
}

std::string KindCaption(SiteKind kind)
{
    return kind == SiteKind::kWordPress ? "WordPress" : "EcShop";
}

} // namespace kc::backend
