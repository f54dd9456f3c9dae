// The WordPress back end against real WordPress sites, each way in: categories read, made and deleted; a post
// published with its tags, category, excerpt, sticky mark, featured image and localised pictures, its address the
// post's link; the post found by its exact title only; trashed, then deleted for good.
#include "backends/back_ends.h"
#include "ecshop/sandbox/stand_in_picture.h"
#include "http/address_policy.h"
#include "http/http_client.h"
#include "sites/site_config.h"
#include "support/fake_http_server.h"
#include "support/real_wordpress.h"
#include "text/literal.h"
#include "wordpress/wp_json.h"
#include "wordpress/wp_site.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kc::wordpress {
namespace {

using text::FromUtf8;
using text::ToUtf8;

// A token that keeps this test's titles and names apart from every other run's on the shared sites.
std::string Token()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return "r" + std::to_string(now % 100000000);
}

struct SiteCase {
    const char* name;
    bool applicationPassword; // else the login password
};

class RealWordPressPosts : public ::testing::TestWithParam<SiteCase> {
protected:
    void SetUp() override
    {
        KC_NEED_REAL_WORDPRESS();
        const test::RealWordPressSite real = test::RealWordPress::Get().Site(GetParam().name);
        site.enabled = true;
        site.backEndKind = 1;
        site.domain = real.domain;
        site.user = "admin";
        site.password = GetParam().applicationPassword ? real.applicationPassword : "admin123";
        ASSERT_TRUE(backends::BackEndOf(site).Login(site).ok);
        ASSERT_TRUE(pictures.IsRunning());
        pictures.On("/cover.jpg", test::FakeAnswer::Text(ecshop::StandInPicture(ecshop::PictureType::kJpeg)));
        pictures.On("/inline.png", test::FakeAnswer::Text(ecshop::StandInPicture(ecshop::PictureType::kPng)));
        pictures.On("/broken.jpg", test::FakeAnswer::Text("<html>not a picture</html>"));
    }

    const backend::BackEnd& BackEnd() const { return backends::BackEndOf(site); }

    // The post as the public API shows it (any site, no login needed for a published post).
    JsonAnswer PublicPost(int id)
    {
        http::HttpClient client;
        http::WebRequest request;
        request.url = RestAddress(SessionOf(site)->restRoot, "/wp/v2/posts/" + std::to_string(id));
        JsonAnswer json;
        json.Parse(client.Send(request).body);
        return json;
    }

    sites::SiteConfig site;
    test::FakeHttpServer pictures{"127.0.0.7"};
};

INSTANTIATE_TEST_SUITE_P(WaysIn, RealWordPressPosts,
    ::testing::Values(SiteCase{"A", true}, SiteCase{"B", false}, SiteCase{"C", false}),
    [](const ::testing::TestParamInfo<SiteCase>& info) {
        return std::string(info.param.name) + (info.param.applicationPassword ? "ApplicationPassword" : "Login");
    });

