// 5118's smart rewrite: the body (and, when asked, the title) come back reworded. Tags never reach the
// service: they wait behind "{X}" placeholders and are put back afterwards.
#pragma once

#include <functional>
#include <string>

namespace kc::services {

// How a text above the length limit is sent: whole, cut to the limit, or cut with the rest kept unrewritten.
enum OverLength : int { kSendWhole = 0, kCutToLimit = 1, kKeepRestUnrewritten = 2 };

struct RewriteOptions {
    std::string apiKey;
    bool rewriteTitle = true;
    int lengthLimit = 5000; // characters, CR and LF each counting one
    int overLength = kKeepRestUnrewritten;
};

// A run log line for site (1 and up); the call writes none for site 0.
using RewriteLog = std::function<void(const std::string& line, int site)>;

// On success the new title, CR LF and the new body; title and body hold them. On failure empty text: the
// title is unchanged, the body is its input again, and lastAnswer holds the service's answer. An answer
// whose placeholders do not match the tags sent is a failure too: the article would lose or garble its
// markup. Each call has a client of its own; calls may run on several threads at once.
std::string Call5118Rewrite(const RewriteOptions& options, std::string& title, std::string& body,
    std::string& lastAnswer, int site = 0, const RewriteLog& log = {});

} // namespace kc::services
