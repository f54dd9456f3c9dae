// The request rules of both access methods: URL normalisation, header completion, time-outs, cookies
// and the decoding of answers into internal text.
#include "http/http_client.h"

#include "http/answer_decoding.h"
#include "http/connect_map.h"
#include "http/http_transfer.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace kc::http {

// What the last request of this thread met when no answer came (each thread sends its own requests).
static thread_local std::string t_lastProblem;
// Set from each transfer's refusal flag, and also set by FetchBytes when an unpacked body is over
// the policy's limit; Send and WorkerRequest clear it before they start.
static thread_local bool t_lastRefused = false;
// Filled by NoteAnswer and by FetchBytes's over-limit path; WorkerRequest resets it before its
// transfer, while Send leaves it as the previous request left it.
static thread_local AnswerFacts t_lastFacts;

// Held through a shared_ptr, so copies of an HttpClient share one cookie store until one of them
// calls Reset.
struct HttpClient::Session {
    detail::CookieStore cookies;
};

namespace {

using std::chrono::milliseconds;

// Appended by CompleteWorkerHeaders only when no "Accept" appears anywhere in the header text.
constexpr std::string_view kAcceptLine
    = "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
      "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
constexpr std::string_view kLanguageLine = "Accept-Language: zh-cn";
// The only line separator SplitLines recognises; a bare "\n" does not split a line.
constexpr std::string_view kCrLf = "\r\n";
// Raw headers are handed back only when they fit this area, terminating zero included.
constexpr size_t kRawHeaderArea = 2048;

// Guarded by g_providerMutex; CurrentAccessMethodIndex calls its copy outside the lock, so a
// provider may itself call SetAccessMethodProvider without deadlocking.
std::mutex g_providerMutex;
std::function<int()> g_provider;

// Header names and words are ASCII; bytes of other characters are never folded.
char FoldAscii(char c)
{
    // Bytes outside 'A'..'Z', including every byte of a multibyte character, come back unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = FoldAscii(c);
    return lower;
}

// As a search of the lowered needle in the lowered text, without lowering either: header texts are
// searched a dozen times per request.
size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0)
{
    // An empty needle matches at from, as std::string_view::find does, or nowhere when from is
    // past the end.
    if (what.empty())
        return from <= text.size() ? from : std::string_view::npos;
    // Besides being a quick miss, this keeps text.size() - what.size() in the loop bound from
    // wrapping around.
    if (what.size() > text.size())
        return std::string_view::npos;
    const char first = FoldAscii(what[0]);
    // i stops at the last start where the needle still fits: for a 10-byte text and a 7-byte
    // needle it tries 0 to 3.
    for (size_t i = from; i <= text.size() - what.size(); ++i) {
        if (FoldAscii(text[i]) != first)
            continue;
        size_t k = 1;
        while (k < what.size() && FoldAscii(text[i + k]) == FoldAscii(what[k]))
            ++k;
        if (k == what.size())
            return i;
    }
    return std::string_view::npos;
}

bool ContainsNoCase(std::string_view text, std::string_view what)
{
    return FindNoCase(text, what) != std::string::npos;
}

