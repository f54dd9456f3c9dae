// One loopback server for every stand-in of a dry run: one listening port and a few threads, each request handed
// to the stand-in of the address its Host header names, so that thousands of sites cost a table entry each and no
// threads of their own.
#pragma once

#include "backend/sandbox/loopback_server.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace kc::backend {

class StandInServer {
public:
    using Handler = LoopbackServer::Handler;

    // The address a Host header names, as the routes are keyed: the host in lower case and the port where the
    // header writes one ("shop.example.com", "shop.example.com:8080", "[::1]:81").
    static std::string AddressOf(std::string_view hostHeader);

    // Before Start: what answers the requests for address (AddressOf's form; a port of 80 or 443 may be left
    // out, and a request naming it still arrives). False when the address has a handler already.
    bool Add(const std::string& address, Handler handler);
    // Serves on 127.0.0.1 (any free port) with threads threads; false when it cannot.
    bool Start(int threads);
    void Stop();
    bool Running() const { return m_server.Running(); }
    int Port() const { return m_server.Port(); }
    std::string Url() const; // "http://127.0.0.1:PORT"
    size_t Count() const { return m_routes.size(); }

private:
    void Route(const httplib::Request& request, httplib::Response& response) const;

    LoopbackServer m_server;
    // Fixed once the server runs: its threads read it without a lock.
    std::unordered_map<std::string, Handler> m_routes;
};

} // namespace kc::backend
