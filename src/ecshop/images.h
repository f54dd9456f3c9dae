// The pictures of an article body: the cover picture, and uploading remote pictures to the shop.
#pragma once

#include "http/address_policy.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kc::sites {
struct SiteConfig;
} // namespace kc::sites

namespace kc::log {
class RunLog;
} // namespace kc::log

namespace kc::ecshop {

// The boundary of the editor upload form and its content type.
inline constexpr std::string_view kImageBoundary = "----WebKitFormBoundaryXN4ZLBI0l2AjDM1x";
inline constexpr std::string_view kImageContentType
    = "multipart/form-data; boundary=----WebKitFormBoundaryXN4ZLBI0l2AjDM1x";
// The editor's upload connector, below the shop's front-end address.
inline constexpr std::string_view kImageConnectorPath
    = "/includes/fckeditor/editor/filemanager/connectors/php/upload.php?Type=Image";

// The "src" value of the first img element of body that carries one; empty text when there is none.
std::string FirstImageSource(std::string_view body);

// 8 characters, each a digit, a lower-case or an upper-case ASCII letter (the class drawn first).
std::string RandomImageFileName(std::mt19937& random);

// The upload form: one "NewFile" part named fileName + ".jpg", declared image/jpeg, holding imageBytes.
std::string ImageUploadBody(std::string_view imageBytes, std::string_view fileName);

// The address the connector's answer gives for the uploaded picture: the text after
// OnUploadCompleted(0," up to the next double quote, "\/" read as "/"; an address not starting with
// "http" is made absolute on the site's front end with every "../" removed. Empty when none.
std::string UploadedImageAddress(std::string_view answer, const kc::sites::SiteConfig& site);

// The limits of a remote picture's download: at most this many bytes, and this long for the whole download
// (redirects included, and the second transport's try when the first got nothing).
inline constexpr std::size_t kPictureMostBytes = std::size_t{10} << 20;
inline constexpr std::chrono::seconds kPictureTimeout{30};

// How an article's remote pictures are fetched: only from public addresses, or from the networks given
// (the user's setting; a test's loopback server), within the two limits above.
kc::http::ContentPolicy PicturePolicy(std::vector<kc::http::IpNetwork> allowedNetworks = {});

// The kinds of picture the download recognises by their first bytes.
enum class PictureKind { kNone, kJpeg, kPng, kGif, kWebp, kBmp, kIcon, kSvg, kHeif, kTiff };

// The kind of picture bytes hold, by their signature (an SVG by its "<svg" element near the start).
PictureKind PictureKindOfBytes(std::string_view bytes);
// The kind a Content-Type names ("image/png", "image/jpeg; charset=…"); kNone for one that names none we know.
PictureKind PictureKindOfContentType(std::string_view contentType);

// Why downloaded picture bytes cannot be uploaded (internal text), or empty text when they can: they are empty,
// hold no picture, or not a picture of the kind their Content-Type claims.
std::string PictureProblem(std::string_view bytes, std::string_view contentType);

// Uploads the picture at address to the shop through the site's logged-in client and returns the
// address of the copy; an address without "://" is the shop's own and comes back unchanged; empty
// text when the address is empty or the upload failed. The download goes by picturePolicy. A picture that did
// not arrive whole is not uploaded at all: one its policy refuses (an address that is not public, an answer over
// the size limit), an error or a time-out, a body cut short of its Content-Length, zero bytes, or bytes that are
// no picture of the kind they claim; problem (when given) then receives one line that says why, naming the
// address as the article gives it (not where a redirect led) and the article's title when given.
std::string UploadImage(std::string_view address, kc::sites::SiteConfig& site,
    const kc::http::ContentPolicy& picturePolicy = PicturePolicy(), std::string* problem = nullptr,
    std::string_view title = {});

struct LocaliseCounts {
    int uploads = 0;
    int successes = 0;
};

// Uploads every picture of body whose address starts with "http" and points body at the copies
// (every occurrence of the old address). Writes a start and an end line to log (when given) as lines
// of site siteIndex, and between them one line for each picture that was not uploaded because it did not
// arrive whole (see UploadImage). stopFlag (when given)
// is read after each picture; a stop skips the rest. picturePolicy null: PicturePolicy().
LocaliseCounts LocaliseImages(std::string& body, kc::sites::SiteConfig& site, int siteIndex, std::string_view title,
    kc::log::RunLog* log = nullptr, const std::atomic<bool>* stopFlag = nullptr,
    const kc::http::ContentPolicy* picturePolicy = nullptr);

// The duration text of a number of elapsed milliseconds: "500 毫秒", "1.5 秒", "2 分", … up to years.
std::string DurationText(double milliseconds);

} // namespace kc::ecshop
