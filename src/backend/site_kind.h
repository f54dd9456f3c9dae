// The kinds of site a site group holds, as the settings keep them ("后台类型") and as the commands name them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kc::backend {

enum class SiteKind : int {
    kEcShop = 0, // an EcShop shop's administration back end (the default: a site without the key)
    kWordPress = 1, // a WordPress site: its REST API, or XML-RPC
};

// The settings value (0, 1) of a kind, and the kind of a value; nullopt for a value that names none.
int KindValue(SiteKind kind);
std::optional<SiteKind> KindOfValue(long long value);

// The name of a kind in JSON documents and on the command line: "ecshop", "wordpress".
std::string_view KindName(SiteKind kind);
// The kind a name gives (any case; "0" and "1" as well); nullopt for none.
std::optional<SiteKind> KindOfName(std::string_view name);

// The kind as people read it in the window and the log (internal text): "EcShop", "WordPress".
std::string KindCaption(SiteKind kind);

} // namespace kc::backend
