// The WordPress back end against the WordPress stand-in: each way in and each failure line, what a post carries
// over each way, the category it may go into, the look-up by exact title, deletion, the category tree over pages,
// and two sites making one tag at once.
#include "backend/back_end.h"
#include "http/address_policy.h"
#include "http/http_client.h"
#include "log/failure_record.h"
#include "log/run_log.h"
#include "platform/run_directory.h"
#include "sites/site_config.h"
#include "support/fake_http_server.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "wordpress/sandbox/wp_sandbox.h"
#include "wordpress/wordpress_back_end.h"
#include "wordpress/wp_site.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using kc::wordpress::AuthMode;
using kc::wordpress::WpPermalinks;
using kc::wordpress::WpSandbox;
using kc::wordpress::WpSandboxOptions;
using kc::wordpress::WpSandboxPost;

// The admin's application password, in WordPress's groups-of-four form with spaces.
constexpr const char* kApplicationPassword = "abcd EFGH 1234 ijkl MNOP 5678";
// Bytes that start like a JPEG file, padded out. The uploaded media is later compared with them
// byte for byte.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + std::string(64, 'x');

// Converts a UTF-8 literal to the text form the back end takes. The sandbox reports posts in
// UTF-8, so expectations on sandbox data use raw literals.
std::string U(std::string_view utf8)
{
    return kc::text::FromUtf8(utf8);
}

const kc::backend::BackEnd& Back()
{
    return kc::wordpress::WordPress();
}

kc::sites::SiteConfig SiteOf(const WpSandbox& wp, std::string password)
{
    kc::sites::SiteConfig site;
    site.domain = wp.Url().substr(7);
    site.user = "admin";
    site.password = std::move(password);
    site.backEndKind = 1;
    site.descMin = 20;
    site.descMax = 20;
    site.http = std::make_shared<kc::http::HttpClient>();
    return site;
}

// Reads the way in that Login stored for the site, or kNone when there is no session.
AuthMode ModeOf(const kc::sites::SiteConfig& site)
{
    const auto session = kc::wordpress::SessionOf(site);
    return session ? session->mode : AuthMode::kNone;
}

// The ways in: what the site offers decides which one the password finds.
struct Way {
    const char* name;
    WpPermalinks permalinks;
    bool applicationPasswords;
    bool xmlRpc;
    const char* password;
    AuthMode mode;
};

// Where application passwords are on, an application password logs in that way. The ordinary login
// password still ends up on XML-RPC there. Cookie and nonce are reached only when XML-RPC is off.
const Way kWays[] = {
    {"ApplicationPassword", WpPermalinks::kPlain, true, true, kApplicationPassword, AuthMode::kApplicationPassword},
    {"LoginPasswordWhereApplicationPasswordsWork", WpPermalinks::kPlain, true, true, "admin123", AuthMode::kXmlRpc},
    {"XmlRpc", WpPermalinks::kPretty, false, true, "admin123", AuthMode::kXmlRpc},
    {"CookieAndNonce", WpPermalinks::kPretty, false, false, "admin123", AuthMode::kCookieNonce},
};

// Copies the three switches of the way; every other option keeps its default.
WpSandboxOptions OptionsOf(const Way& way)
{
    WpSandboxOptions options;
    options.permalinks = way.permalinks;
    options.applicationPasswords = way.applicationPasswords;
    options.xmlRpc = way.xmlRpc;
    return options;
}

class WordPressWays : public ::testing::TestWithParam<Way> { };

