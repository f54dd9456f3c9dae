// The WordPress stand-in answers a client as a real WordPress 6.1 does: where its API is, which credentials
// count, the status and code of each refusal, and the quirks a client must not be spared (a plain site's
// "/wp-json/" is its home page, XML-RPC faults come with HTTP 200, terms need force to go).
#include "wordpress/sandbox/wp_sandbox.h"
#include "wordpress/sandbox/wp_sandbox_values.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using kc::wordpress::WpPermalinks;
using kc::wordpress::WpSandbox;
using kc::wordpress::WpSandboxOptions;
namespace sandbox = kc::wordpress::sandbox;

// Builds the value of an HTTP Basic Authorization header: user and password joined by a colon,
// then base64-encoded with the sandbox's own encoder, so the tests and the sandbox agree on the
// encoding.
std::string Basic(const std::string& user, const std::string& password)
{
    return "Basic " + sandbox::EncodeBase64(user + ":" + password);
}

// One running sandbox with a client bound to its address; each test or case builds its own, so
// posts, terms and media made by one case never reach another.
struct Site {
    explicit Site(WpSandboxOptions options = {})
        : wp(std::move(options))
    {
        // A failed start is only an EXPECT, so construction goes on and the first request then
        // fails the ASSERT_TRUE on its answer.
        EXPECT_TRUE(wp.Start());
        client = std::make_unique<httplib::Client>(wp.Url());
        // Redirects are left unfollowed so the tests can see the 301 and 302 answers and their
        // Location headers, not the page they lead to.
        client->set_follow_location(false);
    }
    WpSandbox wp;
    std::unique_ptr<httplib::Client> client;
};

// The method name and params are pasted in as given, with no escaping, so both must already be
// well-formed XML-RPC.
std::string XmlRpcCall(const std::string& method, const std::string& params)
{
    return "<?xml version=\"1.0\"?><methodCall><methodName>" + method + "</methodName><params>" + params
        + "</params></methodCall>";
}

// The text goes in unescaped, so callers pass only text without markup characters.
std::string StringParam(const std::string& text)
{
    return "<param><value><string>" + text + "</string></value></param>";
}

TEST(WpSandbox, NamesItsApiInTheLinkHeaderAndAnswersAsItsPermalinksMake)
{
    // One permalink setting, with the REST root its home page should advertise and what a GET on
    // the pretty-style posts route gives.
    struct Case {
        WpPermalinks permalinks;
        const char* root; // after the home
        int wpJsonStatus; // GET /wp-json/wp/v2/posts
        const char* wpJsonType;
    };
    // On a plain site "/wp-json/..." is not the API: it redirects to the same path with a trailing
    // slash, which the branch below shows is an HTML page; on a pretty site it is the API itself.
    const Case cases[] = {
        {WpPermalinks::kPlain, "/index.php?rest_route=/", 301, "text/html"},
        {WpPermalinks::kPretty, "/wp-json/", 200, "application/json"},
    };
    for (const Case& c : cases) {
        WpSandboxOptions options;
        options.permalinks = c.permalinks;
        Site site(options);
        const auto home = site.client->Get("/");
        ASSERT_TRUE(home);
        EXPECT_EQ(home->status, 200);
        // The Link header is how a client finds the REST root, e.g. for the plain case Home()
        // followed by "/index.php?rest_route=/".
        EXPECT_EQ(home->get_header_value("Link"), "<" + site.wp.Home() + c.root + ">; rel=\"https://api.w.org/\"");
        // The home page also carries an EditURI link, the discovery route for XML-RPC.
        EXPECT_NE(home->body.find("EditURI"), std::string::npos);
        // "?rest_route=" works on every site.
        const auto index = site.client->Get("/?rest_route=/");
        ASSERT_TRUE(index);
        EXPECT_EQ(index->status, 200);
        EXPECT_TRUE(index->get_header_value("Content-Type").starts_with("application/json"));
        const auto posts = site.client->Get("/wp-json/wp/v2/posts");
        ASSERT_TRUE(posts);
        EXPECT_EQ(posts->status, c.wpJsonStatus);
        // Only the plain case has a Location to follow, so the second request is made by hand
        // here.
        if (c.wpJsonStatus == 301) {
            EXPECT_EQ(posts->get_header_value("Location"), site.wp.Home() + "/wp-json/wp/v2/posts/");
            const auto homeAgain = site.client->Get("/wp-json/wp/v2/posts/");
            ASSERT_TRUE(homeAgain);
            EXPECT_EQ(homeAgain->status, 200);
            EXPECT_TRUE(homeAgain->get_header_value("Content-Type").starts_with("text/html"));
        } else {
            EXPECT_TRUE(posts->get_header_value("Content-Type").starts_with(c.wpJsonType));
        }
        // A GET on the XML-RPC endpoint is refused with 405 and a fixed text under both permalink
        // settings.
        const auto xmlrpc = site.client->Get("/xmlrpc.php");
        ASSERT_TRUE(xmlrpc);
        EXPECT_EQ(xmlrpc->status, 405);
        EXPECT_EQ(xmlrpc->body, "XML-RPC server accepts POST requests only.");
    }
}

