// The pictures of a post on a WordPress site: remote pictures fetched (public addresses only), checked to be
// whole pictures, uploaded to the media library, the body pointed at the copies; the cover as the featured image.
#pragma once

#include "http/address_policy.h"
#include "sites/site_config.h"
#include "wordpress/wp_site.h"

#include <atomic>
#include <string>
#include <string_view>

namespace kc::log {
class RunLog;
} // namespace kc::log

namespace kc::wordpress {

// The type of picture bytes by their first bytes ("image/jpeg", "image/png", "image/gif", "image/webp"); empty for
// bytes that are no picture of these.
std::string PictureType(std::string_view bytes);

// The "src" of every img element of body, in order, each once.
std::vector<std::string> PictureSources(std::string_view body);

struct UploadedPicture {
    int id = 0; // the media item, 0 when the upload failed
    std::string address; // its address on the site (internal text)
    std::string problem; // why not, one line naming the picture's own address (internal text)
};

// Fetches the picture at address (internal text) by policy and uploads it to the site's media library.
UploadedPicture UploadPicture(
    sites::SiteConfig& site, const WpSession& session, std::string_view address, const http::ContentPolicy& policy);

// Uploads every remote picture of body (an http or https address off the site's own host) and points body at the
// copies; the start and end lines and one line per picture that failed go to log as lines of site siteIndex. The
// uploads made go into uploaded (address → picture), so the cover picture is not sent twice.
void LocalisePictures(std::string& body, sites::SiteConfig& site, const WpSession& session, int siteIndex,
    std::string_view title, const http::ContentPolicy& policy, kc::log::RunLog* log, const std::atomic<bool>* stopFlag,
    std::vector<std::pair<std::string, UploadedPicture>>& uploaded);

} // namespace kc::wordpress
