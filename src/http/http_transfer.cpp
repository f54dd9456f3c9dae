// One HTTP exchange over libcurl: each hop on a handle from the process pool with every option set afresh,
// redirects followed by hand so that each hop's header lines fit its method, stall time-outs, and the
// pumping wait for the GUI thread.
#include "http/http_transfer.h"

#include "http/connect_map.h"
#include "http/easy_handle_pool.h"
#include "http/http_client.h"
#include "platform/event_pump.h"
#include "text/literal.h"
#include "text/redaction.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kc::http {

void InitHttp()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace detail {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 30;

struct EasyCloser {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyPtr = std::unique_ptr<CURL, EasyCloser>;

struct ListCloser {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using ListPtr = std::unique_ptr<curl_slist, ListCloser>;

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

// What one hop collects, and the clock its stall time-outs run on.
struct HopState {
    const TransferSpec* spec = nullptr;
    std::string body;
    std::string headers;
    Clock::time_point lastMove = Clock::now();
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
    // What the content policy stopped: the first address it refused, an answer over its limit.
    std::optional<IpAddress> refusedAddress;
    bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<HopState*>(user);
    const ContentPolicy* content = state->spec->content;
    if (content && content->mostBytes > 0 && state->body.size() + size * count > content->mostBytes) {
        state->tooLarge = true;
        return 0; // curl ends the transfer with a write error
    }
    state->body.append(data, size * count);
    return size * count;
}

// Called by curl for every connection it is about to open, with the address it resolved: the one place where
// the address really connected to is known, whatever the URL said and wherever a redirect led.
curl_socket_t OpenCheckedSocket(void* user, curlsocktype purpose, curl_sockaddr* address)
{
    auto* state = static_cast<HopState*>(user);
    const std::optional<IpAddress> ip = IpAddress::FromSockaddr(&address->addr);
    if (purpose != CURLSOCKTYPE_IPCXN || !ip || !state->spec->content->Allows(*ip)) {
        if (ip && !state->refusedAddress)
            state->refusedAddress = ip;
        return CURL_SOCKET_BAD; // curl tries the name's next address, if any, and else fails to connect
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<HopState*>(user);
    const std::string_view line(data, size * count);
    // Interim answers (100 Continue) come first; only the last answer's headers count.
    if (StartsWithNoCase(line, "HTTP/"))
        state->headers.clear();
    state->headers.append(line);
    return size * count;
}

// The send and receive time-outs are limits on silence, as they are for a socket read, not on the
// whole exchange: a large answer that keeps arriving is never cut.
int OnProgress(void* user, curl_off_t, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow)
{
    auto* state = static_cast<HopState*>(user);
    const auto now = Clock::now();
    if (downNow != state->lastDown || upNow != state->lastUp) {
        state->lastDown = downNow;
        state->lastUp = upNow;
        state->lastMove = now;
        return 0;
    }
    const bool sending = upTotal > 0 && upNow < upTotal;
    const auto limit = sending ? state->spec->sendTimeout : state->spec->receiveTimeout;
    return now - state->lastMove > limit ? 1 : 0;
}

bool HasHeaderNamed(const std::vector<std::string>& lines, std::string_view name)
{
    for (const auto& line : lines) {
        if (StartsWithNoCase(line, name) && line.size() > name.size() && line[name.size()] == ':')
            return true;
    }
    return false;
}

struct HopOutcome {
    long status = 0;
    std::string location; // absolute target of a redirect answer, else empty
};

// A handle from the process pool for one hop, given back (or discarded) when the hop ends.
class HopHandle {
public:
    explicit HopHandle(bool discard)
        : m_handle(static_cast<CURL*>(ProcessHandles().Take()))
        , m_discard(discard)
    {
    }
    ~HopHandle()
    {
        if (m_discard)
            EasyHandlePool::Discard(m_handle);
        else
            ProcessHandles().Give(m_handle);
    }
    HopHandle(const HopHandle&) = delete;
    HopHandle& operator=(const HopHandle&) = delete;
    CURL* get() const { return m_handle; }

private:
    CURL* m_handle;
    bool m_discard;
};

HopOutcome RunHop(const TransferSpec& spec, const std::string& url, bool post, std::chrono::milliseconds totalLeft,
    TransferResult& result)
{
    HopOutcome outcome;
    // Decided for every hop, so that a redirect cannot lead a request past the connect map.
    const ConnectDecision decision = DecideConnection(url, spec.imageDownload);
    if (decision.kind == ConnectDecision::kRefused) {
        result.cut = KC_TEXT("此时不允许连接这个地址");
        return outcome;
    }
    if (decision.kind == ConnectDecision::kStandIn) {
        // Answered in the process: no connection is made at all.
        result.body = decision.standInBody;
        result.complete = true;
        return outcome;
    }
    ListPtr connectTo;
    if (decision.kind == ConnectDecision::kRouted) {
        connectTo.reset(curl_slist_append(nullptr, decision.connectTo.c_str()));
        if (!connectTo)
            return outcome;
    }
    // A hop with a cookie engine of its own leaves that engine in the handle, where a reset would keep it.
    const HopHandle handle(spec.cookies != nullptr && spec.storeOnly);
    if (!handle.get())
        return outcome;
    CURL* h = handle.get();
    HopState state;
    state.spec = &spec;

    curl_easy_setopt(h, CURLOPT_URL, decision.url.c_str());
    // A routed hop that could not be pinned to its stand-in must not go out instead.
    if (connectTo && curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo.get()) != CURLE_OK)
        return outcome;
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY, ""); // a direct connection, whatever the environment says
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // Every hop negotiates TLS afresh, whichever handle it runs on.
    curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, spec.verifyTls ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, spec.verifyTls ? 2L : 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(spec.connectTimeout.count()));
    if (spec.totalTimeout.count() > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(totalLeft.count(), 1)));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
    if (!spec.userAgent.empty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, spec.userAgent.c_str());
    // A hop the connect map routed goes to its own stand-in on loopback, which the policy has no say over.
    if (spec.content && decision.kind == ConnectDecision::kDirect) {
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &OpenCheckedSocket);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &state);
        if (spec.content->mostBytes > 0)
            curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(spec.content->mostBytes));
    }

    if (spec.cookies) {
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // switches the cookie engine on, reading no file
        if (!spec.storeOnly)
            curl_easy_setopt(h, CURLOPT_SHARE, static_cast<CURLSH*>(spec.cookies->Handle()));
    }

    const auto& lines = post || spec.getSendsPostHeaders ? spec.postHeaders : spec.getHeaders;
    ListPtr headerList;
    auto add = [&headerList](const char* line) {
        if (curl_slist* grown = curl_slist_append(headerList.get(), line)) {
            (void)headerList.release();
            headerList.reset(grown);
        }
    };
    for (const auto& line : lines) {
        if (!line.empty())
            add(line.c_str());
    }
    add("Expect:"); // bodies go out at once, never after a 100 Continue
    if (spec.suppressDefaultAccept && !HasHeaderNamed(lines, "Accept"))
        add("Accept:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

    if (post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
        // Never null: a null field would make curl read the body through a callback.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, spec.body.empty() ? "" : spec.body.data());
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    state.lastMove = Clock::now();
    const CURLcode code = curl_easy_perform(h);

    if (spec.cookies && spec.storeOnly) {
        // Move what the answer set from the request's private engine into the store.
        curl_slist* received = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_COOKIELIST, &received) == CURLE_OK && received) {
            ListPtr receivedGuard(received);
            curl_easy_setopt(h, CURLOPT_SHARE, static_cast<CURLSH*>(spec.cookies->Handle()));
            for (curl_slist* item = received; item; item = item->next)
                curl_easy_setopt(h, CURLOPT_COOKIELIST, item->data);
        }
    }

    result.body = std::move(state.body);
    result.rawHeaders = std::move(state.headers);
    if (code != CURLE_OK && (state.tooLarge || code == CURLE_FILESIZE_EXCEEDED)) {
        // Never half a picture: what arrived of an answer over the limit is dropped.
        result.body.clear();
        result.refused = true;
        result.problem = TooLargeProblemLine(spec.content ? spec.content->mostBytes : 0, url);
        result.cut = TooLargeReason(spec.content ? spec.content->mostBytes : 0);
        return outcome;
    }
    if (code != CURLE_OK && state.refusedAddress) {
        result.body.clear();
        result.refused = true;
        result.problem = RefusedProblemLine(*state.refusedAddress, url);
        result.cut = RefusedReason(*state.refusedAddress);
        return outcome;
    }
    if (code != CURLE_OK) {
        // A partial answer is still an answer; the line is for the page that never came.
        if (result.body.empty() && result.rawHeaders.empty())
            result.problem = TransportProblemLine(code, url);
        result.cut = TransportReason(code);
        return outcome;
    }
    result.complete = true;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &outcome.status);
    char* location = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        outcome.location = location;
    return outcome;
}

