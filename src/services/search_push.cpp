// The push requests of both engines and the settings that choose them.
#include "services/search_push.h"

#include "config/config_store.h"
#include "http/http_client.h"
#include "sites/site_config.h"
#include "text/json_doc.h"
#include "text/json_writer.h"
#include "text/literal.h"

#include <algorithm>
#include <cstdlib>

namespace kc::services {
namespace {

// The time limit of every push request and of the key file check.
constexpr int kPushTimeoutSeconds = 30;

// An unset variable and an empty one both give empty text, so an empty variable never replaces a
// default address.
std::string FromEnvironment(const char* name)
{
    const char* set = std::getenv(name);
    return set && *set ? std::string(set) : std::string();
}

int StatusOf(const std::string& headers)
{
    // "HTTP/1.1 200 OK": the number after the first blank.
    const size_t blank = headers.find(' ');
    // Without a blank, as with empty headers, the status is 0; text after the blank that is no
    // number also gives 0 through atoi.
    return blank == std::string::npos ? 0 : std::atoi(headers.c_str() + blank + 1);
}

// A JSON string as the scanner gives it (escapes as written): the escapes an address may carry undone.
std::string Unescape(std::string text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()
            && (text[i + 1] == '/' || text[i + 1] == '\\' || text[i + 1] == '"')) {
            out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string HostOf(std::string_view siteAddress)
{
    const size_t scheme = siteAddress.find("://");
    std::string_view host = scheme == std::string_view::npos ? siteAddress : siteAddress.substr(scheme + 3);
    return std::string(host.substr(0, host.find('/')));
}

// The line of a request that got no usable answer: the request layer's, or the status.
std::string NoAnswer(int status)
{
    // The request layer's own line comes first; the status fills the line only when that layer has
    // nothing to say.
    std::string line = http::LastTransportProblem();
    if (!line.empty())
        return line;
    return KC_TEXT("推送接口的回答无法识别（HTTP ") + std::to_string(status) + ")";
}

} // namespace

SearchPushDefaults LoadSearchPushDefaults(config::ConfigStore& store)
{
    // The store reads from the selected section, so the section is chosen before the reads and
    // stays selected afterwards.
    store.SelectSection(KC_TEXT("外调接口"));
    SearchPushDefaults defaults;
    defaults.rebuildSitemap = store.ReadBool(KC_TEXT("选择框更新站点地图"));
    defaults.baiduPush = store.ReadBool(KC_TEXT("选择框百度推送"));
    defaults.baiduToken = store.ReadText(KC_TEXT("编辑框百度推送Token"));
    defaults.indexNow = store.ReadBool(KC_TEXT("选择框IndexNow推送"));
    defaults.indexNowKey = store.ReadText(KC_TEXT("编辑框IndexNowKey"));
    defaults.indexNowEndpoint = store.ReadText(KC_TEXT("编辑框IndexNow接口"));
    return defaults;
}

SitePush PushOf(const sites::SiteConfig& site, const SearchPushDefaults& defaults)
{
    SitePush push;
    // Each site setting, when set, wins over the default. A push is on only when it is enabled and
    // its token or key is not empty. The IndexNow endpoint has no site setting.
    push.rebuildSitemap = site.rebuildSitemap.value_or(defaults.rebuildSitemap);
    push.baiduToken = site.baiduPushToken.value_or(defaults.baiduToken);
    push.baidu = site.baiduPush.value_or(defaults.baiduPush) && !push.baiduToken.empty();
    push.indexNowKey = site.indexNowKey.value_or(defaults.indexNowKey);
    push.indexNow = site.indexNowPush.value_or(defaults.indexNow) && !push.indexNowKey.empty();
    push.indexNowEndpoint = defaults.indexNowEndpoint;
    return push;
}

std::string SiteAddress(const sites::SiteConfig& site)
{
    // No trailing slash: callers append "/" and a path to it.
    return std::string(site.useHttps ? "https://" : "http://") + site.domain;
}

std::string BaiduPushUrl(std::string_view siteAddress, std::string_view token)
{
    std::string base = FromEnvironment("KC_BAIDU_PUSH_URL");
    if (base.empty())
        base = "http://data.zz.baidu.com/urls";
    // An environment variable can replace the push address; site and token are appended as given.
    return base + "?site=" + std::string(siteAddress) + "&token=" + std::string(token);
}

std::string IndexNowUrl(std::string_view configured)
{
    // The environment comes first, then the configured endpoint, then the public IndexNow address.
    std::string url = FromEnvironment("KC_INDEXNOW_URL");
    if (url.empty())
        url = configured.empty() ? "https://api.indexnow.org/indexnow" : std::string(configured);
    return url;
}

BaiduPushResult PushToBaidu(
    std::string_view siteAddress, std::string_view token, const std::vector<std::string>& addresses)
{
    BaiduPushResult result;
    // One request goes out per kBaiduBatch addresses, and result.addresses gets one entry per
    // address in input order. Once the quota has ended, later batches are not sent but marked as
    // quota ended.
    for (size_t start = 0; start < addresses.size(); start += kBaiduBatch) {
        const size_t end = std::min(addresses.size(), start + kBaiduBatch);
        if (result.quotaEnded) {
            for (size_t i = start; i < end; ++i)
                result.addresses.push_back({addresses[i], PushState::kQuotaEnded, KC_TEXT("今天的推送配额已用完")});
            continue;
        }
        std::string body;
        // The body is the batch's addresses in UTF-8, one per line.
        for (size_t i = start; i < end; ++i)
            body += text::ToUtf8(addresses[i]) + "\n";
        std::string headers;
        const std::string answer = http::HttpClient::WorkerRequest(BaiduPushUrl(siteAddress, token), true,
            "Content-Type: text/plain\r\n", body, {}, kPushTimeoutSeconds, &headers);
        text::JsonDoc json;
        const bool parsed = json.Parse(answer);
        const std::string error = parsed ? json.GetText("error") : std::string();
        // A reply that is not JSON fails with the transport or status line. JSON with an "error"
        // other than "0" refuses the whole batch with its message, and a message mentioning quota
        // also stops the later batches.
        if (!parsed || (!error.empty() && error != "0")) {
            std::string reason = parsed ? KC_TEXT("百度推送拒绝：") + text::FromUtf8(Unescape(json.GetText("message")))
                                        : NoAnswer(StatusOf(headers));
            PushState state = parsed ? PushState::kRefused : PushState::kFailed;
            if (parsed && json.GetText("message").find("quota") != std::string::npos) {
                result.quotaEnded = true;
                state = PushState::kQuotaEnded;
                reason = KC_TEXT("今天的推送配额已用完");
            }
            for (size_t i = start; i < end; ++i)
                result.addresses.push_back({addresses[i], state, reason});
            continue;
        }
        std::vector<std::pair<std::string, std::string>> refused;
        // The refused lists are read 1-based, as "not_valid.[1]"; their addresses come back in
        // UTF-8 and are compared in internal text with the ones sent.
        for (const auto& [list, why] :
            {std::pair{"not_same_site", "不是本站点的地址"}, std::pair{"not_valid", "地址无效"}}) {
            for (int i = 1; i <= json.Count(list); ++i)
                refused.emplace_back(
                    text::FromUtf8(Unescape(json.GetText(std::string(list) + ".[" + std::to_string(i) + "]"))),
                    KC_TEXT("百度推送拒绝：") + text::FromUtf8(why));
        }
        const std::string remain = json.GetText("remain");
        // A missing "remain" leaves result.remain as it was. A remain of 0 marks the quota as
        // ended for the rest of this batch and all later ones.
        if (!remain.empty())
            result.remain = std::atoll(remain.c_str());
        if (result.remain == 0)
            result.quotaEnded = true;
        // Baidu counts what it took ("success") without naming them; it takes them in the order sent until the day's
        // quota runs out. So the first "success" of those it did not refuse are taken, and the rest wait for another
        // push; an answer without the count takes none.
        const std::string success = json.GetText("success");
        int64_t takenLeft = success.empty() ? 0 : std::max<int64_t>(0, std::atoll(success.c_str()));
        // For example, with 5 sent, 1 refused and "success" 3, the refused address keeps its
        // reason and the first 3 others are taken. The last is quota ended if the quota ran out,
        // otherwise failed with the count Baidu gave.
        for (size_t i = start; i < end; ++i) {
            const auto found = std::find_if(
                refused.begin(), refused.end(), [&](const auto& entry) { return entry.first == addresses[i]; });
            if (found != refused.end()) {
                result.addresses.push_back({addresses[i], PushState::kRefused, found->second});
            } else if (takenLeft > 0) {
                --takenLeft;
                result.addresses.push_back({addresses[i], PushState::kTaken, {}});
            } else if (result.quotaEnded) {
                result.addresses.push_back({addresses[i], PushState::kQuotaEnded, KC_TEXT("今天的推送配额已用完")});
            } else {
                result.addresses.push_back({addresses[i], PushState::kFailed,
                    success.empty() ? KC_TEXT("百度的回答没有说收下了几个地址")
                                    : KC_TEXT("百度只收下了 ") + success + KC_TEXT(" 个地址")});
            }
        }
    }
    return result;
}

IndexNowResult PushToIndexNow(std::string_view endpoint, std::string_view siteAddress, std::string_view key,
    const std::vector<std::string>& addresses)
{
    IndexNowResult result;
    const std::string host = HostOf(siteAddress);
    // One JSON request goes out per kIndexNowBatch addresses, naming the host, the key and the
    // key's file at the site's root. The answer body is ignored: the status alone decides the
    // state of every address in the batch.
    for (size_t start = 0; start < addresses.size(); start += kIndexNowBatch) {
        const size_t end = std::min(addresses.size(), start + kIndexNowBatch);
        text::JsonWriter json;
        json.BeginObject().Key("host").String(host).Key("key").String(key);
        json.Key("keyLocation").String(std::string(siteAddress) + "/" + std::string(key) + ".txt");
        json.Key("urlList").BeginArray();
        for (size_t i = start; i < end; ++i)
            json.String(text::ToUtf8(addresses[i]));
        json.EndArray().EndObject();
        std::string headers;
        http::HttpClient::WorkerRequest(IndexNowUrl(endpoint), true,
            "Content-Type: application/json; charset=utf-8\r\n", json.Text(), {}, kPushTimeoutSeconds, &headers);
        // No headers means no status: 0 falls to the default case and fails with the transport
        // line.
        const int status = headers.empty() ? 0 : StatusOf(headers);
        // Statuses 400, 403 and 422 keep this state and only set their reason.
        PushState state = PushState::kRefused;
        std::string reason;
        switch (status) {
        case 200:
        case 202:
            state = PushState::kTaken;
            break;
        case 400:
            reason = KC_TEXT("IndexNow 拒绝：请求格式不对（400）");
            break;
        case 403:
            reason = KC_TEXT("IndexNow 拒绝：密钥无效（403），密钥文件不在或内容不对");
            break;
        case 422:
            reason = KC_TEXT("IndexNow 拒绝：地址不属于这个网站，或密钥与网站不符（422）");
            break;
        case 429:
            // A 429 flags the result for a later retry, yet the remaining batches are still sent.
            state = PushState::kRetryLater;
            reason = KC_TEXT("IndexNow：请求太多（429），稍后再推");
            result.retryLater = true;
            break;
        default:
            state = PushState::kFailed;
            reason = NoAnswer(status);
            break;
        }
        for (size_t i = start; i < end; ++i)
            result.addresses.push_back({addresses[i], state, reason});
    }
    return result;
}

bool ValidIndexNowKey(std::string_view key)
{
    // Only ASCII letters, digits and hyphens are allowed, 8 to 128 of them; a 7-character key or
    // one with an underscore fails.
    if (key.size() < 8 || key.size() > 128)
        return false;
    for (const char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string CheckIndexNowKeyFile(std::string_view siteAddress, std::string_view key)
{
    const std::string url = std::string(siteAddress) + "/" + std::string(key) + ".txt";
    // An invalid key fails before any request goes out.
    if (!ValidIndexNowKey(key))
        return KC_TEXT("IndexNow 密钥无效：它要 8 到 128 个字母、数字或减号");
    std::string headers;
    std::string answer = http::HttpClient::WorkerRequest(url, false, {}, {}, {}, kPushTimeoutSeconds, &headers);
    // Trailing CR, LF and spaces are trimmed, so a key file saved with a final line break still
    // matches; the status must be 200 and the rest exactly the key.
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' '))
        answer.pop_back();
    if (StatusOf(headers) == 200 && answer == key)
        return {};
    // The key is a secret like the others: the line names it by its first and last characters only.
    const std::string shortKey = ShortenedKey(key);
    return KC_TEXT("IndexNow 的密钥文件不对：请把名为“密钥.txt”、只含密钥的文件（密钥 ") + shortKey
        + KC_TEXT("，见“外调接口”的 IndexNow 密钥）放到网站根目录，使 ") + std::string(siteAddress) + "/" + shortKey
        + KC_TEXT(".txt 能打开并只显示密钥；本次不推送 IndexNow");
}

std::string ShortenedKey(std::string_view key)
{
    // Keys under 8 characters show nothing of themselves; otherwise the first 3 and last 2
    // characters remain, so "abcdefgh12" gives "abc…12". Keys that reach here from the key file
    // check have passed ValidIndexNowKey, so they are at least 8 long.
    if (key.size() < 8)
        return "***";
    return std::string(key.substr(0, 3)) + KC_TEXT("…") + std::string(key.substr(key.size() - 2));
}

} // namespace kc::services
