// The sandbox shop driven over HTTP the way the back-end client and a browser drive a real shop.
#include "client_test_helpers.h"
#include "ecshop/sandbox/sandbox_codec.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kc::ecshop;
using kc::ecshop::testing::FlavourName;

// Internal text from a UTF-8 literal.
std::string U(const char* utf8)
{
    return kc::text::ConvertCharset(utf8, "UTF-8", kc::text::kInternalCharset);
}

// A UTF-8 literal in a flavour's wire encoding.
std::string Wire(const char* utf8, bool gbk)
{
    // Only the GBK flavour converts the text. Its wire bytes are taken to be the internal
    // charset's bytes. The UTF-8 flavour keeps the literal as it is, so a test written once runs
    // against both flavours.
    return gbk ? U(utf8) : std::string(utf8);
}

// Percent-encodes every byte but letters, digits and "-_.".
std::string Encode(std::string_view bytes)
{
    // The table is indexed by a nibble, 0 to 15. For example, byte 0xE5 gives 0xE5 >> 4 = 14 → 'E'
    // and 0xE5 & 15 = 5 → '5', so the output is "%E5".
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        // The cast to unsigned char matters. A byte above 0x7F held in a signed char would be
        // negative, and std::isalnum requires values that fit in unsigned char.
        const auto b = static_cast<unsigned char>(c);
        // A space becomes "%20", never "+". "&", "=" and "%" become "%26", "%3D" and "%25", so a
        // value can never split a form field.
        if (std::isalnum(b) || c == '-' || c == '_' || c == '.') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// One fixed boundary is shared by Multipart, Browser::PostMultipart's default and the header check
// in RecordsRawRequestBytes. All three must stay the same string.
const char* const kBoundary = "----WebKitFormBoundarynQgcxEjRQzYWytVW";

// A file part takes its content from value. The flag makes Multipart add an empty filename and an
// octet-stream content type, the way a browser sends a file input that was left empty.
struct Part {
    std::string name;
    std::string value;
    bool file = false;
};

// The article form as the client encodes it: an empty-named file part for "file" and "recommend_file".
std::string Multipart(const std::vector<Part>& parts)
{
    // Each part is "--boundary CRLF", then its disposition header, a blank line, the value and a
    // CRLF. For example, {title, x} gives "--B\r\nContent-Disposition: form-data;
    // name=\"title\"\r\n\r\nx\r\n". The body then closes with "--B--\r\n".
    std::string body;
    for (const Part& part : parts) {
        body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
        if (part.file)
            body += "; filename=\"\"\r\nContent-Type: application/octet-stream";
        body += "\r\n\r\n" + part.value + "\r\n";
    }
    body += std::string("--") + kBoundary + "--\r\n";
    return body;
}

std::vector<Part> ArticleForm(
    const std::string& title, int category, bool gbk, const char* act = "insert", int id = 0, bool withFile = true)
{
    // The order of the parts is relied on elsewhere. FrontEndShowsPublishedArticlesOnly edits
    // index 3 (is_open), and the insert test expects recommend_file to be the first file part.
    std::vector<Part> parts = {{"title", title}, {"article_cat", std::to_string(category)}, {"article_type", "0"},
        {"is_open", "1"}, {"recommend_file", "", true}, {"author", Wire("作者", gbk)}, {"keywords", "a,b"},
        {"description", "d"}, {"link_url", "http://"}};
    // With withFile false the "file" part is left out. UpdateNeedsTheFilePart uses this to check
    // that the shop refuses an update without it.
    if (withFile)
        parts.push_back({"file", "", true});
    // An id of 0 leaves old_title and id empty, which is the shape of an insert. A non-zero id
    // repeats the title as old_title, as the edit form does.
    parts.insert(parts.end(),
        {{"FCKeditor1", "<p>" + title + "</p>"}, {"source_select", ""}, {"act", act},
            {"old_title", id ? title : std::string()}, {"id", id ? std::to_string(id) : ""}});
    return parts;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    // The search restarts at pos + 1, not after the whole match, so overlapping matches are
    // counted. For example, "aa" in "aaa" counts 2.
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++count;
    return count;
}

// A client with a cookie jar of one cookie and the back end's own pages as referer.
class Browser {
public:
    // The Browser keeps a reference to the shop, so it must not outlive the shop. It reads the
    // port and admin address from the shop on every request.
    explicit Browser(const SandboxShop& shop)
        : m_client("127.0.0.1", shop.Port())
        , m_shop(shop)
    {
        // The 10-second read timeout stops a test from blocking forever on a shop that does not
        // answer.
        m_client.set_read_timeout(10, 0);
    }

    httplib::Result Get(const std::string& path) { return m_client.Get(path.c_str(), Headers()); }
    httplib::Result PostForm(const std::string& path, const std::string& body)
    {
        return m_client.Post(path.c_str(), Headers(), body, "application/x-www-form-urlencoded");
    }
    httplib::Result PostMultipart(
        const std::string& path, const std::string& body, const std::string& boundary = kBoundary)
    {
        return m_client.Post(path.c_str(), Headers(), body, "multipart/form-data; boundary=" + boundary);
    }

    // Logs in; true when the shop answered with the redirect and a session cookie.
    bool Login(const std::string& user, const std::string& password, const std::string& extra = {})
    {
        auto res = PostForm(Admin("/privilege.php"),
            "username=" + Encode(user) + "&password=" + Encode(password) + "&no-captcha=&act=signin&safecode=" + extra);
        // Only a 302 counts as a login. The message page for bad credentials or a wrong captcha
        // comes back as an ordinary page, so it returns false here.
        if (!res || res->status != 302)
            return false;
        const std::string cookie = res->get_header_value("Set-Cookie");
        // Only "name=value" is kept, up to the first ';'. Attributes such as path are dropped.
        // This cookie then replaces any earlier one, so the jar holds exactly one cookie.
        m_cookie = cookie.substr(0, cookie.find(';'));
        // rfind with position 0 is a starts-with test. The session cookie must be the ECSCP_ID
        // one, and the redirect must point at the back end's index page.
        return m_cookie.rfind("ECSCP_ID=", 0) == 0 && res->get_header_value("Location") == "./index.php";
    }

    std::string Admin(const std::string& page) const { return "/" + m_shop.Options().adminDir + page; }
    void SetReferer(std::string referer) { m_referer = std::move(referer); }
    void SetCookie(std::string cookie) { m_cookie = std::move(cookie); }
    httplib::Client& Client() { return m_client; }

private:
    // These headers go with every request. Without a referer set, the shop's own admin index is
    // sent. AdminPagesNeedASessionAndAnAdminReferer shows that admin pages refuse requests without
    // an admin referer.
    httplib::Headers Headers() const
    {
        httplib::Headers headers;
        if (!m_cookie.empty())
            headers.emplace("Cookie", m_cookie);
        headers.emplace("Referer", m_referer.empty() ? m_shop.AdminUrl() + "/index.php" : m_referer);
        return headers;
    }

    httplib::Client m_client;
    const SandboxShop& m_shop;
    std::string m_cookie;
    std::string m_referer;
};

// A running shop of one flavour, logged in.
class SandboxShopTest : public ::testing::TestWithParam<SandboxEncoding> {
protected:
    // Every test in this fixture starts logged in to a fresh shop of its flavour. It has three
    // seeded articles, so the first article a test adds gets id 4.
    void SetUp() override
    {
        SandboxOptions options;
        options.encoding = GetParam();
        // The password is stored in the internal charset, but the login sends W(...) in the wire
        // encoding. The shop must therefore decode the form in its flavour's encoding before
        // comparing.
        options.password = U("密码1");
        m_shop = std::make_unique<SandboxShop>(options);
        ASSERT_TRUE(m_shop->Start());
        m_browser = std::make_unique<Browser>(*m_shop);
        ASSERT_TRUE(m_browser->Login("admin", W("密码1")));
    }

    bool Gbk() const { return GetParam() == SandboxEncoding::kGbk; }
    std::string W(const char* utf8) const { return Wire(utf8, Gbk()); }

    // Submits the article form; the answer body.
    std::string Submit(const std::vector<Part>& parts)
    {
        // A failed request gives an empty body. Then every Contains check on the answer fails
        // instead of the test crashing on a null result.
        auto res = m_browser->PostMultipart(m_browser->Admin("/article.php"), Multipart(parts));
        return res ? res->body : std::string();
    }

    std::string GetBody(const std::string& path)
    {
        auto res = m_browser->Get(path);
        return res ? res->body : std::string();
    }

    std::unique_ptr<SandboxShop> m_shop;
    std::unique_ptr<Browser> m_browser;
};

// The suite runs each parameterised test once for GBK and once for UTF-8. FlavourName gives the
// two instances readable names.
INSTANTIATE_TEST_SUITE_P(
    Flavours, SandboxShopTest, ::testing::Values(SandboxEncoding::kGbk, SandboxEncoding::kUtf8), FlavourName);

TEST_P(SandboxShopTest, LoginLeadsToTheFramesetAndBadCredentialsToTheMessagePage)
{
    auto index = m_browser->Get(m_browser->Admin("/index.php"));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_TRUE(Contains(index->body, W("<title>ECSHOP 管理中心</title>")));
    EXPECT_TRUE(Contains(index->body, Gbk() ? "charset=gbk" : "charset=utf-8"));
    EXPECT_TRUE(Contains(index->get_header_value("Content-Type"), Gbk() ? "charset=gbk" : "charset=utf-8"));

    struct Case {
        const char* user;
        const char* password;
    };
    // The cases are a wrong password, an unknown user with the right password, and an empty
    // password. Each one uses a fresh Browser, so no session left by the fixture's login can make
    // it pass.
    for (const Case& c : {Case{"admin", "wrong"}, Case{"nobody", "密码1"}, Case{"admin", ""}}) {
        Browser other(*m_shop);
        EXPECT_FALSE(other.Login(W(c.user), W(c.password))) << c.user << "/" << c.password;
        // This second post leaves out the no-captcha and safecode fields. The message page must
        // still come back, and it must set no cookie, so a failed login never starts a session.
        auto res = other.PostForm(other.Admin("/privilege.php"),
            "username=" + Encode(W(c.user)) + "&password=" + Encode(W(c.password)) + "&act=signin");
        ASSERT_TRUE(res);
        EXPECT_TRUE(Contains(res->body, W("<title>ECSHOP 管理中心 - 系统信息 </title>")));
        EXPECT_TRUE(Contains(res->body, W("您输入的帐号信息不正确。")));
        EXPECT_TRUE(res->get_header_value("Set-Cookie").empty());
    }
}

TEST_P(SandboxShopTest, AdminPagesNeedASessionAndAnAdminReferer)
{
    struct Case {
        bool session;
        std::string referer; // empty: the shop's own index page
        bool allowed;
        const char* what;
    };
    const std::string admin = m_shop->AdminUrl();
    const std::string host = "127.0.0.1:" + std::to_string(m_shop->Port());
    // Only admin-folder referers on the shop's own host pass. The scheme is matched without regard
    // to case, and the folder may be followed by a query. A folder whose name only begins with the
    // admin dir is refused, as are the front end and another host.
    const Case cases[] = {
        {true, "", true, "session, admin referer"},
        {true, admin + "/article.php?act=list", true, "session, referer of another admin page"},
        {true, "HTTP://" + host + "/" + m_shop->Options().adminDir + "?x", true, "upper-case scheme"},
        {true, "http://" + host + "/index.php", false, "referer from the front end"},
        {true, "http://" + host + "/" + m_shop->Options().adminDir + "x/index.php", false, "look-alike folder"},
        {true, "http://evil.example/admin/index.php", false, "foreign host"},
        {false, "", false, "no session"},
    };
    for (const Case& c : cases) {
        // A new Browser for each case keeps one case's session or referer from leaking into the
        // next.
        Browser browser(*m_shop);
        if (c.session) {
            ASSERT_TRUE(browser.Login("admin", W("密码1")));
        }
        if (!c.referer.empty())
            browser.SetReferer(c.referer);
        auto res = browser.Get(browser.Admin("/article.php?act=list"));
        ASSERT_TRUE(res) << c.what;
        if (c.allowed) {
            EXPECT_EQ(res->status, 200) << c.what;
        } else {
            // A refused request is redirected to the login action, not answered with an error
            // status.
            EXPECT_EQ(res->status, 302) << c.what;
            EXPECT_EQ(res->get_header_value("Location"), "privilege.php?act=login") << c.what;
        }
    }
    const std::string loginPage = GetBody(m_browser->Admin("/privilege.php?act=login"));
    EXPECT_TRUE(Contains(loginPage, W("<title>ECSHOP 管理中心</title>")));
    EXPECT_TRUE(Contains(loginPage, "name=\"username\""));
}

TEST_P(SandboxShopTest, InsertRecordsTheFormAndRefusesADuplicateTitleInTheSameCategory)
{
    const std::string title = W("测试文章");
    std::vector<Part> form = ArticleForm(title, 5, Gbk());
    const std::string answer = Submit(form);
    EXPECT_TRUE(Contains(answer, W("文章已经添加成功"))) << answer;
    // As 2.7.3 answers: nothing names the article.
    EXPECT_TRUE(Contains(answer, W(">继续添加新文章</a>")));
    EXPECT_TRUE(Contains(answer, W(">返回文章列表</a>")));
    EXPECT_FALSE(Contains(answer, "push_zzbaidu"));
    EXPECT_FALSE(Contains(answer, W("查看文档")));

    const std::vector<SandboxArticle> articles = m_shop->Articles();
    // There are three seeded articles plus the one just added. New ids follow the highest seeded
    // one, so this one is 4.
    ASSERT_EQ(articles.size(), 4u); // three seeded ones and ours
    const SandboxArticle& added = articles.back();
    EXPECT_EQ(added.id, 4);
    EXPECT_EQ(added.title, U("测试文章"));
    EXPECT_EQ(added.categoryId, 5);
    EXPECT_EQ(added.author, U("作者"));
    EXPECT_EQ(added.content, U("<p>测试文章</p>"));
    // The file parts are stored in files, not fields. For example, a form of 14 parts without its
    // two file parts leaves 12 fields, and the files stay in the order they were sent.
    ASSERT_EQ(added.fields.size(), form.size() - 2); // the two file parts are kept apart
    EXPECT_EQ(added.fields.front(), SandboxField("title", U("测试文章")));
    ASSERT_EQ(added.files.size(), 2u);
    EXPECT_EQ(added.files[0].name, "recommend_file");
    EXPECT_EQ(added.files[1].name, "file");
    EXPECT_EQ(added.files[1].contentType, "application/octet-stream");

    // The same title in the same category is refused. The same title in category 6 is accepted.
    // That leaves 3 seeded + 2 added = 5 articles, and the unknown category 999 adds none.
    const std::string duplicate = Submit(form);
    EXPECT_TRUE(Contains(duplicate, W("文章 测试文章 已经存在"))) << duplicate;
    EXPECT_FALSE(Contains(duplicate, W("添加成功")));
    EXPECT_TRUE(Contains(Submit(ArticleForm(title, 6, Gbk())), W("文章已经添加成功")));
    EXPECT_EQ(m_shop->Articles().size(), 5u);
    EXPECT_FALSE(Contains(Submit(ArticleForm(W("无分类"), 999, Gbk())), W("添加成功")));
}

// A later release names the article it added; the database keeps what its character set holds; a restart of the
// database ends every session.
TEST(SandboxShop, LaterReleasesNameTheArticleTheDatabaseManglesAndSessionsEnd)
{
    for (const SandboxEncoding encoding : {SandboxEncoding::kGbk, SandboxEncoding::kUtf8}) {
        const bool gbk = encoding == SandboxEncoding::kGbk;
        SandboxOptions options;
        options.encoding = encoding;
        // kWithAddress makes the success page carry the push call with the new article's address.
        // endSessionsEvery = 2 ends all sessions at every second added article.
        options.articleAnswer = SandboxArticleAnswer::kWithAddress;
        options.endSessionsEvery = 2;
        SandboxShop shop(options);
        ASSERT_TRUE(shop.Start());
        Browser browser(shop);
        ASSERT_TRUE(browser.Login("admin", "admin123"));
        // "𠀀" as the bytes a careless client sends: GB18030 95 32 82 36, or four bytes of UTF-8.
        const std::string rare = gbk ? std::string("\x95\x32\x82\x36") : std::string("\xF0\xA0\x80\x80");
        auto first = browser.PostMultipart(browser.Admin("/article.php"), Multipart(ArticleForm("a" + rare, 5, gbk)));
        ASSERT_TRUE(first);
        EXPECT_TRUE(Contains(
            first->body, "push_zzbaidu('http://127.0.0.1:" + std::to_string(shop.Port()) + "/article.php?id=4')"));
        EXPECT_TRUE(Contains(first->body, Wire(">查看文档</a>", gbk)));
        EXPECT_EQ(shop.Article(4)->title, gbk ? std::string("a?2?6") : std::string("a????"));
        // The second added article ends the sessions: the next page is the login form.
        auto second = browser.PostMultipart(browser.Admin("/article.php"), Multipart(ArticleForm("b", 5, gbk)));
        ASSERT_TRUE(second);
        EXPECT_TRUE(Contains(second->body, Wire("文章已经添加成功", gbk)));
        auto list = browser.Get(browser.Admin("/article.php?act=list"));
        ASSERT_TRUE(list);
        // The answer to the second insert still reports success. Only the next admin page finds
        // the session gone and no longer shows the article table.
        EXPECT_FALSE(Contains(list->body, "list-table")) << "a session outlived the restart";
        ASSERT_TRUE(browser.Login("admin", "admin123"));
        // EndSessions does on demand what endSessionsEvery did after the second article. It drops
        // the session that was just logged in again.
        shop.EndSessions();
        list = browser.Get(browser.Admin("/article.php?act=list"));
        ASSERT_TRUE(list);
        EXPECT_FALSE(Contains(list->body, "list-table"));
    }
}

TEST_P(SandboxShopTest, UpdateNeedsTheFilePartAndKeepsTheArticleOtherwise)
{
    ASSERT_TRUE(Contains(Submit(ArticleForm(W("原标题"), 5, Gbk())), W("添加成功")));
    // The article just added is id 4. An update without the "file" part is refused and leaves its
    // title as it was.
    const std::string withoutFile = Submit(ArticleForm(W("新标题"), 5, Gbk(), "update", 4, false));
    EXPECT_FALSE(Contains(withoutFile, W("成功编辑")));
    EXPECT_EQ(m_shop->Articles().back().title, U("原标题"));

    // Id 77 does not exist. With the file part present, the update still fails, so the check on
    // the id is separate from the check on the form.
    const std::string unknown = Submit(ArticleForm(W("新标题"), 5, Gbk(), "update", 77));
    EXPECT_FALSE(Contains(unknown, W("成功编辑")));

    const std::string edited = Submit(ArticleForm(W("新标题"), 5, Gbk(), "update", 4));
    EXPECT_TRUE(Contains(edited, W("文章 新标题 成功编辑"))) << edited;
    const SandboxArticle article = m_shop->Articles().back();
    EXPECT_EQ(article.id, 4);
    EXPECT_EQ(article.title, U("新标题"));
    // updates counts successful edits. The article keeps id 4, and the count stays at 4, so an
    // update never adds a record.
    EXPECT_EQ(article.updates, 1);
    EXPECT_EQ(m_shop->Articles().size(), 4u);
}

TEST_P(SandboxShopTest, ListShowsFifteenNewestFirstWithEscapedTitles)
{
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(Contains(Submit(ArticleForm(W("第") + std::to_string(i) + " <b>&\"'", 5, Gbk())), W("添加成功")));
    // 3 seeded + 20 = 23 articles: pages of 15 and 8.
    const std::string first = GetBody(m_browser->Admin("/article.php?act=list"));
    const std::string second = GetBody(m_browser->Admin("/article.php?act=list&page=2"));
    EXPECT_TRUE(Contains(first, "id='list-table'"));
    // The checkbox count is the number of rows on a page. 23 articles at 15 per page give 15 on
    // page 1 and 8 on page 2.
    EXPECT_EQ(CountOf(first, "<input name=\"checkboxes[]\" type=\"checkbox\" value=\""), 15);
    EXPECT_EQ(CountOf(second, "<input name=\"checkboxes[]\" type=\"checkbox\" value=\""), 8);
    // Newest first means id 23 comes before id 22 in page 1's markup. Id 1, the oldest, is on page
    // 2.
    const size_t newest = first.find("value=\"23\"");
    const size_t older = first.find("value=\"22\"");
    ASSERT_NE(newest, std::string::npos);
    EXPECT_LT(newest, older);
    EXPECT_TRUE(Contains(second, "value=\"1\""));
    EXPECT_TRUE(Contains(first, W("第20 &lt;b&gt;&amp;&quot;&#039;")));
    EXPECT_FALSE(Contains(first, "<b>&"));
    // A page past the end shows the last page.
    EXPECT_EQ(CountOf(GetBody(m_browser->Admin("/article.php?act=list&page=9")), "name=\"checkboxes[]\""), 8);
}

TEST_P(SandboxShopTest, GoodsLinksAttachToTheNextArticle)
{
    // Each call names one goods id in add_ids. The answer lists every link still pending, so it
    // grows from [3] to [3, 7] until an article takes them.
    const std::string path = m_browser->Admin("/article.php?is_ajax=1&act=add_link_goods&add_ids=%5B%22");
    EXPECT_EQ(GetBody(path + "3%22%5D&JSON=%5B0%5D&1700000000000255"),
        "{\"error\":0,\"message\":\"\",\"content\":[{\"value\":\"3\",\"text\":"
            + SandboxJsonString(U("演示商品3"), !Gbk()) + ",\"data\":\"\"}]}");
    const std::string both = GetBody(path + "7%22%5D&JSON=%5B0%5D&1700000000001255");
    EXPECT_TRUE(Contains(both, "\"value\":\"3\"") && Contains(both, "\"value\":\"7\"")) << both;
    // The first article after the link calls takes both pending links. The next one, "不带商品", finds
    // the list empty.
    ASSERT_TRUE(Contains(Submit(ArticleForm(W("带商品"), 5, Gbk())), W("添加成功")));
    ASSERT_TRUE(Contains(Submit(ArticleForm(W("不带商品"), 5, Gbk())), W("添加成功")));
    // Pending links belong to the shop's administrator, not to a session: another session's next
    // article takes them. Unknown goods are not linked.
    EXPECT_TRUE(Contains(GetBody(path + "9%22%5D&JSON=%5B0%5D&1700000000002255"), "\"value\":\"9\""));
    // Goods 99 is unknown. It is not added, so the answer still lists only goods 9.
    EXPECT_EQ(GetBody(path + "99%22%5D&JSON=%5B0%5D&1700000000003255"),
        "{\"error\":0,\"message\":\"\",\"content\":[{\"value\":\"9\",\"text\":"
            + SandboxJsonString(U("演示商品9"), !Gbk()) + ",\"data\":\"\"}]}");
    Browser other(*m_shop);
    ASSERT_TRUE(other.Login("admin", W("密码1")));
    ASSERT_TRUE(
        Contains(other.PostMultipart(other.Admin("/article.php"), Multipart(ArticleForm(W("别人的"), 5, Gbk())))->body,
            W("添加成功")));
    const std::vector<SandboxArticle> articles = m_shop->Articles();
    // Index 3 holds id 4 and so on, because Articles() lists ids in order: 4 got {3, 7}, 5 got
    // none, and 6, added by the other session, got {9}.
    EXPECT_EQ(articles[3].linkedGoods, (std::vector<int>{3, 7}));
    EXPECT_TRUE(articles[4].linkedGoods.empty());
    EXPECT_EQ(articles[5].linkedGoods, (std::vector<int>{9}));
}

TEST_P(SandboxShopTest, BatchRemoveDeletesTheCheckedIds)
{
    for (const char* title : {"一", "二", "三"})
        ASSERT_TRUE(Contains(Submit(ArticleForm(W(title), 5, Gbk())), W("添加成功")));
    // The leading "&" gives an empty field, which the parser skips. Id 99 does not exist and is
    // ignored, while 4 and 6 are deleted.
    auto res = m_browser->PostForm(m_browser->Admin("/article.php?act=batch_remove"),
        "&checkboxes%5B%5D=4&checkboxes%5B%5D=6&checkboxes%5B%5D=99&act=batch&type=button_remove&target_cat=0"
        "&btnSubmit=+%E7%A1%AE%E5%AE%9A+");
    ASSERT_TRUE(res);
    EXPECT_TRUE(Contains(res->body, W("批量操作成功")));
    std::vector<int> ids;
    for (const SandboxArticle& article : m_shop->Articles())
        ids.push_back(article.id);
    // The seeded 1 to 3 and the added 5 remain. Ids are not reused or renumbered after a removal.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 5}));
}

TEST_P(SandboxShopTest, CategoryListRowsCarryLevelIdAndType)
{
    const std::string page = GetBody(m_browser->Admin("/articlecat.php?act=list"));
    EXPECT_TRUE(Contains(page, "id=\"list-table\""));
    // The seeded tree has seven categories, one row each. A row's class is its level and its id is
    // "level_id", so "1_5" is category 5 at level 1.
    EXPECT_EQ(CountOf(page, "<tr align=\"center\" class=\""), 7);
    EXPECT_TRUE(Contains(page, "<tr align=\"center\" class=\"0\" id=\"0_1\">"));
    EXPECT_TRUE(Contains(page, "<tr align=\"center\" class=\"1\" id=\"1_5\">"));
    EXPECT_TRUE(Contains(page, W("<td class=\"nowrap\" valign=\"top\">\r\n      系统分类\r\n    </td>")));
    EXPECT_TRUE(Contains(page, W("<td class=\"nowrap\" valign=\"top\">\r\n      网店信息\r\n    </td>")));
    EXPECT_TRUE(Contains(page, W("<td class=\"nowrap\" valign=\"top\">\r\n      普通分类\r\n    </td>")));
    // The first link of a row holds the name.
    const size_t row = page.find("id=\"1_5\"");
    const size_t close = page.find("</a>", row);
    const size_t open = page.rfind('>', close);
    EXPECT_EQ(page.substr(open + 1, close - open - 1), W("行业动态"));
    EXPECT_TRUE(Contains(page.substr(page.rfind("<td", close), close), "class=\"first-cell nowrap\""));
    // Tree order: children follow their parent.
    EXPECT_LT(page.find("id=\"0_4\""), page.find("id=\"1_5\""));
    EXPECT_LT(page.find("id=\"1_6\""), page.find("id=\"0_7\""));
}

TEST_P(SandboxShopTest, CategoryInsertAndRemove)
{
    const auto insert = [&](const char* name, int parent) {
        auto res = m_browser->PostForm(m_browser->Admin("/articlecat.php"),
            "cat_name=" + Encode(W(name)) + "&parent_id=" + std::to_string(parent)
                + "&sort_order=50&show_in_nav=0&keywords=k&cat_desc=&act=insert&id=&old_catname=");
        return res ? res->body : std::string();
    };
    // Insert refuses a name that already exists under the same parent, a child of system category
    // 1, and an unknown parent. Only the first call adds anything.
    EXPECT_TRUE(Contains(insert("新分类", 7), W("新分类已成功添加")));
    EXPECT_FALSE(Contains(insert("新分类", 7), W("成功添加")));
    EXPECT_FALSE(Contains(insert("系统下", 1), W("成功添加")));
    EXPECT_FALSE(Contains(insert("无父", 404), W("成功添加")));
    const std::vector<SandboxCategory> categories = m_shop->Categories();
    // Seven seeded categories plus one gives id 8. It sits one level below its parent 7, and its
    // list row is "1_8".
    ASSERT_EQ(categories.size(), 8u);
    EXPECT_EQ(categories.back().name, U("新分类"));
    EXPECT_EQ(categories.back().id, 8);
    EXPECT_EQ(categories.back().level, 1);
    EXPECT_EQ(categories.back().keywords, "k");
    EXPECT_TRUE(Contains(GetBody(m_browser->Admin("/articlecat.php?act=list")), "id=\"1_8\""));

    // This article is stored in category 5, which is why removing 5 must be refused.
    ASSERT_TRUE(Contains(Submit(ArticleForm(W("占用"), 5, Gbk())), W("添加成功")));
    struct Case {
        int id;
        bool removed;
        const char* what;
    };
    // Removal is refused for a category holding an article, one holding sub-categories, a system
    // category and an unknown id. Only the empty ordinary 6 and the new 8 go, leaving 8 - 2 = 6.
    for (const Case& c :
        {Case{5, false, "holds an article"}, Case{4, false, "holds sub-categories"}, Case{2, false, "system category"},
            Case{404, false, "unknown"}, Case{6, true, "empty ordinary"}, Case{8, true, "the new one"}}) {
        const std::string answer
            = GetBody(m_browser->Admin("/articlecat.php?is_ajax=1&act=remove&id=" + std::to_string(c.id) + "&1700205"));
        // A refusal carries "error":1 with a non-empty message. A success carries "error":0.
        EXPECT_EQ(Contains(answer, "\"error\":0"), c.removed) << c.what << ": " << answer;
        if (!c.removed) {
            EXPECT_TRUE(Contains(answer, "\"error\":1")) << c.what;
            EXPECT_FALSE(Contains(answer, "\"message\":\"\"")) << c.what;
        }
    }
    EXPECT_EQ(m_shop->Categories().size(), 6u);
}

TEST_P(SandboxShopTest, UploadConnectorNamesFilesAndServesThem)
{
    const std::string connector = "/includes/fckeditor/editor/filemanager/connectors/php/upload.php?Type=Image";
    const auto upload = [&](Browser& browser, const std::string& name, const std::string& bytes) {
        const std::string boundary = "----WebKitFormBoundaryXN4ZLBI0l2AjDM1x";
        const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"NewFile\"; filename=\""
            + name + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + bytes + "\r\n--" + boundary + "--";
        // The client sends the connector's own address as referer: the connector does not check it.
        browser.SetReferer("http://127.0.0.1:" + std::to_string(m_shop->Port()) + connector);
        auto res = browser.PostMultipart(connector, body, boundary);
        return res ? res->body : std::string();
    };
    // The explicit length keeps nine bytes, ending with the NUL. The constructor from const char*
    // alone would stop before it. The bytes also hold "\r\n--", so a parser that split on them
    // would corrupt the file.
    const std::string jpeg("\xFF\xD8\xFF\xE0\r\n--\0x", 9);
    EXPECT_EQ(upload(*m_browser, "aB3dE5gH.jpg", jpeg),
        "<script type=\"text/javascript\">window.parent.OnUploadCompleted(0,\"/images/upload/Image/aB3dE5gH.jpg\","
        "\"aB3dE5gH.jpg\", \"\") ;</script>");
    // A name already taken gets "(1)", then "(2)", and code 201 instead of 0. The stored name and
    // the address both carry the suffix.
    EXPECT_EQ(upload(*m_browser, "aB3dE5gH.jpg", "second"),
        "<script type=\"text/javascript\">window.parent.OnUploadCompleted(201,\"/images/upload/Image/aB3dE5gH(1).jpg\","
        "\"aB3dE5gH(1).jpg\", \"\") ;</script>");
    EXPECT_TRUE(Contains(upload(*m_browser, "aB3dE5gH.jpg", "third"), "(201,\"/images/upload/Image/aB3dE5gH(2).jpg\""));
    // Folders and script look-alikes are cleaned out of the name; other types are refused.
    EXPECT_TRUE(Contains(upload(*m_browser, "../../x.php.jpg", "p"), "(0,\"/images/upload/Image/x_php.jpg\""));
    EXPECT_TRUE(Contains(upload(*m_browser, "shell.php", "p"), "OnUploadCompleted(202,"));

    Browser stranger(*m_shop);
    // Without a session the connector answers code 1 with an empty address and name but a
    // non-empty message. It records nothing.
    const std::string refused = upload(stranger, "zzzzzzzz.jpg", "x");
    EXPECT_TRUE(Contains(refused, "OnUploadCompleted(1,\"\",\"\", \"")) << refused;
    EXPECT_FALSE(Contains(refused, "\", \"\") ;"));

    const std::vector<SandboxUpload> uploads = m_shop->Uploads();
    // Four uploads are kept: the three of "aB3dE5gH.jpg" and the cleaned "x_php.jpg". The refused
    // php file and the stranger's upload are not recorded.
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_EQ(uploads[0].bytes, jpeg);
    EXPECT_EQ(uploads[1].code, 201);
    // Uploaded files are served without a session, with the bytes unchanged and an image content
    // type. An unknown name gives 404.
    auto served = stranger.Get("/images/upload/Image/aB3dE5gH.jpg");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body, jpeg);
    EXPECT_EQ(served->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(stranger.Get("/images/upload/Image/aB3dE5gH(1).jpg")->body, "second");
    EXPECT_EQ(stranger.Get("/images/upload/Image/missing.jpg")->status, 404);
}

TEST_P(SandboxShopTest, FrontEndShowsPublishedArticlesOnly)
{
    ASSERT_TRUE(Contains(Submit(ArticleForm(W("公开文章"), 5, Gbk())), W("添加成功")));
    std::vector<Part> hidden = ArticleForm(W("隐藏文章"), 5, Gbk());
    // Index 3 of ArticleForm is is_open, so this article is stored unpublished.
    hidden[3].value = "0"; // is_open
    ASSERT_TRUE(Contains(Submit(hidden), W("添加成功")));

    Browser visitor(*m_shop);
    auto category = visitor.Get("/article_cat.php?id=5");
    ASSERT_TRUE(category);
    EXPECT_TRUE(Contains(category->body, "href=\"article.php?id=4\""));
    EXPECT_FALSE(Contains(category->body, "article.php?id=5"));
    auto article = visitor.Get("/article.php?id=4");
    ASSERT_TRUE(article);
    EXPECT_EQ(article->status, 200);
    EXPECT_TRUE(Contains(article->body, W("<p>公开文章</p>")));
    // The unpublished article, id 5, and the unknown category 404 both redirect instead of showing
    // a page.
    EXPECT_EQ(visitor.Get("/article.php?id=5")->status, 302);
    EXPECT_EQ(visitor.Get("/article_cat.php?id=404")->status, 302);
}

// The bytes each flavour puts on the wire, and the decoding of form fields in that encoding.
TEST_P(SandboxShopTest, AnswersInTheFlavoursEncoding)
{
    // A Chinese title sent percent-encoded in the flavour's encoding arrives as the same characters.
    auto res = m_browser->PostForm(
        m_browser->Admin("/articlecat.php"), "cat_name=" + Encode(W("编码测试")) + "&parent_id=0&act=insert");
    ASSERT_TRUE(res);
    EXPECT_TRUE(Contains(res->body, W("编码测试已成功添加")));
    EXPECT_EQ(m_shop->Categories().back().name, U("编码测试"));

    const std::string list = GetBody(m_browser->Admin("/articlecat.php?act=list"));
    EXPECT_TRUE(Contains(list, W("编码测试")));
    EXPECT_EQ(Contains(list, "\xE7\xBC\x96"), !Gbk()); // the UTF-8 lead of 编 appears only in UTF-8
    EXPECT_TRUE(Contains(list, Gbk() ? "content=\"text/html; charset=gbk\"" : "content=\"text/html; charset=utf-8\""));

    // Category 1 is a system category, so removal is refused, and the refusal's message is the
    // text checked below.
    const std::string refusal = GetBody(m_browser->Admin("/articlecat.php?is_ajax=1&act=remove&id=1"));
    const std::string message = U("系统保留分类");
    if (Gbk()) {
        // The GBK flavour puts the message's own bytes into the JSON string.
        EXPECT_TRUE(Contains(refusal, message)) << "raw GBK bytes in the JSON";
    } else {
        EXPECT_TRUE(Contains(refusal, "\\u7cfb\\u7edf")) << refusal; // 系统
        for (char c : refusal)
            EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    }
}

TEST_P(SandboxShopTest, CaptchaSwitchGuardsTheLogin)
{
    m_shop->SetCaptcha(true);
    Browser browser(*m_shop);
    // With the captcha on, a login without a captcha field fails, and the message page names the
    // wrong captcha.
    EXPECT_FALSE(browser.Login("admin", W("密码1")));
    auto res = browser.PostForm(browser.Admin("/privilege.php"),
        "username=admin&password=" + Encode(W("密码1")) + "&no-captcha=&act=signin&safecode=");
    ASSERT_TRUE(res);
    EXPECT_TRUE(Contains(res->body, W("验证码不正确")));
    EXPECT_TRUE(Contains(GetBody(browser.Admin("/privilege.php?act=login")), "name=\"captcha\""));
    // The extra text follows "safecode=" as it is, so "&captcha=..." adds a field. The shop
    // refuses 1234 and accepts 8888.
    EXPECT_FALSE(browser.Login("admin", W("密码1"), "&captcha=1234"));
    EXPECT_TRUE(browser.Login("admin", W("密码1"), "&captcha=8888"));
    m_shop->SetCaptcha(false);
    // A new Browser carries no session from the login above, so this checks that switching the
    // captcha off takes effect for new logins.
    EXPECT_TRUE(Browser(*m_shop).Login("admin", W("密码1")));
}

TEST(SandboxShop, SecurityCodeIsCheckedWhenSet)
{
    SandboxOptions options;
    options.securityCode = "s3cret";
    SandboxShop shop(options);
    ASSERT_TRUE(shop.Start());
    Browser browser(shop);
    // The security code travels as the safecode value, which the extra argument fills. A wrong
    // value fails even with the right user and password.
    EXPECT_FALSE(browser.Login("admin", "admin123", "wrong"));
    EXPECT_TRUE(browser.Login("admin", "admin123", "s3cret"));
}

TEST(SandboxShop, AdminDirectoryAndPortFollowTheOptions)
{
    SandboxOptions options;
    // A two-level admin dir moves every admin page under it. The default "/admin/index.php" then
    // answers 404.
    options.adminDir = "shop/houtai";
    SandboxShop shop(options);
    ASSERT_TRUE(shop.Start());
    EXPECT_GT(shop.Port(), 0);
    EXPECT_EQ(shop.AdminUrl(), "http://127.0.0.1:" + std::to_string(shop.Port()) + "/shop/houtai");
    Browser browser(shop);
    EXPECT_TRUE(browser.Login("admin", "admin123"));
    EXPECT_EQ(browser.Get("/admin/index.php")->status, 404);

    SandboxOptions same;
    same.port = shop.Port();
    // The second shop asks for the first shop's port and cannot bind it. Once the first is
    // stopped, the same shop object starts again.
    SandboxShop second(same);
    EXPECT_FALSE(second.Start()) << "the port is taken";
    shop.Stop();
    EXPECT_FALSE(shop.Running());
    EXPECT_TRUE(shop.Start()) << "a stopped shop starts again";
}

struct FaultCase {
    const char* name;
    SandboxFaults faults;
    // gtest calls this PrintTo when it reports a failing parameter, so the report shows the case
    // name instead of the raw bytes of the fault settings.
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class SandboxShopFaults : public ::testing::TestWithParam<FaultCase> { };

TEST_P(SandboxShopFaults, EveryRequestGetsTheFault)
{
    const FaultCase& c = GetParam();
    SandboxShop shop;
    ASSERT_TRUE(shop.Start());
    shop.SetFaults(c.faults);
    httplib::Client client("127.0.0.1", shop.Port());
    // A read timeout of 0.8 s is longer than the 300 ms delay but far shorter than the 60 s hang.
    // So "delay" still gets an answer and "hang" does not.
    client.set_read_timeout(0, 800000);
    const auto started = std::chrono::steady_clock::now();
    auto res = client.Get("/admin/privilege.php?act=login");
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // The case name doubles as the fault label. The same text is expected in the recorded request
    // below.
    const std::string fault = c.name;
    if (fault == "error") {
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 500);
    } else if (fault == "garbage") {
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_FALSE(Contains(res->body, "<title>"));
        // The garbage answer is a 200 with at least 256 bytes and no title tag, so it cannot pass
        // for any of the shop's pages.
        EXPECT_GE(res->body.size(), 256u);
    } else if (fault == "reset" || fault == "hang") {
        EXPECT_FALSE(res) << "the answer is cut short or never comes";
    } else if (fault == "delay") {
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    }
    const std::vector<SandboxRequest> requests = shop.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The shop records the faulted request once, with its target and the fault it received, even
    // when the client got no answer.
    EXPECT_EQ(requests[0].fault, fault);
    EXPECT_EQ(requests[0].target, "/admin/privilege.php?act=login");

    // Faults off again: the same shop answers normally, and stopping does not wait for a hang.
    shop.SetFaults({});
    auto healthy = client.Get("/admin/privilege.php?act=login");
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 200);
    const auto stopping = std::chrono::steady_clock::now();
    shop.Stop();
    // After a hang fault the shop must still stop within 5 s, well under the 60 s hang.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
}