bool HasScheme(std::string_view url)
{
    const std::string lower = LowerAscii(url.substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

std::string_view TrimBlanks(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    // For "  ab \r\n" first is 2 and the last non-blank is 3, giving "ab"; an all-blank text
    // returned empty above.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view CutFragment(std::string_view url)
{
    // find gives npos without a '#', and min turns that into the whole URL.
    return url.substr(0, std::min(url.find('#'), url.size()));
}

std::string WithScheme(std::string_view url)
{
    return HasScheme(url) ? std::string(url) : "http://" + std::string(url);
}

// "A\r\nB\r\n" gives {"A","B"}: a trailing CRLF adds no empty line, but "A\r\n\r\nB" keeps the
// empty one between.
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(kCrLf, start);
        if (end == std::string_view::npos) {
            if (start < text.size())
                lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + kCrLf.size();
    }
    return lines;
}

void RemoveAllNoCase(std::string& text, std::string_view word)
{
    // The search resumes at the same position because erase shifts what followed into it, so
    // "RefererNoRefererNo" loses both words.
    for (size_t at = FindNoCase(text, word); at != std::string::npos; at = FindNoCase(text, word, at))
        text.erase(at, word.size());
}

// The header text access method 1 sends: the caller's lines followed by the default ones it lacks.
// Each test looks for its word anywhere in the text, so "Accept-Language" also counts as "Accept".
std::string CompleteWorkerHeaders(
    std::string_view headerText, bool post, std::string_view url, size_t bodyLength, std::string_view cookies)
{
    std::string text(headerText);
    if (!text.empty())
        text += kCrLf;
    // This test runs before the default Accept-Language line is appended; in the other order that
    // line would always suppress the Accept default.
    if (!ContainsNoCase(text, "Accept"))
        text.append(kAcceptLine).append(kCrLf);
    // Tested before "Referer" because "RefererNo" contains it; the word is removed but the rest of
    // its line stays.
    if (ContainsNoCase(text, "RefererNo"))
        RemoveAllNoCase(text, "RefererNo"); // the caller asks for no Referer
    else if (!ContainsNoCase(text, "Referer"))
        text.append("Referer: ").append(url).append(kCrLf);
    if (!ContainsNoCase(text, "Accept-Language"))
        text.append(kLanguageLine).append(kCrLf);
    if (post) {
        // Content-Type is added only for a body, but Content-Length is written even for none, as
        // "Content-Length: 0".
        if (bodyLength > 0 && !ContainsNoCase(text, "Content-Type"))
            text.append("Content-Type: ").append(kDefaultContentType).append(kCrLf);
        if (!ContainsNoCase(text, "Content-Length"))
            text.append("Content-Length: ").append(std::to_string(bodyLength)).append(kCrLf);
    }
    // The cookie line is followed by an empty line, which SplitLines keeps as an empty entry.
    if (!cookies.empty())
        text.append("Cookie: ").append(cookies).append(kCrLf).append(kCrLf);
    return text;
}

std::string UserAgentFrom(std::string_view headerText)
{
    constexpr std::string_view kName = "User-Agent:";
    const size_t at = FindNoCase(headerText, kName);
    if (at == std::string::npos)
        return std::string(kDefaultUserAgent);
    const size_t from = at + kName.size();
    const size_t end = headerText.find(kCrLf, from);
    // "User-Agent: Foo\r\nX: y" gives "Foo"; without a CRLF after it the rest of the text is
    // taken.
    return std::string(TrimBlanks(headerText.substr(from, end == std::string_view::npos ? end : end - from)));
}

// Every line holding "Set-Cookie: " gives its text after those 12 characters up to the first ";".
std::string CookieListFrom(std::string_view rawHeaders)
{
    constexpr std::string_view kSetCookie = "Set-Cookie: ";
    std::string list;
    // Most answers set no cookie, and this test spares splitting their headers.
    if (!ContainsNoCase(rawHeaders, kSetCookie))
        return list;
    for (const auto& line : SplitLines(rawHeaders)) {
        if (!ContainsNoCase(line, kSetCookie))
            continue;
        // The value is assumed to start right after the name at the beginning of the line:
        // "Set-Cookie: a=1; Path=/" adds "a=1;", and two such lines give "a=1;b=2;".
        const std::string_view rest = std::string_view(line).substr(std::min(kSetCookie.size(), line.size()));
        list.append(rest.substr(0, std::min(rest.find(';'), rest.size()))).append(";");
    }
    return list;
}

// The three ways a header declares UTF-8, written with '' for a double quote.
bool DeclaresUtf8(std::string_view headerText)
{
    // Built once on first use (a thread-safe static) as
    // "charset=utf-8|charset=\"utf-8\"|charset='utf-8'".
    static const std::string alternatives = [] {
        std::string text = "charset=utf-8|charset=''utf-8''|charset='utf-8'";
        for (size_t at = text.find("''"); at != std::string::npos; at = text.find("''", at + 1))
            text.replace(at, 2, "\"");
        return text;
    }();
    return MatchAlternatives(headerText, alternatives, true);
}

std::string Decode(std::string_view bytes, std::string_view headerText, int* encoding)
{
    int requested = encoding ? *encoding : text::kEncodingAuto;
    // Only an automatic request is overridden by the header; an explicit encoding wins, and the
    // caller's value is rewritten only when it becomes UTF-8.
    if (requested == text::kEncodingAuto && DeclaresUtf8(headerText)) {
        requested = text::kEncodingUtf8;
        if (encoding)
            *encoding = requested;
    }
    return text::LoadText({}, requested, nullptr, bytes);
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

// Header fields of access method 2 are set one by one; setting a name again replaces its value.
class HeaderSet {
public:
    // Fields keep the order of their first Set; replacing a value leaves its position, and the
    // linear search suits the few fields a request has.
    HeaderSet() { m_fields.reserve(8); }
    void Set(std::string_view name, std::string_view value)
    {
        for (auto& field : m_fields) {
            if (EqualsNoCase(field.first, name)) {
                field.second = value;
                return;
            }
        }
        m_fields.emplace_back(name, value);
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        lines.reserve(m_fields.size());
        for (const auto& [name, value] : m_fields) {
            std::string line;
            line.reserve(name.size() + 2 + value.size());
            line.append(name).append(": ").append(value);
            lines.push_back(std::move(line));
        }
        return lines;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_fields;
};

// Access method 2 on the client's session. Its time-outs: a limit of at least one second governs the
// whole exchange, its halves the resolving and the connecting; below that the defaults hold.
// A content policy's own time-out caps the transport's limits: the whole exchange and the connecting.
void ApplyContentLimits(detail::TransferSpec& spec, const ContentPolicy* content)
{
    spec.content = content;
    if (content == nullptr || content->timeout.count() <= 0)
        return;
    const milliseconds limit = content->timeout;
    // A total of 0 means no limit, so the policy's limit is taken as it is; otherwise the smaller
    // wins: a total of 120000 ms under a 5000 ms policy becomes 5000 ms, and so does a connect
    // limit of 20000 ms.
    spec.totalTimeout = spec.totalTimeout.count() > 0 ? std::min(spec.totalTimeout, limit) : limit;
    spec.connectTimeout = std::min(spec.connectTimeout, limit);
}

// The value of the header line name in raw header text ("Content-Type"), empty without one.
std::string HeaderValue(std::string_view headers, std::string_view name)
{
    // The first line whose name matches case-insensitively and is directly followed by ':' wins;
    // "Content-Type: text/html; charset=gbk" gives "text/html; charset=gbk", and the status line
    // never matches.
    size_t at = 0;
    while (at < headers.size()) {
        size_t end = headers.find('\n', at);
        if (end == std::string_view::npos)
            end = headers.size();
        std::string_view line = headers.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > name.size() && line[name.size()] == ':'
            && LowerAscii(line.substr(0, name.size())) == LowerAscii(name))
            return std::string(TrimBlanks(line.substr(name.size() + 1)));
    }
    return {};
}

// What a transfer leaves for LastTransportProblem, LastRequestRefused and LastAnswerFacts of this thread.
void NoteAnswer(detail::TransferResult& result)
{
    // The problem text is moved out, so result.problem is empty afterwards; callers then use only
    // the headers and the body.
    t_lastProblem = std::move(result.problem);
    t_lastRefused = result.refused;
    // A refused hop never counts as complete, whatever the transport said.
    t_lastFacts.complete = result.complete && !result.refused;
    t_lastFacts.cut = result.cut;
    t_lastFacts.contentType = HeaderValue(result.rawHeaders, "Content-Type");
}

std::string SessionRequest(detail::CookieStore& session, std::string_view url, std::string_view bodyBytes,
    double timeout, std::string_view referer, std::string_view cookies, std::string_view contentType,
    std::string_view extraHeaders, std::string* headerText, const ContentPolicy* content = nullptr)
{
    // The Referer default below uses this trimmed text, fragment included, while the request URL
    // drops the fragment.
    const std::string_view trimmed = TrimBlanks(url);
    detail::TransferSpec spec;
    spec.url = WithScheme(CutFragment(trimmed));
    // A request is a POST exactly when there are body bytes, so an empty POST cannot be made here.
    spec.post = !bodyBytes.empty();
    spec.body = bodyBytes;

    // Defaults are set before the caller's lines, so a caller's line of the same name, in any
    // letter case, replaces them.
    HeaderSet headers;
    headers.Set("Referer", WithScheme(referer.empty() ? trimmed : referer));
    if (extraHeaders.find("Content-Type:") == std::string_view::npos)
        headers.Set("Content-Type", contentType.empty() ? kDefaultContentType : contentType);
    if (extraHeaders.find("User-Agent:") == std::string_view::npos)
        headers.Set("User-Agent", kDefaultUserAgent);
    for (const auto& line : SplitLines(extraHeaders)) {
        // Only "name: value" lines count; "X:y" and lines with an empty name or value are dropped.
        const size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        const std::string_view name = std::string_view(line).substr(0, colon);
        const std::string_view value = std::string_view(line).substr(colon + 2);
        if (!name.empty() && !value.empty())
            headers.Set(name, value);
    }
    // Set last, so an explicit cookie text replaces any Cookie line in extraHeaders.
    if (!cookies.empty())
        headers.Set("Cookie", cookies);
    spec.postHeaders = headers.Lines();
    spec.getSendsPostHeaders = true;

    spec.verifyTls = true;
    spec.imageDownload = detail::InImageDownloadScope();
    spec.cookies = &session;
    spec.storeOnly = !cookies.empty();
    // A timeout of 2.5 gives half 1250 ms, a connect limit of 2500 ms and 2500 ms for the rest;
    // anything below 1, zero and negatives included, takes the fixed defaults below.
    if (timeout >= 1) {
        const auto half = milliseconds(static_cast<long long>(timeout * 500));
        const auto whole = milliseconds(static_cast<long long>(timeout * 1000));
        spec.connectTimeout = half + half; // resolving and connecting, each half the limit
        spec.sendTimeout = whole;
        spec.receiveTimeout = whole;
        spec.totalTimeout = whole;
    } else {
        spec.connectTimeout = milliseconds(10000 + 10000);
        spec.sendTimeout = milliseconds(60000);
        spec.receiveTimeout = milliseconds(120000);
        spec.totalTimeout = milliseconds(120000);
    }
    // Applied after the time-outs are set so a content policy can only shorten them.
    ApplyContentLimits(spec, content);
    detail::TransferResult result = detail::TransferWithPump(spec);
    NoteAnswer(result);
    if (headerText)
        *headerText = std::move(result.rawHeaders);
    // The body is returned raw; Request decodes it and FetchBytes unpacks it.
    return std::move(result.body);
}

// Access method 1 as Request and RequestDirect run it, before the transport itself.
std::string DirectRequest(std::string_view url, std::string_view body, int* encoding, double timeout,
    std::string_view bodyBytes, std::string_view referer, std::string_view cookies, std::string_view headerText)
{
    const std::string_view target = CutFragment(url);
    std::string headers(headerText);
    // With a Referer line always present, CompleteWorkerHeaders adds no default one; without a
    // referer the fragment-free target is used as written, with no scheme added.
    headers.append(kCrLf).append("Referer: ").append(referer.empty() ? target : referer);
    const std::string_view bytes = bodyBytes.empty() ? body : bodyBytes;
    // Near zero means 120 seconds; otherwise the value is truncated, so 2.9 gives 2 and 0.5 gives
    // 0, which WorkerRequest turns into 60 seconds.
    const int seconds = std::fabs(timeout) > 0.0000001 ? static_cast<int>(timeout) : 120;
    std::string rawHeaders;
    const std::string answer
        = HttpClient::WorkerRequest(target, !bytes.empty(), headers, bytes, cookies, seconds, &rawHeaders, nullptr);
    // Raw headers of 2048 bytes or more arrive empty, so no charset can be read from them.
    return Decode(answer, rawHeaders, encoding);
}

} // namespace

void SetAccessMethodProvider(std::function<int()> provider)
{
    std::lock_guard lock(g_providerMutex);
    g_provider = std::move(provider);
}

int CurrentAccessMethodIndex()
{
    std::function<int()> provider;
    {
        std::lock_guard lock(g_providerMutex);
        provider = g_provider;
    }
    // Without a provider the index is -1, which Request treats like every index but 1: through
    // DirectRequest.
    return provider ? provider() : -1;
}

HttpClient::HttpClient()
    : m_session(std::make_shared<Session>())
{
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(const HttpClient& other) = default;
HttpClient& HttpClient::operator=(const HttpClient& other) = default;

void HttpClient::Reset()
{
    // Gives this client an empty cookie store; copies made earlier keep the old session.
    m_session = std::make_shared<Session>();
}

std::string HttpClient::Request(std::string_view url, std::string_view body, int* encoding, double timeout,
    std::string_view bodyBytes, std::string_view referer, std::string_view cookies, std::string_view contentType,
    std::string_view extraHeaders)
{
    if (CurrentAccessMethodIndex() == 1) {
        // Keep the session alive even if a pumped event resets or destroys this client meanwhile.
        const std::shared_ptr<Session> session = m_session;
        std::string headerText;
        const std::string answer = SessionRequest(session->cookies, url, bodyBytes.empty() ? body : bodyBytes, timeout,
            referer, cookies, contentType, extraHeaders, &headerText);
        return Decode(answer, headerText, encoding);
    }
    // The content type is folded into the header text so the direct path completes it like any
    // caller line.
    std::string headers(extraHeaders);
    headers.append(kCrLf);
    if (!contentType.empty())
        headers.append("Content-Type: ").append(contentType);
    headers.append(kCrLf);
    return DirectRequest(url, body, encoding, timeout, bodyBytes, referer, cookies, headers);
}

std::string HttpClient::RequestDirect(std::string_view url, std::string_view body, int* encoding, double timeout,
    std::string_view bodyBytes, std::string_view referer, std::string_view cookies, std::string_view headerText)
{
    return DirectRequest(url, body, encoding, timeout, bodyBytes, referer, cookies, headerText);
}

std::string HttpClient::FetchBytes(std::string_view url, const ContentPolicy* content)
{
    const std::shared_ptr<Session> session = m_session;
    std::string bytes = SessionRequest(session->cookies, url, {}, 0, {}, {}, {}, {}, nullptr, content);
    // 0x1F 0x8B opens a gzip stream; the transport's size limit saw the packed bytes, so the limit
    // is checked again on the unpacked ones.
    if (bytes.size() >= 2 && bytes[0] == '\x1F' && bytes[1] == '\x8B') {
        const size_t most = content ? content->mostBytes : 0;
        std::string inflated = text::GunzipBytes(bytes, most);
        if (most > 0 && inflated.size() > most) {
            // Unpacked, it is over the limit as much as a long answer would be.
            t_lastProblem = detail::TooLargeProblemLine(most, url);
            t_lastRefused = true;
            t_lastFacts.complete = false;
            t_lastFacts.cut = detail::TooLargeReason(most);
            return {};
        }
        // Unpacking that gives nothing, whether it failed or the content is empty, leaves the
        // packed bytes as the answer.
        if (!inflated.empty())
            bytes = std::move(inflated);
    }
    return bytes;
}

WebAnswer HttpClient::Send(const WebRequest& request)
{
    WebAnswer answer;
    t_lastRefused = false;
    // A blank URL fails at once: no transfer, and LastAnswerFacts is left alone.
    if (TrimBlanks(request.url).empty()) {
        answer.problem = t_lastProblem = "no address";
        return answer;
    }
    // Keep the session alive even if a pumped event resets or destroys this client meanwhile.
    const std::shared_ptr<Session> session = m_session;
    detail::TransferSpec spec;
    spec.url = WithScheme(CutFragment(TrimBlanks(request.url)));
    spec.post = request.post;
    spec.body = request.body;
    spec.postHeaders = request.headers;
    // The test looks at the first 11 bytes of each line in any letter case, so "user-agent: x"
    // counts.
    const bool hasAgent = std::any_of(request.headers.begin(), request.headers.end(),
        [](const std::string& line) { return LowerAscii(line.substr(0, 11)) == "user-agent:"; });
    if (!hasAgent)
        spec.postHeaders.push_back("User-Agent: " + std::string(kDefaultUserAgent));
    spec.getSendsPostHeaders = true;
    // Certificates are checked only on access method index 1; the other paths differ:
    // SessionRequest always checks, WorkerRequest never.
    spec.verifyTls = CurrentAccessMethodIndex() == 1;
    spec.imageDownload = detail::InImageDownloadScope();
    spec.cookies = &session->cookies;
    spec.followRedirects = request.followRedirects;
    // Below one second the limit is 120 seconds; connecting never gets more than 20 seconds of it.
    const double seconds = request.timeoutSeconds >= 1 ? request.timeoutSeconds : 120;
    const auto whole = milliseconds(static_cast<long long>(seconds * 1000));
    spec.connectTimeout = std::min(whole, milliseconds(20000));
    spec.sendTimeout = whole;
    spec.receiveTimeout = whole;
    spec.totalTimeout = whole;
    ApplyContentLimits(spec, request.content);
    detail::TransferResult result = detail::TransferWithPump(spec);
    // Only the problem and the refusal are recorded for the thread; LastAnswerFacts keeps its
    // earlier value.
    t_lastProblem = result.problem;
    t_lastRefused = result.refused;
    answer.problem = std::move(result.problem);
    answer.headers = std::move(result.rawHeaders);
    answer.body = std::move(result.body);
    // "HTTP/1.1 201 Created": the number after the first blank.
    const size_t blank = answer.headers.find(' ');
    if (answer.headers.starts_with("HTTP/") && blank != std::string::npos)
        answer.status = std::atoi(answer.headers.c_str() + blank + 1);
    if (answer.body.size() >= 2 && answer.body[0] == '\x1F' && answer.body[1] == '\x8B') {
        // The policy's byte limit is passed to the unpacking, but a gzip body is replaced only
        // when unpacking yields bytes.
        std::string inflated = text::GunzipBytes(answer.body, request.content ? request.content->mostBytes : 0);
        if (!inflated.empty())
            answer.body = std::move(inflated);
    }
    return answer;
}

std::vector<std::string> WebAnswer::Headers(std::string_view name) const
{
    std::vector<std::string> values;
    // Matching requires the colon right after the name, so Headers("Set-Cookie") skips
    // "Set-Cookie2:" and collects every Set-Cookie value, trimmed and in order.
    const std::string wanted = LowerAscii(name) + ":";
    for (const std::string& line : SplitLines(headers)) {
        if (LowerAscii(std::string_view(line).substr(0, wanted.size())) != wanted)
            continue;
        values.emplace_back(TrimBlanks(std::string_view(line).substr(wanted.size())));
    }
    return values;
}

std::string WebAnswer::Header(std::string_view name) const
{
    const std::vector<std::string> values = Headers(name);
    return values.empty() ? std::string() : values.front();
}

std::string HttpClient::WorkerRequest(std::string_view url, bool post, std::string_view headerText,
    std::string_view bodyBytes, std::string_view cookies, int timeoutSeconds, std::string* responseHeaders,
    std::string* cookieList, const ContentPolicy* content)
{
    // Outputs are cleared first so a failed or blank request leaves them empty.
    if (responseHeaders)
        responseHeaders->clear();
    if (cookieList)
        cookieList->clear();
    t_lastRefused = false;
    t_lastFacts = {};
    // No transfer is made, and LastTransportProblem keeps the text of the previous request.
    if (TrimBlanks(url).empty())
        return {};

    const std::string target = WithScheme(url);
    detail::TransferSpec spec;
    spec.url = target;
    spec.post = post;
    spec.body = bodyBytes;
    // The POST header set is built for every request, with the body length, while the GET set is
    // built without one.
    spec.postHeaders = SplitLines(CompleteWorkerHeaders(headerText, true, target, bodyBytes.size(), cookies));
    // A POST answered by a redirect goes on as a GET, which carries no body and so no Content-Length.
    spec.getHeaders = SplitLines(CompleteWorkerHeaders(headerText, false, target, 0, cookies));
    // The GET set can still carry a Content-Length line the caller wrote; it is removed here since
    // a redirected GET has no body.
    std::erase_if(
        spec.getHeaders, [](const std::string& line) { return LowerAscii(line.substr(0, 15)) == "content-length:"; });
    spec.userAgent = UserAgentFrom(headerText);
    spec.verifyTls = false;
    // An explicit cookie text replaces the store: nothing is read from it or written to it.
    spec.cookies = cookies.empty() ? &detail::ProcessCookies() : nullptr;
    spec.suppressDefaultAccept = true;
    spec.imageDownload = detail::InImageDownloadScope();
    // 0 or less means 60 seconds; 30 means 30000 ms for connecting, sending and receiving alike.
    const milliseconds limit(timeoutSeconds <= 0 ? 60000LL : timeoutSeconds * 1000LL);
    spec.connectTimeout = limit;
    spec.sendTimeout = limit;
    spec.receiveTimeout = limit;
    ApplyContentLimits(spec, content);

    detail::TransferResult result = detail::TransferWithPump(spec);
    NoteAnswer(result);
    // Oversized headers are dropped before the cookie list is read, so that list is then empty
    // too.
    if (result.rawHeaders.size() >= kRawHeaderArea)
        result.rawHeaders.clear();
    if (cookieList)
        *cookieList = CookieListFrom(result.rawHeaders);
    if (responseHeaders)
        *responseHeaders = std::move(result.rawHeaders);
    return std::move(result.body);
}

AnswerFacts LastAnswerFacts()
{
    // Each getter reads this thread's values, so a request made on another thread never changes
    // them.
    return t_lastFacts;
}

std::string LastTransportProblem()
{
    return t_lastProblem;
}

bool LastRequestRefused()
{
    return t_lastRefused;
}

} // namespace kc::http