TEST_P(RealWordPressPosts, CategoriesArePublishedIntoFoundAndDeleted)
{
    const std::string token = Token();
    // A parent and its child.
    const std::vector<backend::CategoryEntry> parents = {{"0", FromUtf8("新闻" + token + "|k|父分类")}};
    backend::CategoryCreation made = BackEnd().CreateCategories(site, parents, {0}, false, {});
    ASSERT_EQ(made.successes, 1) << (made.failed.empty() ? "" : ToUtf8(made.failed[0].reason));
    std::vector<backend::CategoryItem> tree = BackEnd().ReadCategories(site, {});
    int parentId = 0;
    for (const backend::CategoryItem& item : tree) {
        if (ToUtf8(item.text).starts_with("新闻" + token + "["))
            parentId = item.value;
    }
    ASSERT_GE(parentId, 1);
    const std::vector<backend::CategoryEntry> children = {{std::to_string(parentId), FromUtf8("行业" + token)}};
    made = BackEnd().CreateCategories(site, children, {0}, false, {});
    ASSERT_EQ(made.successes, 1);
    // The same name under the same parent again: the site's refusal, with its code.
    made = BackEnd().CreateCategories(site, children, {0}, false, {});
    EXPECT_EQ(made.failures, 1);
    ASSERT_EQ(made.failed.size(), 1u);
    EXPECT_FALSE(made.failed[0].reason.empty());

    tree = BackEnd().ReadCategories(site, {});
    int childId = 0;
    int childDepth = 0;
    for (const backend::CategoryItem& item : tree) {
        if (ToUtf8(item.text).starts_with("行业" + token + "[")) {
            childId = item.value;
            childDepth = item.depth;
            EXPECT_EQ(tree[static_cast<size_t>(item.parent)].value, parentId) << "the child under its parent";
        }
    }
    ASSERT_GE(childId, 1);
    EXPECT_EQ(childDepth, 2);

    // A post into the child, with everything WordPress has a field for.
    site.categoryId = childId;
    site.keywordsChosen = FromUtf8("标签" + token + ",Uncategorized-tag" + token + ",标签" + token);
    site.top = true;
    site.extractThumb = true;
    site.localiseImages = true;
    site.descMin = site.descMax = 6;
    const std::string title = FromUtf8("发布测试 " + token + " “引号” & <b>");
    std::string body = "<p>" + FromUtf8("正文第一段") + "</p><img src=\"" + pictures.Url("/cover.jpg")
        + "\" /><p><img src=\"" + pictures.Url("/inline.png") + "\" alt=\"x\" /></p>";
    backend::SubmitOptions options;
    options.pictureNetworks = http::ParseNetworkList("127.0.0.0/8");
    const backend::SubmitResult result = BackEnd().SubmitArticle(title, body, site, 1, options);
    ASSERT_EQ(result.answer, backend::SubmissionAnswer::kAccepted) << ToUtf8(result.page);
    ASSERT_GE(result.id, 1);
    EXPECT_TRUE(ToUtf8(result.address).starts_with(test::RealWordPress::Get().Site(GetParam().name).url))
        << ToUtf8(result.address);
    EXPECT_EQ(body.find(pictures.BaseUrl()), std::string::npos) << "a picture still points away: " << body;

    const JsonAnswer post = PublicPost(result.id);
    EXPECT_EQ(post.Text("link"), ToUtf8(result.address));
    EXPECT_EQ(post.Text("categories.[1]"), std::to_string(childId));
    EXPECT_EQ(post.Count("categories"), 1);
    EXPECT_EQ(post.Count("tags"), 2) << "the repeated keyword is one tag";
    EXPECT_EQ(post.Text("sticky"), "true");
    EXPECT_NE(post.Number("featured_media"), 0);
    EXPECT_NE(post.Text("excerpt.rendered").find("正文第一段"), std::string::npos) << post.Text("excerpt.rendered");
    EXPECT_NE(post.Text("content.rendered").find("/wp-content/uploads/"), std::string::npos);

    // Found by its exact title in its category; a part of the title, another category: not found.
    backend::FoundArticle found;
    EXPECT_EQ(BackEnd().LookUpArticle(site, title, childId, &found, false), backend::ArticlePresence::kPresent);
    EXPECT_EQ(found.id, result.id);
    EXPECT_EQ(found.address, result.address);
    EXPECT_EQ(BackEnd().LookUpArticle(site, FromUtf8("发布测试 " + token), childId, &found, false),
        backend::ArticlePresence::kAbsent);
    EXPECT_EQ(BackEnd().LookUpArticle(site, title, parentId, &found, false), backend::ArticlePresence::kAbsent);

    // A category the site does not have is refused before anything is sent.
    site.categoryId = 987654;
    std::string other = "<p>x</p>";
    const backend::SubmitResult refused
        = BackEnd().SubmitArticle(FromUtf8("不该发布 " + token), other, site, 1, options);
    EXPECT_EQ(refused.answer, backend::SubmissionAnswer::kRefused);
    EXPECT_NE(ToUtf8(refused.page).find("987654"), std::string::npos);

    // Trashed, then deleted for good: no longer found.
    backend::ArticleDeletion deletion = BackEnd().DeleteArticles(site, result.id, result.id, false, {}, {});
    EXPECT_TRUE(deletion.failed.empty()) << ToUtf8(deletion.failed.empty() ? "" : deletion.failed[0].reason);
    EXPECT_EQ(BackEnd().LookUpArticle(site, title, childId, &found, false), backend::ArticlePresence::kAbsent);
    deletion = BackEnd().DeleteArticles(site, result.id, result.id, true, {}, {});
    EXPECT_TRUE(deletion.failed.empty());
    deletion = BackEnd().DeleteArticles(site, result.id, result.id, true, {}, {});
    ASSERT_EQ(deletion.failed.size(), 1u) << "a post deleted for good is gone";

    // Categories deleted for good; the one not there any more is named with the site's reason.
    const backend::CategoryDeletion removed = BackEnd().DeleteCategories(site, childId, childId, {});
    EXPECT_EQ(removed.successes, 1);
    const backend::CategoryDeletion again = BackEnd().DeleteCategories(site, childId, childId, {});
    EXPECT_EQ(again.failures, 1);
    BackEnd().DeleteCategories(site, parentId, parentId, {});
}

