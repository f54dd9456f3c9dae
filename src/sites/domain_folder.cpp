// The folder a site's domain names after its host.
#include "sites/domain_folder.h"

namespace kc::sites {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::string DomainFolder(std::string_view domain)
{
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (StartsWithNoCase(domain, scheme))
            domain.remove_prefix(scheme.size());
    }
    const size_t slash = domain.find('/');
    if (slash == std::string_view::npos)
        return {};
    const std::string_view path = domain.substr(slash);
    const size_t first = path.find_first_not_of('/');
    if (first == std::string_view::npos)
        return {};
    return std::string(path.substr(first, path.find_last_not_of('/') - first + 1));
}

} // namespace kc::sites
