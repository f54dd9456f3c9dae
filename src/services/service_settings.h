// The outside services' settings as the service settings window keeps them (section "外调接口"), and one
// call of a chosen service with them: the window's preview, its batch and the rewrite command share it.
#pragma once

#include "services/rewrite_service.h"
#include "services/text_services.h"

#include <string>
#include <string_view>

namespace kc::config {
class ConfigStore;
} // namespace kc::config

namespace kc::services {

// The rewrite settings the runs use.
struct ServiceSettings {
    RewriteOptions rewrite;
    bool skipOnFailure = false;
    // The networks besides the public ones that articles' remote pictures may be fetched from, as the box
    // "编辑框图片允许网段" holds them ("192.168.1.0/24, 10.0.0.5"); empty: public addresses only.
    std::string pictureNetworks;
};

// Every service's credentials and choices.
struct ServiceCredentials {
    std::string baiduAppId;
    std::string baiduApiKey;
    std::string baiduSecretKey;
    int baiduTarget = kTargetTitle;
    std::string iflytekAppId;
    std::string iflytekApiKey;
    int iflytekTarget = kTargetTitle;
    std::string coreWordsApiKey;
    int coreWordsTarget = kTargetTitle;
    ServiceSettings settings;
};

// Reads section "外调接口" of the store (the controls' saved states); what is missing keeps its default.
ServiceSettings LoadServiceSettings(config::ConfigStore& store);
ServiceCredentials LoadServiceCredentials(config::ConfigStore& store);
// The length limit from the text of the box "编辑框超出字数": its leading number (0 when it has none), 5000
// when that is negative or past any sensible length.
int LengthLimitFromText(std::string_view text);

enum class TextService { kBaidu, kIflytek, kCoreWords, kRewrite };

// The folder a batch writes a service's results into: "百度分词", "讯飞分词", "5118分词", "5118智能原创".
std::string ServiceFolderName(TextService service);

// Runs one service on title and body with the given settings; the service's result text, empty on failure
// (lastAnswer then holds its answer).
std::string RunTextService(TextService service, const ServiceCredentials& credentials, std::string& title,
    std::string& body, std::string& lastAnswer);

} // namespace kc::services
