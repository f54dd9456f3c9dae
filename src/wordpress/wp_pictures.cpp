// Pictures fetched, checked and uploaded to a WordPress site's media library.
#include "wordpress/wp_pictures.h"

#include "http/connect_map.h"
#include "http/http_client.h"
#include "log/run_log.h"
#include "platform/event_pump.h"
#include "text/html_reader.h"
#include "text/literal.h"
#include "text/markers.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace kc::wordpress {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (a != prefix[i])
            return false;
    }
    return true;
}

// The host part of an address ("http://host:port/…" gives "host:port"), lower case.
std::string HostOf(std::string_view address)
{
    // An address with no scheme, such as a relative one, gives an empty host.
    const size_t scheme = address.find("://");
    if (scheme == std::string_view::npos)
        return {};
    const std::string_view rest = address.substr(scheme + 3);
    std::string host(rest.substr(0, rest.find_first_of("/?#")));
    std::transform(host.begin(), host.end(), host.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return host;
}

// The file extension for a type from PictureType; image/jpeg, like anything else, gives .jpg.
std::string ExtensionOf(std::string_view type)
{
    if (type == "image/png")
        return ".png";
    if (type == "image/gif")
        return ".gif";
    if (type == "image/webp")
        return ".webp";
    return ".jpg";
}

// Twelve characters drawn from 36 letters and digits; the generator is seeded once per thread.
std::string RandomName()
{
    static thread_local std::mt19937 random(std::random_device{}());
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name;
    for (int i = 0; i < 12; ++i)
        name += kLetters[std::uniform_int_distribution<size_t>(0, kLetters.size() - 1)(random)];
    return name;
}

} // namespace

