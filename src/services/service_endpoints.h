// Where the outside services answer. Each service's address (scheme, host and port) is its public one
// unless an environment variable names another, for a proxy, a mirror or a test's fake:
//   KC_BAIDU_AIP_URL   (default https://aip.baidubce.com)   token and lexical analysis
//   KC_IFLYTEK_URL     (default https://ltpapi.xfyun.cn)    keyword extraction
//   KC_5118_URL        (default http://apis.5118.com)       core words and smart rewrite
// Only the paths and forms of the requests are fixed.
#pragma once

#include <string>

namespace kc::services {

enum class Endpoint { kBaidu, kIflytek, k5118 };

// The address without a trailing slash, read at each call.
std::string EndpointBase(Endpoint endpoint);

} // namespace kc::services
