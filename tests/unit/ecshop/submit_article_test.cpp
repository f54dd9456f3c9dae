// Article submission: the form's bytes, the goods links, the enhanced second pass, the last touches
// (attributes, description, cover picture) and the behaviour against a misbehaving shop.
#include "client_test_helpers.h"
#include "ecshop/login.h"
#include "ecshop/submit_article.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <tuple>

namespace {

using namespace kc::ecshop;
using namespace kc::ecshop::testing;

// Replaces only the first occurrence of from. If from is absent, the text comes back unchanged.
// kExpectedForm holds SOURCE exactly once.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The value of a field the shop recorded for an article; empty when it was not sent.
std::string FieldOf(const SandboxArticle& article, const std::string& name)
{
    // Returns the first match only. A field sent more than once, such as source_select, needs
    // FieldValues to show every value.
    for (const auto& [field, value] : article.fields)
        if (field == name)
            return value;
    return {};
}

// Collects every value of the field in the order it was sent. The vector is empty when the field
// was not sent.
std::vector<std::string> FieldValues(const SandboxArticle& article, const std::string& name)
{
    std::vector<std::string> values;
    for (const auto& [field, value] : article.fields)
        if (field == name)
            values.push_back(value);
    return values;
}

// The whole article form as a browser sends it from the back end's page, for the site of
// WireCase below; SOURCE stands for the source_select parts.
const char* const kExpectedForm = "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"title\"\r\n\r\n标题 A&B\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"article_cat\"\r\n\r\n5\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"article_type\"\r\n\r\n1\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"is_open\"\r\n\r\n1\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"is_recommend\"\r\n\r\n0\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"is_index\"\r\n\r\n1\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"recommend_file\"; filename=\"\"\r\n"
                                  "Content-Type: application/octet-stream\r\n\r\n\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"article_pic\"\r\n\r\n/images/a.jpg\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"author\"\r\n\r\n作者\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"author_email\"\r\n\r\n\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"keywords\"\r\n\r\n关键词,词\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"description\"\r\n\r\n正文内容\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"link_url\"\r\n\r\nhttp://\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"file\"; filename=\"\"\r\n"
                                  "Content-Type: application/octet-stream\r\n\r\n\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"file_url\"\r\n\r\n\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"FCKeditor1\"\r\n\r\n"
                                  "<p>正文 http://x.cn/a 内容</p><img src=\"/images/a.jpg\" />\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"cat_id\"\r\n\r\n0\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"brand_id\"\r\n\r\n0\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"keyword\"\r\n\r\n\r\n"
                                  "SOURCE"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"act\"\r\n\r\ninsert\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"old_title\"\r\n\r\n\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                  "Content-Disposition: form-data; name=\"id\"\r\n\r\n\r\n"
                                  "------WebKitFormBoundarynQgcxEjRQzYWytVW--\r\n";

// One wire scenario. utf8 sets the site's encoding, the charset of the fake answer and the
// encoding of the expected bytes. goods is copied into site.goodsChosen. sourceParts replaces
// SOURCE in kExpectedForm.
struct WireCase {
    const char* name;
    bool utf8;
    const char* goods;
    std::vector<const char*> linkIds; // the add_ids of the link requests, in order
    const char* sourceParts;
};

class SubmitArticleWire : public ::testing::TestWithParam<WireCase> { };

// The bytes of every request, checked at the wire through a recording server.
TEST_P(SubmitArticleWire, LinksGoodsThenPostsTheFormByteForByte)
{
    const WireCase& c = GetParam();
    kc::test::FakeHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    const bool gbk = !c.utf8;
    const std::string charset = gbk ? "text/html; charset=gbk" : "text/html; charset=utf-8";
    // POSTs get the success page, encoded in the site's charset. GETs, which are the goods-link
    // requests, get a JSON answer with error 0.
    server.On("/admin/article.php", [&](const kc::test::RecordedRequest& request) {
        return request.method == "POST" ? Page(Wire("<p>文章已经添加成功</p>", gbk), charset)
                                        : Page("{\"error\":0,\"message\":\"\",\"content\":[]}", "application/json");
    });
    kc::sites::SiteConfig site = SiteAt(server.BaseUrl(), "admin", c.utf8);
    // Each setting gives a form field a value other than its empty default. categoryId becomes
    // article_cat 5, top gives article_type 1, featured gives is_index 1, and recommend stays off,
    // giving is_recommend 0.
    site.categoryId = 5;
    site.top = true;
    site.featured = true;
    // extractThumb takes the body's first img as article_pic, which is /images/a.jpg here.
    site.extractThumb = true;
    site.author = U("作者");
    site.keywordsChosen = U("关键词,词");
    site.descMin = 4;
    site.descMax = 4;
    site.goodsChosen = c.goods;
    std::string body = U("<p>正文 http://x.cn/a 内容</p><img src=\"/images/a.jpg\" />");
    std::string response;

    // The fourth argument is the number that prefixes this submission's log lines (compare "2|" in
    // EnhancedSubmit and "1|" below).
    EXPECT_TRUE(SubmitArticle(U("标题 A&B"), body, site, 1, response));
    EXPECT_TRUE(Contains(response, U("文章已经添加成功")));

    const std::vector<kc::test::RecordedRequest> requests = server.Requests();
    // One GET per linked good, then the single POST. No page is fetched before the form is posted.
    ASSERT_EQ(requests.size(), c.linkIds.size() + 1);
    for (size_t i = 0; i < c.linkIds.size(); ++i) {
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].path, "/admin/article.php");
        // The link, then the time in milliseconds (13 digits these years) followed by "255".
        const std::string link
            = std::string("is_ajax=1&act=add_link_goods&add_ids=%5B%22") + c.linkIds[i] + "%22%5D&JSON=%5B0%5D&";
        const std::string& query = requests[i].query;
        // The 16 extra characters are 13 digits of milliseconds plus the 3 of "255". A time of any
        // other length fails here.
        ASSERT_EQ(query.size(), link.size() + 16) << query;
        EXPECT_EQ(query.substr(0, link.size()), link);
        EXPECT_EQ(query.find_first_not_of("0123456789", link.size()), std::string::npos) << query;
        EXPECT_EQ(query.substr(query.size() - 3), "255");
    }
    const kc::test::RecordedRequest& post = requests.back();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/admin/article.php");
    // The POST goes to the bare path. The act=add page appears only in the Referer.
    EXPECT_EQ(post.query, "");
    // The boundary is fixed and matches the one written into kExpectedForm, which allows a
    // byte-for-byte comparison.
    EXPECT_EQ(post.Header("Content-Type"), "multipart/form-data; boundary=----WebKitFormBoundarynQgcxEjRQzYWytVW");
    EXPECT_EQ(post.Header("Referer"), server.BaseUrl() + "/admin/article.php?act=add");
    EXPECT_EQ(post.Header("Upgrade-Insecure-Requests"), "1");
    // Wire converts the expected text to GBK for the GBK site, so both sides are compared in the
    // bytes actually sent. The title's "&" travels unescaped in multipart.
    EXPECT_EQ(post.body, Wire(Replace(kExpectedForm, "SOURCE", c.sourceParts), gbk));
}