// The pointer to member picks one share field and sets it to 1.0, so every request gets that
// fault. The durations are set for every case, so delay and hang always have lengths.
SandboxFaults Only(double SandboxFaults::*share)
{
    SandboxFaults faults;
    faults.*share = 1.0;
    faults.delayMs = 300;
    faults.hangMs = 60000;
    return faults;
}

INSTANTIATE_TEST_SUITE_P(Knobs, SandboxShopFaults,
    ::testing::Values(FaultCase{"error", Only(&SandboxFaults::errorShare)},
        FaultCase{"garbage", Only(&SandboxFaults::garbageShare)}, FaultCase{"reset", Only(&SandboxFaults::resetShare)},
        FaultCase{"hang", Only(&SandboxFaults::hangShare)}, FaultCase{"delay", Only(&SandboxFaults::delayShare)}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(SandboxShop, FaultSharesSplitTheRequests)
{
    SandboxOptions options;
    // With an error share of 0.5 and a fixed seed, each request has an even chance of a 500. The
    // bounds 60 to 140 of 200 allow wide spread around 100.
    options.faults.errorShare = 0.5;
    options.seed = 7;
    SandboxShop shop(options);
    ASSERT_TRUE(shop.Start());
    httplib::Client client("127.0.0.1", shop.Port());
    int errors = 0;
    for (int i = 0; i < 200; ++i) {
        auto res = client.Get("/index.php");
        ASSERT_TRUE(res);
        errors += res->status == 500;
    }
    EXPECT_GT(errors, 60);
    EXPECT_LT(errors, 140);
}

TEST(SandboxShop, RecordsRawRequestBytes)
{
    SandboxShop shop;
    ASSERT_TRUE(shop.Start());
    Browser browser(shop);
    ASSERT_TRUE(browser.Login("admin", "admin123"));
    const std::string body = Multipart(ArticleForm("raw", 5, false));
    ASSERT_TRUE(browser.PostMultipart(browser.Admin("/article.php"), body));
    const SandboxRequest last = shop.Requests().back();
    EXPECT_EQ(last.method, "POST");
    // The recorded body equals the sent multipart byte for byte, and the Content-Type header keeps
    // the boundary.
    EXPECT_EQ(last.body, body);
    bool typeSeen = false;
    for (const auto& [name, value] : last.headers) {
        if (name == "Content-Type") {
            EXPECT_EQ(value, std::string("multipart/form-data; boundary=") + kBoundary);
            typeSeen = true;
        }
        // The recorded headers must not include X-Kc-Sandbox-Content-Type.
        EXPECT_NE(name, "X-Kc-Sandbox-Content-Type");
    }
    EXPECT_TRUE(typeSeen);
    shop.ClearRequests();
    EXPECT_TRUE(shop.Requests().empty());
}

TEST(SandboxShop, ListensOnLoopbackAddressesOnly)
{
    struct Case {
        const char* host;
        bool starts;
    };
    // Only dotted 127.x.y.z addresses with four parts of at most 255 start. The wildcard, a LAN
    // address, the name "localhost", and addresses with three or five parts or a part of 256 are
    // refused.
    for (const Case& c :
        {Case{"127.0.0.2", true}, Case{"127.255.0.1", true}, Case{"0.0.0.0", false}, Case{"192.168.1.1", false},
            Case{"127.0.0", false}, Case{"127.0.0.1.5", false}, Case{"localhost", false}, Case{"127.0.0.256", false}}) {
        SandboxOptions options;
        options.host = c.host;
        SandboxShop shop(options);
        EXPECT_EQ(shop.Start(), c.starts) << c.host;
        if (c.starts) {
            EXPECT_EQ(shop.ShopUrl(), std::string("http://") + c.host + ":" + std::to_string(shop.Port()));
            httplib::Client client(c.host, shop.Port());
            auto res = client.Get("/index.php");
            ASSERT_TRUE(res) << c.host;
            EXPECT_EQ(res->status, 200);
        }
    }
}

// A shop for a test's own layout: no demo categories or articles, the categories the test adds.
TEST(SandboxShop, TestsSeedTheirOwnCategories)
{
    SandboxOptions options;
    options.demoData = false;
    SandboxShop shop(options);
    // Without demo data there are no categories and no articles, but the 20 goods are still there.
    EXPECT_TRUE(shop.Categories().empty());
    EXPECT_EQ(shop.ArticleCount(), 0u);
    EXPECT_EQ(shop.Goods().size(), 20u);
    const int top = shop.AddCategory(U("顶"));
    const int help = shop.AddCategory(U("帮助"), 0, kCategoryHelp);
    const int child = shop.AddCategory(U("子"), top);
    const int second = shop.AddCategory(U("第二"));
    EXPECT_EQ(std::vector<int>({top, help, child, second}), std::vector<int>({1, 2, 3, 4}));
    // AddCategory returns 0 for an empty name or an unknown parent. Neither call takes an id, so
    // the tree keeps four entries.
    EXPECT_EQ(shop.AddCategory("", top), 0);
    EXPECT_EQ(shop.AddCategory(U("孤"), 99), 0);

    const std::vector<SandboxCategory> tree = shop.Categories();
    ASSERT_EQ(tree.size(), 4u);
    const std::vector<std::pair<int, int>> idAndLevel = {{tree[0].id, tree[0].level}, {tree[1].id, tree[1].level},
        {tree[2].id, tree[2].level}, {tree[3].id, tree[3].level}};
    // Categories() returns tree order, not insertion order: child 3 follows its parent 1 ahead of
    // 2, though 2 was added earlier.
    EXPECT_EQ(idAndLevel, (std::vector<std::pair<int, int>>{{top, 0}, {child, 1}, {help, 0}, {second, 0}}));

    ASSERT_TRUE(shop.Start());
    Browser browser(shop);
    ASSERT_TRUE(browser.Login("admin", "admin123"));
    auto list = browser.Get(browser.Admin("/articlecat.php?act=list"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(Contains(list->body, "<tr align=\"center\" class=\"1\" id=\"1_3\">"));
    EXPECT_TRUE(Contains(list->body, "\r\n      \xE5\xB8\xAE\xE5\x8A\xA9\xE5\x88\x86\xE7\xB1\xBB\r\n")); // 帮助分类
    EXPECT_FALSE(shop.Article(1));
}

// Many sessions at once, as a run with several workers drives one shop: every article arrives once,
// with its own id, and the list stays newest first.
TEST(SandboxShop, ConcurrentSessionsEachGetTheirArticles)
{
    SandboxOptions options;
    // With recording off, Requests() stays empty while RequestCount() still counts, which keeps
    // memory flat over many requests.
    options.recordRequests = false;
    SandboxShop shop(options);
    ASSERT_TRUE(shop.Start());
    constexpr int kSessions = 10;
    constexpr int kArticles = 20;
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int s = 0; s < kSessions; ++s) {
        // Each thread has its own Browser and session. Any failed login, insert or list fetch adds
        // to refused, which must end at 0.
        threads.emplace_back([&shop, &refused, s] {
            Browser browser(shop);
            if (!browser.Login("admin", "admin123")) {
                ++refused;
                return;
            }
            for (int i = 0; i < kArticles; ++i) {
                const std::string title = "s" + std::to_string(s) + "-" + std::to_string(i);
                auto res
                    = browser.PostMultipart(browser.Admin("/article.php"), Multipart(ArticleForm(title, 5, false)));
                if (!res || !Contains(res->body, "添加成功"))
                    ++refused;
                // With 20 articles, i = 0, 5, 10 and 15 each fetch the list, so each session makes
                // 1 login + 20 inserts + 4 lists = 25 requests. That is kArticles + 5.
                if (i % 5 == 0 && !browser.Get(browser.Admin("/article.php?act=list")))
                    ++refused;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(refused.load(), 0);
    const std::vector<SandboxArticle> articles = shop.Articles();
    ASSERT_EQ(articles.size(), 3u + kSessions * kArticles);
    std::set<std::string> titles;
    for (size_t i = 0; i < articles.size(); ++i) {
        // Ids run 1 to 203 without gaps or repeats even though ten sessions insert at once. The
        // set of titles confirms that no article was stored twice.
        EXPECT_EQ(articles[i].id, static_cast<int>(i) + 1);
        titles.insert(articles[i].title);
    }
    EXPECT_EQ(titles.size(), articles.size());
    EXPECT_TRUE(shop.Requests().empty());
    EXPECT_GE(shop.RequestCount(), static_cast<size_t>(kSessions * (kArticles + 5)));

    Browser browser(shop);
    ASSERT_TRUE(browser.Login("admin", "admin123"));
    const std::string list = browser.Get(browser.Admin("/article.php?act=list"))->body;
    EXPECT_EQ(CountOf(list, "name=\"checkboxes[]\""), 15);
    EXPECT_TRUE(Contains(list, "value=\"" + std::to_string(articles.back().id) + "\""));
    const std::string category = browser.Get(browser.Admin("/article.php?act=list&cat_id=5&page=14"))->body;
    // Category 5 holds the 200 articles added here. At 15 per page, pages 1 to 13 hold 195, and
    // page 14 holds 200 - 195 = 5.
    EXPECT_EQ(CountOf(category, "name=\"checkboxes[]\""), 200 - 13 * 15);
    EXPECT_TRUE(Contains(category, "value=\"4\"")) << "the oldest article of the category is on its last page";
}

// ---- the codecs ----

TEST(SandboxCodec, PercentDecodingKeepsBadEscapes)
{
    // With the flag true, "+" becomes a space. Escapes that are not two hex digits, such as "%zz"
    // and the trailing "%4", stay as they are.
    EXPECT_EQ(SandboxPercentDecode("%D6%D0+%zz%4", true), "\xD6\xD0 %zz%4");
    EXPECT_EQ(SandboxPercentDecode("a+b", false), "a+b");
    // Empty pieces between "&" are skipped, a name without "=" gets an empty value, only the first
    // "=" splits, and a repeated name is kept in order. That gives 4 fields.
    const std::vector<SandboxFormField> fields = SandboxParseFormFields("&a=1&&b&c=x%3Dy=z&a=2");
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[1], SandboxFormField("b", ""));
    EXPECT_EQ(fields[2], SandboxFormField("c", "x=y=z"));
    EXPECT_EQ(fields[3], SandboxFormField("a", "2"));
}

TEST(SandboxCodec, MultipartPartsKeepTheirBytes)
{
    const std::string body = "preamble\r\n--XY\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nline1\r\nline2\r\n"
                             "--XY\r\ncontent-disposition: form-data; name=\"f\"; filename=\"x;y.jpg\"\r\n"
                             "Content-Type: image/jpeg\r\n\r\n\r\n--X\r\n--XY\r\n"
                             "Content-Disposition: form-data; name=\"e\"\r\n\r\n\r\n--XY--\r\n";
    // Quotes around the boundary are removed. A type other than multipart/form-data gives an empty
    // boundary.
    EXPECT_EQ(SandboxMultipartBoundary("multipart/form-data; boundary=\"XY\""), "XY");
    EXPECT_EQ(SandboxMultipartBoundary("text/plain; boundary=XY"), "");
    std::vector<SandboxMultipartPart> parts;
    // The preamble before the first boundary is skipped, and header names match without regard to
    // case. A ';' inside the quoted filename stays in the name.
    ASSERT_TRUE(SandboxParseMultipart(body, "XY", parts));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].value, "line1\r\nline2");
    EXPECT_FALSE(parts[0].hasFileName);
    EXPECT_EQ(parts[1].fileName, "x;y.jpg");
    EXPECT_EQ(parts[1].contentType, "image/jpeg");
    // "--X" is not the boundary "--XY", so it stays in the value together with the CRLF before it.
    EXPECT_EQ(parts[1].value, "\r\n--X");
    EXPECT_EQ(parts[2].value, "");
    std::vector<SandboxMultipartPart> cut;
    // A body cut off before the closing boundary fails to parse.
    EXPECT_FALSE(SandboxParseMultipart(body.substr(0, 70), "XY", cut));
}

TEST(SandboxCodec, JsonStringsPerFlavour)
{
    // 0x81 0x5C is one GBK character whose trail byte is a backslash: copied whole, not escaped.
    EXPECT_EQ(SandboxJsonString("\x81\x5C/\"", false), "\"\x81\x5C\\/\\\"\"");
    EXPECT_EQ(SandboxJsonString(U("中a\n"), true), "\"\\u4e2da\\n\"");
    // A character beyond the BMP becomes a surrogate pair.
    EXPECT_EQ(SandboxJsonString(U("\xF0\x9F\x98\x80"), true), "\"\\ud83d\\ude00\"");
    // All five characters are escaped, and the single quote becomes "&#039;". The list-page test
    // expects the same form.
    EXPECT_EQ(SandboxHtmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#039;");
}

} // namespace
