// The process-wide connect map and the decision for each hop of a transfer.
#include "http/connect_map.h"

#include <curl/curl.h>

#include <mutex>
#include <unordered_map>

namespace kc::http {
namespace {

// The installed map with its routes indexed by key: a dry run of thousands of sites has as many routes, and every
// request of the run looks its own up.
struct InstalledMap {
    ConnectMap map;
    std::unordered_map<std::string, size_t> routeOf; // RouteIndexKey -> the first route of that key
};

std::string RouteIndexKey(const ConnectKey& key)
{
    return key.host + '\n' + std::to_string(key.port);
}

std::mutex g_mapMutex;
std::shared_ptr<const InstalledMap> g_map;
thread_local int t_imageDownloads = 0;

struct UrlCloser {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlCloser>;

std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr)
        return {};
    std::string text(value);
    curl_free(value);
    return text;
}

std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Parsed as libcurl parses what it is given, a URL without a scheme taken as http.
UrlPtr ParseUrl(std::string_view text)
{
    UrlPtr url(curl_url());
    if (!url)
        return nullptr;
    const std::string copy(text);
    if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME)
        != CURLUE_OK)
        return nullptr;
    return url;
}

std::optional<ConnectKey> KeyOf(CURLU* url)
{
    ConnectKey key;
    key.host = LowerAscii(Part(url, CURLUPART_HOST));
    if (key.host.empty())
        return std::nullopt;
    const std::string port = Part(url, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
    if (!port.empty())
        key.port = std::stoi(port);
    return key;
}

} // namespace

std::optional<ConnectKey> ConnectKeyOf(std::string_view url)
{
    const UrlPtr parsed = ParseUrl(url);
    if (!parsed)
        return std::nullopt;
    try {
        return KeyOf(parsed.get());
    } catch (...) {
        return std::nullopt;
    }
}

ScopedConnectMap::ScopedConnectMap(ConnectMap map)
{
    const std::lock_guard lock(g_mapMutex);
    if (g_map)
        return;
    auto installed = std::make_shared<InstalledMap>();
    installed->map = std::move(map);
    for (size_t i = 0; i < installed->map.routes.size(); ++i)
        installed->routeOf.try_emplace(RouteIndexKey(installed->map.routes[i].key), i);
    g_map = std::move(installed);
    m_installed = true;
}

ScopedConnectMap::~ScopedConnectMap()
{
    if (!m_installed)
        return;
    const std::lock_guard lock(g_mapMutex);
    g_map.reset();
}

bool ConnectMapInstalled()
{
    const std::lock_guard lock(g_mapMutex);
    return g_map != nullptr;
}

ImageDownloadScope::ImageDownloadScope()
{
    ++t_imageDownloads;
}

ImageDownloadScope::~ImageDownloadScope()
{
    --t_imageDownloads;
}

namespace detail {

bool InImageDownloadScope()
{
    return t_imageDownloads > 0;
}

ConnectDecision DecideConnection(const std::string& url, bool imageDownload)
{
    std::shared_ptr<const InstalledMap> installed;
    {
        const std::lock_guard lock(g_mapMutex);
        installed = g_map;
    }
    ConnectDecision decision;
    decision.url = url;
    if (!installed)
        return decision;
    const ConnectMap* map = &installed->map;

    if (imageDownload && !map->allowImageDownloads && map->imageStandIn) {
        decision.kind = ConnectDecision::kStandIn;
        decision.standInBody = map->imageStandIn(url);
        return decision;
    }
    decision.kind = ConnectDecision::kRefused;
    const UrlPtr parsed = ParseUrl(url);
    std::optional<ConnectKey> key;
    try {
        key = parsed ? KeyOf(parsed.get()) : std::nullopt;
    } catch (...) {
        key.reset();
    }
    const ConnectRoute* route = nullptr;
    if (key) {
        const auto found = installed->routeOf.find(RouteIndexKey(*key));
        if (found != installed->routeOf.end())
            route = &map->routes[found->second];
    }
    if (route != nullptr && route->loopbackPort > 0) {
        // The stand-in speaks plain HTTP; the host and port of the URL stay, so the Host header does too.
        if (LowerAscii(Part(parsed.get(), CURLUPART_SCHEME)) == "https") {
            // An explicit 443 is the scheme's default, which plain HTTP would not mean.
            const bool defaultPort = Part(parsed.get(), CURLUPART_PORT) == "443";
            if (curl_url_set(parsed.get(), CURLUPART_SCHEME, "http", 0) != CURLUE_OK)
                return decision;
            if (defaultPort)
                curl_url_set(parsed.get(), CURLUPART_PORT, nullptr, 0);
            decision.url = Part(parsed.get(), CURLUPART_URL);
            if (decision.url.empty())
                return decision;
        }
        // Empty port: whichever port the URL connects to on that host.
        decision.connectTo = Part(parsed.get(), CURLUPART_HOST) + "::127.0.0.1:" + std::to_string(route->loopbackPort);
        decision.kind = ConnectDecision::kRouted;
        return decision;
    }
    if (imageDownload && map->allowImageDownloads && key) {
        decision.kind = ConnectDecision::kDirect;
        return decision;
    }
    if (map->refused)
        map->refused(url);
    return decision;
}

} // namespace detail
} // namespace kc::http