TEST(WpSandbox, ListsApplicationPasswordsOnlyWhereTheyWorkAndIgnoresBasicElsewhere)
{
    // Runs the whole check once with application passwords available and once without, each time
    // on a fresh sandbox.
    for (const bool available : {true, false}) {
        WpSandboxOptions options;
        options.applicationPasswords = available;
        Site site(options);
        const auto index = site.client->Get("/?rest_route=/");
        ASSERT_TRUE(index);
        sandbox::Value json;
        ASSERT_TRUE(sandbox::ParseJson(index->body, json));
        const sandbox::Value* authentication = json.Member("authentication");
        ASSERT_NE(authentication, nullptr);
        // The index names application passwords under "authentication" only when they are
        // available.
        EXPECT_EQ(authentication->Member("application-passwords") != nullptr, available);
        if (!available) {
            // Without them, "authentication" is an array rather than an object, so a client must
            // not assume an object there.
            EXPECT_EQ(authentication->kind, sandbox::Value::Kind::kArray);
        }

        struct Attempt {
            std::string authorization;
            int status;
            const char* code;
        };
        // Only the first attempt's outcome depends on availability; the login password, an unknown
        // user and no credentials are all refused with the same code in both runs.
        const Attempt attempts[] = {
            {Basic("admin", "abcdEFGH1234ijklMNOP5678"), available ? 200 : 401, available ? "" : "rest_not_logged_in"},
            // The login password, a wrong one and nobody: the same generic refusal.
            {Basic("admin", "admin123"), 401, "rest_not_logged_in"},
            {Basic("nosuchuser", "x"), 401, "rest_not_logged_in"},
            {"", 401, "rest_not_logged_in"},
        };
        for (const Attempt& attempt : attempts) {
            httplib::Headers headers;
            // The last attempt sends no Authorization header at all, not an empty one.
            if (!attempt.authorization.empty())
                headers.emplace("Authorization", attempt.authorization);
            const auto me = site.client->Get("/?rest_route=/wp/v2/users/me", headers);
            ASSERT_TRUE(me);
            EXPECT_EQ(me->status, attempt.status) << available << attempt.authorization;
            // Even a 401 carries no WWW-Authenticate challenge, so a client cannot wait for one
            // before sending credentials.
            EXPECT_EQ(me->get_header_value("WWW-Authenticate"), "");
            if (attempt.status == 401) {
                EXPECT_NE(me->body.find(attempt.code), std::string::npos);
            }
            const auto create
                = site.client->Post("/?rest_route=/wp/v2/posts", headers, "{\"title\":\"x\"}", "application/json");
            ASSERT_TRUE(create);
            // The same credentials create a post: an accepted user gets 201, and every refusal is
            // 401 with rest_cannot_create.
            EXPECT_EQ(create->status, attempt.status == 200 ? 201 : 401);
            if (attempt.status != 200) {
                EXPECT_NE(create->body.find("rest_cannot_create"), std::string::npos);
            }
        }
    }
}

