// Routing the requests of the shared stand-in server by their Host header.
#include "backend/sandbox/stand_in_server.h"

#include <httplib.h>

namespace kc::backend {
namespace {

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

// The host part and the port part of an address ("[::1]:81" gives "[::1]" and "81").
void SplitAddress(std::string_view address, std::string_view& host, std::string_view& port)
{
    const size_t bracket = address.rfind(']');
    const size_t colon = address.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
    } else {
        host = address;
        port = {};
    }
}

} // namespace

std::string StandInServer::AddressOf(std::string_view hostHeader)
{
    while (!hostHeader.empty() && (hostHeader.back() == ' ' || hostHeader.back() == '.'))
        hostHeader.remove_suffix(1);
    while (!hostHeader.empty() && hostHeader.front() == ' ')
        hostHeader.remove_prefix(1);
    return LowerAscii(hostHeader);
}

bool StandInServer::Add(const std::string& address, Handler handler)
{
    if (m_server.Running())
        return false;
    return m_routes.emplace(AddressOf(address), std::move(handler)).second;
}

bool StandInServer::Start(int threads)
{
    return m_server.Start("127.0.0.1", 0, threads,
        [this](const httplib::Request& request, httplib::Response& response) { Route(request, response); });
}

void StandInServer::Stop()
{
    m_server.Stop();
}

std::string StandInServer::Url() const
{
    return "http://127.0.0.1:" + std::to_string(m_server.Port());
}

void StandInServer::Route(const httplib::Request& request, httplib::Response& response) const
{
    const std::string address = AddressOf(request.get_header_value("Host"));
    auto route = m_routes.find(address);
    if (route == m_routes.end()) {
        // A URL may write the scheme's own port, which the routes leave out.
        std::string_view host;
        std::string_view port;
        SplitAddress(address, host, port);
        if (port == "80" || port == "443")
            route = m_routes.find(std::string(host));
    }
    if (route == m_routes.end()) {
        // No site of the dry run has this address: as a shared server answers a name it does not serve.
        response.status = 421;
        response.set_content("<html><head><title>421 Misdirected Request</title></head><body><h1>Misdirected "
                             "Request</h1><p>No site of this dry run is served under this name.</p></body></html>",
            "text/html");
        return;
    }
    route->second(request, response);
}

} // namespace kc::backend
