// Loopback fakes of the search engines' push interfaces, answering as the real ones do: Baidu's link push
// (/urls?site=…&token=…, addresses one per line, a JSON answer with success and remain, the day's quota) and
// IndexNow (/indexnow, a JSON body, answered by status). Pointed at through KC_BAIDU_PUSH_URL and
// KC_INDEXNOW_URL while the object lives; every request is recorded.
#pragma once

#include "support/fake_http_server.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kc::test {

class FakePushServices {
public:
    FakePushServices();
    ~FakePushServices(); // the engines' addresses go back to their defaults

    bool IsRunning() const { return m_server.IsRunning(); }
    FakeHttpServer& Server() { return m_server; }
    std::vector<RecordedRequest> BaiduRequests() const;
    std::vector<RecordedRequest> IndexNowRequests() const;
    // Every address each engine took, in order (a repeat shows twice).
    std::vector<std::string> BaiduTaken() const;
    std::vector<std::string> IndexNowTaken() const;

    std::string baiduToken = "bt"; // any other token is refused ("token is not valid")
    std::atomic<int> baiduQuota{100000}; // addresses the day still takes
    std::set<std::string> baiduNotValid; // addresses answered in not_valid
    // At most this many of each request taken (the rest silently not, "success" says how many); -1: no limit.
    std::atomic<int> baiduTakesPerRequest{-1};
    // The statuses the next IndexNow requests get, in order (200 once the list is empty).
    void QueueIndexNowStatuses(std::vector<int> statuses);

private:
    FakeHttpServer m_server;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_baiduTaken;
    std::vector<std::string> m_indexNowTaken;
    std::deque<int> m_indexNowStatuses;
};

} // namespace kc::test
