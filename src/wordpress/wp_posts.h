// Posts on a WordPress site: one published from a composed article (tags, category, excerpt, sticky, featured
// image, localised pictures), looked up by its exact title, deleted.
#pragma once

#include "backend/back_end_types.h"
#include "sites/site_config.h"
#include "wordpress/wp_site.h"

#include <string>
#include <string_view>

namespace kc::wordpress {

// Publishes the article (the site logged in; its category checked against the site's categories first: WordPress
// drops an id it does not know without a word). The answer's post link is the address.
backend::SubmitResult PublishPost(std::string_view title, std::string& body, sites::SiteConfig& site, int siteIndex,
    const backend::SubmitOptions& options);

// The post of exactly that title (the site search matches words anywhere, so each hit's raw title is compared) in
// that category (0: any).
backend::ArticlePresence FindPost(
    sites::SiteConfig& site, std::string_view title, int categoryId, backend::FoundArticle* found);

// Deletes the posts start..end one by one: to the trash, or forGood.
backend::ArticleDeletion DeletePosts(sites::SiteConfig& site, int start, int end, bool forGood,
    const std::function<bool()>& keepGoing, const std::function<bool(std::int64_t batchesSent)>& afterBatch);

// The words of a WordPress answer (internal text): a REST error's code and message, an XML-RPC fault's string, the
// login page's error; empty when it holds none.
std::string WordPressMessage(std::string_view answer);

} // namespace kc::wordpress