TEST(WpSandbox, CookieLoginGivesANonceThatAloneMakesTheCookiesCount)
{
    WpSandboxOptions options;
    options.permalinks = WpPermalinks::kPretty;
    options.applicationPasswords = false;
    Site site(options);
    // Without the test cookie the form refuses; with it a wrong password is the form again with its error.
    const std::string form = "log=admin&pwd=admin123&wp-submit=Log+In&testcookie=1";
    // Without the test cookie the form answers 200 with the blocked-cookies page, not a redirect,
    // even with the right password.
    auto refused = site.client->Post("/wp-login.php", form, "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 200);
    EXPECT_NE(refused->body.find("Cookies are blocked"), std::string::npos);
    const httplib::Headers testCookie = {{"Cookie", "wordpress_test_cookie=WP%20Cookie%20check"}};
    auto wrong = site.client->Post(
        "/wp-login.php", testCookie, "log=admin&pwd=nope&testcookie=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 200);
    EXPECT_NE(wrong->body.find("login_error"), std::string::npos);
    // The application password is for the APIs, not the form.
    auto app = site.client->Post("/wp-login.php", testCookie, "log=admin&pwd=abcdEFGH1234ijklMNOP5678&testcookie=1",
        "application/x-www-form-urlencoded");
    ASSERT_TRUE(app);
    // A 200 here is the form shown again; only a good login gives the 302 checked below.
    EXPECT_EQ(app->status, 200);

    auto good = site.client->Post("/wp-login.php", testCookie, form, "application/x-www-form-urlencoded");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 302);
    std::string cookies;
    std::string adminCookie;
    // Each Set-Cookie header is cut at its first ';' to keep the name=value pair; the logged-in
    // cookie is taken by name, and the cookie scoped to the /wp-admin path by its path attribute.
    for (const auto& [name, value] : good->headers) {
        if (name != "Set-Cookie")
            continue;
        const std::string pair = value.substr(0, value.find(';'));
        if (pair.starts_with("wordpress_logged_in_"))
            cookies = pair;
        else if (value.find("path=/wp-admin") != std::string::npos)
            adminCookie = pair;
    }
    ASSERT_FALSE(cookies.empty());
    ASSERT_FALSE(adminCookie.empty());

    // With no cookie the nonce action answers 400 with the body "0", not an empty body or JSON.
    const auto noLogin = site.client->Get("/wp-admin/admin-ajax.php?action=rest-nonce");
    ASSERT_TRUE(noLogin);
    EXPECT_EQ(noLogin->status, 400);
    EXPECT_EQ(noLogin->body, "0");
    // The cookie scoped to /wp-admin alone is enough to get the nonce, which is ten characters
    // long.
    const auto nonce = site.client->Get("/wp-admin/admin-ajax.php?action=rest-nonce", {{"Cookie", adminCookie}});
    ASSERT_TRUE(nonce);
    EXPECT_EQ(nonce->status, 200);
    EXPECT_EQ(nonce->body.size(), 10u);

    const std::string body = "{\"title\":\"x\",\"status\":\"publish\"}";
    // The logged-in cookie without a nonce counts as nobody (401); a wrong nonce is 403 with
    // rest_cookie_invalid_nonce; only cookie and nonce together create the post.
    const auto withoutNonce
        = site.client->Post("/wp-json/wp/v2/posts", {{"Cookie", cookies}}, body, "application/json");
    ASSERT_TRUE(withoutNonce);
    EXPECT_EQ(withoutNonce->status, 401);
    const auto badNonce = site.client->Post(
        "/wp-json/wp/v2/posts", {{"Cookie", cookies}, {"X-WP-Nonce", "0000000000"}}, body, "application/json");
    ASSERT_TRUE(badNonce);
    EXPECT_EQ(badNonce->status, 403);
    EXPECT_NE(badNonce->body.find("rest_cookie_invalid_nonce"), std::string::npos);
    const auto created = site.client->Post(
        "/wp-json/wp/v2/posts", {{"Cookie", cookies}, {"X-WP-Nonce", nonce->body}}, body, "application/json");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->status, 201);
    // A published post of a pretty site links by its slug; its Location is the route on the root.
    EXPECT_EQ(site.wp.Posts().back().link, site.wp.Home() + "/x/");
    EXPECT_EQ(created->get_header_value("Location"), site.wp.Home() + "/wp-json/wp/v2/posts/1");
}

