// Endpoint addresses from the environment, or the services' own.
#include "services/service_endpoints.h"

#include <cstdlib>

namespace kc::services {

// The environment variable wins when it is set and non-empty, else the public address; kBaidu and
// kIflytek replace the 5118 pair, which serves every other value.
std::string EndpointBase(Endpoint endpoint)
{
    const char* variable = "KC_5118_URL";
    const char* fallback = "http://apis.5118.com";
    if (endpoint == Endpoint::kBaidu) {
        variable = "KC_BAIDU_AIP_URL";
        fallback = "https://aip.baidubce.com";
    } else if (endpoint == Endpoint::kIflytek) {
        variable = "KC_IFLYTEK_URL";
        fallback = "https://ltpapi.xfyun.cn";
    }
    const char* set = std::getenv(variable);
    std::string base = set && *set ? set : fallback;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

} // namespace kc::services