TEST_P(RealWordPressPosts, APictureThatIsNoPictureIsNotUploaded)
{
    const std::string token = Token();
    site.categoryId = 1;
    site.localiseImages = true;
    std::string body = "<img src=\"" + pictures.Url("/broken.jpg") + "\" />";
    backend::SubmitOptions options;
    options.pictureNetworks = http::ParseNetworkList("127.0.0.0/8");
    const backend::SubmitResult result = BackEnd().SubmitArticle(FromUtf8("坏图 " + token), body, site, 1, options);
    ASSERT_EQ(result.answer, backend::SubmissionAnswer::kAccepted) << ToUtf8(result.page);
    EXPECT_NE(body.find(pictures.Url("/broken.jpg")), std::string::npos) << "the address stays as it was";
    BackEnd().DeleteArticles(site, result.id, result.id, true, {}, {});
}

// Two sites make the same new tag at the same moment: one makes it, the other's "term_exists" gives the same id;
// both posts carry that one tag.
TEST_P(RealWordPressPosts, TwoSitesMakingOneTagAtOnceShareIt)
{
    const std::string token = Token();
    sites::SiteConfig other = site;
    other.backEndState.reset();
    other.http = std::make_shared<http::HttpClient>();
    ASSERT_TRUE(BackEnd().Login(other).ok);
    int ids[2] = {0, 0};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        sites::SiteConfig& one = i == 0 ? site : other;
        one.categoryId = 1;
        one.keywordsChosen = FromUtf8("同时的标签" + token);
        threads[i] = std::thread([&one, &ids, i, &token, this] {
            std::string body = "<p>x</p>";
            ids[i]
                = BackEnd().SubmitArticle(FromUtf8("同时 " + token + " " + std::to_string(i)), body, one, i + 1, {}).id;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_GE(ids[0], 1);
    ASSERT_GE(ids[1], 1);
    const JsonAnswer first = PublicPost(ids[0]);
    const JsonAnswer second = PublicPost(ids[1]);
    EXPECT_EQ(first.Count("tags"), 1);
    EXPECT_EQ(first.Text("tags.[1]"), second.Text("tags.[1]"));
    BackEnd().DeleteArticles(site, ids[0], ids[0], true, {}, {});
    BackEnd().DeleteArticles(site, ids[1], ids[1], true, {}, {});
}

// A thousand categories more (site C's), read a hundred at a time: each parent before its children.
TEST(RealWordPressCategories, AThousandCategoriesComePagedAndInTheirTree)
{
    KC_NEED_REAL_WORDPRESS();
    sites::SiteConfig site;
    site.backEndKind = 1;
    site.domain = test::RealWordPress::Get().Site("C").domain;
    site.user = "admin";
    site.password = "admin123";
    const backend::BackEnd& backEnd = backends::BackEndOf(site);
    ASSERT_TRUE(backEnd.Login(site).ok);
    const std::vector<backend::CategoryItem> tree = backEnd.ReadCategories(site, {});
    ASSERT_GE(tree.size(), 1001u);
    size_t children = 0;
    for (const backend::CategoryItem& item : tree) {
        if (!ToUtf8(item.text).starts_with("批量分类 "))
            continue;
        const int number = std::atoi(ToUtf8(item.text).c_str() + std::string("批量分类 ").size());
        if (number % 10 == 1) {
            EXPECT_EQ(item.depth, 1) << ToUtf8(item.text);
            continue;
        }
        ++children;
        ASSERT_GE(item.parent, 0) << ToUtf8(item.text);
        EXPECT_EQ(ToUtf8(tree[static_cast<size_t>(item.parent)].text),
            "批量分类 " + std::to_string(number - (number - 1) % 10) + "["
                + std::to_string(1000 + number - (number - 1) % 10) + "]");
    }
    EXPECT_EQ(children, 900u);
}

} // namespace
} // namespace kc::wordpress