// Each chosen good gets its own source_select part, in the order of goodsChosen.
const char* const kTwoSourceParts = "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                    "Content-Disposition: form-data; name=\"source_select\"\r\n\r\n3\r\n"
                                    "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                    "Content-Disposition: form-data; name=\"source_select\"\r\n\r\n7\r\n";
// With no goods, one empty source_select part is still sent.
const char* const kEmptySourcePart = "------WebKitFormBoundarynQgcxEjRQzYWytVW\r\n"
                                     "Content-Disposition: form-data; name=\"source_select\"\r\n\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(Forms, SubmitArticleWire,
    ::testing::Values(WireCase{"Utf8TwoGoods", true, "3,7", {"3", "7"}, kTwoSourceParts},
        WireCase{"GbkTwoGoods", false, "3,7", {"3", "7"}, kTwoSourceParts},
        WireCase{"Utf8NoGoods", true, "", {}, kEmptySourcePart},
        WireCase{"GbkNoGoods", false, "", {}, kEmptySourcePart}),
    [](const ::testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

// A logged-in site of a running sandbox shop of one flavour.
class SubmitToSandbox : public LoggedInSandboxTest {
protected:
    // Every test of this suite submits to category 5, which is set after the base fixture's setup.
    void SetUp() override
    {
        LoggedInSandboxTest::SetUp();
        m_site.categoryId = 5;
    }

    // The body is passed by reference and SubmitArticle may rewrite it (see the localised pictures
    // below), so m_body holds the body as it stands after the call. The response is kept for
    // failure messages.
    bool Submit(const std::string& title, std::string body, const SubmitOptions& options = {})
    {
        std::string response;
        m_body = std::move(body);
        const bool accepted = SubmitArticle(title, m_body, m_site, 1, response, options);
        m_response = response;
        return accepted;
    }

    std::string m_body;
    std::string m_response;
};

INSTANTIATE_TEST_SUITE_P(
    Flavours, SubmitToSandbox, ::testing::Values(SandboxEncoding::kGbk, SandboxEncoding::kUtf8), FlavourName);

TEST_P(SubmitToSandbox, TheShopReceivesEveryPartOfTheArticle)
{
    m_site.author = U("王五");
    m_site.keywordsChosen = U("茶叶,绿茶");
    m_site.goodsChosen = "3,7";
    m_site.descMin = 3;
    m_site.descMax = 3;
    // The " & " and the "<" in titles are sent raw, and the stored title must match exactly.
    ASSERT_TRUE(Submit(U("龙井 & 碧螺春"), U("<p>西湖龙井，明前采摘。</p>"))) << m_response;
    EXPECT_TRUE(Contains(m_response, U("文章已经添加成功")));

    // The first article a test adds gets id 4, and the later tests count on this too.
    const std::optional<SandboxArticle> article = m_shop->Article(4);
    ASSERT_TRUE(article);
    EXPECT_EQ(article->title, U("龙井 & 碧螺春"));
    EXPECT_EQ(article->categoryId, 5);
    EXPECT_EQ(article->content, U("<p>西湖龙井，明前采摘。</p>"));
    EXPECT_EQ(article->author, U("王五"));
    EXPECT_EQ(article->keywords, U("茶叶,绿茶"));
    // descMin and descMax are both 3, so the description is the first three characters of the
    // body's text.
    EXPECT_EQ(article->description, U("西湖龙"));
    EXPECT_EQ(article->linkedGoods, (std::vector<int>{3, 7}));
    EXPECT_EQ(FieldValues(*article, "source_select"), (std::vector<std::string>{"3", "7"}));
    // Without the enhancedSubmit option, no second pass edits the article.
    EXPECT_EQ(article->updates, 0);
}

TEST_P(SubmitToSandbox, EnhancedSubmitEditsTheArticleFoundByItsEscapedTitle)
{
    // The list shows the title HTML-escaped; the lookup still finds it.
    const std::string title = U("茶 & 水 <b>\"好\"</b>");
    int asked = 0;
    SubmitOptions options;
    // The callback is asked once after a successful insert. Answering true makes the client look
    // the article up in the list and post an update.
    options.enhancedSubmit = [&] {
        ++asked;
        return true;
    };
    ASSERT_TRUE(Submit(title, U("<p>正文</p>"), options)) << m_response;
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Contains(m_response, U("成功编辑")));
    // Still 4 articles: the second pass updated article 4 and added nothing.
    ASSERT_EQ(m_shop->ArticleCount(), 4u);
    const SandboxArticle article = *m_shop->Article(4);
    EXPECT_EQ(article.updates, 1);
    EXPECT_EQ(FieldOf(article, "act"), "update");
    EXPECT_EQ(FieldOf(article, "old_title"), title);
    EXPECT_EQ(FieldOf(article, "id"), "4");

    const std::vector<SandboxRequest> requests = m_shop->Requests();
    ASSERT_GE(requests.size(), 3u);
    // The list request comes just before the final update, whose Referer names the edit page of
    // the id found in the list.
    EXPECT_EQ(requests[requests.size() - 2].target, "/admin/article.php?act=list");
    std::string referer;
    for (const auto& [name, value] : requests.back().headers)
        if (name == "Referer")
            referer = value;
    EXPECT_EQ(referer, m_shop->AdminUrl() + "/article.php?act=edit&id=4");
}

