// Hiding tokens, keys and passwords in the text the program shows or writes down, and leaving everything else
// byte for byte as it was.
#include "text/literal.h"
#include "text/redaction.h"

#include <gtest/gtest.h>

namespace {

using kc::text::FromUtf8;
using kc::text::RedactSecrets;

TEST(RedactSecrets, HidesTheValuesOfSecretsWhereverTheyStand)
{
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"the Baidu token in a failing call's line",
            "没有收到网站的回答：无法连接：https://aip.baidubce.com/rpc/2.0/nlp/v1/"
            "lexer?access_token=24.6c5e1ff1.2592000."
            "1700000000.282335-123456",
            "没有收到网站的回答：无法连接：https://aip.baidubce.com/rpc/2.0/nlp/v1/lexer?access_token=***"},
        {"a form body", "grant_type=client_credentials&client_id=AbC&client_secret=xYz",
            "grant_type=client_credentials&client_id=***&client_secret=***"},
        {"any case, value up to the next separator", "http://h/p?Token=abc#top&KEY=k1 and more",
            "http://h/p?Token=***#top&KEY=*** and more"},
        {"inside an answer page", "<a href=\"/x?a=1&amp;password=hunter2\">", "<a href=\"/x?a=1&amp;password=***\">"},
        {"a JSON member", "{\"access_token\": \"24.abc\",\"expires_in\":2592000}",
            "{\"access_token\": \"***\",\"expires_in\":2592000}"},
        {"a header line", "Content-Type: text/plain\r\nAuthorization: Bearer abc.def\r\nX: 1",
            "Content-Type: text/plain\r\nAuthorization: ***\r\nX: 1"},
        {"the password of a URL", "ftp://user:p%40ss@shop.example.com/a", "ftp://user:***@shop.example.com/a"},
        // Names that only end in a secret's name, and values that are empty, stay.
        {"other names", "monkey=1&tokens=2&access_token=&apikeys=3", "monkey=1&tokens=2&access_token=&apikeys=3"},
        {"no user information", "http://shop.example.com/a@b?x=1", "http://shop.example.com/a@b?x=1"},
        {"plain text", "登录失败：密码错误 key 已过期", "登录失败：密码错误 key 已过期"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RedactSecrets(FromUtf8(c.text)), FromUtf8(c.expected)) << c.name;
}

TEST(RedactSecrets, ATrailByteOfAChineseCharacterNeverStartsAName)
{
    // 乲 is 81 6B in GBK: its trail byte is "k", so "乲ey=1" ends in "key=1" byte for byte but holds no
    // parameter of that name.
    const std::string text = "?\x81\x6B"
                             "ey=1&key=2";
    EXPECT_EQ(RedactSecrets(text),
        "?\x81\x6B"
        "ey=1&key=***");
}

} // namespace
