// The outside services that condense a title or a body into words: Baidu's lexical analysis, iFlytek's
// keyword extraction and 5118's core words. Each sends the chosen part, joins the words it gets with
// commas, writes the result back into the title, the body or both, and returns it.
#pragma once

#include <string>

namespace kc::services {

// What a call works on and what its result replaces.
enum ServiceTarget : int { kTargetTitle = 0, kTargetBody = 1, kTargetBoth = 2 };

// Each returns the words joined by ",", or empty text when the call failed; lastAnswer is then the raw
// answer of the service (empty when no answer came), and empty after a success. Every request goes
// through a client of the call's own, so calls may run on several threads at once.
std::string CallBaiduSegmentation(const std::string& appId, const std::string& apiKey, const std::string& secretKey,
    std::string& title, std::string& body, int target, std::string& lastAnswer);
std::string CallIflytekKeywords(const std::string& appId, const std::string& apiKey, std::string& title,
    std::string& body, int target, std::string& lastAnswer);
std::string Call5118CoreWords(
    const std::string& apiKey, std::string& title, std::string& body, int target, std::string& lastAnswer);

// Forgets the Baidu token the process holds (tests).
void ForgetBaiduToken();

// The whole seconds since 1970-01-01 00:00:00 UTC, as decimal text.
std::string UnixTimeText();

} // namespace kc::services