// One lock per kind of shared data, as curl asks for them.
using ShareLocks = std::array<std::mutex, CURL_LOCK_DATA_LAST>;

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user)
{
    (*static_cast<ShareLocks*>(user))[static_cast<size_t>(data)].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void* user)
{
    (*static_cast<ShareLocks*>(user))[static_cast<size_t>(data)].unlock();
}

} // namespace

std::string TransportProblemLine(int curlCode, std::string_view url)
{
    // The address goes in as bytes: a URL sent through curl is ASCII after encoding. Tokens and keys in it are
    // not the reader's business.
    return KC_TEXT("没有收到网站的回答：") + TransportReason(curlCode) + KC_TEXT("：") + text::RedactSecrets(url);
}

std::string TransportReason(int curlCode)
{
    std::string what;
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        what = KC_TEXT("域名无法解析，请检查域名是否写对、网络是否通");
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        what = KC_TEXT("代理服务器的域名无法解析");
        break;
    case CURLE_COULDNT_CONNECT:
        what = KC_TEXT("无法连接到网站（连接被拒绝或网站没有开）");
        break;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK: // the stall limit of the progress callback
        what = KC_TEXT("网站太慢，超时没有返回");
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        what = KC_TEXT("加密连接（https）出错，网站的证书不被信任或无效");
        break;
    case CURLE_GOT_NOTHING:
        what = KC_TEXT("网站关闭了连接，没有返回任何内容");
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        what = KC_TEXT("网络收发出错，连接中断");
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        what = KC_TEXT("网址无效");
        break;
    case CURLE_PARTIAL_FILE:
        what = KC_TEXT("回答不完整，比它声明的长度短");
        break;
    default:
        what = KC_TEXT("网络出错（") + curl_easy_strerror(static_cast<CURLcode>(curlCode)) + KC_TEXT("）");
        break;
    }
    return what;
}

