// The one object through which every request to a shop or an outside text service is sent.
//
// Two transports: access method 1 sends a one-shot request whose cookies live in one store shared by
// the whole process (keyed by host) and ignores certificate errors; access method 2 goes through the
// client's own session, whose cookies stay with the client (and its copies) until Reset, and checks
// certificates. No operation reports an error: a failed request yields an empty or partial body.
#pragma once

#include "http/address_policy.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kc::http {

// Sets libcurl up for the whole process. main calls it before any thread starts; later calls (tests,
// every client) do nothing.
void InitHttp();

// The access-method combo box of the main window, as an item index (-1 when nothing is selected).
// Request asks it at every call, from whichever thread makes the call, so the provider must be
// thread-safe (the main window hands out an atomic copy of the index). Index 1 selects access method 2,
// anything else access method 1, which is also what happens while no provider is installed. An empty
// function removes the provider.
void SetAccessMethodProvider(std::function<int()> provider);

// The item index the provider gives now (-1 without a provider).
int CurrentAccessMethodIndex();

inline constexpr std::string_view kDefaultUserAgent = "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like "
                                                      "Gecko) Chrome/30.0.1599.101 Safari/537.36";
inline constexpr std::string_view kDefaultContentType = "application/x-www-form-urlencoded";

// When the last request this thread sent got no answer at all (refused, name not resolved, timed out,
// certificate refused, stopped by its content policy): one line of internal text naming what happened and the
// address (tokens and keys in it hidden); else empty.
std::string LastTransportProblem();

// Whether the last request this thread sent was stopped by its ContentPolicy: an address it may not reach, or
// an answer over its size limit. LastTransportProblem names which.
bool LastRequestRefused();

// What the last request this thread sent got besides its body.
struct AnswerFacts {
    // The answer arrived whole: no time-out, no connection cut, no body shorter than its Content-Length, not
    // stopped by its content policy.
    bool complete = false;
    // When not: the words for what happened (internal text, without the address).
    std::string cut;
    // The final answer's Content-Type, as sent (empty without one).
    std::string contentType;
};
AnswerFacts LastAnswerFacts();

// A request of a web API (a WordPress site's REST API or XML-RPC): any headers, the body as bytes, and the
// whole answer back.
struct WebRequest {
    bool post = false; // POST with body, else GET
    std::string url;
    std::vector<std::string> headers; // "Name: value" lines; a User-Agent is added when none is given
    std::string body; // bytes, sent with a POST
    double timeoutSeconds = 0; // 0: 120 seconds
    bool followRedirects = true;
    const ContentPolicy* content = nullptr; // the rules of an address that came from content
};

struct WebAnswer {
    int status = 0; // the HTTP status, 0 when no answer came
    std::string headers; // the final answer's status line and header lines, each ending in CR LF
    std::string body; // bytes as they came (a gzip body decoded)
    std::string problem; // no answer: what happened, one line of internal text

    // The first value of a header, its name compared without regard to case, blanks round it trimmed; empty
    // when the answer has none.
    std::string Header(std::string_view name) const;
    // Every value of a header, in order (a "Link" header may come more than once).
    std::vector<std::string> Headers(std::string_view name) const;
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    // A copy shares the access-method-2 session, cookies included; the last holder releases it.
    HttpClient(const HttpClient& other);
    HttpClient& operator=(const HttpClient& other);

    // Starts a fresh access-method-2 session without cookies (copies made earlier keep the old one).
    void Reset();

    // Sends a GET, or a POST when body or bodyBytes is not empty (bodyBytes wins), through the access
    // method the provider names, and returns the answer as internal text. encoding (optional, in and
    // out) is the TextEncoding to decode with: 0 detect, 1 GBK, 2 UTF-8; when it is 0 and the answer's
    // headers declare UTF-8, it becomes 2. timeout is in seconds, 0 for the defaults. An empty referer
    // means the URL itself; cookies are "name=value; name=value"; an empty contentType means a form;
    // extraHeaders are "Name: value" lines separated by CR LF.
    std::string Request(std::string_view url, std::string_view body = {}, int* encoding = nullptr, double timeout = 0,
        std::string_view bodyBytes = {}, std::string_view referer = {}, std::string_view cookies = {},
        std::string_view contentType = {}, std::string_view extraHeaders = {});

    // As Request, but always through access method 1 and with the caller's header text as it stands
    // (a caller that needs a Content-Type writes the line itself). Used by the outside text services.
    std::string RequestDirect(std::string_view url, std::string_view body = {}, int* encoding = nullptr,
        double timeout = 0, std::string_view bodyBytes = {}, std::string_view referer = {},
        std::string_view cookies = {}, std::string_view headerText = {});

    // Downloads the answer body as bytes through this client's session (GET, default time-outs),
    // whichever access method is selected; a gzip body is returned decoded. content (optional) is the policy of
    // a URL that came from article content: the addresses it may connect to, its size and time limits.
    std::string FetchBytes(std::string_view url, const ContentPolicy* content = nullptr);

    // Sends a web API request through this client's own session (its cookies are kept and sent, whichever
    // access method is selected, which decides only whether certificates are checked) and returns the answer
    // with its status and headers. Never throws.
    WebAnswer Send(const WebRequest& request);

    // Access method 1's transport: a GET, or a POST with bodyBytes, with the header text completed by
    // the default lines. A URL that is blank gives empty bytes without touching the network.
    // timeoutSeconds <= 0 means 60 seconds. responseHeaders receives the final answer's raw header
    // text (status line included, CR LF separated) when it is shorter than 2048 bytes, else nothing;
    // cookieList receives the cookies it sets as "a=1;b=2;". content as for FetchBytes.
    static std::string WorkerRequest(std::string_view url, bool post = false, std::string_view headerText = {},
        std::string_view bodyBytes = {}, std::string_view cookies = {}, int timeoutSeconds = 0,
        std::string* responseHeaders = nullptr, std::string* cookieList = nullptr,
        const ContentPolicy* content = nullptr);

private:
    struct Session;
    std::shared_ptr<Session> m_session;
};

} // namespace kc::http
