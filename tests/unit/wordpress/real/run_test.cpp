// Whole runs of the program over a group of EcShop and WordPress sites side by side, against real WordPress sites:
// every article reaches its site once with the post's link as its address, the JSON and the history name each
// site's kind, and runs killed while WordPress posts go out publish nothing twice when run to the end (WordPress
// itself would take a second post of the same title).
#ifdef KC_COURIER_PATH

#include "config/config_store.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "http/http_client.h"
#include "sites/site_list.h"
#include "support/courier_process.h"
#include "support/real_wordpress.h"
#include "support/temp_dir.h"
#include "text/json_doc.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "wordpress/wp_json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <thread>

namespace {

using kc::text::FromUtf8;

std::string Token()
{
    return "t" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000000);
}

// The titles of the published posts holding token, as the site's public API lists them (each as often as posted).
std::map<std::string, int> PostTitles(const std::string& url, const std::string& token)
{
    std::map<std::string, int> titles;
    kc::http::HttpClient client;
    for (int page = 1; page <= 10; ++page) {
        kc::http::WebRequest request;
        request.url = url + "/?rest_route=/wp/v2/posts&per_page=100&search=" + token + "&page=" + std::to_string(page);
        const kc::http::WebAnswer answer = client.Send(request);
        kc::wordpress::JsonAnswer json;
        if (answer.status != 200 || !json.Parse(answer.body))
            break;
        const int count = json.Count("");
        for (int i = 1; i <= count; ++i)
            ++titles[json.Text("[" + std::to_string(i) + "].title.rendered")];
        if (count < 100)
            break;
    }
    return titles;
}

class RealWordPressRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        KC_NEED_REAL_WORDPRESS();
        ASSERT_TRUE(m_shop.Start());
        m_token = Token();
    }

    // A site publishing count articles "<token>-<name>-N" from a folder of its own, deleting each once published.
    kc::sites::SiteConfig Site(const std::string& name, int count)
    {
        kc::sites::SiteConfig site;
        site.enabled = true;
        site.user = "admin";
        site.password = "admin123";
        site.fileFilter = "*.txt";
        site.deleteAfter = true;
        site.intervalMin = site.intervalMax = 0;
        const std::filesystem::path folder = m_home.Path() / name;
        std::filesystem::create_directories(folder);
        for (int i = 1; i <= count; ++i)
            kc::test::WriteFileBytes(folder / (m_token + "-" + name + "-" + std::to_string(i) + ".txt"),
                "<p>" + m_token + " body of " + name + " " + std::to_string(i) + "</p>");
        site.articleDir = kc::text::InternalPath(folder);
        if (name == "ecshop") {
            site.domain = "127.0.0.1:" + std::to_string(m_shop.Port());
            site.adminDir = m_shop.Options().adminDir;
            site.categoryIds = "4";
        } else {
            const kc::test::RealWordPressSite real = kc::test::RealWordPress::Get().Site(name);
            site.backEndKind = 1;
            site.domain = real.domain;
            site.categoryIds = "1"; // Uncategorized
            if (name == "A")
                site.password = real.applicationPassword;
        }
        return site;
    }

    void Save(const kc::sites::SiteList& list)
    {
        kc::config::ConfigStore store;
        store.Open(kc::text::InternalPath(m_home.Path() / "Kestrune Courier.ini"), kc::config::OpenMode::InMemory);
        ASSERT_TRUE(kc::sites::SaveSites(store, list));
        ASSERT_TRUE(store.Save());
    }

    std::vector<std::string> Run(std::vector<std::string> more = {})
    {
        std::vector<std::string> args = {"run", "--home", m_home.Path().string(), "--quiet", "--access-method", "2"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    kc::ecshop::SandboxShop m_shop;
    kc::test::TempDir m_home;
    std::string m_token;
};

TEST_F(RealWordPressRun, AMixedGroupPublishesEachArticleOnceAndNamesEachKind)
{
    kc::sites::SiteList list;
    list.Append(Site("ecshop", 2));
    for (const char* name : {"A", "B", "C"})
        list.Append(Site(name, 3));
    Save(list);

    const kc::test::CourierResult run = kc::test::RunCourier(Run({"--json"}));
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    kc::text::JsonDoc json;
    ASSERT_TRUE(json.Parse(FromUtf8(run.out))) << run.out;
    EXPECT_EQ(json.GetText("totals.published"), "11");
    const char* kinds[] = {"ecshop", "wordpress", "wordpress", "wordpress"};
    for (int i = 1; i <= 4; ++i) {
        const std::string site = "sites.[" + std::to_string(i) + "]";
        EXPECT_EQ(json.GetText(site + ".kind"), kinds[i - 1]) << i;
        EXPECT_EQ(json.GetText(site + ".published"), i == 1 ? "2" : "3") << i << run.out;
        EXPECT_EQ(json.Count(site + ".addresses"), i == 1 ? 2 : 3) << i;
    }
    // A WordPress site's addresses are its posts' links: "?p=N" on the plain site, the slug on the pretty ones.
    EXPECT_NE(json.GetText("sites.[2].addresses.[1]").find("/?p="), std::string::npos) << run.out;
    EXPECT_EQ(json.GetText("sites.[3].addresses.[1]").find("/?p="), std::string::npos) << run.out;

    for (const char* name : {"A", "B", "C"}) {
        const std::map<std::string, int> titles
            = PostTitles(kc::test::RealWordPress::Get().Site(name).url, m_token + "-" + name);
        EXPECT_EQ(titles.size(), 3u) << name;
        for (const auto& [title, count] : titles)
            EXPECT_EQ(count, 1) << name << " " << title;
    }

    // The history names each site's kind.
    const kc::test::CourierResult history
        = kc::test::RunCourier({"history", "--home", m_home.Path().string(), "--json"});
    ASSERT_EQ(history.status, 0) << history.err;
    ASSERT_TRUE(json.Parse(FromUtf8(history.out))) << history.out;
    int wordpress = 0;
    for (int i = 1; i <= json.Count("sites"); ++i)
        wordpress += json.GetText("sites.[" + std::to_string(i) + "].kind") == "wordpress" ? 1 : 0;
    EXPECT_EQ(wordpress, 3) << history.out;
}

// Killed while posts go out, then run to the end: each article once on each site, whatever the instant.
TEST_F(RealWordPressRun, KilledRunsThenOneToTheEndPostEachArticleOnce)
{
    ::setenv("KC_SUBMIT_TIMEOUT_S", "2", 1);
    kc::sites::SiteList list;
    for (const char* name : {"A", "B"})
        list.Append(Site(name, 12));
    Save(list);
    const auto posted = [this] {
        size_t total = 0;
        for (const char* name : {"A", "B"})
            total += PostTitles(kc::test::RealWordPress::Get().Site(name).url, m_token).size();
        return total;
    };
    std::string history;
    int killedWhilePosting = 0;
    for (int kill = 0; kill < 3; ++kill) {
        const size_t before = posted();
        kc::test::Courier courier(Run());
        for (int waited = 0; waited < 600 && posted() == before; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * kill));
        courier.Signal(SIGKILL);
        const int status = courier.Wait();
        killedWhilePosting += status == 128 + SIGKILL ? 1 : 0;
        history += "kill " + std::to_string(kill) + ": status " + std::to_string(status) + "\n";
    }
    EXPECT_GE(killedWhilePosting, 1) << history << "no kill landed while the run was posting";
    const kc::test::CourierResult last = kc::test::RunCourier(Run());
    ::unsetenv("KC_SUBMIT_TIMEOUT_S");
    ASSERT_EQ(last.status, 0) << history << last.err;
    for (const char* name : {"A", "B"}) {
        const std::map<std::string, int> titles
            = PostTitles(kc::test::RealWordPress::Get().Site(name).url, m_token + "-" + name);
        EXPECT_EQ(titles.size(), 12u) << name << "\n" << history << last.out;
        for (const auto& [title, count] : titles)
            EXPECT_EQ(count, 1) << name << " posted twice: " << title << "\n" << history;
    }
}

} // namespace

#endif
