// Telling search engines of new article addresses: Baidu's link push (普通收录) and IndexNow, with the settings
// that choose them for a site, and the check of IndexNow's key file.
//
// Addresses: Baidu's push interface is http://data.zz.baidu.com/urls?site=<site>&token=<token>, IndexNow's the
// shared https://api.indexnow.org/indexnow unless the settings name another. For a test's fake or a mirror,
// KC_BAIDU_PUSH_URL replaces http://data.zz.baidu.com/urls (the query is kept) and KC_INDEXNOW_URL replaces the
// IndexNow endpoint, whatever the settings say.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kc::config {
class ConfigStore;
} // namespace kc::config

namespace kc::sites {
struct SiteConfig;
} // namespace kc::sites

namespace kc::services {

// The search-engine settings of the service settings window (section "外调接口"): the defaults of every site.
struct SearchPushDefaults {
    bool rebuildSitemap = false; // 选择框更新站点地图
    bool baiduPush = false; // 选择框百度推送
    std::string baiduToken; // 编辑框百度推送Token
    bool indexNow = false; // 选择框IndexNow推送
    std::string indexNowKey; // 编辑框IndexNowKey
    std::string indexNowEndpoint; // 编辑框IndexNow接口; empty: the shared endpoint
};
SearchPushDefaults LoadSearchPushDefaults(config::ConfigStore& store);

// What one site does: its own choices where its section holds them, else the defaults.
struct SitePush {
    bool rebuildSitemap = false;
    bool baidu = false; // with a token
    std::string baiduToken;
    bool indexNow = false; // with a key
    std::string indexNowKey;
    std::string indexNowEndpoint;
    bool Any() const { return rebuildSitemap || baidu || indexNow; }
    bool AnyEngine() const { return baidu || indexNow; }
};
SitePush PushOf(const sites::SiteConfig& site, const SearchPushDefaults& defaults);

// The site's address with its scheme ("https://shop.example"), as both engines name a site.
std::string SiteAddress(const sites::SiteConfig& site);

// What became of one address.
enum class PushState : int {
    kTaken = 1, // the engine took it
    kRefused = 2, // the engine refused it (not of the site, not valid, a bad key, …)
    kQuotaEnded = 3, // not sent: the day's quota ran out
    kFailed = 4, // no usable answer: try again another time
    kRetryLater = 5, // too many requests: try once more later
};

struct AddressPush {
    std::string address; // internal text
    PushState state = PushState::kFailed;
    std::string reason; // internal text, for anything but kTaken
};

// Most addresses one request of each engine takes.
inline constexpr size_t kBaiduBatch = 2000;
inline constexpr size_t kIndexNowBatch = 10000;

struct BaiduPushResult {
    std::vector<AddressPush> addresses; // every address given, in order
    bool quotaEnded = false; // the day's quota is used up: nothing more for this site today
    int64_t remain = -1; // the quota left after the last answer; -1 when no answer told
};
// Pushes the addresses (at most kBaiduBatch a request) for siteAddress with its token; stops when the day's quota
// is used up.
BaiduPushResult PushToBaidu(
    std::string_view siteAddress, std::string_view token, const std::vector<std::string>& addresses);

struct IndexNowResult {
    std::vector<AddressPush> addresses;
    bool retryLater = false; // some were answered "too many requests"
};
// Pushes the addresses (at most kIndexNowBatch a request) of host with its key to the endpoint (empty: the shared
// one); keyLocation may be empty (the key file at the site's root).
IndexNowResult PushToIndexNow(std::string_view endpoint, std::string_view siteAddress, std::string_view key,
    const std::vector<std::string>& addresses);

// True for a key of 8 to 128 characters of a-z, A-Z, 0-9 and "-".
bool ValidIndexNowKey(std::string_view key);

// The key file IndexNow checks: <site>/<key>.txt holding the key. Empty text when it is there and right, else one
// line (internal text) saying what file to put where, the key shortened (ShortenedKey).
std::string CheckIndexNowKeyFile(std::string_view siteAddress, std::string_view key);

// A key as lines may show it: its first three and last two characters ("abc…yz"); "***" for one under 8.
std::string ShortenedKey(std::string_view key);

// The endpoints as they are used (environment first, then the setting, then the default).
std::string BaiduPushUrl(std::string_view siteAddress, std::string_view token);
std::string IndexNowUrl(std::string_view configured);

} // namespace kc::services