TEST_P(WordPressWays, LogsInAndPublishesWithEverythingThePostCarries)
{
    const Way& way = GetParam();
    WpSandbox wp(OptionsOf(way));
    ASSERT_TRUE(wp.Start());
    // The article's pictures come from another loopback server, allowed as the user's setting would.
    kc::test::FakeHttpServer pictures;
    kc::test::FakeAnswer picture;
    picture.headers = {{"Content-Type", "image/jpeg"}};
    picture.body = kJpeg;
    pictures.On("/cover.jpg", picture);
    pictures.On("/inside.jpg", picture);

    kc::sites::SiteConfig site = SiteOf(wp, way.password);
    const kc::backend::LoginResult login = Back().Login(site);
    ASSERT_TRUE(login.ok) << login.reason;
    EXPECT_EQ(ModeOf(site), way.mode);

    site.categoryId = 3;
    // The keywords repeat "新标签" and mix spacing around the commas. The test expects a single new
    // tag from them, plus the existing "测试" taken by its id.
    site.keywordsChosen = U("新标签, 测试,新标签");
    site.top = true;
    site.extractThumb = true;
    site.localiseImages = true;
    std::string body = U("<p>正文第一段 & “引号”。</p><p><img src=\"") + pictures.BaseUrl()
        + "/cover.jpg\"></p><p><img src=\"" + pictures.BaseUrl() + "/inside.jpg\"></p>";
    kc::backend::SubmitOptions options;
    // Pictures are fetched only from the networks listed here, so loopback must be allowed for the
    // fake server.
    options.pictureNetworks = kc::http::ParseNetworkList("127.0.0.1/32");
    bool announced = false;
    // beforeAdding must be called before the post is added.
    options.beforeAdding = [&] { announced = true; };
    // The title holds an ampersand, curly quotes, angle brackets, a double hyphen and dots. The
    // post must store them exactly as sent.
    const std::string title = U("发布测试 & “引号” <标题> -- ...");
    const kc::backend::SubmitResult result = Back().SubmitArticle(title, body, site, 1, options);
    ASSERT_EQ(result.answer, kc::backend::SubmissionAnswer::kAccepted) << kc::text::ToUtf8(result.page);
    EXPECT_TRUE(announced);

    const std::vector<WpSandboxPost> posts = wp.Posts();
    const auto post
        = std::find_if(posts.begin(), posts.end(), [](const WpSandboxPost& p) { return p.status == "publish"; });
    ASSERT_NE(post, posts.end());
    EXPECT_EQ(result.id, post->id);
    // The address reported is the post's link, converted to the back end's text form.
    EXPECT_EQ(result.address, U(post->link));
    EXPECT_EQ(post->title, "发布测试 & “引号” <标题> -- ...");
    EXPECT_EQ(post->categories, std::vector<int>{3});
    EXPECT_TRUE(post->sticky);
    EXPECT_FALSE(post->excerpt.empty());
    // The tags: the new one made once, the one there taken by its id.
    std::vector<std::string> tagNames;
    for (const int id : post->tags) {
        for (const auto& tag : wp.Tags())
            if (tag.id == id)
                tagNames.push_back(tag.name);
    }
    std::sort(tagNames.begin(), tagNames.end());
    EXPECT_EQ(tagNames, (std::vector<std::string>{"新标签", "测试"}));
    EXPECT_EQ(wp.Tags().size(), 2u);
    // Two pictures uploaded once each; the cover is the featured image, and the body points at the copies.
    const auto media = wp.Media();
    ASSERT_EQ(media.size(), 2u);
    // The cover is uploaded first, and the post's featured media points at that upload.
    EXPECT_EQ(post->featuredMedia, media[0].id);
    // No address on the picture server may remain in the stored content; only the uploaded copies'
    // addresses may.
    EXPECT_EQ(post->content.find(pictures.BaseUrl()), std::string::npos) << post->content;
    EXPECT_NE(post->content.find(media[0].sourceUrl), std::string::npos);
    EXPECT_NE(post->content.find(media[1].sourceUrl), std::string::npos);
    EXPECT_EQ(media[0].bytes, kJpeg);
    // The look-up by the raw title finds it, the rendered one never shown to it.
    kc::backend::FoundArticle found;
    // The look-up uses the raw title and category 3.
    EXPECT_EQ(Back().LookUpArticle(site, title, 3, &found, false), kc::backend::ArticlePresence::kPresent);
    EXPECT_EQ(found.id, post->id);
}