TEST(WpSandbox, XmlRpcFaultsComeWithHttp200AndASwitchedOffSiteAnswers405)
{
    // The three calls are built once and shared by the cases through pointers, so each stays alive
    // for the whole loop.
    const std::string blogs = XmlRpcCall("wp.getUsersBlogs", StringParam("admin") + StringParam("admin123"));
    const std::string wrong = XmlRpcCall("wp.getUsersBlogs", StringParam("admin") + StringParam("typo"));
    const std::string hello = XmlRpcCall("demo.sayHello", "");
    struct Case {
        bool enabled;
        const std::string* call;
        int status;
        const char* contains;
    };
    // With XML-RPC on, a wrong password is still HTTP 200 with the fault code 403 in the body;
    // switched off, the login calls get 405 whatever the password, while demo.sayHello still
    // answers 200.
    const Case cases[] = {
        {true, &blogs, 200, "<name>blogid</name>"},
        {true, &wrong, 200, "<int>403</int>"},
        {false, &blogs, 405, "<int>405</int>"},
        {false, &wrong, 405, "XML-RPC services are disabled on this site."},
        {false, &hello, 200, "Hello!"},
    };
    for (const Case& c : cases) {
        WpSandboxOptions options;
        options.xmlRpc = c.enabled;
        Site site(options);
        // Each case starts its own sandbox because the XML-RPC switch is a construction option.
        const auto answer = site.client->Post("/xmlrpc.php", *c.call, "text/xml");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << c.contains;
        EXPECT_NE(answer->body.find(c.contains), std::string::npos) << answer->body;
    }
}

