// Keeping every request of the process on loopback while a dry run is active: the addresses of the shops go
// to their stand-ins on 127.0.0.1, and any other request fails before a connection is made.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kc::http {

// Where a URL connects to, as the routes of a connect map name it: the host in lower case as the URL writes
// it ("shop.example.com", "127.0.0.1", "[::1]") and the port written in the URL, 0 when it names none or the
// scheme's own (80 for http, 443 for https), so that "shop.example.com" matches both schemes and a redirect
// between them.
struct ConnectKey {
    std::string host;
    int port = 0;
    bool operator==(const ConnectKey&) const = default;
};

// The key of an absolute URL or of a bare "host[:port][/path]"; none when it cannot be parsed, which
// libcurl could not connect to either.
std::optional<ConnectKey> ConnectKeyOf(std::string_view url);

// One address served on loopback: requests whose key equals key are sent to 127.0.0.1:loopbackPort over
// plain HTTP. The URL, and so the Host header, the Referer and every address the shop writes, stays as
// the client made it; an https URL is carried over plain HTTP, since a stand-in has no certificate.
struct ConnectRoute {
    ConnectKey key;
    int loopbackPort = 0;
};

struct ConnectMap {
    std::vector<ConnectRoute> routes;
    // Requests made inside an ImageDownloadScope to an address no route names go out as usual (a run
    // fetches an article's remote images from wherever they are), under the content policy they carry.
    // Off: they fail like every other, unless imageStandIn answers them.
    bool allowImageDownloads = false;
    // With allowImageDownloads off: every request made inside an ImageDownloadScope, routed or not, is answered
    // in the process by the bytes this gives for its URL, without any connection (a dry run's made pictures).
    std::function<std::string(const std::string& url)> imageStandIn;
    // Told of every request the map refused, from the thread that made it (any thread).
    std::function<void(const std::string& url)> refused;
};

// Installs a map for the whole process while it lives: from then on every transfer, on every thread and
// through either access method, redirects included, is decided by it. Only one may be installed at a
// time; a second one is not installed (Installed() false) and leaves the first in force.
class ScopedConnectMap {
public:
    explicit ScopedConnectMap(ConnectMap map);
    ~ScopedConnectMap();
    ScopedConnectMap(const ScopedConnectMap&) = delete;
    ScopedConnectMap& operator=(const ScopedConnectMap&) = delete;

    bool Installed() const { return m_installed; }

private:
    bool m_installed = false;
};

// True while a connect map is installed.
bool ConnectMapInstalled();

// Marks the requests this thread makes while it lives as image downloads (the only requests a connect map
// may let leave loopback). Nests.
class ImageDownloadScope {
public:
    ImageDownloadScope();
    ~ImageDownloadScope();
    ImageDownloadScope(const ImageDownloadScope&) = delete;
    ImageDownloadScope& operator=(const ImageDownloadScope&) = delete;
};

namespace detail {

bool InImageDownloadScope();

// What one hop of a transfer does under the installed map.
struct ConnectDecision {
    enum Kind { kDirect, kRouted, kRefused, kStandIn } kind = kDirect;
    std::string url; // the URL to hand to libcurl (the same one, or http:// for a routed https URL)
    std::string connectTo; // the CURLOPT_CONNECT_TO entry of a routed hop
    std::string standInBody; // the answer of a hop the map answers itself
};

ConnectDecision DecideConnection(const std::string& url, bool imageDownload);

} // namespace detail
} // namespace kc::http