// A character the shop cannot store never goes out as bytes its database mangles ("?2?6", "????"): the body carries
// it as a character reference, the plain fields leave it out, and the log names what was left out once.
TEST_P(SubmitToSandbox, CharactersTheShopCannotStoreBecomeReferencesOrAreLeftOut)
{
    const bool gbk = GetParam() == SandboxEncoding::kGbk;
    // 𠀀 and 😀 lie beyond the Basic Multilingual Plane; 한 is outside GBK but inside it.
    m_site.author = U("王😀五");
    m_site.keywordsChosen = U("茶叶,𠀀");
    // A length of 20 is more than the body's text holds, so the whole stripped text is kept:
    // "𠀀和😀和한" loses 𠀀 and 😀 on both flavours, and loses 한 too on GBK.
    m_site.descMin = 20;
    m_site.descMax = 20;
    LogCapture log;
    SubmitOptions options;
    options.log = log.Log();
    ASSERT_TRUE(Submit(U("龙𠀀井한"), U("<p>𠀀和😀和한</p>"), options)) << m_response;
    const SandboxArticle article = *m_shop->Article(4);
    // 𠀀 is dropped on both flavours and 한 only on GBK, so the title is "龙井" there and "龙井한" on
    // UTF-8.
    EXPECT_EQ(article.title, gbk ? U("龙井") : U("龙井한"));
    EXPECT_EQ(article.author, U("王五"));
    // Only the character is dropped. The comma in front of it stays, giving "茶叶,".
    EXPECT_EQ(article.keywords, U("茶叶,"));
    EXPECT_EQ(article.description, gbk ? U("和和") : U("和和한"));
    // In the body, each unstorable character becomes a decimal reference to its code point: 𠀀 is
    // U+20000, which is 131072.
    EXPECT_EQ(article.content, gbk ? U("<p>&#131072;和&#128512;和&#54620;</p>") : U("<p>&#131072;和&#128512;和한</p>"));
    // What was sent is what the database kept: nothing arrived in bytes it had to mangle.
    EXPECT_EQ(FieldOf(article, "title"), article.title);
    EXPECT_EQ(FieldOf(article, "author"), article.author);
    EXPECT_EQ(FieldOf(article, "keywords"), article.keywords);
    EXPECT_EQ(FieldOf(article, "description"), article.description);
    EXPECT_EQ(FieldOf(article, "FCKeditor1"), article.content);
    // The title, author, keywords, description and body all lost characters, yet exactly one line
    // naming them is expected for the submission.
    int lines = 0;
    for (const std::string& line : log.Lines())
        lines += line.starts_with("1|" + U("网站的编码存不下这些字符")) ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

// Every article draws the three attributes afresh from the generator, and the draws stay in the site.
TEST_P(SubmitToSandbox, RandomAttributesAreDrawnPerArticle)
{
    // A fixed seed makes the draws repeat from run to run. Each submission writes its draw into
    // m_site's top, recommend and featured, so the expected fields are read back from m_site.
    std::mt19937 random(20240611);
    SubmitOptions options;
    options.random = &random;
    m_site.randomAttributes = true;
    std::set<std::tuple<bool, bool, bool>> seen;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(Submit(U("文章") + std::to_string(i), "<p>x</p>", options)) << i;
        const SandboxArticle article = *m_shop->Article(4 + i);
        EXPECT_EQ(FieldOf(article, "article_type"), m_site.top ? "1" : "0") << i;
        EXPECT_EQ(FieldOf(article, "is_recommend"), m_site.recommend ? "1" : "0") << i;
        EXPECT_EQ(FieldOf(article, "is_index"), m_site.featured ? "1" : "0") << i;
        seen.emplace(m_site.top, m_site.recommend, m_site.featured);
    }
    // Three flags give 8 combinations. A single draw reused for all twelve articles would leave
    // just 1 in the set.
    EXPECT_GE(seen.size(), 3u) << "twelve articles with one draw for all";

    // Without the option the site's own settings go out unchanged.
    m_site.randomAttributes = false;
    m_site.top = false;
    m_site.recommend = true;
    m_site.featured = false;
    // The 12 articles above took ids 4 to 15, so these three are 16 to 18. Each must carry the
    // fixed settings "0", "1", "0".
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Submit(U("固定") + std::to_string(i), "<p>x</p>", options));
        const SandboxArticle article = *m_shop->Article(16 + i);
        EXPECT_EQ(
            FieldOf(article, "article_type") + FieldOf(article, "is_recommend") + FieldOf(article, "is_index"), "010");
    }
}

