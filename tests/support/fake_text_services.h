// Loopback fakes of the outside text services, answering as the real ones do: Baidu's token and lexical
// analysis, iFlytek's keyword extraction (checking its checksum), 5118's core words and smart rewrite
// (checking the key). One server holds every path; point the services at it with UseFor... and the
// KC_*_URL variables. Every request is recorded.
#pragma once

#include "support/fake_http_server.h"

#include <atomic>
#include <string>

namespace kc::test {

class FakeTextServices {
public:
    FakeTextServices();
    ~FakeTextServices(); // the services' addresses go back to their defaults

    bool IsRunning() const { return m_server.IsRunning(); }
    FakeHttpServer& Server() { return m_server; }
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const;

    // The credentials the fakes accept.
    std::string baiduApiKey = "bk";
    std::string baiduSecretKey = "bs";
    std::string iflytekApiKey = "ik";
    std::string key5118 = "k5118";
    // The lexer's words: each line of the text sent is one item, with a backslash-n item between lines.
    // The rewrite: "改" before the text, its line breaks as backslash-n, placeholders kept.
    bool rewriteDropsPlaceholder = false;
    std::atomic<int> tokensIssued{0};
    // Silence before every answer, as a busy service keeps its callers waiting.
    std::atomic<int> answerDelayMs{0};

private:
    void Serve(const std::string& path, FakeScript script);

    FakeHttpServer m_server;
};

} // namespace kc::test