// Each instance is named after its Way, for example WordPressWays/Ways.XmlRpc.
INSTANTIATE_TEST_SUITE_P(Ways, WordPressWays, ::testing::ValuesIn(kWays),
    [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

// The run directory of a test, and back.
class RunDirectoryScope {
public:
    // Points the run directory at a fresh temporary directory, so failure pages are written there.
    // The destructor resets it to empty. m_dir is built before the constructor body runs and
    // destroyed after the destructor body.
    RunDirectoryScope() { kc::platform::SetRunDirectory(m_dir.Path()); }
    ~RunDirectoryScope() { kc::platform::SetRunDirectory({}); }
    RunDirectoryScope(const RunDirectoryScope&) = delete;
    RunDirectoryScope& operator=(const RunDirectoryScope&) = delete;

private:
    kc::test::TempDir m_dir;
};

// Reads the login failure page last saved in the current run directory.
std::string KeptLoginPage()
{
    return kc::text::ToUtf8(kc::test::ReadFileBytes(kc::log::LoginFailurePagePath()));
}

TEST(WordPressBackEnd, EachFailedLoginSaysWhyInOneLineAndKeepsTheAnswer)
{
    // Keeps the failure pages of this test in its own temporary directory.
    const RunDirectoryScope runDirectory;
    // An EcShop-like page that is no WordPress, and an address where nothing listens.
    kc::test::FakeHttpServer other;
    other.On("/", kc::test::FakeAnswer::Text("<html><body>ECSHOP</body></html>"));
    int closedPort = 0;
    {
        WpSandbox gone;
        ASSERT_TRUE(gone.Start());
        closedPort = gone.Port();
    }
    struct Case {
        const char* name;
        WpSandboxOptions options;
        const char* password;
        const char* reason; // UTF-8, a part of the line
    };
    // Default options: application passwords, XML-RPC and the login form are all on.
    WpSandboxOptions plain;
    WpSandboxOptions offAndNoForm;
    offAndNoForm.applicationPasswords = false;
    offAndNoForm.xmlRpc = false;
    offAndNoForm.loginForm = false;
    // Only the login form is left on.
    WpSandboxOptions offWithForm = offAndNoForm;
    offWithForm.loginForm = true;
    const Case cases[] = {
        {"wrong password", plain, "typo", "用户名或密码不正确（WordPress："},
        {"wrong password, XML-RPC off", offWithForm, "typo", "用户名或密码不正确（WordPress 的登录页这样说）"},
        {"XML-RPC off, no application password possible", offAndNoForm, "admin123", "关闭了 XML-RPC"},
    };
    for (const Case& c : cases) {
        WpSandbox wp(c.options);
        ASSERT_TRUE(wp.Start());
        kc::sites::SiteConfig site = SiteOf(wp, c.password);
        const kc::backend::LoginResult login = Back().Login(site);
        EXPECT_FALSE(login.ok) << c.name;
        EXPECT_NE(kc::text::ToUtf8(login.reason).find(c.reason), std::string::npos)
            << c.name << ": " << kc::text::ToUtf8(login.reason);
        // The page the failure viewer shows: the site's last answer, never the password sent.
        EXPECT_FALSE(kc::log::AnswerOfFailurePage(KeptLoginPage()).empty()) << c.name;
        EXPECT_EQ(KeptLoginPage().find(c.password), std::string::npos) << c.name;
    }
    // The fault of a wrong password over XML-RPC, in the site's words.
    {
        // With default options a wrong password is refused over XML-RPC, and the fault text is
        // kept on the saved page.
        WpSandbox wp;
        ASSERT_TRUE(wp.Start());
        kc::sites::SiteConfig site = SiteOf(wp, "typo");
        ASSERT_FALSE(Back().Login(site).ok);
        EXPECT_NE(KeptLoginPage().find("用户名或密码不正确。"), std::string::npos) << KeptLoginPage();
    }
    kc::sites::SiteConfig notWordPress;
    notWordPress.domain = other.BaseUrl().substr(7);
    notWordPress.user = "admin";
    notWordPress.password = "admin123";
    const kc::backend::LoginResult none = Back().Login(notWordPress);
    EXPECT_FALSE(none.ok);
    EXPECT_NE(kc::text::ToUtf8(none.reason).find("不是 WordPress 网站"), std::string::npos)
        << kc::text::ToUtf8(none.reason);
    kc::sites::SiteConfig down = notWordPress;
    // The port of the destroyed sandbox, where nothing answers.
    down.domain = "127.0.0.1:" + std::to_string(closedPort);
    const kc::backend::LoginResult silent = Back().Login(down);
    EXPECT_FALSE(silent.ok);
    EXPECT_NE(kc::text::ToUtf8(silent.reason).find("网站没有回答"), std::string::npos)
        << kc::text::ToUtf8(silent.reason);
    // No answer at all: the page says why in the program's words.
    EXPECT_NE(KeptLoginPage().find("网站没有回答"), std::string::npos);
}

TEST(WordPressBackEnd, CategoryPagesTakeTheQueryFormEverySiteKnows)
{
    // The address is the same ?cat= query under plain and under pretty permalinks.
    for (const WpPermalinks permalinks : {WpPermalinks::kPlain, WpPermalinks::kPretty}) {
        WpSandboxOptions options;
        options.permalinks = permalinks;
        WpSandbox wp(options);
        ASSERT_TRUE(wp.Start());
        const kc::sites::SiteConfig site = SiteOf(wp, "admin123");
        const std::string address = Back().CategoryPageAddress(site, 3);
        EXPECT_EQ(address, wp.Url() + "/?cat=3");
        kc::http::HttpClient client;
        kc::http::WebRequest request;
        request.url = address;
        const kc::http::WebAnswer page = client.Send(request);
        EXPECT_EQ(page.status, 200);
        // The page served must name the category with id 3.
        EXPECT_NE(page.body.find("行业动态"), std::string::npos);
    }
}

TEST(WordPressBackEnd, RefusesACategoryTheSiteDoesNotHoldWithoutSendingThePost)
{
    for (const Way& way : kWays) {
        WpSandbox wp(OptionsOf(way));
        ASSERT_TRUE(wp.Start());
        kc::sites::SiteConfig site = SiteOf(wp, way.password);
        ASSERT_TRUE(Back().Login(site).ok) << way.name;
        // The sandbox holds no category 99, so the post must be refused before it is sent.
        site.categoryId = 99;
        std::string body = "<p>text</p>";
        const kc::backend::SubmitResult result = Back().SubmitArticle(U("标题"), body, site, 1, {});
        EXPECT_EQ(result.answer, kc::backend::SubmissionAnswer::kRefused) << way.name;
        // The refusal page names the missing category id.
        EXPECT_NE(result.page.find("99"), std::string::npos) << way.name;
        EXPECT_TRUE(std::none_of(wp.Posts().begin(), wp.Posts().end(), [](const WpSandboxPost& post) {
            return post.status == "publish";
        })) << way.name;
    }
}

TEST(WordPressBackEnd, LooksUpOnlyTheExactTitleInItsCategory)
{
    for (const Way& way : kWays) {
        WpSandbox wp(OptionsOf(way));
        ASSERT_TRUE(wp.Start());
        // The site search finds all of these for "查找测试甲"; only the first is the article.
        const int exact = wp.AddPost("查找测试甲", "publish", {3});
        wp.AddPost("查找测试甲乙", "publish", {3});
        // This post holds the title only in its body, so only a search would find it.
        wp.AddPost("别的标题", "publish", {3}, "正文里有查找测试甲");
        const int quoted = wp.AddPost("A & B \"C\" -- D", "publish", {2});
        kc::sites::SiteConfig site = SiteOf(wp, way.password);
        ASSERT_TRUE(Back().Login(site).ok) << way.name;
        struct Look {
            const char* title;
            int category;
            kc::backend::ArticlePresence presence;
            int id;
        };
        const Look looks[] = {
            {"查找测试甲", 3, kc::backend::ArticlePresence::kPresent, exact},
            {"查找测试甲", 0, kc::backend::ArticlePresence::kPresent, exact},
            {"查找测试甲", 2, kc::backend::ArticlePresence::kAbsent, 0},
            {"查找测试", 3, kc::backend::ArticlePresence::kAbsent, 0},
            {"A & B \"C\" -- D", 2, kc::backend::ArticlePresence::kPresent, quoted},
        };
        for (const Look& look : looks) {
            kc::backend::FoundArticle found;
            EXPECT_EQ(Back().LookUpArticle(site, U(look.title), look.category, &found, false), look.presence)
                << way.name << " " << look.title << " " << look.category;
            // When nothing is found, found.id keeps its initial 0.
            EXPECT_EQ(found.id, look.id) << way.name << " " << look.title;
        }
    }
}

TEST(WordPressBackEnd, DeletesToTheTrashOrForGoodAndNamesWhatItCouldNot)
{
    for (const Way& way : kWays) {
        WpSandbox wp(OptionsOf(way));
        ASSERT_TRUE(wp.Start());
        const int first = wp.AddPost("one");
        const int second = wp.AddPost("two");
        kc::sites::SiteConfig site = SiteOf(wp, way.password);
        ASSERT_TRUE(Back().Login(site).ok) << way.name;
        // Records the value given to each progress call.
        std::vector<std::int64_t> batches;
        // Deletes the id range first to second into the trash (false). The test expects a single
        // progress call carrying 1.
        const kc::backend::ArticleDeletion trash = Back().DeleteArticles(
            site, first, second, false, [] { return true; },
            [&](std::int64_t sent) {
                batches.push_back(sent);
                return true;
            });
        EXPECT_TRUE(trash.failed.empty()) << way.name;
        EXPECT_EQ(batches, std::vector<std::int64_t>{1}) << way.name;
        EXPECT_EQ(wp.Post(first)->status, "trash") << way.name;
        EXPECT_EQ(wp.Post(second)->status, "trash") << way.name;
        // For good, and an id the site never had: named with the site's words.
        const kc::backend::ArticleDeletion gone
            = Back().DeleteArticles(site, second, second + 1, true, [] { return true; }, {});
        EXPECT_FALSE(wp.Post(second).has_value()) << way.name;
        ASSERT_EQ(gone.failed.size(), 1u) << way.name;
        // The failure names the id it could not delete.
        EXPECT_EQ(gone.failed[0].item, std::to_string(second + 1));
        EXPECT_FALSE(gone.failed[0].reason.empty());
        // The first post lies outside the range and must survive.
        EXPECT_TRUE(wp.Post(first).has_value()) << way.name;
    }
}

TEST(WordPressBackEnd, ReadsAWholeTreeOverPagesAndCreatesAndDeletesCategories)
{
    for (const Way& way : kWays) {
        WpSandboxOptions options = OptionsOf(way);
        // Without demo data, only the added categories and the default one are present.
        options.demoData = false;
        WpSandbox wp(options);
        ASSERT_TRUE(wp.Start());
        // 250 categories: three pages of REST, and children listed before their parents by id.
        std::vector<int> parents;
        // 50 parents, one late parent, 198 children spread over the parents by i % 50, and a child
        // of the late parent. That is 250 categories, and 251 with the default one.
        for (int i = 0; i < 50; ++i)
            parents.push_back(wp.AddCategory("父" + std::to_string(i)));
        const int late = wp.AddCategory("后来的父");
        for (int i = 0; i < 198; ++i)
            wp.AddCategory("子" + std::to_string(i), parents[static_cast<size_t>(i % 50)]);
        const int child = wp.AddCategory("后来的父之子", late);
        kc::sites::SiteConfig site = SiteOf(wp, way.password);
        // Over XML-RPC only categories with posts are listed unless asked otherwise: these have none.
        const kc::backend::CategoryRead read = kc::backend::ReadSiteCategories(Back(), site, {child});
        ASSERT_EQ(read.outcome, kc::backend::CategoryReadOutcome::Read) << way.name;
        ASSERT_EQ(read.items.size(), 251u) << way.name;
        // Every parent index points at an earlier item, and every child sits one level deeper than
        // its parent. A parent below 0 marks a top-level item.
        for (size_t i = 0; i < read.items.size(); ++i) {
            const kc::backend::CategoryItem& item = read.items[i];
            if (item.parent >= 0) {
                EXPECT_LT(item.parent, static_cast<int>(i));
                EXPECT_EQ(item.depth, read.items[static_cast<size_t>(item.parent)].depth + 1);
            }
        }
        const auto childItem = std::find_if(read.items.begin(), read.items.end(),
            [&](const kc::backend::CategoryItem& item) { return item.value == child; });
        ASSERT_NE(childItem, read.items.end());
        EXPECT_EQ(childItem->checkState, kc::backend::kCategoryChecked);
        EXPECT_EQ(read.items[static_cast<size_t>(childItem->parent)].value, late);

        // Created under a parent; the same name there again is refused with the site's code, a blank one never sent.
        const std::vector<kc::backend::CategoryEntry> entries
            = {{std::to_string(late), U("新分类|关键字|描述")}, {std::to_string(late), U("新分类")}, {"0", U("　 |x")}};
        const kc::backend::CategoryCreation creation = Back().CreateCategories(site, entries, {0, 1, 2}, false, {});
        EXPECT_EQ(creation.successes, 1) << way.name;
        EXPECT_EQ(creation.failures, 2) << way.name;
        ASSERT_EQ(creation.failed.size(), 2u);
        EXPECT_FALSE(creation.failed[0].reason.empty());
        // The new category is the last one in the sandbox.
        const auto made = wp.Categories().back();
        EXPECT_EQ(made.name, "新分类");
        EXPECT_EQ(made.parent, late);
        EXPECT_EQ(made.description, "描述");

        // Deleted for good; the default category stays, with the site's reason.
        const kc::backend::CategoryDeletion deletion = Back().DeleteCategories(site, made.id, made.id, {});
        EXPECT_EQ(deletion.successes, 1) << way.name;
        // Category 1 is the default category, which the site refuses to delete.
        const kc::backend::CategoryDeletion refused = Back().DeleteCategories(site, 1, 1, {});
        EXPECT_EQ(refused.failures, 1) << way.name;
        ASSERT_EQ(refused.failed.size(), 1u);
        EXPECT_NE(kc::text::ToUtf8(refused.failed[0].reason).find("not allowed"), std::string::npos);
        // One category was created and then deleted again, so the count is back at 251.
        EXPECT_EQ(wp.Categories().size(), 251u);
    }
}

TEST(WordPressBackEnd, TakesUnescapedAnswersAndSendsNonAsciiCredentialsAsTyped)
{
    // A plugin has json_encode keep UTF-8 as it is; the user's name and password are Chinese and hold separators.
    WpSandboxOptions options;
    options.permalinks = WpPermalinks::kPretty;
    options.applicationPasswords = false;
    options.xmlRpc = false;
    options.unescapedUnicodeJson = true;
    // An account whose name and password are non-ASCII and whose password holds &, = and %.
    options.accounts = {{"编辑", "密码&=%", ""}};
    WpSandbox wp(options);
    ASSERT_TRUE(wp.Start());
    kc::sites::SiteConfig site = SiteOf(wp, U("密码&=%"));
    site.user = U("编辑");
    const kc::backend::CategoryRead read = kc::backend::ReadSiteCategories(Back(), site, {});
    ASSERT_EQ(read.outcome, kc::backend::CategoryReadOutcome::Read) << kc::text::ToUtf8(read.reason);
    EXPECT_EQ(ModeOf(site), AuthMode::kCookieNonce);
    EXPECT_TRUE(std::any_of(read.items.begin(), read.items.end(),
        [](const kc::backend::CategoryItem& item) { return item.text == U("行业动态[3]"); }));
    site.categoryId = 3;
    site.keywordsChosen = U("测试");
    std::string body = "<p>x</p>";
    ASSERT_EQ(Back().SubmitArticle(U("无转义"), body, site, 1, {}).answer, kc::backend::SubmissionAnswer::kAccepted);
    EXPECT_EQ(wp.Posts().back().tags, std::vector<int>{6});
    // A null found pointer is allowed when only presence is asked.
    EXPECT_EQ(Back().LookUpArticle(site, U("无转义"), 3, nullptr, false), kc::backend::ArticlePresence::kPresent);
}

TEST(WordPressBackEnd, TwoSitesMakingOneTagAtOnceShareItsId)
{
    WpSandbox wp;
    // An editor account that has an application password.
    wp.AddAccount({"editor", "editor-pass", "zyxw VUTS 9876 rqpo NMLK 5432"});
    ASSERT_TRUE(wp.Start());
    std::vector<kc::sites::SiteConfig> sites
        = {SiteOf(wp, kApplicationPassword), SiteOf(wp, "zyxwVUTS9876rqpoNMLK5432")};
    sites[1].user = "editor";
    for (kc::sites::SiteConfig& site : sites) {
        ASSERT_TRUE(Back().Login(site).ok);
        site.categoryId = 2;
        site.keywordsChosen = U("同名标签,DEMO");
    }
    // One tag made by someone else after the logins: the session's own list of known tags does not hold it.
    const int demo = wp.AddTag("demo");
    std::vector<std::thread> threads;
    std::vector<kc::backend::SubmitResult> results(2);
    for (size_t i = 0; i < 2; ++i) {
        // Each thread submits through its own site and its own session at the same time.
        threads.emplace_back([&, i] {
            std::string body = "<p>" + std::to_string(i) + "</p>";
            results[i]
                = Back().SubmitArticle(U("标签竞争 ") + std::to_string(i), body, sites[i], static_cast<int>(i + 1), {});
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(wp.Tags().size(), 3u); // 测试, demo and 同名标签
    std::vector<std::vector<int>> tagsOfPosts;
    for (const WpSandboxPost& post : wp.Posts()) {
        std::vector<int> tags = post.tags;
        std::sort(tags.begin(), tags.end());
        tagsOfPosts.push_back(tags);
    }
    ASSERT_EQ(tagsOfPosts.size(), 2u);
    // Both posts carry the same two tag ids, so the tag made at once by both sites exists only
    // once.
    EXPECT_EQ(tagsOfPosts[0], tagsOfPosts[1]);
    EXPECT_EQ(tagsOfPosts[0].size(), 2u);
    EXPECT_NE(std::find(tagsOfPosts[0].begin(), tagsOfPosts[0].end(), demo), tagsOfPosts[0].end());
    for (const kc::backend::SubmitResult& result : results)
        EXPECT_EQ(result.answer, kc::backend::SubmissionAnswer::kAccepted);
}

} // namespace