// The cover picture is the body's first picture, uploaded to the shop when asked; the description
// and the cover are taken before the body's pictures are localised.
TEST_P(SubmitToSandbox, CoverPictureAndLocalisedBody)
{
    kc::test::FakeHttpServer pictures("127.0.0.9");
    ASSERT_TRUE(pictures.IsRunning());
    // The length is given explicitly because the bytes contain NULs, which would end a plain
    // C-string conversion at the first "\0".
    const std::string png("\x89PNG\r\n\x1A\n\0\0bytes", 15);
    pictures.On("/a.png", kc::test::FakeAnswer::Text(png).WithHeader("Content-Type", "image/png"));
    const std::string remote = pictures.Url("/a.png");
    const std::string body = "<p>see</p><img src=\"" + remote + "\" /><img src=\"/local.jpg\" />";

    struct Case {
        const char* name;
        bool extract;
        bool upload;
        bool localise;
        bool coverUploaded; // else the cover is the address as found, or empty
        const char* cover; // when not uploaded
    };
    // Extract alone keeps the remote address as the cover. Upload alone stores the fetched picture
    // in the shop. Localising also copies the body's remote picture, while the relative /local.jpg
    // is left as it is.
    const Case cases[] = {
        {"none", false, false, false, false, ""},
        {"extract", true, false, false, false, "REMOTE"},
        {"upload", false, true, false, true, ""},
        {"extract+upload+localise", true, true, true, true, ""},
    };
    // The picture server stands for a public one: the test's explicit allowance.
    SubmitOptions options;
    options.pictureNetworks = kc::http::ParseNetworkList("127.0.0.9");
    int next = 4;
    for (const Case& c : cases) {
        m_site.extractThumb = c.extract;
        m_site.uploadThumb = c.upload;
        m_site.localiseImages = c.localise;
        // The upload count is taken per case, so each case inspects only the uploads it caused.
        const size_t uploadsBefore = m_shop->Uploads().size();
        ASSERT_TRUE(Submit(U("封面") + c.name, body, options)) << c.name;
        const SandboxArticle article = *m_shop->Article(next++);
        const std::vector<SandboxUpload> uploads = m_shop->Uploads();
        if (c.coverUploaded) {
            ASSERT_GT(uploads.size(), uploadsBefore) << c.name;
            // The cover is the shop's address joined to the upload's path, and the uploaded bytes
            // must equal the served PNG exactly.
            EXPECT_EQ(article.picture, m_shop->ShopUrl() + uploads[uploadsBefore].url) << c.name;
            EXPECT_EQ(uploads[uploadsBefore].bytes, png) << c.name;
        } else {
            EXPECT_EQ(article.picture, std::string(c.cover) == "REMOTE" ? remote : c.cover) << c.name;
        }
        if (c.localise) {
            ASSERT_EQ(uploads.size(), uploadsBefore + 2) << "the cover, then the body's one remote picture";
            // The body's copy is the last upload, after the cover, even though both come from the
            // same remote picture.
            const std::string copy = m_shop->ShopUrl() + uploads.back().url;
            EXPECT_EQ(m_body, "<p>see</p><img src=\"" + copy + "\" /><img src=\"/local.jpg\" />");
            // The stored content equals the rewritten m_body: localisation happens before the form
            // is posted.
            EXPECT_EQ(article.content, m_body);
        } else {
            EXPECT_EQ(article.content, body) << c.name;
        }
    }
}

