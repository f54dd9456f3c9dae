// Telling the search engines: the settings a site pushes with, Baidu's batches and quota, IndexNow's answers
// by status and its key file, against loopback fakes that record what they were sent.
#include "services/search_push.h"

#include "sites/site_config.h"
#include "support/fake_http_server.h"
#include "support/fake_push_services.h"
#include "text/literal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kc::services {
namespace {

// Numbering starts at 1: Addresses(3) gives id=1, id=2 and id=3.
std::vector<std::string> Addresses(size_t count, const std::string& prefix = "http://shop.example/article.php?id=")
{
    std::vector<std::string> out;
    for (size_t i = 1; i <= count; ++i)
        out.push_back(prefix + std::to_string(i));
    return out;
}

size_t Lines(const std::string& body)
{
    // Lines counts newline bytes, so the expected 1 for a one-address batch needs every line, the
    // last one included, to end in a newline.
    return static_cast<size_t>(std::count(body.begin(), body.end(), '\n'));
}

TEST(PushOf, TheSitesOwnChoicesOverTheDefaults)
{
    SearchPushDefaults defaults;
    defaults.baiduPush = true;
    defaults.baiduToken = "all";
    defaults.indexNow = true;
    // An empty default key leaves IndexNow off even though defaults.indexNow is set.
    defaults.indexNowKey = "";
    sites::SiteConfig plain;
    const SitePush inherited = PushOf(plain, defaults);
    EXPECT_TRUE(inherited.baidu);
    EXPECT_EQ(inherited.baiduToken, "all");
    EXPECT_FALSE(inherited.indexNow) << "no key, no IndexNow";
    EXPECT_FALSE(inherited.rebuildSitemap);

    sites::SiteConfig own;
    // Each field set on the site takes the place of the default, while fields left unset fall back
    // to it.
    own.baiduPush = false;
    own.indexNowKey = "site-own-key";
    own.rebuildSitemap = true;
    const SitePush mine = PushOf(own, defaults);
    EXPECT_FALSE(mine.baidu);
    EXPECT_TRUE(mine.indexNow);
    EXPECT_EQ(mine.indexNowKey, "site-own-key");
    EXPECT_TRUE(mine.rebuildSitemap);

    sites::SiteConfig token;
    token.baiduPushToken = "";
    EXPECT_FALSE(PushOf(token, defaults).baidu) << "a site's empty token turns its push off";
}

TEST(ValidIndexNowKey, EightToOneHundredTwentyEightOfLettersDigitsAndHyphens)
{
    // "abcd-123" is eight characters, the shortest allowed, and 128 the longest; "abc-123" has
    // seven, and an underscore or a space makes a key invalid.
    EXPECT_TRUE(ValidIndexNowKey("abcd-123"));
    EXPECT_TRUE(ValidIndexNowKey(std::string(128, 'a')));
    EXPECT_FALSE(ValidIndexNowKey("abc-123"));
    EXPECT_FALSE(ValidIndexNowKey(std::string(129, 'a')));
    EXPECT_FALSE(ValidIndexNowKey("abcd_1234"));
    EXPECT_FALSE(ValidIndexNowKey("abcd 1234"));
}

TEST(PushToBaidu, BatchesOfTwoThousandLinesAndEachAddressesResult)
{
    test::FakePushServices fake;
    ASSERT_TRUE(fake.IsRunning());
    // 2001 addresses make one full batch of 2000 and a second of 1. addresses[5] is id=6, which
    // the fake reports as not valid, so 2000 of the 2001 are taken.
    std::vector<std::string> addresses = Addresses(2001);
    fake.baiduNotValid.insert(addresses[5]);
    const BaiduPushResult result = PushToBaidu("http://shop.example", "bt", addresses);
    const auto requests = fake.BaiduRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("Content-Type"), "text/plain");
    // The site and the token travel in the query string, and the addresses in the body, one per
    // line.
    EXPECT_EQ(requests[0].query, "site=http://shop.example&token=bt");
    EXPECT_EQ(Lines(requests[0].body), 2000u);
    EXPECT_EQ(Lines(requests[1].body), 1u);
    ASSERT_EQ(result.addresses.size(), 2001u);
    EXPECT_EQ(result.addresses[0].state, PushState::kTaken);
    EXPECT_EQ(result.addresses[5].state, PushState::kRefused);
    EXPECT_EQ(fake.BaiduTaken().size(), 2000u);
    EXPECT_FALSE(result.quotaEnded);
    EXPECT_GT(result.remain, 0);
}

