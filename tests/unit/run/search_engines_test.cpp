// Runs with the search engines turned on, against sandbox shops and loopback fakes of both push interfaces:
// every published address is pushed once to each engine, each shop's sitemap is rebuilt, a later run pushes only
// its own, an IndexNow "too many requests" is pushed once more at the end, and the run database keeps each result.
#include "run_harness.h"

#include "records/days.h"
#include "records/pushes.h"
#include "services/search_push.h"
#include "support/fake_push_services.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kc::run::testing {
namespace {

constexpr const char* kKey = "key-12345678";

// Shops that answer as 2.7.3 does (the address found in the list) and as later releases do (named in the answer).
class SearchEngines : public ::testing::TestWithParam<ecshop::SandboxArticleAnswer> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.IsRunning());
        h.EnableJournal();
        h.store.SelectSection(U("外调接口"));
        h.store.WriteBool(U("选择框更新站点地图"), true);
        h.store.WriteBool(U("选择框百度推送"), true);
        h.store.WriteText(U("编辑框百度推送Token"), "bt");
        h.store.WriteBool(U("选择框IndexNow推送"), true);
        h.store.WriteText(U("编辑框IndexNowKey"), kKey);
        for (int i = 0; i < 2; ++i) {
            ecshop::SandboxOptions options;
            options.articleAnswer = GetParam();
            options.host = "127.0.0." + std::to_string(41 + i);
            ecshop::SandboxShop& shop = h.AddShop(options);
            shop.SetFrontFile(std::string("/") + kKey + ".txt", kKey);
            h.AddSite(shop, h.WriteArticles("articles" + std::to_string(i), 3, "s" + std::to_string(i) + "-"))
                .deleteAfter
                = true;
            h.sites.sites.back().domain = options.host + ":" + std::to_string(shop.Port());
        }
    }

    // Every address the shops were published to, sorted.
    std::vector<std::string> Published() const
    {
        std::vector<std::string> addresses;
        for (size_t s = 0; s < h.shops.size(); ++s) {
            const auto articles = h.shops[s]->Articles();
            for (size_t i = h.seeded[s]; i < articles.size(); ++i)
                addresses.push_back(
                    "http://" + h.sites.sites[s].domain + "/article.php?id=" + std::to_string(articles[i].id));
        }
        std::sort(addresses.begin(), addresses.end());
        return addresses;
    }

    static std::vector<std::string> Sorted(std::vector<std::string> list)
    {
        std::sort(list.begin(), list.end());
        return list;
    }

    test::FakePushServices fake;
    RunHarness h;
};

INSTANTIATE_TEST_SUITE_P(Shops, SearchEngines,
    ::testing::Values(ecshop::SandboxArticleAnswer::kPlain, ecshop::SandboxArticleAnswer::kWithAddress),
    [](const ::testing::TestParamInfo<ecshop::SandboxArticleAnswer>& info) {
        return info.param == ecshop::SandboxArticleAnswer::kPlain ? "Release273" : "NamedInTheAnswer";
    });

TEST_P(SearchEngines, EveryPublishedAddressIsPushedOnceAndEachSitemapRebuilt)
{
    h.Run();
    ASSERT_EQ(Published().size(), 6u);
    EXPECT_EQ(Sorted(fake.BaiduTaken()), Published());
    EXPECT_EQ(Sorted(fake.IndexNowTaken()), Published());
    for (const auto& shop : h.shops)
        EXPECT_EQ(shop->SitemapRebuilds(), 1);
    EXPECT_EQ(h.CountStartingWith(1, U("百度推送：成功 3 个")), 1);
    EXPECT_EQ(h.CountStartingWith(2, U("IndexNow 推送：成功 3 个")), 1);
    EXPECT_EQ(h.CountStartingWith(1, U("站点地图已更新：http://")), 1);
    for (const sites::SiteConfig& site : h.sites.sites) {
        for (const records::Engine engine : {records::Engine::kBaidu, records::Engine::kIndexNow})
            EXPECT_TRUE(records::AddressesToPush(h.database, site.domain, site.user, engine, 0).empty());
    }

    // A later run pushes its own addresses only.
    for (int i = 0; i < 2; ++i)
        h.WriteArticles("articles" + std::to_string(i), 1, "later" + std::to_string(i) + "-");
    h.Run();
    ASSERT_EQ(Published().size(), 8u);
    EXPECT_EQ(Sorted(fake.BaiduTaken()), Published()) << "an address pushed twice, or one forgotten";
    EXPECT_EQ(Sorted(fake.IndexNowTaken()), Published());
}

TEST_P(SearchEngines, TooManyRequestsIsPushedOnceMoreAtTheEnd)
{
    fake.QueueIndexNowStatuses({429});
    h.SetOptions([](RunOptions& o) { o.concurrentSites = "1"; });
    h.Run();
    EXPECT_EQ(Sorted(fake.IndexNowTaken()), Published());
    EXPECT_EQ(h.CountOf(0, U("IndexNow 推送：刚才请求太多，再推一次"))
            + h.CountOf(1, U("IndexNow 推送：刚才请求太多，再推一次")),
        1);
}