TEST(WpSandbox, PostsTermsAndMediaRefuseAsWordPressDoes)
{
    Site site;
    // The application password with spaces between its groups; the 201 answers below show the
    // sandbox accepts this form.
    const httplib::Headers auth = {{"Authorization", Basic("admin", "abcd EFGH 1234 ijkl MNOP 5678")}};
    struct Case {
        const char* name;
        const char* method;
        std::string path;
        std::string body;
        const char* type;
        httplib::Headers extra;
        int status;
        const char* code;
    };
    // A few binary header bytes followed by text serve as the upload body; the case sending PHP
    // text with the same declared type is refused with 500.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF-picture";
    // The cases run in order and some lean on earlier ones: "the tag again" clashes
    // case-insensitively with the tag made just before and answers with its term_id, and the
    // second forced delete of category 4 finds it gone; a too-far page of terms is an empty list,
    // while a too-far page of posts is an error.
    const Case cases[] = {
        {"names as tags", "POST", "/?rest_route=/wp/v2/posts", "{\"title\":\"t\",\"tags\":[\"标签\"]}",
            "application/json", {}, 400, "tags[0] is not of type integer."},
        {"broken JSON", "POST", "/?rest_route=/wp/v2/posts", "{\"title\":", "application/json", {}, 400,
            "rest_invalid_json"},
        {"JSON as a form", "POST", "/?rest_route=/wp/v2/posts", "{\"title\":\"t\"}",
            "application/x-www-form-urlencoded", {}, 400, "empty_content"},
        {"a tag twice", "POST", "/?rest_route=/wp/v2/tags", "{\"name\":\"TEST\"}", "application/json", {}, 201,
            "\"id\""},
        {"the tag again", "POST", "/?rest_route=/wp/v2/tags", "{\"name\":\"test\"}", "application/json", {}, 400,
            "\"term_id\""},
        {"a category without force", "DELETE", "/?rest_route=/wp/v2/categories/4", "", "", {}, 501,
            "rest_trash_not_supported"},
        {"the default category", "DELETE", "/?rest_route=/wp/v2/categories/1&force=true", "", "", {}, 403,
            "rest_cannot_delete"},
        {"a category with force", "DELETE", "/?rest_route=/wp/v2/categories/4&force=true", "", "", {}, 200,
            "\"deleted\":true"},
        {"that category again", "DELETE", "/?rest_route=/wp/v2/categories/4&force=true", "", "", {}, 404,
            "rest_term_invalid"},
        {"too many per page", "GET", "/?rest_route=/wp/v2/categories&per_page=101", "", "", {}, 400,
            "per_page must be between 1 (inclusive) and 100 (inclusive)"},
        {"a page past the terms", "GET", "/?rest_route=/wp/v2/categories&per_page=2&page=9", "", "", {}, 200, "[]"},
        {"a page past the posts", "GET", "/?rest_route=/wp/v2/posts&page=9&status=any", "", "", {}, 400,
            "rest_post_invalid_page_number"},
        {"a picture named RFC 5987", "POST", "/?rest_route=/wp/v2/media", jpeg, "image/jpeg",
            {{"Content-Disposition", "attachment; filename*=UTF-8''x.jpg"}}, 400, "rest_upload_invalid_disposition"},
        {"no disposition", "POST", "/?rest_route=/wp/v2/media", jpeg, "image/jpeg", {}, 400,
            "rest_upload_no_content_disposition"},
        {"not the picture it claims", "POST", "/?rest_route=/wp/v2/media", "<?php echo 1;", "image/jpeg",
            {{"Content-Disposition", "attachment; filename=x.jpg"}}, 500, "rest_upload_sideload_error"},
        {"a picture", "POST", "/?rest_route=/wp/v2/media", jpeg, "image/jpeg",
            {{"Content-Disposition", "attachment; filename=x.jpg"}}, 201, "wp-content\\/uploads\\/"},
    };
    // A post to look at in the pages: one exists, so a page past the end is refused.
    site.wp.AddPost("existing");
    // Each case adds its own headers to a copy of the credentials, leaving the shared ones
    // untouched.
    for (const Case& c : cases) {
        httplib::Headers headers = auth;
        for (const auto& header : c.extra)
            headers.insert(header);
        // The method string picks the call; body and content type are sent only with POST.
        httplib::Result answer = std::string(c.method) == "GET" ? site.client->Get(c.path, headers)
            : std::string(c.method) == "DELETE"                 ? site.client->Delete(c.path, headers)
                                                                : site.client->Post(c.path, headers, c.body, c.type);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name << ": " << answer->body;
        // The expected code is looked for as a substring of the body, so it can be an error code,
        // a message or a piece of JSON.
        EXPECT_NE(answer->body.find(c.code), std::string::npos) << c.name << ": " << answer->body;
    }
    // The deleted category's posts keep a category: the default one.
    EXPECT_EQ(site.wp.Posts().front().categories, std::vector<int>{1});
    // Only the accepted upload is stored, under the plain filename from its disposition; the
    // refused uploads leave nothing.
    EXPECT_EQ(site.wp.Media().size(), 1u);
    EXPECT_EQ(site.wp.Media()[0].fileName, "x.jpg");
}

