// The outside text services against loopback fakes that answer as the real ones: what each request holds,
// how answers are written back, the Baidu token cache, the rewrite's tags, tail and failures, the settings,
// and the batch's output files.
#include "services/md5.h"
#include "services/rewrite_service.h"
#include "services/service_batch.h"
#include "services/service_settings.h"
#include "services/text_services.h"

#include "config/config_store.h"
#include "support/fake_text_services.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace kc::services;
using kc::text::FromUtf8;
using kc::text::ToUtf8;

class TextServices : public ::testing::Test {
protected:
    // SetUp runs after m_fake is built, so each test talks to a fake of its own and reads back
    // what it received through RequestsTo; the ASSERT stops the test before any call goes out if
    // the fake could not listen.
    void SetUp() override
    {
        ASSERT_TRUE(m_fake.IsRunning());
        // The Baidu token is cached across calls, as the token test shows, so it is dropped before
        // each test; otherwise a token fetched by an earlier test would be reused and this test's
        // token request counts would be off.
        ForgetBaiduToken();
    }
    kc::test::FakeTextServices m_fake;
};

// Checks the known digests of the empty string and of abc in lower-case hex; the iFlytek checksum
// header below is checked for the same 32-digit shape.
TEST(Md5Hex, IsThirtyTwoLowerCaseHexDigits)
{
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

// With kTargetBoth, title and body go out as one text and the answer is split back: its first line
// goes to title and the remaining lines to body.
TEST_F(TextServices, BaiduSplitsTitleFromBodyAtTheLineBreakItem)
{
    std::string title = FromUtf8("标题");
    // Markup, an entity, a CRLF and punctuation are all mixed in; the tags, the &amp; entity and
    // the ! are gone from what is sent and from the body written back.
    std::string body = FromUtf8("<p>第一&amp;段</p>\r\n第二段!");
    // lastAnswer starts non-empty to show that a successful call clears it, so text left there
    // after a call marks a failure.
    std::string lastAnswer = "old";
    const std::string result = CallBaiduSegmentation("app", "bk", "bs", title, body, kTargetBoth, lastAnswer);
    // Cleaned to CJK, letters, digits and line breaks: "标题\r\n第一段\r\n第二段" comes back as three lines.
    EXPECT_EQ(ToUtf8(result), "标题\r\n第一段\r\n第二段");
    EXPECT_EQ(ToUtf8(title), "标题");
    EXPECT_EQ(ToUtf8(body), "第一段\r\n第二段");
    EXPECT_EQ(lastAnswer, "");
    const auto lexer = m_fake.RequestsTo("/rpc/2.0/nlp/v1/lexer");
    ASSERT_EQ(lexer.size(), 1u);
    EXPECT_EQ(lexer[0].Header("Content-Type"), "application/json");
    // Inside the JSON the lines are joined by an escaped \n, written \\n in this literal, not by
    // CRLF.
    EXPECT_EQ(lexer[0].body, FromUtf8("{\"text\":\"标题\\n第一段\\n第二段\"}"));
}

TEST_F(TextServices, OneTokenForTheSameCredentialsANewOneWhenTheyChange)
{
    std::string title = FromUtf8("一");
    std::string body;
    std::string lastAnswer;
    // Two calls with the same app, key and secret: the second reuses the cached token, so only one
    // token request reaches the fake.
    CallBaiduSegmentation("app", "bk", "bs", title, body, kTargetTitle, lastAnswer);
    CallBaiduSegmentation("app", "bk", "bs", title, body, kTargetTitle, lastAnswer);
    EXPECT_EQ(m_fake.RequestsTo("/oauth/2.0/token").size(), 1u);
    EXPECT_EQ(
        m_fake.RequestsTo("/oauth/2.0/token")[0].body, "grant_type=client_credentials&client_id=bk&client_secret=bs");
    // A wrong secret: three token attempts, then the analysis is still asked, with an empty token, and fails.
    title = FromUtf8("二");
    EXPECT_EQ(CallBaiduSegmentation("app", "bk", "wrong", title, body, kTargetTitle, lastAnswer), "");
    // One request from the first pair of calls plus three attempts with the wrong secret gives 4,
    // so a differing secret does not reuse the cached token.
    EXPECT_EQ(m_fake.RequestsTo("/oauth/2.0/token").size(), 4u);
    // query is the URL's query string; the analysis is still asked with the token value left empty
    // rather than being skipped.
    EXPECT_EQ(m_fake.RequestsTo("/rpc/2.0/nlp/v1/lexer").back().query, "access_token=");
    // On failure the target text, the title for kTargetTitle, is cleared rather than left as it
    // was.
    EXPECT_EQ(title, "");
    EXPECT_NE(lastAnswer.find("error_code"), std::string::npos);
}

TEST_F(TextServices, ALongBodyGoesInPiecesOfAtMost20000Bytes)
{
    std::string body;
    for (int k = 0; k < 45000 / 8; ++k)
        body += FromUtf8("中文字符\r\n"); // 10 bytes a line, 4500 lines
    std::string title;
    std::string lastAnswer;
    CallBaiduSegmentation("app", "bk", "bs", title, body, kTargetBody, lastAnswer);
    const auto lexer = m_fake.RequestsTo("/rpc/2.0/nlp/v1/lexer");
    // Three pieces because the body holds more than two and at most three times 20000 bytes; the
    // loop checks only each request's upper size bound.
    ASSERT_EQ(lexer.size(), 3u);
    for (const auto& request : lexer)
        EXPECT_LE(request.body.size(), 20000u + 5000u); // the piece, its line breaks escaped, the wrapping
}

TEST_F(TextServices, IflytekSignsItsRequestAndPutsAnErrorWhereTheResultWouldGo)
{
    std::string title = FromUtf8("标题");
    std::string body = FromUtf8("<b>正文</b> 内 容");
    std::string lastAnswer;
    // Unlike Baidu, the keyword list is not split: with kTargetBoth the same comma-joined list
    // replaces both title and body.
    EXPECT_EQ(ToUtf8(CallIflytekKeywords("app", "ik", title, body, kTargetBoth, lastAnswer)), "中国,人民");
    EXPECT_EQ(ToUtf8(title), "中国,人民");
    EXPECT_EQ(ToUtf8(body), "中国,人民");
    // The request is the last one sent to /v1/ke; its form body joins title and body with CRLF,
    // shown as %0D%0A, after the body's tags and spaces are removed.
    const auto request = m_fake.RequestsTo("/v1/ke").back();
    EXPECT_EQ(request.Header("X-Appid"), "app");
    // X-Param is compared as an exact string, so any change in how it is built fails here; the
    // checksum is checked only for its shape, not its value.
    EXPECT_EQ(request.Header("X-Param"), "jrE4fJDpOwigINZaXB9bYI78Xj3=");
    const std::string checksum = request.Header("X-CheckSum");
    EXPECT_EQ(checksum.size(), 32u);
    EXPECT_EQ(checksum.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The body's white space went; the text is UTF-8 form-encoded.
    EXPECT_EQ(request.body, "text=%E6%A0%87%E9%A2%98%0D%0A%E6%AD%A3%E6%96%87%E5%86%85%E5%AE%B9");

    body = FromUtf8("正文");
    // With a wrong key the call returns empty, and the error text the service sent is written both
    // into the target, the body for kTargetBody, and into lastAnswer.
    EXPECT_EQ(CallIflytekKeywords("app", "wrong", title, body, kTargetBody, lastAnswer), "");
    EXPECT_NE(body.find("illegal access"), std::string::npos);
    EXPECT_EQ(body, lastAnswer);
}

TEST_F(TextServices, CoreWordsSendTheKeyAndReadTheDataList)
{
    std::string title = FromUtf8("标题");
    std::string body;
    std::string lastAnswer;
    // The answer's data list comes back comma-joined, and only the title is sent for kTargetTitle.
    EXPECT_EQ(ToUtf8(Call5118CoreWords("k5118", title, body, kTargetTitle, lastAnswer)), "核心,词语");
    const auto request = m_fake.RequestsTo("/coreword").back();
    // The key is sent bare in Authorization, with no scheme in front of it.
    EXPECT_EQ(request.Header("Authorization"), "k5118");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(request.body, "txt=%E6%A0%87%E9%A2%98");
}

// One log line the rewrite reports through its callback, kept as UTF-8 together with the site
// number it was given.
struct RewriteLine {
    std::string line;
    int site;
};

TEST_F(TextServices, RewriteKeepsTheTagsInOrderAndLogsItsLines)
{
    RewriteOptions options;
    options.apiKey = "k5118";
    std::string title = FromUtf8("原标题");
    std::string body = FromUtf8("<p>一</p><img src=\"a.jpg\">二");
    std::string lastAnswer;
    std::vector<RewriteLine> lines;
    const std::string result
        = Call5118Rewrite(options, title, body, lastAnswer, 3, [&](const std::string& line, int site) {
              lines.push_back({ToUtf8(line), site});
          });
    // The fake's answer puts 改 in front of the text; the body's tags, the img included, come back
    // in their places.
    EXPECT_EQ(ToUtf8(title), "改原标题");
    EXPECT_EQ(ToUtf8(body), "<p>一</p><img src=\"a.jpg\">二");
    // The returned text joins the new title and body with CRLF.
    EXPECT_EQ(ToUtf8(result), "改原标题\r\n<p>一</p><img src=\"a.jpg\">二");
    // Two lines are logged, one before the call with the old title and one after with the new; the
    // second carries the site number.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].line, "正在调用5118智能原创..原标题");
    EXPECT_EQ(lines[1].line, "成功调用5118智能原创：改原标题");
    EXPECT_EQ(lines[1].site, 3);
    EXPECT_EQ(m_fake.RequestsTo("/wyc/akey").back().body.find("txt="), 0u);
}

TEST_F(TextServices, RewriteWithoutTitleOverLengthAndFailures)
{
    // Without the title: the whole answer is the body.
    RewriteOptions options;
    options.apiKey = "k5118";
    options.rewriteTitle = false;
    std::string title = FromUtf8("标题");
    std::string body = FromUtf8("正文");
    std::string lastAnswer;
    ASSERT_FALSE(Call5118Rewrite(options, title, body, lastAnswer).empty());
    EXPECT_EQ(ToUtf8(title), "标题");
    // With rewriteTitle off only the body is sent, so the prefix lands on the body and the title
    // keeps its value.
    EXPECT_EQ(ToUtf8(body), "改正文");

    // 6000 characters, limit 5000: handling 2 keeps the last 1000 unrewritten, handling 1 loses them.
    const std::string longBody = FromUtf8(std::string(5000, 'a') + std::string(1000, 'b'));
    // The default lengthLimit of 5000 applies (see the settings test), so exactly the run of a is
    // sent and rewritten; the b run never reaches the service.
    for (const int handling : {kKeepRestUnrewritten, kCutToLimit}) {
        options.overLength = handling;
        body = longBody;
        ASSERT_FALSE(Call5118Rewrite(options, title, body, lastAnswer).empty()) << handling;
        // Compared raw rather than through ToUtf8, so the prefix is given as its bytes in the
        // internal encoding.
        EXPECT_EQ(body,
            "\xB8\xC4" /* 改 */ + std::string(5000, 'a')
                + (handling == kKeepRestUnrewritten ? std::string(1000, 'b') : std::string()))
            << handling;
    }

    // A wrong key, an answer that drops a tag: nothing changes, the answer is kept.
    for (const bool wrongKey : {true, false}) {
        options.apiKey = wrongKey ? "wrong" : "k5118";
        // The flag is off in the wrong-key pass and on in the second, so only the second pass gets
        // an answer with a tag missing; in both the return is empty and the answer is kept in
        // lastAnswer.
        m_fake.rewriteDropsPlaceholder = !wrongKey;
        title = FromUtf8("标题");
        body = FromUtf8("<p>正文</p>");
        EXPECT_EQ(Call5118Rewrite(options, title, body, lastAnswer), "") << wrongKey;
        EXPECT_EQ(ToUtf8(title), "标题");
        EXPECT_EQ(ToUtf8(body), "<p>正文</p>");
        EXPECT_FALSE(lastAnswer.empty());
    }
}

TEST_F(TextServices, AServiceThatGivesNoAnswerSaysWhyInItsAnswer)
{
    // Port 1 of loopback: nothing listens, the connection is refused at once. The fake's teardown unsets both.
    setenv("KC_5118_URL", "http://127.0.0.1:1", 1);
    setenv("KC_IFLYTEK_URL", "http://127.0.0.1:1", 1);
    RewriteOptions options;
    options.apiKey = "k5118";
    std::string title = FromUtf8("标题");
    std::string body = FromUtf8("正文");
    std::string lastAnswer;
    EXPECT_EQ(Call5118Rewrite(options, title, body, lastAnswer), "");
    // The rewrite reports the missing answer with its own fixed message, while the iFlytek call
    // instead names the address it tried.
    EXPECT_NE(ToUtf8(lastAnswer).find("没有收到网站的回答"), std::string::npos) << ToUtf8(lastAnswer);
    lastAnswer.clear();
    EXPECT_EQ(CallIflytekKeywords("id", "key", title, body, kTargetTitle, lastAnswer), "");
    EXPECT_NE(ToUtf8(lastAnswer).find("http://127.0.0.1:1/"), std::string::npos) << ToUtf8(lastAnswer);
}

TEST_F(TextServices, AFailingBaiduCallNamesItsAddressWithoutTheAccessToken)
{
    std::string title = FromUtf8("标题");
    std::string body;
    std::string lastAnswer;
    // The first call must succeed so that a token is cached before the analysis address is pointed
    // at the closed port.
    ASSERT_NE(CallBaiduSegmentation("app", "bk", "bs", title, body, kTargetTitle, lastAnswer), "");
    // The token is cached; the analysis endpoint now refuses every connection. The fake's teardown unsets it.
    setenv("KC_BAIDU_AIP_URL", "http://127.0.0.1:1", 1);
    title = FromUtf8("标题");
    EXPECT_EQ(CallBaiduSegmentation("app", "bk", "bs", title, body, kTargetTitle, lastAnswer), "");
    const std::string line = ToUtf8(lastAnswer);
    // The failing address is given with the token value masked as ***, and the test checks that
    // token-1 appears nowhere in the message.
    EXPECT_NE(line.find("http://127.0.0.1:1/rpc/2.0/nlp/v1/lexer?access_token=***"), std::string::npos) << line;
    EXPECT_EQ(line.find("token-1"), std::string::npos) << line;
}

TEST_F(TextServices, SettingsComeFromTheWindowsSectionWithTheirDefaults)
{
    kc::test::TempDir dir;
    kc::config::ConfigStore store;
    store.Open(kc::text::InternalPath(dir.File("s.ini")), kc::config::OpenMode::InMemory);
    // Loading from an empty store still yields a full set of settings: title rewrite on, limit
    // 5000, rest kept unrewritten, no skipping on failure.
    ServiceSettings defaults = LoadServiceSettings(store);
    EXPECT_TRUE(defaults.rewrite.rewriteTitle);
    EXPECT_EQ(defaults.rewrite.lengthLimit, 5000);
    EXPECT_EQ(defaults.rewrite.overLength, kKeepRestUnrewritten);
    EXPECT_FALSE(defaults.skipOnFailure);
    // All keys live in one section under the panel's control names; the text 300 in the
    // over-length box is parsed into the int limit.
    store.SelectSection(KC_TEXT("外调接口"));
    store.WriteText(KC_TEXT("编辑框5118智能原创APIKey"), "key");
    store.WriteText(KC_TEXT("编辑框超出字数"), "300");
    // Setting the cut radio button turns overLength into kCutToLimit.
    store.WriteBool(KC_TEXT("单选框超出截断"), true);
    store.WriteBool(KC_TEXT("选择框失败跳过更新"), true);
    // The iFlytek title-and-body radio gives kTargetBoth; Baidu, with no key written for it, keeps
    // kTargetTitle.
    store.WriteBool(KC_TEXT("单选框讯飞标题内容"), true);
    const ServiceCredentials read = LoadServiceCredentials(store);
    EXPECT_EQ(read.settings.rewrite.apiKey, "key");
    EXPECT_EQ(read.settings.rewrite.lengthLimit, 300);
    EXPECT_EQ(read.settings.rewrite.overLength, kCutToLimit);
    EXPECT_TRUE(read.settings.skipOnFailure);
    EXPECT_EQ(read.iflytekTarget, kTargetBoth);
    EXPECT_EQ(read.baiduTarget, kTargetTitle);
}

TEST_F(TextServices, ABatchFileIsWrittenBesideItInItsEncodingUnderASafeName)
{
    const struct {
        const char* title;
        const char* name;
    } names[] = {{"a/b\\c", "a_b_c"}, {"..", "未命名"}, {"", "未命名"}, {" .x. ", "x"}, {"中\x01文", "中_文"}};
    for (const auto& n : names)
        EXPECT_EQ(ToUtf8(SafeFileName(FromUtf8(n.title))), n.name) << n.title;
    // A long Chinese title stays within what a file name may hold on disk.
    std::string longTitle;
    // 200 CJK characters take 600 bytes in UTF-8; the bound of 200 bytes shows the name is cut,
    // not just passed through.
    for (int k = 0; k < 200; ++k)
        longTitle += "标";
    EXPECT_LE(ToUtf8(SafeFileName(FromUtf8(longTitle))).size(), 200u);

    kc::test::TempDir dir;
    // The input starts with the UTF-8 byte order mark; the output must keep it, so the file's
    // encoding carries over to what is written.
    const std::string utf8WithMark = "\xEF\xBB\xBF" + std::string("正文");
    kc::test::WriteFileBytes(dir.File("one.txt"), utf8WithMark);
    ServiceCredentials credentials;
    credentials.settings.rewrite.apiKey = "k5118";
    const BatchFileResult done
        = ProcessBatchFile(kc::text::InternalPath(dir.File("one.txt")), TextService::kRewrite, credentials);
    ASSERT_TRUE(done.written) << done.lastAnswer;
    const auto output
        = dir.Path() / kc::text::NativePath(KC_TEXT("5118智能原创")) / kc::text::NativePath(KC_TEXT("改one.txt"));
    // The title went with the body: the rewritten title names the file, the body keeps its mark.
    EXPECT_EQ(kc::test::ReadFileBytes(output), "\xEF\xBB\xBF" + std::string("正文"));

    // Within one batch a second file given the same title gets a name of its own; without the batch's list
    // (a single file) the name is simply written again.
    std::set<std::string> written;
    // The set starts empty, so the first pass takes 改one.txt again even though that file exists
    // from the call above; each later pass adds the next number.
    for (const char* expected : {"改one.txt", "改one (2).txt", "改one (3).txt"}) {
        const BatchFileResult again = ProcessBatchFile(
            kc::text::InternalPath(dir.File("one.txt")), TextService::kRewrite, credentials, &written);
        EXPECT_EQ(ToUtf8(kc::text::InternalPath(kc::text::NativePath(again.outputPath).filename())), expected);
    }
    EXPECT_EQ(written.size(), 3u);

    // With a wrong key nothing is written and the service's answer comes back in lastAnswer.
    credentials.settings.rewrite.apiKey = "wrong";
    const BatchFileResult failed
        = ProcessBatchFile(kc::text::InternalPath(dir.File("one.txt")), TextService::kRewrite, credentials);
    EXPECT_FALSE(failed.written);
    EXPECT_NE(failed.lastAnswer.find("key error"), std::string::npos);
}

} // namespace