TEST(PushToBaidu, StopsForTheDayWhenTheQuotaEnds)
{
    test::FakePushServices fake;
    fake.baiduQuota = 2000;
    // With a quota of 2000, the first batch of 2000 uses it all; the other 2500 get kQuotaEnded
    // without any request being sent, so index 1999 is the last taken and 2000 the first refused.
    const BaiduPushResult result = PushToBaidu("http://shop.example", "bt", Addresses(4500));
    EXPECT_TRUE(result.quotaEnded);
    EXPECT_EQ(result.remain, 0);
    EXPECT_EQ(fake.BaiduRequests().size(), 1u) << "no batch after the quota ran out";
    EXPECT_EQ(result.addresses[1999].state, PushState::kTaken);
    EXPECT_EQ(result.addresses[2000].state, PushState::kQuotaEnded);
    EXPECT_EQ(result.addresses[4499].state, PushState::kQuotaEnded);

    // The next call that day is answered "over quota".
    const BaiduPushResult later = PushToBaidu("http://shop.example", "bt", Addresses(3));
    EXPECT_TRUE(later.quotaEnded);
    EXPECT_EQ(later.addresses[0].state, PushState::kQuotaEnded);
}

TEST(PushToBaidu, AWrongTokenRefusesEveryAddressWithTheEnginesWords)
{
    test::FakePushServices fake;
    const BaiduPushResult result = PushToBaidu("http://shop.example", "wrong", Addresses(3));
    ASSERT_EQ(result.addresses.size(), 3u);
    for (const AddressPush& address : result.addresses) {
        EXPECT_EQ(address.state, PushState::kRefused);
        // The reason carries the engine's own wording from the fake's answer.
        EXPECT_NE(address.reason.find("token is not valid"), std::string::npos);
    }
}

TEST(PushToIndexNow, OneJsonRequestPerTenThousandAndTheAnswerByStatus)
{
    test::FakePushServices fake;
    // 10001 addresses need two requests, 10000 and 1. The host is sent without its scheme, and the
    // key location is the site's address followed by the key and ".txt".
    const IndexNowResult big = PushToIndexNow({}, "https://shop.example", "abcd-1234", Addresses(10001));
    const auto requests = fake.IndexNowRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].Header("Content-Type").find("application/json"), std::string::npos);
    EXPECT_NE(requests[0].body.find("\"host\":\"shop.example\""), std::string::npos) << requests[0].body.substr(0, 200);
    EXPECT_NE(requests[0].body.find("\"keyLocation\":\"https://shop.example/abcd-1234.txt\""), std::string::npos);
    EXPECT_EQ(fake.IndexNowTaken().size(), 10001u);
    EXPECT_FALSE(big.retryLater);

    const struct {
        int status;
        PushState state;
        const char* says;
    } cases[] = {
        {202, PushState::kTaken, ""},
        {400, PushState::kRefused, "400"},
        {403, PushState::kRefused, "403"},
        {422, PushState::kRefused, "422"},
        {429, PushState::kRetryLater, "429"},
        {500, PushState::kFailed, "500"},
    };
    for (const auto& c : cases) {
        // Each queued status answers the next request. Only 429 sets retryLater, and 500 counts as
        // failed rather than refused.
        fake.QueueIndexNowStatuses({c.status});
        const IndexNowResult result = PushToIndexNow({}, "https://shop.example", "abcd-1234", Addresses(2));
        ASSERT_EQ(result.addresses.size(), 2u);
        EXPECT_EQ(result.addresses[1].state, c.state) << c.status;
        EXPECT_NE(result.addresses[1].reason.find(c.says), std::string::npos) << c.status;
        EXPECT_EQ(result.retryLater, c.status == 429);
    }
}

TEST(CheckIndexNowKeyFile, TheFileMustBeThereAndHoldTheKey)
{
    test::FakeHttpServer site;
    site.On("/good-key-1.txt", test::FakeAnswer::Text("good-key-1\n"));
    site.On("/other-key-1.txt", test::FakeAnswer::Text("something else"));
    EXPECT_EQ(CheckIndexNowKeyFile(site.BaseUrl(), "good-key-1"), "");
    // One file holds other text, one has no route on the fake server, and "bad key" contains a
    // space, so each of the three must report a problem.
    for (const char* key : {"other-key-1", "missing-key", "bad key"}) {
        const std::string problem = CheckIndexNowKeyFile(site.BaseUrl(), key);
        EXPECT_FALSE(problem.empty()) << key;
    }
    // The line names the file, but shows the key shortened: it is a secret like the others.
    const std::string line = CheckIndexNowKeyFile(site.BaseUrl(), "missing-key");
    // The shortened key keeps its first three and last two characters around an ellipsis,
    // converted by FromUtf8 to the internal encoding: "missing-key" is shown as "mis…ey".
    EXPECT_NE(line.find(site.BaseUrl() + "/mis" + kc::text::FromUtf8("…") + "ey.txt"), std::string::npos) << line;
    EXPECT_EQ(line.find("missing-key"), std::string::npos) << line;
}

} // namespace
} // namespace kc::services
