// The rewrite request and the putting back of title, tail and tags.
#include "services/rewrite_service.h"

#include "http/answer_decoding.h"
#include "http/form_codec.h"
#include "http/http_client.h"
#include "services/service_endpoints.h"
#include "text/char_helpers.h"
#include "text/json_doc.h"
#include "text/literal.h"
#include "text/redaction.h"
#include "text/tag_shield.h"

namespace kc::services {
namespace {

// Each tag of the body stands as this text in what is sent; counting it afterwards shows whether
// the answer kept every tag.
constexpr std::string_view kPlaceholder = "{X}";
// This is the CharCount, CharLeft and CharRight mode under which CR and LF each count as one
// character, matching how lengthLimit is measured.
constexpr int kCountEveryLineBreakChar = 2;

size_t Placeholders(std::string_view text)
{
    size_t count = 0;
    for (size_t at = text.find(kPlaceholder); at != std::string_view::npos; at = text.find(kPlaceholder, at + 1))
        ++count;
    return count;
}

} // namespace

std::string Call5118Rewrite(const RewriteOptions& options, std::string& title, std::string& body,
    std::string& lastAnswer, int site, const RewriteLog& log)
{
    const auto Log = [&](const std::string& line) {
        if (site >= 1 && log)
            log(line, site);
    };
    Log(KC_TEXT("正在调用5118智能原创..") + title);
    const std::string headers
        = "Authorization: " + options.apiKey + "\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8";

    // Kept so that a failure can hand the body back exactly as it came in.
    const std::string originalBody = body;
    text::TagShield shield;
    // The shield remembers the tags it replaced, and only the same shield can restore them, so it
    // lives for the whole call.
    const std::string shielded = shield.Protect(body, kPlaceholder);
    std::string sent = options.rewriteTitle ? title + "\r\n" + shielded : shielded;
    std::string tail;
    const int limit = std::max(0, options.lengthLimit);
    // With limit 5000 and 5200 characters to send, only the first 5000 go out. Under
    // kKeepRestUnrewritten the last 200 wait in tail, unsent, and are appended to the answer;
    // under kCutToLimit they are dropped.
    if (options.overLength != kSendWhole) {
        const int characters = text::CharCount(sent, kCountEveryLineBreakChar);
        if (characters > limit) {
            if (options.overLength == kKeepRestUnrewritten)
                tail = text::CharRight(sent, characters - limit, kCountEveryLineBreakChar);
            sent = text::CharLeft(sent, limit, kCountEveryLineBreakChar);
        }
    }

    http::HttpClient client;
    int encoding = 0;
    lastAnswer = client.RequestDirect(EndpointBase(Endpoint::k5118) + "/wyc/akey",
        "txt=" + http::UrlEncode(sent, true, false), &encoding, 0, {}, {}, {}, headers);
    text::JsonDoc json;
    json.Parse(lastAnswer);
    // Only errcode "0" yields text; any other answer, or none at all, leaves it empty and the call
    // fails.
    const std::string rewritten = json.GetText("errcode") == "0" ? json.GetText("data") : std::string();

    std::string newTitle = title;
    std::string newBody;
    bool ok = !rewritten.empty();
    if (ok) {
        std::string remainder = rewritten;
        if (options.rewriteTitle) {
            // The data still holds its escapes, so the title ends at the first escaped line break
            // (the two characters backslash and n) and the body starts after them; each part is
            // then unescaped on its own.
            const size_t lineBreak = rewritten.find("\\n");
            newTitle = http::UnescapeScriptText(rewritten.substr(0, lineBreak == std::string::npos ? 0 : lineBreak));
            remainder = lineBreak == std::string::npos ? rewritten : rewritten.substr(lineBreak + 2);
        }
        newBody = http::UnescapeScriptText(remainder) + tail;
        // Every tag sent must come back once: a dropped or added placeholder would lose or misplace markup.
        ok = Placeholders(newBody) + Placeholders(newTitle) == Placeholders(sent) + Placeholders(tail);
    }
    if (!ok) {
        // No answer at all: the line says why (refused, not resolved, timed out) instead of nothing.
        if (lastAnswer.empty())
            lastAnswer = http::LastTransportProblem();
        // The answer goes to the log and to the caller's screens: never with a key in it.
        lastAnswer = text::RedactSecrets(lastAnswer);
        Log(KC_TEXT("无法调用5118智能原创：") + lastAnswer);
        body = originalBody;
        return {};
    }
    lastAnswer.clear();
    title = newTitle;
    body = shield.Restore(newBody);
    Log(KC_TEXT("成功调用5118智能原创：") + title);
    return title + "\r\n" + body;
}

} // namespace kc::services