TEST(SubmitArticle, FailedCoverUploadLeavesThePictureEmpty)
{
    kc::test::FakeHttpServer shop;
    ASSERT_TRUE(shop.IsRunning());
    // The upload answer is one the client treats as failed. The submission must still go ahead.
    shop.On("/includes/fckeditor/editor/filemanager/connectors/php/upload.php",
        Page("<script type=\"text/javascript\">window.parent.OnUploadCompleted(1,\"\",\"\", \"no\") ;</script>"));
    shop.On("/admin/article.php", Page("<p>文章已经添加成功</p>"));
    shop.On("/p.jpg", kc::test::FakeAnswer::Text("jpeg"));
    kc::sites::SiteConfig site = SiteAt(shop.BaseUrl());
    site.uploadThumb = true;
    std::string body = "<img src=\"" + shop.Url("/p.jpg") + "\" />";
    std::string response;
    SubmitOptions options;
    options.pictureNetworks = kc::http::ParseNetworkList("127.0.0.1");
    EXPECT_TRUE(SubmitArticle("t", body, site, 1, response, options));
    const kc::test::RecordedRequest post = shop.LastRequest();
    // The article_pic part is sent with an empty value rather than the remote address.
    EXPECT_TRUE(Contains(post.body, "name=\"article_pic\"\r\n\r\n\r\n")) << post.body;
}

// One second-pass scenario. The insert and update answers are served by the handler below, and
// storedId is 0 unless the list gives an id.
struct EnhancedCase {
    const char* name;
    bool enhance; // the answer of the enhanced-submit box
    const char* insertAnswer;
    const char* listRow; // the list's row for the article, empty for none
    const char* updateAnswer;
    bool accepted;
    std::vector<std::string> requests; // "METHOD act" of every request after the insert
    const char* response; // what the caller gets to search for the address
    bool missedEditLogged;
    int storedId = 0; // the id found in the list, told to the caller (also when the call failed after the insert)
};

class EnhancedSubmit : public ::testing::TestWithParam<EnhancedCase> { };