std::string PictureType(std::string_view bytes)
{
    // Each type is known by its signature; WebP needs 12 bytes, "RIFF" at 0 and "WEBP" at 8, with
    // the four bytes between them left unread.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF")
        return "image/jpeg";
    if (bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1A\n")
        return "image/png";
    if (bytes.size() >= 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a"))
        return "image/gif";
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP")
        return "image/webp";
    return {};
}

std::vector<std::string> PictureSources(std::string_view body)
{
    std::vector<std::string> sources;
    text::HtmlReader reader;
    const int count = reader.FindElements(body, "img", "src");
    // Elements are numbered from 1; an empty src is skipped, and a repeated one is kept only at
    // its first place.
    for (int i = 1; i <= count; ++i) {
        std::string source = reader.GetAttribute(reader.ElementAt(i), "src");
        if (!source.empty() && std::find(sources.begin(), sources.end(), source) == sources.end())
            sources.push_back(std::move(source));
    }
    return sources;
}

UploadedPicture UploadPicture(
    sites::SiteConfig& site, const WpSession& session, std::string_view address, const http::ContentPolicy& policy)
{
    UploadedPicture picture;
    // The site's HTTP client is made on first use and kept in the site record.
    if (!site.http)
        site.http = std::make_shared<http::HttpClient>();
    std::string bytes;
    {
        // An article's picture, which a dry run answers with a picture made in the process (or lets out, as asked).
        const http::ImageDownloadScope download;
        bytes = site.http->FetchBytes(Utf8(address), &policy);
    }
    const std::string type = PictureType(bytes);
    // Nothing is uploaded here. The transport's own problem is named when there is one; otherwise
    // the message says whether nothing came or the bytes were no picture.
    if (bytes.empty() || type.empty()) {
        const std::string why = http::LastTransportProblem();
        picture.problem = KC_TEXT("图片没有完整下载，不上传：") + std::string(address)
            + (why.empty() ? (bytes.empty() ? KC_TEXT("（没有内容）") : KC_TEXT("（不是图片）")) : "（" + why + "）");
        return picture;
    }
    // The name comes from random letters plus the type found in the bytes, not from the source
    // address.
    const std::string fileName = RandomName() + ExtensionOf(type);
    // XML-RPC logins upload through wp.uploadFile with the bytes in base64; the other ways in post
    // the raw bytes to the REST media route.
    if (session.mode == AuthMode::kXmlRpc) {
        const XmlRpcAnswer answer = XmlRpc(site, session, "wp.uploadFile",
            {XmlRpcValue::Struct({{"name", XmlRpcValue::String(fileName)}, {"type", XmlRpcValue::String(type)},
                {"bits", XmlRpcValue::Base64(bytes)}, {"overwrite", XmlRpcValue::Bool(false)}})});
        if (answer.ok) {
            const XmlRpcValue* id = answer.value.Member("id");
            // A missing id leaves 0, which the check below turns into a failure.
            picture.id = id ? static_cast<int>(id->Number()) : 0;
            picture.address = Internal(answer.value.Text("url"));
        } else {
            picture.problem = KC_TEXT("WordPress 没有收下图片：") + std::string(address) + "（"
                + Internal(answer.fault ? answer.faultString : std::string("no answer")) + "）";
        }
    } else {
        const RestAnswer answer = Rest(site, session, "POST", "/wp/v2/media", {}, {}, bytes,
            {"Content-Type: " + type, "Content-Disposition: attachment; filename=" + fileName}, 60);
        // Only 201 with a JSON body counts as an upload.
        if (answer.status == 201 && answer.json) {
            picture.id = static_cast<int>(answer.body.Number("id"));
            picture.address = Internal(answer.body.Text("source_url"));
        } else {
            // The reason is the REST error code and message when the answer has one, else the
            // transport problem, else the HTTP status.
            picture.problem = KC_TEXT("WordPress 没有收下图片：") + std::string(address) + "（"
                + Internal(answer.code.empty()
                        ? (answer.problem.empty() ? std::to_string(answer.status) : answer.problem)
                        : answer.code + ": " + answer.message)
                + "）";
        }
    }
    // Without both a positive id and an address the picture counts as not uploaded, so callers
    // need only test id.
    if (picture.id < 1 || picture.address.empty()) {
        picture.id = 0;
        picture.address.clear();
    }
    return picture;
}

void LocalisePictures(std::string& body, sites::SiteConfig& site, const WpSession& session, int siteIndex,
    std::string_view title, const http::ContentPolicy& policy, kc::log::RunLog* log, const std::atomic<bool>* stopFlag,
    std::vector<std::pair<std::string, UploadedPicture>>& uploaded)
{
    const auto start = std::chrono::steady_clock::now();
    if (log)
        log->LogLine(KC_TEXT("开始本地化图片：") + std::string(title), siteIndex);
    // Pictures on the site's own host (port included) are left alone.
    const std::string ownHost = HostOf(session.home);
    int uploads = 0;
    int successes = 0;
    for (const std::string& source : PictureSources(body)) {
        // A stop leaves the remaining sources in body unchanged.
        if (stopFlag && stopFlag->load())
            break;
        // Relative addresses and other schemes, such as data:, are skipped.
        if (!(StartsWithNoCase(source, "http://") || StartsWithNoCase(source, "https://")) || HostOf(source) == ownHost)
            continue;
        // Counts every remote picture, including those already found in uploaded.
        ++uploads;
        auto known = std::find_if(
            uploaded.begin(), uploaded.end(), [&source](const auto& entry) { return entry.first == source; });
        // A failed upload is also kept in uploaded, so the same address is not tried again with
        // this list.
        if (known == uploaded.end()) {
            uploaded.emplace_back(source, UploadPicture(site, session, source, policy));
            known = uploaded.end() - 1;
        }
        const UploadedPicture& picture = known->second;
        if (picture.id >= 1) {
            body = text::ReplaceText(body, source, picture.address);
            ++successes;
        } else if (log) {
            log->LogLine(picture.problem, siteIndex);
        }
        // Pending events are handled between pictures.
        platform::PumpEvents();
    }
    if (log) {
        // Time from the start line to here, in milliseconds on the steady clock.
        const auto elapsed
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        log->LogLine(KC_TEXT("结束本地化图片：上传数 ") + std::to_string(uploads) + KC_TEXT("，成功数 ")
                + std::to_string(successes) + KC_TEXT("，用了 ") + std::to_string(elapsed) + KC_TEXT(" 毫秒"),
            siteIndex);
    }
}

} // namespace kc::wordpress
