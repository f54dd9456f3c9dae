// The pictures of an article body: the cover picture, and uploading remote pictures to the shop.
#include "ecshop/images.h"

#include "ecshop/back_end_address.h"
#include "http/connect_map.h"
#include "http/http_client.h"
#include "log/run_log.h"
#include "platform/event_pump.h"
#include "sites/site_config.h"
#include "text/html_reader.h"
#include "text/literal.h"
#include "text/markers.h"
#include "text/redaction.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace kc::ecshop {

namespace {

// Compares the first four characters case-insensitively. OR-ing 0x20 lowers an ASCII capital, so
// "HTTP", "Http" and "https" all pass, while text shorter than four characters never does.
bool StartsWithHttp(std::string_view text)
{
    if (text.size() < 4)
        return false;
    for (size_t i = 0; i < 4; ++i) {
        const char c = static_cast<char>(text[i] | 0x20);
        if (c != "http"[i])
            return false;
    }
    return true;
}

// One generator per thread, seeded once from random_device the first time that thread asks.
// Uploads running on several threads therefore never share generator state.
std::mt19937& FileNameRandom()
{
    thread_local std::mt19937 random(std::random_device{}());
    return random;
}

// At most two decimals, trailing zeros dropped: 1.25, 1.5, 2.
std::string ShortNumber(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    // "%.2f" always prints a decimal point for a finite value, so only fractional zeros are
    // stripped. For example, 10.00 gives "10." and then "10", and 1.50 gives "1.5".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

// Finds the first img element that has a src attribute and reads that attribute back. When there
// is none, the result is empty text.
std::string FirstImageSource(std::string_view body)
{
    kc::text::HtmlReader reader;
    const std::string element = reader.FindElement(body, "img", "src");
    return element.empty() ? std::string() : reader.GetAttribute(element, "src");
}

// The class is drawn first and the character second. Digits therefore make up about a third of the
// characters even though they are only 10 of the 62 possible.
std::string RandomImageFileName(std::mt19937& random)
{
    static constexpr std::string_view kClasses[]
        = {"0123456789", "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
    std::string name;
    for (int i = 0; i < 8; ++i) {
        const std::string_view members = kClasses[std::uniform_int_distribution<int>(0, 2)(random)];
        name += members[std::uniform_int_distribution<size_t>(0, members.size() - 1)(random)];
    }
    return name;
}

// The boundary written here must stay the one named in kImageContentType. The part is always named
// ".jpg" and declared image/jpeg, whatever kind the bytes are.
std::string ImageUploadBody(std::string_view imageBytes, std::string_view fileName)
{
    std::string body = "--";
    body += kImageBoundary;
    body += "\r\nContent-Disposition: form-data; name=\"NewFile\"; filename=\"";
    body += fileName;
    body += ".jpg\"\r\nContent-Type: image/jpeg\r\n\r\n";
    body += imageBytes;
    body += "\r\n--";
    body += kImageBoundary;
    body += "--";
    return body;
}

// For example, an answer holding OnUploadCompleted(0,"..\/images\/a.jpg" gives "../images/a.jpg".
// That becomes "images/a.jpg", then "/images/a.jpg", and finally the front-end base followed by
// that path.
std::string UploadedImageAddress(std::string_view answer, const kc::sites::SiteConfig& site)
{
    std::string address
        = kc::text::BetweenMarkers(answer, "OnUploadCompleted(0,\"", "\"", nullptr, false, 0, 0, /*literal=*/true);
    address = kc::text::ReplaceText(address, "\\/", "/");
    // An address that is already absolute, or empty, is returned before the "../" removal and the
    // front-end prefix.
    if (address.empty() || StartsWithHttp(address))
        return address;
    address = kc::text::ReplaceText(address, "../", "");
    if (address.empty() || address.front() != '/')
        address.insert(0, "/");
    return FrontEndBase(site) + address;
}

// Only the networks, the byte limit and the timeout are set; every other field keeps
// ContentPolicy's default.
kc::http::ContentPolicy PicturePolicy(std::vector<kc::http::IpNetwork> allowedNetworks)
{
    kc::http::ContentPolicy policy;
    policy.allowedNetworks = std::move(allowedNetworks);
    policy.mostBytes = kPictureMostBytes;
    policy.timeout = kPictureTimeout;
    return policy;
}

PictureKind PictureKindOfBytes(std::string_view bytes)
{
    // The size test comes before substr, so a short input never matches a longer signature. It
    // also lets a signature be checked at an offset.
    const auto starts = [bytes](std::string_view signature, size_t at = 0) {
        return bytes.size() >= at + signature.size() && bytes.substr(at, signature.size()) == signature;
    };
    if (starts("\xFF\xD8\xFF"))
        return PictureKind::kJpeg;
    if (starts("\x89PNG\r\n\x1A\n"))
        return PictureKind::kPng;
    if (starts("GIF87a") || starts("GIF89a"))
        return PictureKind::kGif;
    if (starts("RIFF") && starts("WEBP", 8))
        return PictureKind::kWebp;
    if (starts("BM") && bytes.size() >= 26)
        return PictureKind::kBmp;
    // These signatures hold NUL bytes, so they are built with an explicit length; a plain literal
    // would end at the first NUL.
    if (starts(std::string_view("\0\0\1\0", 4)) || starts(std::string_view("\0\0\2\0", 4)))
        return PictureKind::kIcon;
    if (starts("II*\0") || starts("MM\0*"))
        return PictureKind::kTiff;
    // ISO media files carry the "ftyp" box name at offset 4 and the major brand at offset 8. Only
    // the listed brands count as HEIF.
    if (starts("ftyp", 4)) {
        for (const std::string_view brand : {"avif", "avis", "heic", "heix", "hevc", "mif1", "msf1"}) {
            if (starts(brand, 8))
                return PictureKind::kHeif;
        }
    }
    // An SVG is text: its root element within the first kilobytes (after a prolog, comments or a doctype).
    const std::string_view head = bytes.substr(0, 4096);
    for (size_t at = head.find('<'); at != std::string_view::npos; at = head.find('<', at + 1)) {
        // The character after "<svg" must be whitespace or '>', so an element such as "<svgx" is
        // not taken for an SVG root. The at + 4 < size test keeps that index inside head.
        if (head.compare(at, 4, "<svg") == 0 && at + 4 < head.size()
            && (head[at + 4] == ' ' || head[at + 4] == '>' || head[at + 4] == '\n' || head[at + 4] == '\r'
                || head[at + 4] == '\t'))
            return PictureKind::kSvg;
    }
    return PictureKind::kNone;
}

// Drops any parameters after ';', removes spaces and tabs, and lowercases ASCII. For example,
// "Image/PNG; charset=x" becomes "image/png", which is kPng.
PictureKind PictureKindOfContentType(std::string_view contentType)
{
    std::string type;
    for (const char c : contentType.substr(0, contentType.find(';'))) {
        if (c != ' ' && c != '\t')
            type += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    static constexpr std::pair<std::string_view, PictureKind> kTypes[]
        = {{"image/jpeg", PictureKind::kJpeg}, {"image/jpg", PictureKind::kJpeg}, {"image/pjpeg", PictureKind::kJpeg},
            {"image/png", PictureKind::kPng}, {"image/x-png", PictureKind::kPng}, {"image/apng", PictureKind::kPng},
            {"image/gif", PictureKind::kGif}, {"image/webp", PictureKind::kWebp}, {"image/bmp", PictureKind::kBmp},
            {"image/x-bmp", PictureKind::kBmp}, {"image/x-ms-bmp", PictureKind::kBmp},
            {"image/x-icon", PictureKind::kIcon}, {"image/vnd.microsoft.icon", PictureKind::kIcon},
            {"image/svg+xml", PictureKind::kSvg}, {"image/avif", PictureKind::kHeif},
            {"image/heic", PictureKind::kHeif}, {"image/heif", PictureKind::kHeif}, {"image/tiff", PictureKind::kTiff}};
    for (const auto& [name, kind] : kTypes) {
        if (type == name)
            return kind;
    }
    return PictureKind::kNone;
}

// Checks run in order: empty bytes, then bytes of no known kind, then a kind that differs from the
// claimed one. A Content-Type that names no known kind never causes a rejection on its own.
std::string PictureProblem(std::string_view bytes, std::string_view contentType)
{
    if (bytes.empty())
        return KC_TEXT("下载到 0 字节");
    const PictureKind kind = PictureKindOfBytes(bytes);
    const PictureKind claimed = PictureKindOfContentType(contentType);
    // The type as the server sent it is outside text: only its printable ASCII goes into the line.
    std::string shown;
    // At most the first 60 characters of the type are kept, and only the printable ASCII among
    // them.
    for (const char c : contentType.substr(0, 60)) {
        if (c >= 0x20 && c < 0x7F)
            shown += c;
    }
    if (kind == PictureKind::kNone)
        return shown.empty() ? KC_TEXT("下载到的内容不是图片")
                             : KC_TEXT("下载到的内容不是图片（网站说是 ") + shown + KC_TEXT("）");
    if (claimed != PictureKind::kNone && claimed != kind)
        return KC_TEXT("下载到的内容不是网站所说的 ") + shown + KC_TEXT(" 图片");
    return {};
}

std::string UploadImage(std::string_view address, kc::sites::SiteConfig& site,
    const kc::http::ContentPolicy& picturePolicy, std::string* problem, std::string_view title)
{
    if (problem)
        problem->clear();
    if (address.empty())
        return {};
    // Only text containing "://" is fetched. Anything else is treated as the shop's own address
    // and returned untouched, with no download or upload.
    if (address.find("://") == std::string_view::npos)
        return std::string(address);
    std::string bytes;
    std::string why;
    {
        // The article's own images are the one thing a dry run may fetch from outside. Their addresses come
        // from the article, so they may lead anywhere: the policy keeps them to public addresses.
        const kc::http::ImageDownloadScope download;
        const auto started = std::chrono::steady_clock::now();
        bytes = SiteClient(site).FetchBytes(address, &picturePolicy);
        kc::http::AnswerFacts facts = kc::http::LastAnswerFacts();
        // A second transport is tried when the first got nothing or an incomplete answer. It is
        // not tried when the last request was refused, so an address the policy rejects is not
        // fetched another way.
        if ((bytes.empty() || !facts.complete) && !kc::http::LastRequestRefused()) {
            // The second transport gets what is left of the picture's time, not a time of its own.
            kc::http::ContentPolicy rest = picturePolicy;
            // The retry's timeout is what remains of the original. For example, a 30 s policy with
            // 12 s already spent leaves 18 s.
            if (picturePolicy.timeout.count() > 0)
                rest.timeout = picturePolicy.timeout
                    - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            // A policy without a positive timeout always retries. A timed one retries only while
            // some of its time is left.
            if (picturePolicy.timeout.count() <= 0 || rest.timeout.count() > 0) {
                std::string retried
                    = kc::http::HttpClient::WorkerRequest(address, false, {}, {}, {}, 0, nullptr, nullptr, &rest);
                const kc::http::AnswerFacts second = kc::http::LastAnswerFacts();
                // The retry replaces the first result only if it is complete, was refused, or the
                // first attempt got no bytes. Otherwise the first attempt's bytes and facts stand.
                if (second.complete || kc::http::LastRequestRefused() || bytes.empty()) {
                    bytes = std::move(retried);
                    facts = second;
                }
            }
        }
        // A picture that did not arrive whole is a picture that failed: nothing is uploaded in its place.
        if (!facts.complete)
            why = facts.cut.empty() ? KC_TEXT("没有下载完整") : facts.cut;
        else
            why = PictureProblem(bytes, facts.contentType);
    }
    // Any reason means nothing is uploaded. The logged address passes through RedactSecrets before
    // it goes into the line.
    if (!why.empty()) {
        if (problem) {
            *problem = KC_TEXT("图片未上传（") + why + KC_TEXT("）：") + kc::text::RedactSecrets(address);
            if (!title.empty())
                *problem += KC_TEXT("，文章：") + std::string(title);
        }
        return {};
    }
    // A fresh random eight-character name is drawn for each upload, from this thread's generator.
    const std::string body = ImageUploadBody(bytes, RandomImageFileName(FileNameRandom()));
    int encoding = 0;
    const std::string answer = SiteClient(site).Request(
        FrontEndBase(site) + std::string(kImageConnectorPath), {}, &encoding, 0, body, {}, {}, kImageContentType);
    // The returned address is whatever the connector's answer yields, made absolute as
    // UploadedImageAddress does.
    return UploadedImageAddress(answer, site);
}

LocaliseCounts LocaliseImages(std::string& body, kc::sites::SiteConfig& site, int siteIndex, std::string_view title,
    kc::log::RunLog* log, const std::atomic<bool>* stopFlag, const kc::http::ContentPolicy* picturePolicy)
{
    // The default policy is built only when the caller gives none. Otherwise a default-constructed
    // ContentPolicy is made and left unused.
    const kc::http::ContentPolicy defaultPolicy = picturePolicy ? kc::http::ContentPolicy() : PicturePolicy();
    const kc::http::ContentPolicy& policy = picturePolicy ? *picturePolicy : defaultPolicy;
    const auto start = std::chrono::steady_clock::now();
    if (log)
        log->LogLine(KC_TEXT("开始本地化图片：") + std::string(title), siteIndex);
    LocaliseCounts counts;
    kc::text::HtmlReader reader;
    const int count = reader.FindElements(body, "img", "src");
    // Elements are indexed from 1 to count, as ElementAt expects here.
    for (int i = 1; i <= count; ++i) {
        const std::string source = reader.GetAttribute(reader.ElementAt(i), "src");
        // Sources that do not start with "http" are neither counted nor uploaded.
        if (StartsWithHttp(source)) {
            ++counts.uploads;
            std::string problem;
            const std::string copy = UploadImage(source, site, policy, &problem, title);
            if (!problem.empty() && log)
                log->LogLine(problem, siteIndex);
            if (!copy.empty()) {
                // Every occurrence of the source in the body is replaced, so a picture used
                // several times is uploaded once per element but rewritten everywhere at the first
                // success.
                body = kc::text::ReplaceText(body, source, copy);
                ++counts.successes;
            }
        }
        // After each element, whether uploaded or not, events are pumped and then the stop flag is
        // read. A stop therefore takes effect only between pictures.
        kc::platform::PumpEvents();
        if (stopFlag && stopFlag->load())
            break;
    }
    if (log) {
        const double elapsed
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        log->LogLine(KC_TEXT("结束本地化图片：上传数 ") + std::to_string(counts.uploads) + KC_TEXT("，成功数 ")
                + std::to_string(counts.successes) + KC_TEXT("，用了 ") + DurationText(elapsed),
            siteIndex);
    }
    return counts;
}

// Milliseconds are rounded first, and each unit is used while the value stays below the next
// unit's threshold. For example, 1500 ms gives "1.5 秒", and 59999.6 ms rounds to 60000 and gives
// "1 分". A month counts as 30 days and a year as 12 months.
std::string DurationText(double milliseconds)
{
    constexpr double kTolerance = 1e-7;
    const double d = std::round(milliseconds);
    if (d < 1000 - kTolerance)
        return ShortNumber(d) + KC_TEXT(" 毫秒");
    const double s = d / 1000;
    if (s < 60 - kTolerance)
        return ShortNumber(s) + KC_TEXT(" 秒");
    const double m = s / 60;
    if (m < 60 - kTolerance)
        return ShortNumber(m) + KC_TEXT(" 分");
    const double h = m / 60;
    if (h < 24 - kTolerance)
        return ShortNumber(h) + KC_TEXT(" 时");
    double x = h / 24;
    if (x < 30 - kTolerance)
        return ShortNumber(x) + KC_TEXT(" 天");
    x /= 30;
    if (x < 12 - kTolerance)
        return ShortNumber(x) + KC_TEXT(" 月");
    return ShortNumber(x / 12) + KC_TEXT(" 年");
}

} // namespace kc::ecshop
