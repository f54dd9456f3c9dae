// The sandbox shop's entry: each request recorded, decoded and routed, and the faults it may be told to show.
#include "ecshop/sandbox/sandbox_shop_impl.h"

#include "text/char_helpers.h"
#include "text/literal.h"
#include "text/number_text.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>

namespace kc::ecshop {

// Dispatches on the decoded path. The bare admin directory is redirected to itself with a slash.
// Anything under the directory goes to Admin with the rest of the path: with adminDir "admin",
// "/admin/index.php" passes "index.php". The upload connector is handled only for POST; a GET of
// it reaches Front.
void SandboxShop::Impl::Route(Call& call)
{
    const std::string admin = "/" + options.adminDir;
    if (call.path == admin) {
        Redirect(call, admin + "/");
    } else if (call.path.rfind(admin + "/", 0) == 0) {
        Admin(call, std::string_view(call.path).substr(admin.size() + 1));
    } else if (call.path == kUploadConnector && call.request.method == "POST") {
        Upload(call);
    } else {
        Front(call);
    }
}

// Runs with mutex held, as Handle calls it, because it reads faults and advances random. drawn
// receives the settings of this draw so that hangMs and delayMs can be used after the lock is
// released.
std::string SandboxShop::Impl::DrawFaultLocked(SandboxFaults& drawn, bool post)
{
    drawn = faults;
    if (faults.postsOnly && !post)
        return {};
    const double total
        = faults.errorShare + faults.garbageShare + faults.resetShare + faults.hangShare + faults.delayShare;
    if (total <= 0)
        return {};
    // One uniform draw is compared against running sums of the shares, in field order. Example:
    // error 0.1 and garbage 0.2 with r = 0.25 gives bounds 0.1 then 0.3, so the result is
    // "garbage". An r at or above the sum of all shares gives no fault.
    const double r = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    double bound = 0;
    const std::pair<double, const char*> shares[] = {{faults.errorShare, "error"}, {faults.garbageShare, "garbage"},
        {faults.resetShare, "reset"}, {faults.hangShare, "hang"}, {faults.delayShare, "delay"}};
    for (const auto& [share, name] : shares) {
        bound += std::max(0.0, share);
        if (r < bound)
            return name;
    }
    return {};
}

std::string SandboxShop::Impl::GarbageLocked()
{
    // The result is 256 to 1023 bytes long, and each byte is the low eight bits of a fresh draw.
    std::string bytes(256 + random() % 768, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Sends the answer's head and the first half of its body, then makes the server drop the connection.
void SandboxShop::Impl::CutShort(httplib::Response& response)
{
    // The body moves into a shared pointer so the provider lambda owns it for as long as the
    // server calls it.
    auto body = std::make_shared<std::string>(std::move(response.body));
    response.body.clear();
    std::string contentType = response.get_header_value("Content-Type");
    // set_content_provider sets Content-Type itself, so the old header is removed first to avoid
    // sending two.
    response.headers.erase("Content-Type");
    if (contentType.empty())
        contentType = "text/html";
    // At least one byte is announced, so even an empty body is left short.
    const size_t length = std::max<size_t>(body->size(), 1);
    response.set_content_provider(length, contentType, [body](size_t offset, size_t, httplib::DataSink& sink) {
        // Example: for a 101-byte body, 50 bytes are written. Returning false then makes httplib
        // abort the response and drop the connection.
        const size_t half = body->size() / 2;
        if (offset < half)
            sink.write(body->data() + offset, half - offset);
        return false;
    });
}

void SandboxShop::Impl::Handle(const httplib::Request& request, httplib::Response& response)
{
    // The arrival clock is read first, before any delay or hang, so the reading reflects when the
    // request arrived.
    const uint64_t arrival = options.arrivalClock ? options.arrivalClock() : 0;
    ++inProgress;
    // The guard decrements inProgress on every return, including the early fault answers.
    struct Done {
        std::atomic<int>& count;
        ~Done() { --count; }
    } done{inProgress};
    const std::string originalType = request.get_header_value(backend::kOriginalContentTypeHeader);
    SandboxRequest record;
    if (options.recordRequests) {
        record.method = request.method;
        record.target = request.target;
        for (const auto& [name, value] : request.headers) {
            // The helper header carrying the original content type is left out of the record. The
            // length check turns the prefix test into a case-insensitive exact name match.
            if (SandboxStartsWithNoCase(name, backend::kOriginalContentTypeHeader)
                && name.size() == std::strlen(backend::kOriginalContentTypeHeader))
                continue;
            const bool isType = SandboxStartsWithNoCase(name, "Content-Type") && name.size() == 12;
            record.headers.emplace_back(name, isType && !originalType.empty() ? originalType : value);
        }
        record.body = request.body;
    }
    SandboxFaults drawn;
    std::string fault;
    std::string garbage;
    {
        // The fault draw, the garbage bytes, the count and the record all happen under one lock,
        // so the recorded order matches the order of counting.
        const std::lock_guard lock(mutex);
        fault = DrawFaultLocked(drawn, request.method == "POST");
        if (fault == "garbage")
            garbage = GarbageLocked();
        ++requestCount;
        if (options.recordRequests) {
            record.fault = fault;
            requests.push_back(std::move(record));
        }
    }

    // The error, garbage and hang faults return before routing, so such a request changes nothing
    // in the shop.
    if (fault == "error") {
        response.status = 500;
        response.set_content("<html><head><title>500 Internal Server Error</title></head><body>"
                             "<h1>Internal Server Error</h1></body></html>",
            "text/html");
        return;
    }
    if (fault == "garbage") {
        response.status = 200;
        response.set_content(garbage, "text/html");
        return;
    }
    if (fault == "hang") {
        // After hangMs, a one-byte body goes through CutShort. Half of it is zero bytes, so only
        // the head is sent before the connection drops.
        server.Wait(drawn.hangMs);
        response.status = 200;
        response.set_content(" ", "text/html");
        CutShort(response);
        return;
    }
    if (fault == "delay")
        server.Wait(drawn.delayMs);

    // The path is split from the query at the first '?' and percent-decoded. Query fields are
    // parsed from the raw rest of the target.
    Call call{request, arrival, response, {}, {}, {}, {}, false};
    const size_t question = request.target.find('?');
    call.path = SandboxPercentDecode(std::string_view(request.target).substr(0, question), false);
    if (question != std::string::npos)
        call.query = SandboxParseFormFields(std::string_view(request.target).substr(question + 1));
    // Multipart is detected from the original content type. File parts stay in parts, and plain
    // fields are also copied into form.
    const std::string boundary = SandboxMultipartBoundary(originalType);
    if (!boundary.empty()) {
        call.multipart = true;
        SandboxParseMultipart(request.body, boundary, call.parts);
        for (const SandboxMultipartPart& part : call.parts) {
            if (!part.hasFileName)
                call.form.emplace_back(part.name, part.value);
        }
    } else if (SandboxStartsWithNoCase(request.get_header_value("Content-Type"), "application/x-www-form-urlencoded")) {
        call.form = SandboxParseFormFields(request.body);
    }
    // Every value in internal text once, so handlers compare and store without converting.
    for (auto& field : call.query)
        field.second = FromWire(field.second);
    for (auto& field : call.form)
        field.second = FromWire(field.second);
    Route(call);
    // A reset fault is applied only after routing, so the shop has already acted on the request
    // even though the client receives a cut answer.
    if (fault == "reset")
        CutShort(response);
}

} // namespace kc::ecshop