TEST_P(SearchEngines, TheDaysQuotaLeavesTheRestForTheNextDay)
{
    // The first site's three take all but one of the day's four; the second site's three wait for tomorrow.
    fake.baiduQuota = 4;
    h.SetOptions([](RunOptions& o) { o.concurrentSites = "1"; });
    h.Run();
    EXPECT_EQ(fake.BaiduTaken().size(), 3u);
    EXPECT_EQ(
        records::AddressesToPush(h.database, h.sites.sites[1].domain, "admin", records::Engine::kBaidu, 0).size(), 3u);
    EXPECT_EQ(h.CountStartingWith(1, U("百度推送：成功 3 个，今天还能推送 1 个")), 1);
    EXPECT_EQ(
        h.CountOf(
            2, U("百度推送：成功 0 个，没有成功 3 个（今天的推送配额已用完）；今天的配额已用完，本站点今天不再推送")),
        1);
    EXPECT_TRUE(records::QuotaEnded(
        h.database, h.sites.sites[1].domain, "admin", records::Engine::kBaidu, records::LocalDay(records::NowMs())));
}

TEST_P(SearchEngines, WithoutAKeyFileIndexNowSaysWhatToPutWhereAndPushesNothing)
{
    h.store.SelectSection(U("外调接口"));
    h.store.WriteText(U("编辑框IndexNowKey"), "another-key-1");
    h.Run();
    EXPECT_TRUE(fake.IndexNowRequests().empty());
    EXPECT_EQ(
        h.CountStartingWith(1, U("IndexNow 的密钥文件不对：请把名为“密钥.txt”、只含密钥的文件（密钥 ano…-1，")), 1);
    EXPECT_EQ(Sorted(fake.BaiduTaken()), Published());
}

// Each engine is told each address until it has taken it: Baidu took two of three (its "success"), IndexNow none
// (its key file was missing); the next run offers each engine what it did not take, and nothing twice.
TEST_P(SearchEngines, WhatAnEngineDidNotTakeIsOfferedToItAgainByTheNextRun)
{
    fake.baiduTakesPerRequest = 2;
    h.store.SelectSection(U("外调接口"));
    h.store.WriteText(U("编辑框IndexNowKey"), "another-key-1");
    h.Run();
    EXPECT_EQ(fake.BaiduTaken().size(), 4u);
    EXPECT_TRUE(fake.IndexNowRequests().empty());
    EXPECT_EQ(h.CountStartingWith(1, U("百度推送：成功 2 个，没有成功 1 个（百度只收下了 2 个地址）")), 1);
    for (const sites::SiteConfig& site : h.sites.sites) {
        EXPECT_EQ(records::AddressesToPush(h.database, site.domain, site.user, records::Engine::kBaidu, 0).size(), 1u);
        EXPECT_EQ(
            records::AddressesToPush(h.database, site.domain, site.user, records::Engine::kIndexNow, 0).size(), 3u);
    }

    fake.baiduTakesPerRequest = -1;
    for (const auto& shop : h.shops)
        shop->SetFrontFile("/another-key-1.txt", "another-key-1");
    for (int i = 0; i < 2; ++i)
        h.WriteArticles("articles" + std::to_string(i), 1, "later" + std::to_string(i) + "-");
    h.Run();
    ASSERT_EQ(Published().size(), 8u);
    EXPECT_EQ(Sorted(fake.BaiduTaken()), Published()) << "an address pushed twice, or one forgotten";
    EXPECT_EQ(Sorted(fake.IndexNowTaken()), Published());
}

// An address Baidu refuses is not counted as pushed, and the others are.
TEST_P(SearchEngines, AnAddressTheEngineRefusesIsNotCountedTaken)
{
    fake.baiduNotValid = {"http://" + h.sites.sites[0].domain + "/article.php?id=4"};
    h.Run();
    EXPECT_EQ(fake.BaiduTaken().size(), 5u);
    EXPECT_EQ(h.CountStartingWith(1, U("百度推送：成功 2 个，没有成功 1 个（百度推送拒绝：地址无效）")), 1);
    EXPECT_EQ(
        records::AddressesToPush(h.database, h.sites.sites[0].domain, "admin", records::Engine::kBaidu, 0).size(), 1u);
}

TEST_P(SearchEngines, ADryRunPushesNothingAndSaysWhatARunWould)
{
    h.run->SetDryRun(true);
    h.run->SetSearchPushDefaults(services::LoadSearchPushDefaults(h.store));
    h.Run();
    EXPECT_EQ(fake.Server().RequestCount(), 0u);
    for (const auto& shop : h.shops)
        EXPECT_EQ(shop->SitemapRebuilds(), 0);
    EXPECT_EQ(
        h.CountStartingWith(1, U("试运行不推送：会更新站点地图；会推送 3 个地址到百度；会推送 3 个地址到 IndexNow（")),
        1);
    EXPECT_EQ(h.run->State().outcomes[0].pushNote.find(U("试运行不推送")), 0u);
}

} // namespace
} // namespace kc::run::testing