std::string RefusedReason(const IpAddress& address)
{
    return KC_TEXT("拒绝连接 ") + address.ToString() + KC_TEXT("（") + AddressKindText(ClassifyAddress(address))
        + KC_TEXT("，不是公网地址，未在允许的网段中）");
}

std::string TooLargeReason(std::size_t mostBytes)
{
    return KC_TEXT("回答超过 ") + std::to_string(mostBytes / (1024 * 1024)) + KC_TEXT(" MB 的上限，已停止接收");
}

std::string RefusedProblemLine(const IpAddress& address, std::string_view url)
{
    return RefusedReason(address) + KC_TEXT("：") + text::RedactSecrets(url);
}

std::string TooLargeProblemLine(std::size_t mostBytes, std::string_view url)
{
    return TooLargeReason(mostBytes) + KC_TEXT("：") + text::RedactSecrets(url);
}

struct CookieStore::Impl {
    CURLSH* share = nullptr;
    ShareLocks locks;
};

CookieStore::CookieStore()
    : m_impl(std::make_unique<Impl>())
{
    InitHttp();
    m_impl->share = curl_share_init();
    if (m_impl->share) {
        curl_share_setopt(m_impl->share, CURLSHOPT_LOCKFUNC, &LockShare);
        curl_share_setopt(m_impl->share, CURLSHOPT_UNLOCKFUNC, &UnlockShare);
        curl_share_setopt(m_impl->share, CURLSHOPT_USERDATA, &m_impl->locks);
        curl_share_setopt(m_impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
}

CookieStore::~CookieStore()
{
    if (m_impl->share)
        curl_share_cleanup(m_impl->share);
}

void* CookieStore::Handle() const
{
    return m_impl->share;
}

void CookieStore::Clear()
{
    if (!m_impl->share)
        return;
    EasyPtr handle(curl_easy_init());
    if (!handle)
        return;
    curl_easy_setopt(handle.get(), CURLOPT_SHARE, m_impl->share);
    curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, "ALL");
}

CookieStore& ProcessCookies()
{
    // Never destroyed: worker threads may still be using it while the process exits.
    static CookieStore* store = new CookieStore();
    return *store;
}

TransferResult Transfer(const TransferSpec& spec)
{
    TransferResult result;
    try {
        InitHttp();
        const auto start = Clock::now();
        std::string url = spec.url;
        bool post = spec.post;
        for (int hop = 0; hop <= kMaxRedirects; ++hop) {
            std::chrono::milliseconds left{0};
            if (spec.totalTimeout.count() > 0) {
                left = spec.totalTimeout - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
                if (left.count() <= 0)
                    break;
            }
            result = {};
            const HopOutcome outcome = RunHop(spec, url, post, left, result);
            if (outcome.location.empty() || !spec.followRedirects)
                break;
            const long status = outcome.status;
            if (status == 301 || status == 302 || status == 303)
                post = false;
            else if (status != 307 && status != 308)
                break;
            url = outcome.location;
        }
    } catch (...) {
        // Out of memory or a thread failure: the caller sees what arrived so far, never an exception.
    }
    return result;
}

TransferResult TransferWithPump(const TransferSpec& spec)
{
    if (!platform::IsPumpThread())
        return Transfer(spec);

    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        TransferResult result;
    };
    auto shared = std::make_shared<Shared>();
    std::thread worker;
    try {
        worker = std::thread([shared, &spec] {
            TransferResult result = Transfer(spec);
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
            shared->done = true;
            shared->ended.notify_all();
        });
    } catch (...) {
        return Transfer(spec); // no thread to be had: block rather than fail
    }
    // Joins even when the pump hook throws, so the worker never outlives spec.
    struct Joiner {
        std::thread& thread;
        ~Joiner() { thread.join(); }
    } joiner{worker};

    std::unique_lock lock(shared->mutex);
    while (!shared->done) {
        shared->ended.wait_for(lock, std::chrono::milliseconds(10));
        if (shared->done)
            break;
        lock.unlock();
        platform::PumpEvents();
        lock.lock();
    }
    return std::move(shared->result);
}

} // namespace detail
} // namespace kc::http
