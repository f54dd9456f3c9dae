// What the search engines were told of the published articles, and the shops' sitemap rebuilds: so that an
// address is pushed once, one that failed is pushed again later, and a site whose daily quota ran out is left
// alone until the next day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kc::records {

class RunDatabase;

enum class Engine : int { kBaidu = 1, kIndexNow = 2 };

// The push state of an address (the values of services::PushState): 1 taken, 2 refused, 3 quota ended, 4 failed,
// 5 to try again later.
inline constexpr int kPushTaken = 1;

struct PublishedAddress {
    int64_t attemptId = 0;
    std::string address; // internal text
};

// The published (or recovered) articles of a site (its address and user) started at sinceMs or later, oldest
// first, that the engine has not taken yet (with all, every one).
std::vector<PublishedAddress> AddressesToPush(RunDatabase& database, std::string_view domain, std::string_view user,
    Engine engine, int64_t sinceMs, bool all = false);

// Keeps one address's push result, replacing an earlier one of the engine; written with the next commit (the reads
// below write what waits first).
bool RecordPush(
    RunDatabase& database, int64_t attemptId, Engine engine, int state, std::string_view reason, int64_t nowMs);

// The results of a site's pushes: how many addresses the engine has taken, and how many wait.
struct PushCounts {
    int64_t taken = 0;
    int64_t waiting = 0; // published, not taken
};
PushCounts CountPushes(RunDatabase& database, std::string_view domain, std::string_view user, Engine engine);

// A rebuild of the site's sitemap.
bool RecordSitemap(RunDatabase& database, std::string_view domain, std::string_view user, bool rebuilt,
    std::string_view address, std::string_view reason, int64_t nowMs);

// Baidu's daily quota: ended for the site on day (LocalDay), and whether it is ended on day.
bool SetQuotaEnded(RunDatabase& database, std::string_view domain, std::string_view user, Engine engine, int day);
bool QuotaEnded(RunDatabase& database, std::string_view domain, std::string_view user, Engine engine, int day);

} // namespace kc::records
