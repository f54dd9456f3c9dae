// Hiding tokens, keys and passwords in the text the program shows or writes down, and leaving everything else
// byte for byte as it was.
#include "text/literal.h"
#include "text/redaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kc::text::ClearSecretValues;
using kc::text::FromUtf8;
using kc::text::RedactSecrets;
using kc::text::RedactSecretValues;
using kc::text::SetSecretValues;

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
        {"the login's own security code field", "username=a&password=p1&safecode=x9&act=signin",
            "username=a&password=***&safecode=***&act=signin"},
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

// Each byte percent-encoded as a form encoder writes it (letters, digits and ".-_" kept) in the given hex case.
std::string PercentEncoded(const std::string& bytes, bool upper, bool plusForBlank = false)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || c == '.'
            || c == '-' || c == '_') {
            out += c;
        } else if (plusForBlank && c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

class SecretValues : public ::testing::Test {
protected:
    void TearDown() override { ClearSecretValues(); }
};

// A shop or a service that quotes the request back gives the secret in whatever form it was sent or shown in:
// each is hidden, and the text around it stays byte for byte.
TEST_F(SecretValues, AreHiddenInEveryFormTheyComeBackIn)
{
    const std::string secret = FromUtf8("p&ss \"中文\"<9>'");
    const std::string utf8 = "p&ss \"中文\"<9>'";
    SetSecretValues("test", {secret});
    struct Case {
        const char* name;
        std::string form;
    };
    const Case cases[] = {
        {"as internal text", secret},
        {"as UTF-8", utf8},
        {"percent-encoded UTF-8", PercentEncoded(utf8, true)},
        {"percent-encoded UTF-8 in lower case", PercentEncoded(utf8, false)},
        {"percent-encoded GBK", PercentEncoded(secret, true)},
        {"a blank as +", PercentEncoded(utf8, true, true)},
        {"percent-encoded twice", PercentEncoded(PercentEncoded(secret, true), true)},
        {"HTML-escaped", "p&amp;ss &quot;中文&quot;&lt;9&gt;&#039;"},
        {"HTML-escaped with other references", "p&amp;ss &#34;中文&#x22;&lt;9&gt;&#39;"},
        {"JSON-escaped", "p&ss \\\"\\u4e2d\\u6587\\\"<9>'"},
        {"JSON-escaped in upper case", "p&ss \\\"\\u4E2D\\u6587\\\"<9>'"},
        {"JSON-escaped with raw characters", "p&ss \\\"中文\\\"\\u003c9\\u003e'"},
    };
    for (const Case& c : cases) {
        const std::string text = "echo: [" + c.form + "] end";
        EXPECT_EQ(RedactSecretValues(text), "echo: [***] end") << c.name << ": " << text;
        EXPECT_EQ(RedactSecrets(text), "echo: [***] end") << c.name;
    }
    // Twice in a row, and at the very start and end.
    EXPECT_EQ(RedactSecretValues(secret + secret), "******");
    // A part of it is no secret; the registration ends with ClearSecretValues.
    EXPECT_EQ(RedactSecretValues("p&ss \"中"), "p&ss \"中");
    ClearSecretValues();
    EXPECT_EQ(RedactSecretValues(secret), secret);
}

TEST_F(SecretValues, EachOwnerReplacesItsOwnAndShortValuesStay)
{
    SetSecretValues("settings", {"first-secret", "abc", ""});
    SetSecretValues("run", {"run-secret"});
    EXPECT_EQ(RedactSecretValues("first-secret run-secret abc"), "*** *** abc");
    SetSecretValues("settings", {"second-secret"});
    EXPECT_EQ(RedactSecretValues("first-secret second-secret run-secret"), "first-secret *** ***");
}

TEST(SecretSettingValues, TakesTheValuesOfSecretKeysOnly)
{
    const std::string image
        = FromUtf8("[基本配置]\r\n密码=notakey\r\n[站点序号_1]\r\n密码=hunter22\r\n安全码=安全码"
                   "\r\n分类ID=4,5\r\n[站点序号_2]\r\n密码=abc\r\n安全码=code-77\r\n"
                   "[外调接口]\r\n编辑框百度推送Token=tok-123456\r\n编辑框IndexNowKey=key-abcdef\r\n"
                   "编辑框5118分词APIKey=api-999999\r\n编辑框百度分词APPID=12345678\r\n编辑框安全码=安全码");
    std::vector<std::string> values = kc::text::SecretSettingValues(image);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(
        values, (std::vector<std::string>{"api-999999", "code-77", "hunter22", "key-abcdef", "notakey", "tok-123456"}));
}

} // namespace