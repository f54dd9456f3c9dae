// The libcurl mechanics under HttpClient: cookie stores, one transfer with its redirects, and the wait
// that keeps the GUI thread's events turning. Internal to the http library.
#pragma once

#include "http/address_policy.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kc::http::detail {

// A cookie store that several threads may use at once (a curl share handle with its locks).
class CookieStore {
public:
    CookieStore();
    ~CookieStore();
    CookieStore(const CookieStore&) = delete;
    CookieStore& operator=(const CookieStore&) = delete;

    // The CURLSH* behind it, as void* so that this header needs no curl include.
    void* Handle() const;

    // Forgets every cookie, so that tests of the process-wide store start from an empty one.
    void Clear();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The one store of access method 1, shared by every client and thread of the process.
CookieStore& ProcessCookies();

struct TransferSpec {
    std::string url; // already normalised, scheme included
    bool post = false; // POST with body (which may be empty), else GET
    std::string_view body; // the caller's bytes, which outlive the transfer
    std::vector<std::string> postHeaders; // header lines sent while the request is a POST
    std::vector<std::string> getHeaders; // header lines sent once it is (or has become) a GET
    bool getSendsPostHeaders = false; // a GET sends postHeaders too (getHeaders is then unused)
    std::string userAgent; // empty: the header lines decide
    bool verifyTls = true;
    // Where cookies are kept and from which they are sent; null sends and keeps none.
    CookieStore* cookies = nullptr;
    // With an explicit Cookie line: the store is not read, but cookies the answer sets still enter it.
    bool storeOnly = false;
    bool suppressDefaultAccept = false; // curl's own "Accept: */*" is not sent
    bool imageDownload = false; // made inside an ImageDownloadScope (a connect map may let it leave loopback)
    // The rules of a request whose address came from content (null: none): every hop that connects out may
    // reach only the addresses the policy allows, checked on the address each connection is about to be made
    // to, after name resolution; an answer body longer than its limit stops the transfer.
    const ContentPolicy* content = nullptr;
    std::chrono::milliseconds connectTimeout{60000};
    std::chrono::milliseconds sendTimeout{60000}; // longest stall while the body goes out
    std::chrono::milliseconds receiveTimeout{60000}; // longest stall while waiting for or reading the answer
    std::chrono::milliseconds totalTimeout{0}; // 0: none
    bool followRedirects = true; // false: a redirect is the answer (its Location in rawHeaders)
};

struct TransferResult {
    std::string body; // what arrived of the final answer, even when the transfer failed midway
    std::string rawHeaders; // status line and header lines of the final answer, each ending in CR LF
    // When the last hop got no answer at all: what happened and to which address, one line of internal
    // text ("无法连接到网站（连接被拒绝）：http://…"); empty when an answer arrived.
    std::string problem;
    // The content policy stopped the transfer (an address it may not reach, an answer over its limit); problem
    // names it, and body is empty.
    bool refused = false;
    // The final answer arrived whole: the transfer ended without an error (no time-out, no connection cut, no
    // body shorter than its Content-Length). When not, cut holds the words for what happened (without the
    // address), also when part of the answer arrived.
    bool complete = false;
    std::string cut;
};

// The words for what a transfer that ended with curl's code met ("网站太慢，超时没有返回"), without the address.
std::string TransportReason(int curlCode);

// The line TransferResult::problem holds for a transfer that ended with curl's code on url.
std::string TransportProblemLine(int curlCode, std::string_view url);
// The lines of a transfer the content policy stopped: an address it may not reach, an answer over its limit.
std::string RefusedProblemLine(const IpAddress& address, std::string_view url);
std::string RefusedReason(const IpAddress& address);
std::string TooLargeReason(std::size_t mostBytes);
std::string TooLargeProblemLine(std::size_t mostBytes, std::string_view url);

// Runs one request and follows its redirects (301, 302 and 303 turn a POST into a GET; 307 and 308 keep
// it). Never throws; every failure leaves an empty or partial body. Runs on the calling thread.
TransferResult Transfer(const TransferSpec& spec);

// Runs Transfer off the GUI thread while pumping its events about every 10 ms; on any other thread it
// runs in place.
TransferResult TransferWithPump(const TransferSpec& spec);

} // namespace kc::http::detail
