// A stand-in for a site: what answers the back end as a site of its kind would (a dry run sends the site's requests to
// it, through one loopback server shared by every stand-in) and tells what it received, in the words the dry run's
// report shows.
#pragma once

#include "backend/back_end_types.h"

#include <functional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace kc::sites {
struct SiteConfig;
} // namespace kc::sites

namespace kc::backend {

// One thing the site made of an article, as the report shows it.
struct ReceivedField {
    std::string caption; // internal text
    std::string value; // internal text
    bool picture = false; // value is the address of a picture the site holds (a featured image): shown as one
};

// One article as a stand-in holds it.
struct ReceivedArticle {
    int id = 0;
    std::string title; // internal text, as the site keeps it
    // What the site made of the article, in the order shown: its category, keywords or tags, description or
    // excerpt, …
    std::vector<ReceivedField> fields;
    std::string body; // internal text, the HTML the site keeps
    std::string addedBy; // the user whose login sent it
};

// A picture a stand-in holds, by the path it serves it under ("/images/upload/Image/a.jpg").
struct ReceivedPicture {
    std::string path;
    std::string type; // "image/jpeg"
    std::string bytes;
};

class StandIn {
public:
    virtual ~StandIn() = default;

    // A site the stand-in answers for, with the categories it is to hold (the site's stored tree, or what its
    // checked ids make). The first site sets it up; a later one on the same address adds its user, whose password
    // is the first one given for that user (another is refused, as the real site would), and its categories.
    // Before Open.
    virtual void AddSite(const sites::SiteConfig& site, const std::vector<CategoryItem>& categories) = 0;
    // Makes the site the added ones call for (its categories, accounts); from then on Serve answers. Once.
    virtual void Open() = 0;
    // Answers one request for the stand-in's address, on a thread of the server it is reached through (several at
    // once). After Open.
    virtual void Serve(const httplib::Request& request, httplib::Response& response) = 0;
    // Where its back end is reached below the server's address (the report's column: "/admin", "/wp-json/"), and
    // what it is (internal text: "试运行网店，后台目录 admin，UTF-8").
    virtual std::string BackEndPath() const = 0;
    virtual std::string Description() const = 0;

    // What it received, after Open.
    virtual std::vector<ReceivedArticle> Articles() const = 0;
    virtual std::vector<ReceivedPicture> Pictures() const = 0;
};

// The name a category of a stored tree has on the site: the tree keeps "name[id]", the site lists the name ("分类"
// and the id for an empty one). Internal text.
std::string StandInCategoryName(const CategoryItem& item);

// Walks the categories the sites of a stand-in gave (one list per site, parents indexing into their own list), in
// order: add(item, parent id) makes one and is false when it cannot; a parent the tree lists after its child, or not
// at all, leaves the child at the top (add again with parent 0). Items without an id are left out.
void LayOutStandInCategories(const std::vector<std::vector<CategoryItem>>& lists,
    const std::function<bool(const CategoryItem& item, int parent)>& add);

} // namespace kc::backend
