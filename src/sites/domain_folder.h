// The folder a site's domain names after its host ("shop.example.com/cn/" names "cn").
#pragma once

#include <string>
#include <string_view>

namespace kc::sites {

// The path after the host, without a scheme ("http://", "https://", any case) or slashes at either end; empty when
// the domain names none. A shop installed in a folder serves its back end's directory under it.
std::string DomainFolder(std::string_view domain);

} // namespace kc::sites
