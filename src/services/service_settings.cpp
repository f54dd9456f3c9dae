// Service settings from the store, and the dispatch to one service.
#include "services/service_settings.h"

#include "config/config_store.h"
#include "text/literal.h"

#include <cmath>

namespace kc::services {
namespace {

// The combined button is checked before the body one, so if both were saved as true the result is
// kTargetBoth; with neither set the target falls back to the title. For group "5118" the first key
// read is "单选框5118标题内容".
int Target(config::ConfigStore& store, const char* group)
{
    // The group's radio buttons: "标题", "内容", "标题内容".
    const std::string prefix = KC_TEXT("单选框") + std::string(group);
    if (store.ReadBool(prefix + KC_TEXT("标题内容"), false))
        return kTargetBoth;
    if (store.ReadBool(prefix + KC_TEXT("内容"), false))
        return kTargetBody;
    return kTargetTitle;
}

} // namespace

ServiceSettings LoadServiceSettings(config::ConfigStore& store)
{
    // The section is selected first because every read below goes to the selected section.
    store.SelectSection(KC_TEXT("外调接口"));
    ServiceSettings settings;
    settings.rewrite.apiKey = store.ReadText(KC_TEXT("编辑框5118智能原创APIKey"));
    // Missing values keep these defaults: the title is rewritten, failures do not skip, and the
    // limit text is "5000".
    settings.rewrite.rewriteTitle = store.ReadBool(KC_TEXT("选择框同时伪原创标题"), true);
    settings.skipOnFailure = store.ReadBool(KC_TEXT("选择框失败跳过更新"), false);
    settings.pictureNetworks = store.ReadText(KC_TEXT("编辑框图片允许网段"));
    settings.rewrite.lengthLimit = LengthLimitFromText(store.ReadText(KC_TEXT("编辑框超出字数"), "5000"));
    // Cutting is checked first, then keeping the rest, whose missing value counts as true; with
    // neither stored the rest is kept, and only an explicitly false keep button gives kSendWhole.
    if (store.ReadBool(KC_TEXT("单选框超出截断"), false))
        settings.rewrite.overLength = kCutToLimit;
    else if (store.ReadBool(KC_TEXT("单选框超出保留"), true))
        settings.rewrite.overLength = kKeepRestUnrewritten;
    else
        settings.rewrite.overLength = kSendWhole;
    return settings;
}

int LengthLimitFromText(std::string_view text)
{
    const double limit = config::ParseNumber(text);
    // NaN, infinity, a negative value or 1e9 and above all give 5000; any other value is truncated
    // toward zero, so "3000.9" gives 3000 and "-1" gives 5000.
    return std::isfinite(limit) && limit >= 0 && limit < 1e9 ? static_cast<int>(limit) : 5000;
}

ServiceCredentials LoadServiceCredentials(config::ConfigStore& store)
{
    ServiceCredentials credentials;
    credentials.settings = LoadServiceSettings(store);
    // The section is selected again so the reads below do not depend on what LoadServiceSettings
    // left selected.
    store.SelectSection(KC_TEXT("外调接口"));
    credentials.baiduAppId = store.ReadText(KC_TEXT("编辑框百度分词APPID"));
    credentials.baiduApiKey = store.ReadText(KC_TEXT("编辑框百度分词APIKey"));
    credentials.baiduSecretKey = store.ReadText(KC_TEXT("编辑框百度分词SecretKey"));
    credentials.baiduTarget = Target(store, "\xB0\xD9\xB6\xC8" /* 百度 */);
    credentials.iflytekAppId = store.ReadText(KC_TEXT("编辑框讯飞分词APPID"));
    credentials.iflytekApiKey = store.ReadText(KC_TEXT("编辑框讯飞分词APIKey"));
    credentials.iflytekTarget = Target(store, "\xD1\xB6\xB7\xC9" /* 讯飞 */);
    credentials.coreWordsApiKey = store.ReadText(KC_TEXT("编辑框5118分词APIKey"));
    credentials.coreWordsTarget = Target(store, "5118");
    return credentials;
}

std::string ServiceFolderName(TextService service)
{
    // kRewrite breaks out of the switch to the final return, which also covers any value outside
    // the enumerators.
    switch (service) {
    case TextService::kBaidu:
        return KC_TEXT("百度分词");
    case TextService::kIflytek:
        return KC_TEXT("讯飞分词");
    case TextService::kCoreWords:
        return KC_TEXT("5118分词");
    case TextService::kRewrite:
        break;
    }
    return KC_TEXT("5118智能原创");
}

std::string RunTextService(TextService service, const ServiceCredentials& credentials, std::string& title,
    std::string& body, std::string& lastAnswer)
{
    // As in ServiceFolderName, kRewrite and any unlisted value reach the rewrite call after the
    // switch.
    switch (service) {
    case TextService::kBaidu:
        return CallBaiduSegmentation(credentials.baiduAppId, credentials.baiduApiKey, credentials.baiduSecretKey, title,
            body, credentials.baiduTarget, lastAnswer);
    case TextService::kIflytek:
        return CallIflytekKeywords(
            credentials.iflytekAppId, credentials.iflytekApiKey, title, body, credentials.iflytekTarget, lastAnswer);
    case TextService::kCoreWords:
        return Call5118CoreWords(credentials.coreWordsApiKey, title, body, credentials.coreWordsTarget, lastAnswer);
    case TextService::kRewrite:
        break;
    }
    return Call5118Rewrite(credentials.settings.rewrite, title, body, lastAnswer);
}

} // namespace kc::services
