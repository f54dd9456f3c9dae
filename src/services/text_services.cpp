// The segmentation and keyword services: text prepared per target, the requests, the answers' word lists.
#include "services/text_services.h"

#include "http/answer_decoding.h"
#include "http/form_codec.h"
#include "http/http_client.h"
#include "services/md5.h"
#include "services/service_endpoints.h"
#include "text/char_helpers.h"
#include "text/json_doc.h"
#include "text/json_text.h"
#include "text/redaction.h"
#include "text/regex.h"
#include "text/tag_shield.h"

#include <ctime>
#include <mutex>

namespace kc::services {
namespace {

// The byte limits per request: Baidu's text is sent in pieces of at most 20000 bytes, while the
// keyword services get only their first 15000 or 10000 bytes and the rest is dropped.
constexpr size_t kBaiduPieceBytes = 20000;
constexpr size_t kIflytekBytes = 15000;
constexpr size_t kCoreWordBytes = 10000;
// Passed as the timeout of each lexer request; the keyword requests pass 0 there.
constexpr double kBaiduTimeoutSeconds = 600;

// The Base64 form of {"type":"dependent"} as the keyword service expects it.
constexpr std::string_view kIflytekParam = "jrE4fJDpOwigINZaXB9bYI78Xj3=";

// A single token shared by every call, stored under the concatenation of app id, API key and
// secret key; the mutex serializes BaiduToken and ForgetBaiduToken over both fields.
struct BaiduTokenCache {
    std::mutex mutex;
    std::string key;
    std::string token;
};

BaiduTokenCache& TokenCache()
{
    static BaiduTokenCache cache;
    return cache;
}

// A pattern that fails to compile leaves the text unchanged instead of emptying it.
std::string DeleteMatches(std::string_view text, std::string_view pattern)
{
    text::Regex regex;
    if (!regex.Create(pattern))
        return std::string(text);
    return regex.Replace(text, "");
}

// The part of the text a call works on; cleanBody runs on the tag-free body alone.
std::string PrepareText(
    const std::string& title, const std::string& body, int target, std::string (*cleanBody)(std::string_view) = nullptr)
{
    std::string prepared;
    if (target == kTargetTitle) {
        prepared = title;
    } else {
        text::TagShield shield;
        std::string plain = shield.Protect(body, {}, true);
        if (cleanBody)
            plain = cleanBody(plain);
        // For kTargetBoth the title comes first, then CR LF, then the body, so Baidu's WriteBack
        // can split them apart again at the first CR LF.
        prepared = target == kTargetBoth ? title + "\r\n" + plain : plain;
    }
    return http::DecodeHtmlEntities(prepared);
}

// At most most bytes of text, ending on a character boundary.
std::string_view FirstBytes(std::string_view text, size_t most)
{
    size_t end = 0;
    while (end < text.size()) {
        // A length of at least 1 keeps the loop moving; it stops before a character that would
        // cross the limit, so with most 5 and two-byte characters end goes 0, 2, 4 and stops at 4.
        const size_t length = std::max<size_t>(1, text::CharLength(text, end));
        if (end + length > most)
            break;
        end += length;
    }
    return text.substr(0, end);
}

std::string EscapeForJson(std::string_view piece)
{
    std::string escaped;
    escaped.reserve(piece.size() + 16);
    for (size_t k = 0; k < piece.size(); ++k) {
        const char c = piece[k];
        // A CR LF pair, a lone CR and a lone LF each become one backslash-n, so "a\r\nb" yields a,
        // backslash, n, b.
        if (c == '\r') {
            if (k + 1 < piece.size() && piece[k + 1] == '\n')
                ++k;
            escaped += "\\n";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '"') {
            escaped += "\\\"";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c == '/') {
            escaped += "\\/";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so replacement text is never scanned again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The words of a parsed answer at path "<list>.[i]<member>", i from 1, joined by ",".
std::string JoinWords(const text::JsonDoc& json, const std::string& list, const std::string& member)
{
    std::string words;
    const int count = json.Count(list);
    // Items are numbered from 1; an empty list gives an empty string, which callers treat as
    // failure.
    for (int i = 1; i <= count; ++i) {
        if (!words.empty())
            words += ",";
        words += json.GetText(list + ".[" + std::to_string(i) + "]" + member);
    }
    return words;
}

std::string BaiduToken(const std::string& appId, const std::string& apiKey, const std::string& secretKey)
{
    BaiduTokenCache& cache = TokenCache();
    const std::lock_guard lock(cache.mutex);
    const std::string key = appId + apiKey + secretKey;
    // Identical credentials reuse the cached token without a request.
    if (cache.key == key)
        return cache.token;
    cache.token.clear();
    // Up to three requests; the first answer carrying access_token is cached with its key, and if
    // all fail the empty token is returned.
    for (int attempt = 0; attempt < 3; ++attempt) {
        http::HttpClient client;
        int encoding = 0;
        const std::string answer = client.RequestDirect(EndpointBase(Endpoint::kBaidu) + "/oauth/2.0/token",
            "grant_type=client_credentials&client_id=" + apiKey + "&client_secret=" + secretKey, &encoding);
        const std::string token = text::JsonText().GetValue(answer, "access_token");
        if (!token.empty()) {
            cache.key = key;
            cache.token = token;
            break;
        }
    }
    return cache.token;
}

// The words written back as the Part of each service asks: target 2 splits at the first CR LF (Baidu) or
// gives the same text to both (the keyword services).
void WriteBack(const std::string& result, std::string& title, std::string& body, int target, bool splitBoth)
{
    if (target == kTargetTitle) {
        title = result;
    } else if (target == kTargetBody) {
        body = result;
    } else if (!splitBoth) {
        title = result;
        body = result;
    } else {
        // With splitBoth, "a,b\r\nc,d" gives title "a,b" and body "c,d"; without a CR LF the title
        // is emptied and the whole result goes to the body.
        const size_t lineBreak = result.find("\r\n");
        title = lineBreak == std::string::npos ? std::string() : result.substr(0, lineBreak);
        body = lineBreak == std::string::npos ? result : result.substr(lineBreak + 2);
    }
}

std::string CallKeywordService(const std::string& url, const std::string& headers, const std::string& field,
    size_t mostBytes, const std::string& list, const std::string& member, std::string& title, std::string& body,
    int target, std::string& lastAnswer)
{
    const std::string prepared
        = PrepareText(title, body, target, [](std::string_view plain) { return DeleteMatches(plain, "\\s"); });
    const std::string text(FirstBytes(prepared, mostBytes));
    http::HttpClient client;
    int encoding = 0;
    const std::string answer = client.RequestDirect(
        url, field + "=" + http::UrlEncode(text, true, false), &encoding, 0, {}, {}, {}, headers);
    text::JsonDoc json;
    json.Parse(answer);
    const std::string words = JoinWords(json, list, member);
    // With no words, lastAnswer gets the redacted answer, or the transport problem when nothing
    // came back, and the raw answer is still written back to title or body.
    if (words.empty()) {
        lastAnswer = text::RedactSecrets(answer.empty() ? http::LastTransportProblem() : answer);
        WriteBack(answer, title, body, target, false);
        return {};
    }
    lastAnswer.clear();
    WriteBack(words, title, body, target, false);
    return words;
}

} // namespace

std::string CallBaiduSegmentation(const std::string& appId, const std::string& apiKey, const std::string& secretKey,
    std::string& title, std::string& body, int target, std::string& lastAnswer)
{
    const std::string token = BaiduToken(appId, apiKey, secretKey);
    // Only characters in the CJK range, ASCII letters, digits, CR and LF survive the filter.
    const std::string cleaned = DeleteMatches(PrepareText(title, body, target), "[^\\u4e00-\\u9fa5a-zA-Z0-9\\r\\n]");
    std::string result;
    std::string answer;
    // Pieces go out in order and their words are joined with commas; the first answer without
    // items stops the loop, keeping the words from earlier pieces, and an empty piece would never
    // advance start.
    for (size_t start = 0; start < cleaned.size();) {
        const std::string_view piece = FirstBytes(std::string_view(cleaned).substr(start), kBaiduPieceBytes);
        // An empty piece would leave start unchanged, so it ends the loop.
        if (piece.empty())
            break;
        start += piece.size();
        http::HttpClient client;
        int encoding = 0;
        answer = client.RequestDirect(EndpointBase(Endpoint::kBaidu) + "/rpc/2.0/nlp/v1/lexer?access_token=" + token,
            "{\"text\":\"" + EscapeForJson(piece) + "\"}", &encoding, kBaiduTimeoutSeconds, {}, {}, {},
            "Content-Type: application/json");
        text::JsonDoc json;
        json.Parse(answer);
        const std::string words = JoinWords(json, "items", ".item");
        if (words.empty())
            break; // an answer without items ends the call
        if (!result.empty())
            result += ",";
        result += words;
    }
    if (!result.empty()) {
        lastAnswer.clear();
        // The service gives line breaks as the item backslash-n.
        for (const std::string_view item : {",\\n,", "\\n,", ",\\n", "\\n"})
            ReplaceAll(result, item, "\r\n");
    } else {
        // Only the last answer is reported, the one that ended the loop.
        lastAnswer = text::RedactSecrets(answer.empty() ? http::LastTransportProblem() : answer);
    }
    WriteBack(result, title, body, target, true);
    return result;
}

std::string CallIflytekKeywords(const std::string& appId, const std::string& apiKey, std::string& title,
    std::string& body, int target, std::string& lastAnswer)
{
    // One timestamp goes into both the X-CurTime header and the checksum, so the two always agree;
    // the checksum is the MD5 hex of API key, time and parameter.
    const std::string curTime = UnixTimeText();
    const std::string headers = "X-Appid: " + appId + "\r\nX-CurTime: " + curTime + "\r\nX-Param: "
        + std::string(kIflytekParam) + "\r\nX-CheckSum: " + Md5Hex(apiKey + curTime + std::string(kIflytekParam));
    return CallKeywordService(EndpointBase(Endpoint::kIflytek) + "/v1/ke", headers, "text", kIflytekBytes, "data.ke",
        ".word", title, body, target, lastAnswer);
}

std::string Call5118CoreWords(
    const std::string& apiKey, std::string& title, std::string& body, int target, std::string& lastAnswer)
{
    const std::string headers
        = "Authorization: " + apiKey + "\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8";
    return CallKeywordService(EndpointBase(Endpoint::k5118) + "/coreword", headers, "txt", kCoreWordBytes, "data", "",
        title, body, target, lastAnswer);
}

// Clearing the key makes the next BaiduToken call request a new token even for the same
// credentials.
void ForgetBaiduToken()
{
    BaiduTokenCache& cache = TokenCache();
    const std::lock_guard lock(cache.mutex);
    cache.key.clear();
    cache.token.clear();
}

std::string UnixTimeText()
{
    // Seconds since the epoch as decimal text, as the X-CurTime header carries it.
    return std::to_string(static_cast<long long>(std::time(nullptr)));
}

} // namespace kc::services