TEST_P(EnhancedSubmit, SecondPassOutcomes)
{
    const EnhancedCase& c = GetParam();
    kc::test::FakeHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    // GETs get the list page: c.listRow followed by a row for article 8 titled "other". POSTs are
    // told apart by the act value "insert" in the body.
    server.On("/admin/article.php", [&](const kc::test::RecordedRequest& request) {
        if (request.method == "GET")
            return Page(std::string("<table id='list-table'><tr><th>id</th></tr>") + c.listRow
                + "<tr><td><input name=\"checkboxes[]\" type=\"checkbox\" value=\"8\" />8</td><td>other</td></tr>"
                  "</table>");
        return Page(Contains(request.body, "insert\r\n") ? c.insertAnswer : c.updateAnswer);
    });
    kc::sites::SiteConfig site = SiteAt(server.BaseUrl());
    LogCapture log;
    int asked = 0;
    SubmitOptions options;
    options.enhancedSubmit = [&] {
        ++asked;
        return c.enhance;
    };
    options.log = log.Log();
    int storedId = 0;
    options.storedId = &storedId;
    std::string body = "<p>b</p>";
    std::string response;

    EXPECT_EQ(SubmitArticle(U("茶&水"), body, site, 2, response, options), c.accepted);
    EXPECT_EQ(storedId, c.storedId);
    EXPECT_EQ(response, U(c.response));
    // The box is asked only when the insert was accepted. A refused insert never leads to a second
    // pass.
    EXPECT_EQ(asked, std::string(c.insertAnswer).find("添加成功") != std::string::npos ? 1 : 0);
    std::vector<std::string> seen;
    const std::vector<kc::test::RecordedRequest> requests = server.Requests();
    // Request 0 is the insert and is skipped. A GET is shown by its query, a POST as "update" or
    // "?".
    for (size_t i = 1; i < requests.size(); ++i) {
        const std::string& r = requests[i].body;
        seen.push_back(requests[i].method + " "
            + (requests[i].method == "GET"      ? requests[i].query
                    : Contains(r, "update\r\n") ? "update"
                                                : "?"));
    }
    EXPECT_EQ(seen, c.requests);
    // When the list and the update both happened, the update targets id 12 and carries the raw
    // title as old_title, although the list showed it as "&amp;".
    if (c.requests.size() == 2) {
        EXPECT_EQ(requests[2].Header("Referer"), server.BaseUrl() + "/admin/article.php?act=edit&id=12");
        EXPECT_TRUE(Contains(requests[2].body, "name=\"old_title\"\r\n\r\n茶&水\r\n"));
        EXPECT_TRUE(Contains(requests[2].body, "name=\"id\"\r\n\r\n12\r\n"));
    }
    const std::vector<std::string> lines = log.Lines();
    // A missed or refused edit is logged once, under the submitting site's number 2, and names the
    // title.
    ASSERT_EQ(lines.size(), c.missedEditLogged ? 1u : 0u);
    if (c.missedEditLogged) {
        EXPECT_EQ(lines[0].rfind("2|", 0), 0u) << "a line of the submitting site";
        EXPECT_TRUE(Contains(lines[0], U("茶&水")));
    }
}

// Article 12's row, with the title HTML-escaped the way the shop's list shows it.
const char* const kEscapedRow
    = "<tr><td><input name=\"checkboxes[]\" type=\"checkbox\" value=\"12\" />12</td><td>茶&amp;水</td></tr>";

// Edited returns the update's answer and id 12. BoxOff makes no further request, so nothing is
// looked up and storedId stays 0.
INSTANTIATE_TEST_SUITE_P(Passes, EnhancedSubmit,
    ::testing::Values(EnhancedCase{"Edited", true, "文章已经添加成功", kEscapedRow, "文章 茶&水 成功编辑", true,
                          {"GET act=list", "POST update"}, "文章 茶&水 成功编辑", false, 12},
        // The article is in the shop: a failure would make the caller add it once more.
        EnhancedCase{
            "NotInTheList", true, "文章已经添加成功", "", "", true, {"GET act=list"}, "文章已经添加成功", true},
        // Added but not edited: the caller learns the article is there and counts it.
        EnhancedCase{"EditRefused", true, "文章已经添加成功", kEscapedRow, "文章编辑失败", false,
            {"GET act=list", "POST update"}, "文章编辑失败", true, 12},
        EnhancedCase{
            "InsertRefused", true, "文章 茶&水 已经存在", kEscapedRow, "", false, {}, "文章 茶&水 已经存在", false},
        EnhancedCase{"BoxOff", false, "文章已经添加成功", kEscapedRow, "", true, {}, "文章已经添加成功", false}),
    [](const ::testing::TestParamInfo<EnhancedCase>& info) { return std::string(info.param.name); });

// Only the list-table counts, and its first row whose unescaped text contains the title wins. The
// match is case-sensitive. A matching row with no numeric value gives 0, and so does an empty
// title.
TEST(FindArticleId, FirstMatchingRowOfTheListTable)
{
    const std::string page = "<table id='other'><tr><td value=\"1\">T</td></tr></table>"
                             "<table cellspacing='1' id='list-table'>"
                             "<tr><th>T</th></tr>"
                             "<tr><td><input value=\"30\" />30</td><td>A &quot;T&quot; &lt;x&gt;</td></tr>"
                             "<tr><td><input value=\"20\" />20</td><td>T</td></tr>"
                             "<tr><td><input value=\"abc\" /></td><td>Z</td></tr>"
                             "</table>";
    struct Case {
        const char* title;
        int id;
    };
    // "T" is in the heading row too, which has no id; "Z" is in a row whose value is no id.
    for (const Case& c :
        {Case{"T", 30}, Case{"A \"T\" <x>", 30}, Case{"a \"t\"", 0}, Case{"Z", 0}, Case{"missing", 0}, Case{"", 0}})
        EXPECT_EQ(FindArticleId(page, c.title), c.id) << c.title;
    // A page with no list table yields 0.
    EXPECT_EQ(FindArticleId("<p>no table</p>", "T"), 0);
}

