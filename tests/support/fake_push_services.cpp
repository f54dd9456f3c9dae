// The push interfaces' fakes.
#include "support/fake_push_services.h"

#include "text/json_doc.h"

#include <cstdlib>

namespace kc::test {
namespace {

// Returns the value of the first &-separated pair that begins with name and '=', or an empty
// string when none does; the '=' keeps a name from matching a longer one. For "site=a&token=bt"
// and "token", the pair "site=a" fails, start moves to 7 and "bt" comes back.
std::string QueryValue(const std::string& query, const std::string& name)
{
    size_t start = 0;
    while (start <= query.size()) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        if (pair.rfind(name + "=", 0) == 0)
            return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

} // namespace

FakePushServices::FakePushServices()
{
    m_server.On("/urls", [this](const RecordedRequest& request) {
        // The token check comes before the quota check, so a wrong token is answered 401 even when
        // the quota is spent.
        if (QueryValue(request.query, "token") != baiduToken)
            return FakeAnswer::Text("{\"error\":401,\"message\":\"token is not valid\"}", 401);
        if (baiduQuota.load() <= 0)
            return FakeAnswer::Text("{\"error\":400,\"message\":\"over quota\"}", 400);
        std::vector<std::string> lines;
        size_t start = 0;
        // Splits the body on newlines and drops empty lines, so a trailing newline or a blank line
        // adds no address.
        while (start < request.body.size()) {
            const size_t end = std::min(request.body.find('\n', start), request.body.size());
            if (end > start)
                lines.push_back(request.body.substr(start, end - start));
            start = end + 1;
        }
        // A request of more addresses than the day still takes is refused whole, as the engine does.
        if (static_cast<int>(lines.size()) > baiduQuota.load())
            return FakeAnswer::Text("{\"error\":400,\"message\":\"over quota\"}", 400);
        std::vector<std::string> taken;
        std::string notValid;
        // Lines named in baiduNotValid are reported and cost no quota; the rest are taken until
        // baiduTakesPerRequest is reached, each lowering the quota by one. With quota 5, three
        // lines, one not valid, and a limit of 1: one is taken, one skipped, and the answer says
        // success 1, remain 4.
        for (const std::string& line : lines) {
            if (baiduNotValid.count(line) != 0) {
                notValid += (notValid.empty() ? "\"" : ",\"") + line + "\"";
                continue;
            }
            if (baiduTakesPerRequest.load() >= 0 && static_cast<int>(taken.size()) >= baiduTakesPerRequest.load())
                continue;
            --baiduQuota;
            taken.push_back(line);
        }
        {
            const std::lock_guard lock(m_mutex);
            m_baiduTaken.insert(m_baiduTaken.end(), taken.begin(), taken.end());
        }
        const int remain = std::max(0, baiduQuota.load());
        return FakeAnswer::Text("{\"remain\":" + std::to_string(remain) + ",\"success\":" + std::to_string(taken.size())
            + ",\"not_same_site\":[],\"not_valid\":[" + notValid + "]}");
    });
    m_server.On("/indexnow", [this](const RecordedRequest& request) {
        int status = 200;
        {
            const std::lock_guard lock(m_mutex);
            // Each request takes the next queued status under the lock, so concurrent requests
            // each consume a different one; an empty queue means 200.
            if (!m_indexNowStatuses.empty()) {
                status = m_indexNowStatuses.front();
                m_indexNowStatuses.pop_front();
            }
        }
        if (status == 200 || status == 202) {
            text::JsonDoc json;
            // An accepted status still answers 400 when the body is not JSON or lacks key or host,
            // and then no address is recorded; any other status is returned without reading the
            // body.
            if (!json.Parse(request.body) || json.GetText("key").empty() || json.GetText("host").empty())
                return FakeAnswer::Text("", 400);
            const std::lock_guard lock(m_mutex);
            // urlList items are addressed from 1, as the loop counts.
            for (int i = 1; i <= json.Count("urlList"); ++i)
                m_indexNowTaken.push_back(json.GetText("urlList.[" + std::to_string(i) + "]"));
        }
        return FakeAnswer::Text("", status);
    });
    ::setenv("KC_BAIDU_PUSH_URL", m_server.Url("/urls").c_str(), 1);
    ::setenv("KC_INDEXNOW_URL", m_server.Url("/indexnow").c_str(), 1);
}

FakePushServices::~FakePushServices()
{
    ::unsetenv("KC_BAIDU_PUSH_URL");
    ::unsetenv("KC_INDEXNOW_URL");
}

std::vector<RecordedRequest> FakePushServices::BaiduRequests() const
{
    std::vector<RecordedRequest> out;
    // Keeps recorded requests whose path is exactly /urls; the query is a separate field and is
    // not compared.
    for (RecordedRequest& request : m_server.Requests()) {
        if (request.path == "/urls")
            out.push_back(std::move(request));
    }
    return out;
}

std::vector<RecordedRequest> FakePushServices::IndexNowRequests() const
{
    std::vector<RecordedRequest> out;
    for (RecordedRequest& request : m_server.Requests()) {
        if (request.path == "/indexnow")
            out.push_back(std::move(request));
    }
    return out;
}

std::vector<std::string> FakePushServices::BaiduTaken() const
{
    const std::lock_guard lock(m_mutex);
    // Returns a snapshot taken under the lock, so a test can read it while the server thread still
    // appends.
    return m_baiduTaken;
}

std::vector<std::string> FakePushServices::IndexNowTaken() const
{
    const std::lock_guard lock(m_mutex);
    return m_indexNowTaken;
}

void FakePushServices::QueueIndexNowStatuses(std::vector<int> statuses)
{
    const std::lock_guard lock(m_mutex);
    // Replaces whatever was still queued rather than appending to it.
    m_indexNowStatuses.assign(statuses.begin(), statuses.end());
}

} // namespace kc::test
