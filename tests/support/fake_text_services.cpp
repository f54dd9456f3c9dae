// The scripted answers of the fake text services.
#include "support/fake_text_services.h"

#include "text/literal.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>

namespace kc::test {
namespace {

// Decodes %XX hex escapes and turns '+' into a space, as in form bodies; a '%' too near the end to
// hold two digits is copied as it is.
std::string PercentDecode(std::string_view text)
{
    std::string out;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '%' && k + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(k + 1, 2)), nullptr, 16));
            k += 2;
        } else {
            out += text[k] == '+' ? ' ' : text[k];
        }
    }
    return out;
}

// The value of a form field of a body.
std::string Field(std::string_view body, std::string_view name)
{
    const std::string key = std::string(name) + "=";
    // The field is found either at the body's start or right after an '&', so a name that only
    // ends another field's name does not match; at then skips the key and, when present, the '&'.
    // For "a=1&client_id=x%20y", at lands on "x%20y" and the result is "x y".
    size_t at = body.rfind(key, 0) == 0 ? 0 : body.find("&" + key);
    if (at == std::string_view::npos)
        return {};
    at += at == 0 ? key.size() : key.size() + 1;
    const size_t end = body.find('&', at);
    return PercentDecode(body.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

std::string JsonString(std::string_view utf8)
{
    std::string out = "\"";
    for (const char c : utf8) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Md5Hex(const std::string& bytes)
{
    // Lowercase hex of the MD5 digest, two characters per byte, high nibble first.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    static const char* const kHex = "0123456789abcdef";
    for (unsigned int k = 0; k < length; ++k) {
        hex += kHex[digest[k] >> 4];
        hex += kHex[digest[k] & 0x0F];
    }
    return hex;
}

FakeAnswer Json(std::string body)
{
    return FakeAnswer::Text(std::move(body)).WithHeader("Content-Type", "application/json; charset=utf-8");
}

} // namespace

FakeTextServices::FakeTextServices()
{
    Serve("/oauth/2.0/token", [this](const RecordedRequest& request) {
        // A token is issued only for the configured key and secret; each success increments
        // tokensIssued, and the token's text carries that count.
        if (Field(request.body, "client_id") != baiduApiKey || Field(request.body, "client_secret") != baiduSecretKey)
            return Json("{\"error\":\"invalid_client\",\"error_description\":\"unknown client id\"}");
        return Json("{\"access_token\":\"token-" + std::to_string(++tokensIssued) + "\",\"expires_in\":2592000}");
    });
    // The text is read out of the body by position: the 9 characters of the {"text":" prefix and
    // the 2 of the closing quote and brace are cut off before the GBK bytes are converted.
    Serve("/rpc/2.0/nlp/v1/lexer", [this](const RecordedRequest& request) {
        // Only the most recent token is accepted: once a second one is issued, token-1 is refused
        // with error 110, and before any is issued every call is refused.
        if (request.query != "access_token=token-" + std::to_string(tokensIssued.load()) || tokensIssued == 0)
            return Json("{\"error_code\":110,\"error_msg\":\"Access token invalid or no longer valid\"}");
        // The body is {"text":"..."} in GBK, line breaks as backslash-n.
        const std::string text = kc::text::ToUtf8(request.body.substr(9, request.body.size() - 11));
        std::string items;
        size_t start = 0;
        // Each non-empty segment between two-character backslash-n escapes becomes an item, and
        // each escape its own newline item, so "a\nb" answers items a, newline, b; an empty text
        // answers no items.
        while (true) {
            const size_t lineBreak = text.find("\\n", start);
            const std::string line
                = text.substr(start, lineBreak == std::string::npos ? std::string::npos : lineBreak - start);
            if (!line.empty())
                items += (items.empty() ? "" : ",") + std::string("{\"item\":") + JsonString(line) + "}";
            if (lineBreak == std::string::npos)
                break;
            items += std::string(items.empty() ? "" : ",") + "{\"item\":\"\\n\"}";
            start = lineBreak + 2;
        }
        return Json("{\"log_id\":1,\"text\":\"\",\"items\":[" + items + "]}");
    });
    Serve("/v1/ke", [this](const RecordedRequest& request) {
        const std::string param = request.Header("X-Param");
        // The checksum must be the MD5 of the API key, X-CurTime and X-Param joined in that order;
        // a mismatch answers code 10105, a match the same two keywords.
        const std::string expected = Md5Hex(iflytekApiKey + request.Header("X-CurTime") + param);
        if (request.Header("X-CheckSum") != expected)
            return Json(
                "{\"code\":\"10105\",\"data\":\"\",\"desc\":\"illegal access|illegal client_ip\",\"sid\":\"s1\"}");
        return Json("{\"code\":\"0\",\"data\":{\"ke\":[{\"score\":\"0.9\",\"word\":\"中国\"},{\"score\":\"0.5\","
                    "\"word\":\"人民\"}]},\"desc\":\"success\",\"sid\":\"s2\"}");
    });
    Serve("/coreword", [this](const RecordedRequest& request) {
        if (request.Header("Authorization") != key5118)
            return Json("{\"errcode\":\"100102\",\"errmsg\":\"key error\",\"data\":null}");
        return Json("{\"errcode\":\"0\",\"errmsg\":\"\",\"data\":[\"核心\",\"词语\"]}");
    });
    Serve("/wyc/akey", [this](const RecordedRequest& request) {
        if (request.Header("Authorization") != key5118)
            return Json("{\"errcode\":\"100102\",\"errmsg\":\"key error\",\"data\":\"\"}");
        // The rewrite prefixes the text with 改, turns each CR LF into an escaped newline and
        // escapes quotes, so the answer reads as the input marked changed.
        std::string text = Field(request.body, "txt");
        std::string data = "改";
        for (size_t k = 0; k < text.size(); ++k) {
            if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
                data += "\\n";
                ++k;
            } else if (text[k] == '"') {
                data += "\\\"";
            } else {
                data += text[k];
            }
        }
        // With rewriteDropsPlaceholder set, the first {X} in the rewritten text is removed, so a
        // test can see a placeholder lost.
        if (rewriteDropsPlaceholder) {
            const size_t at = data.find("{X}");
            if (at != std::string::npos)
                data.erase(at, 3);
        }
        return Json("{\"errcode\":\"0\",\"errmsg\":\"\",\"data\":\"" + data + "\"}");
    });
    setenv("KC_BAIDU_AIP_URL", m_server.BaseUrl().c_str(), 1);
    setenv("KC_IFLYTEK_URL", m_server.BaseUrl().c_str(), 1);
    setenv("KC_5118_URL", m_server.BaseUrl().c_str(), 1);
}

FakeTextServices::~FakeTextServices()
{
    unsetenv("KC_BAIDU_AIP_URL");
    unsetenv("KC_IFLYTEK_URL");
    unsetenv("KC_5118_URL");
}

void FakeTextServices::Serve(const std::string& path, FakeScript script)
{
    // Each script is wrapped so its answer carries the delay read from answerDelayMs at each
    // request, so a change applies to later requests without registering again.
    m_server.On(path, [this, script = std::move(script)](const RecordedRequest& request) {
        return script(request).WithDelay(std::chrono::milliseconds(answerDelayMs.load()));
    });
}

std::vector<RecordedRequest> FakeTextServices::RequestsTo(const std::string& path) const
{
    std::vector<RecordedRequest> requests;
    // Keeps recorded requests whose path equals the given one exactly; the query is not compared.
    for (RecordedRequest& request : m_server.Requests()) {
        if (request.path == path)
            requests.push_back(std::move(request));
    }
    return requests;
}

} // namespace kc::test