// The cell's text, with tags stripped and entities decoded, must equal the title as a whole.
// Containing it is not enough, so "T" finds nothing.
TEST(FindArticleIdExactly, OnlyAWholeTitleCounts)
{
    const std::string page = "<table id='list-table'><tr><th>T</th></tr>"
                             "<tr><td><input value=\"31\" />31</td><td><span>Tea time</span></td></tr>"
                             "<tr><td><input value=\"30\" />30</td><td><span>A &quot;T&quot; &lt;x&gt;</span></td></tr>"
                             "<tr><td><input value=\"20\" />20</td><td><span>Tea</span></td></tr>"
                             "</table>";
    struct Case {
        const char* title;
        int id;
    };
    // The heading's "T" has no id; "Tea" is part of "Tea time" but only row 20 holds it whole.
    for (const Case& c : {Case{"Tea", 20}, Case{"Tea time", 31}, Case{"A \"T\" <x>", 30}, Case{"T", 0}, Case{"", 0}})
        EXPECT_EQ(FindArticleIdExactly(page, c.title), c.id) << c.title;
}

// kRefused needs the whole message page, with its title and closing tag, and the closing tag may
// be upper case. A page cut short is kUnknown, and SaysArticleExists then answers false even
// though the text is there.
TEST(ReadSubmissionAnswer, OnlyTheShopsWholeMessagePageIsARefusal)
{
    const std::string message = U("<html><title>系统信息</title><body>文章 a 已经存在</body></html>");
    struct Case {
        std::string answer;
        SubmissionAnswer read;
        bool exists;
    };
    for (const Case& c : {Case{U("<html>文章已经添加成功</html>"), SubmissionAnswer::kAccepted, false},
             Case{message, SubmissionAnswer::kRefused, true},
             Case{U("<html><title>系统信息</title>没有选择文章分类</HTML>"), SubmissionAnswer::kRefused, false},
             // Cut before its end, empty, an error page, garbage: the article may be stored or not.
             Case{message.substr(0, message.size() - 10), SubmissionAnswer::kUnknown, false},
             Case{"", SubmissionAnswer::kUnknown, false},
             Case{"<html><h1>Internal Server Error</h1></html>", SubmissionAnswer::kUnknown, false},
             Case{"\x81\x30\xff", SubmissionAnswer::kUnknown, false}}) {
        // The message is cut by 10 bytes, which drops its closing tags and makes it a partial
        // page.
        EXPECT_EQ(ReadSubmissionAnswer(c.answer), c.read) << c.answer;
        EXPECT_EQ(SaysArticleExists(c.answer), c.exists) << c.answer;
    }
}

// The length counts characters, and zero or less gives "". Tags and addresses go, entities are
// decoded and whitespace collapses. Chinese text is joined without spaces, other words keep one.
// Length 8 gives "第一段文字" + " " + "Se"; 6 gives the same 5 characters, since the trailing space is
// trimmed.
TEST(MakeDescription, BodyTextWithoutTagsAndAddressesWithWordsApart)
{
    const std::string body = U("<p>第一段 http://www.a.com/x?y=1 文字</p>\r\n<p>Second\tpart &amp; more</p>");
    const std::string english
        = U("<p>A week of travel</p>\r\n<p>fits into   one carry-on bag.</p><p>第二段\r\n文字</p>");
    struct Case {
        const std::string& body;
        int length;
        const char* expected;
    };
    for (const Case& c : {Case{body, 0, ""}, Case{body, -3, ""}, Case{body, 1, "第"}, Case{body, 5, "第一段文字"},
             Case{body, 6, "第一段文字"}, Case{body, 8, "第一段文字 Se"},
             Case{body, 50, "第一段文字 Second part & more"},
             Case{english, 100, "A week of travel fits into one carry-on bag. 第二段文字"},
             Case{english, 12, "A week of tr"}})
        EXPECT_EQ(MakeDescription(c.body, c.length), U(c.expected)) << c.length;
}