TEST(WpSandbox, TrashesFirstDeletesWithForceAndSearchesWordsAnywhere)
{
    Site site;
    const httplib::Headers auth = {{"Authorization", Basic("admin", "abcdEFGH1234ijklMNOP5678")}};
    // Four posts share the search words: the exact title, a longer title containing it, another
    // title with the words only in its body, and a draft with the exact title; only the first id
    // is kept.
    const int exact = site.wp.AddPost("查找测试甲");
    site.wp.AddPost("查找测试甲乙");
    site.wp.AddPost("别的标题", "publish", {1}, "正文里有查找测试甲");
    site.wp.AddPost("查找测试甲", "draft");
    const auto search = [&](const std::string& query) {
        const auto answer = site.client->Get("/?rest_route=/wp/v2/posts&" + query, auth);
        sandbox::Value list;
        EXPECT_TRUE(answer && sandbox::ParseJson(answer->body, list));
        return list.items.size();
    };
    // With status=any and the edit context all four match, the draft and the body-only match
    // included; without them the draft drops out, leaving three.
    EXPECT_EQ(search("search=" + sandbox::PercentEncode("查找测试甲") + "&status=any&context=edit"), 4u);
    EXPECT_EQ(search("search=" + sandbox::PercentEncode("查找测试甲")), 3u); // published ones only
    // Asking for any status without credentials is refused with 400, not an empty list.
    const auto anonymous = site.client->Get("/?rest_route=/wp/v2/posts&status=any");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 400);
    EXPECT_NE(anonymous->body.find("rest_forbidden_status"), std::string::npos);

    const std::string item = "/?rest_route=/wp/v2/posts/" + std::to_string(exact);
    // The first DELETE without force moves the post to the trash (200); a second one on the
    // trashed post answers 410.
    const int expected[] = {200, 410};
    for (const int status : expected) {
        const auto trashed = site.client->Delete(item, auth);
        ASSERT_TRUE(trashed);
        EXPECT_EQ(trashed->status, status);
    }
    EXPECT_EQ(site.wp.Post(exact)->status, "trash");
    // Where DELETE is blocked, a POST that names it.
    const auto gone = site.client->Post(item + "&_method=DELETE&force=true", auth, "", "text/plain");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 200);
    EXPECT_NE(gone->body.find("\"deleted\":true"), std::string::npos);
    EXPECT_FALSE(site.wp.Post(exact).has_value());
    // After the permanent delete, even a forced DELETE finds nothing and answers 404.
    const auto again = site.client->Delete(item + "&force=true", auth);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 404);
}

TEST(WpSandbox, ValuesReadAndWrittenWhole)
{
    sandbox::Value value;
    ASSERT_TRUE(sandbox::ParseJson(R"({"a":"x\u00e9\ud83d\ude00","b":[1,2.5,true,null],"c":{"d":" e "}})", value));
    // The escapes come back as UTF-8, and the surrogate pair is combined into a single four-byte
    // sequence rather than two separate ones.
    EXPECT_EQ(value.Text("a"), "x\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(value.Member("b")->items.size(), 4u);
    EXPECT_EQ(value.Member("c")->Text("d"), " e ");
    // A trailing comma makes the whole parse fail.
    EXPECT_FALSE(sandbox::ParseJson("{\"a\":1,}", value));

    std::string method;
    std::vector<sandbox::Value> params;
    // Three params: an int, an untyped value read as text with its entity unescaped, and a struct
    // holding an array holding a boolean.
    ASSERT_TRUE(sandbox::ParseXmlRpcCall(
        "<?xml version=\"1.0\"?><methodCall><methodName>wp.newPost</methodName><params><param><value><int>1</int>"
        "</value></param><param><value>plain &amp; text</value></param><param><value><struct><member><name>t</name>"
        "<value><array><data><value><boolean>1</boolean></value></data></array></value></member></struct></value>"
        "</param></params></methodCall>",
        method, params));
    EXPECT_EQ(method, "wp.newPost");
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[1].text, "plain & text");
    EXPECT_TRUE(params[2].Member("t")->items[0].truth);
    // The expected slug is the UTF-8 title in lowercase percent escapes, with spaces turned into
    // hyphens and the ampersand, the angle-bracketed part and the trailing dashes and dots all
    // gone.
    EXPECT_EQ(sandbox::SlugOf("发布测试 r366c35 “引号” & <标题> -- ..."),
        "%e5%8f%91%e5%b8%83%e6%b5%8b%e8%af%95-r366c35-%e5%bc%95%e5%8f%b7");
    // The ampersand, the double dash and the three dots each become a numeric character reference.
    EXPECT_EQ(sandbox::Texturize("A & B -- C..."), "A &#038; B &#8212; C&#8230;");
}

} // namespace
