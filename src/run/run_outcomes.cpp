// The short reasons of failures.
#include "run/run_outcomes.h"

#include "http/http_client.h"
#include "text/literal.h"

#include <algorithm>

namespace kc::run {

FailureReason ReasonOf(
    const backend::BackEnd& backEnd, const std::string& answer, const std::string& title, bool unsettled)
{
    if (unsettled) {
        const std::string line = KC_TEXT("无法确认文章是否已在网站上");
        return {line, line};
    }
    if (answer.empty()) {
        // The request layer's line for the last request that got no answer: "没有收到网站的回答：<why>：<url>".
        std::string line = http::LastTransportProblem();
        if (line.empty())
            line = KC_TEXT("没有收到网站的回答");
        const size_t url = line.rfind(KC_TEXT("：") + "http");
        return {line, url == std::string::npos ? line : line.substr(0, url)};
    }
    const std::string message = backEnd.MessageOf(answer);
    if (!message.empty()) {
        // "文章 X 已经存在" of every article is one reason.
        std::string group = message;
        if (!title.empty()) {
            const size_t at = group.find(title);
            if (at != std::string::npos)
                group.replace(at, title.size(), "...");
        }
        return {message, group};
    }
    const std::string line = KC_TEXT("网站的回答不是它的提示页（出错页或看不懂的内容）");
    return {line, line};
}

int64_t MedianMs(std::vector<int64_t> times)
{
    if (times.empty())
        return -1;
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle;
}

} // namespace kc::run