// Sites that link goods and submit at the same time: each article gets its own goods and no other's,
// since the shop attaches every pending link to the next article it adds.
TEST(SubmitArticle, GoodsLinksOfConcurrentSitesStayWithTheirArticles)
{
    // Three threads, each with its own site and login, submit 8 articles each to one shared shop.
    SandboxShop shop;
    ASSERT_TRUE(shop.Start());
    RunDirectoryScope runDirectory;
    struct Worker {
        const char* goods;
        std::vector<int> expected;
        std::string prefix;
    };
    // The third worker links no goods, so its articles must end with none attached.
    const Worker workers[] = {{"1,2", {1, 2}, "a"}, {"5,6,7", {5, 6, 7}, "b"}, {"", {}, "c"}};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (const Worker& worker : workers) {
        // The workers array and the failures counter outlive the threads, because every thread is
        // joined before they go out of scope.
        threads.emplace_back([&shop, &worker, &failures] {
            kc::sites::SiteConfig site = SiteFor(shop);
            site.categoryId = 5;
            site.goodsChosen = worker.goods;
            if (!Login(site)) {
                ++failures;
                return;
            }
            for (int i = 0; i < 8; ++i) {
                std::string body = "<p>x</p>";
                std::string response;
                if (!SubmitArticle(worker.prefix + std::to_string(i), body, site, 1, response))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(failures.load(), 0);
    int checked = 0;
    for (const SandboxArticle& article : shop.Articles()) {
        for (const Worker& worker : workers) {
            // Titles are a prefix plus one digit, two characters in all, which excludes the
            // sandbox's other articles.
            if (article.title.rfind(worker.prefix, 0) == 0 && article.title.size() == 2) {
                EXPECT_EQ(article.linkedGoods, worker.expected) << article.title;
                ++checked;
            }
        }
    }
    // 3 workers × 8 articles = 24, so each article was checked exactly once.
    EXPECT_EQ(checked, 24);
}

struct FaultCase {
    const char* name;
    // The member pointer picks the fault rate to raise. It is set to 1.0 below, so every answer is
    // faulty.
    double SandboxFaults::*share; // null: the shop is not there at all
};

class ClientUnderFaults : public ::testing::TestWithParam<FaultCase> { };

// Whatever the shop does wrong, the login and the submission answer false and the client goes on
// working once the shop behaves again.
TEST_P(ClientUnderFaults, LoginAndSubmissionFailCleanly)
{
    const FaultCase& c = GetParam();
    RunDirectoryScope runDirectory;
    SandboxShop shop;
    ASSERT_TRUE(shop.Start());
    kc::sites::SiteConfig site = SiteFor(shop);
    site.categoryId = 5;
    SandboxFaults faults;
    faults.hangMs = 300; // the shop gives up before the client would; the client sees no answer either way
    faults.delayMs = 0;
    if (c.share)
        faults.*c.share = 1.0;
    // misbehave turns the chosen fault on, or stops the shop outright. behave clears the faults
    // and restarts the shop if it was stopped.
    const auto misbehave = [&] {
        if (c.share) {
            shop.SetFaults(faults);
        } else {
            // Nothing listens on the shop's port any more: the connection is refused.
            shop.Stop();
        }
    };
    const auto behave = [&] {
        shop.SetFaults({});
        if (!shop.Running()) {
            ASSERT_TRUE(shop.Start());
        }
    };
    std::string body = "<p>x</p>";
    std::string response;

    misbehave();
    EXPECT_FALSE(Login(site));
    behave();
    // Each recovery rebuilds the site from the shop and logs in again before the next call.
    site = SiteFor(shop);
    site.categoryId = 5;
    ASSERT_TRUE(Login(site));
    misbehave();
    // The submission is made under the same fault as the login above and must also answer false.
    EXPECT_FALSE(SubmitArticle("under fault", body, site, 1, response));
    behave();
    site = SiteFor(shop);
    site.categoryId = 5;
    ASSERT_TRUE(Login(site));
    // The first submission after recovery must succeed: the earlier failures left nothing behind
    // that blocks it.
    EXPECT_TRUE(SubmitArticle("after fault", body, site, 1, response)) << response;
}

INSTANTIATE_TEST_SUITE_P(Faults, ClientUnderFaults,
    ::testing::Values(FaultCase{"Refused", nullptr}, FaultCase{"Error500", &SandboxFaults::errorShare},
        FaultCase{"Garbage", &SandboxFaults::garbageShare}, FaultCase{"ResetMidAnswer", &SandboxFaults::resetShare},
        FaultCase{"HangThenClose", &SandboxFaults::hangShare}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(SubmitArticle, EmptyAnswerIsAFailure)
{
    kc::test::FakeHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    server.On("/admin/article.php", Page(""));
    kc::sites::SiteConfig site = SiteAt(server.BaseUrl());
    std::string body = "<p>x</p>";
    // The response starts out as "stale". An empty answer must clear it, so the caller never reads
    // an earlier response.
    std::string response = "stale";
    EXPECT_FALSE(SubmitArticle("t", body, site, 1, response));
    EXPECT_EQ(response, "");
}

} // namespace
