// The commands' status line and JSON results as processes against sandbox shops: the line is drawn when
// standard error is a terminal (a pseudo-terminal here) and absent on a pipe; --json gives one document whose
// counts are what the shops received.
#include "config/config_store.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "sites/site_list.h"
#include "support/courier_process.h"
#include "support/temp_dir.h"
#include "text/json_doc.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Result = kc::test::CourierResult;
using kc::test::RunCourier;

// The documents are UTF-8; the reader takes internal text.
// The courier with standard input, output and error on a pseudo-terminal: everything it wrote, and its exit
// status. A safety bound of a minute ends a hung child; nothing here depends on how fast it runs.
Result CourierOnTerminal(const std::vector<std::string>& args)
{
    int master = -1;
    winsize size{};
    size.ws_col = 200;
    size.ws_row = 50;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        std::vector<char*> argv;
        std::string program = KC_COURIER_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Result result;
    if (pid < 0)
        return result;
    for (int waited = 0; waited < 600;) {
        pollfd ready{master, POLLIN, 0};
        const int polled = poll(&ready, 1, 100);
        if (polled == 0) {
            ++waited;
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            break; // EIO: the child has ended and closed the terminal
        result.out.append(buffer, static_cast<size_t>(got));
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Two shops on hosts of their own, one site each, with three articles per site to publish. The first answers an
// added article as 2.7.3 does (naming none), the second as later releases do.
class ProgressAndJson : public ::testing::Test {
protected:
    void SetUp() override
    {
        kc::sites::SiteList list;
        for (int i = 0; i < 2; ++i) {
            kc::ecshop::SandboxOptions options;
            options.host = "127.0.0." + std::to_string(i + 1);
            options.articleAnswer
                = i == 0 ? kc::ecshop::SandboxArticleAnswer::kPlain : kc::ecshop::SandboxArticleAnswer::kWithAddress;
            auto shop = std::make_unique<kc::ecshop::SandboxShop>(options);
            ASSERT_TRUE(shop->Start());
            const std::filesystem::path folder = m_home.Path() / ("articles" + std::to_string(i));
            std::filesystem::create_directories(folder);
            for (int a = 1; a <= 3; ++a)
                ASSERT_TRUE(kc::test::WriteFileBytes(
                    folder / ("a" + std::to_string(a) + ".txt"), "Title " + std::to_string(a) + "\r\nBody"));
            kc::sites::SiteConfig site;
            site.enabled = true;
            site.domain = options.host + ":" + std::to_string(shop->Port());
            site.adminDir = shop->Options().adminDir;
            site.user = shop->Options().user;
            site.password = shop->Options().password;
            site.articleDir = kc::text::InternalPath(folder);
            site.fileFilter = "*.txt";
            site.categoryIds = "4";
            site.intervalMin = site.intervalMax = 0;
            list.Append(site);
            m_shops.push_back(std::move(shop));
        }
        kc::config::ConfigStore store;
        store.Open(kc::text::InternalPath(m_home.Path() / "Kestrune Courier.ini"), kc::config::OpenMode::InMemory);
        ASSERT_TRUE(kc::sites::SaveSites(store, list));
        ASSERT_TRUE(store.Save());
    }

    std::string Home() const { return m_home.Path().string(); }

    kc::test::TempDir m_home;
    std::vector<std::unique_ptr<kc::ecshop::SandboxShop>> m_shops;
};

TEST_F(ProgressAndJson, TheStatusLineIsDrawnOnATerminalAndAbsentOnAPipe)
{
    // Shops slow enough that the run outlasts several redrawings of the line, however busy the machine is.
    kc::ecshop::SandboxFaults slow;
    slow.delayShare = 1;
    slow.delayMs = 150;
    for (const auto& shop : m_shops)
        shop->SetFaults(slow);
    const Result terminal = CourierOnTerminal({"run", "--home", Home(), "--access-method", "2"});
    EXPECT_EQ(terminal.status, 0) << terminal.out;
    EXPECT_NE(terminal.out.find("\r\x1b[Krun："), std::string::npos) << terminal.out;
    EXPECT_NE(terminal.out.find("/2 个站点，"), std::string::npos) << terminal.out;
    // The log lines still go out, each on a line of its own.
    EXPECT_NE(terminal.out.find("更新完成！总更新了 6 篇文章"), std::string::npos) << terminal.out;

    for (const auto& shop : m_shops)
        shop->SetFaults({});
    const Result piped = RunCourier({"run", "--home", Home(), "--access-method", "2"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err.find("\x1b[K"), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find("run："), std::string::npos) << piped.err;

    // --quiet keeps it off a terminal too.
    const Result quiet
        = CourierOnTerminal({"batch", "delete-articles", "--home", Home(), "--ids", "1-250", "--yes", "--quiet"});
    EXPECT_EQ(quiet.status, 0) << quiet.out;
    EXPECT_EQ(quiet.out.find("\x1b[K"), std::string::npos) << quiet.out;

    // A batch over ids counts ids, not only sites.
    const Result batch = CourierOnTerminal({"batch", "delete-articles", "--home", Home(), "--ids", "1-250", "--yes"});
    EXPECT_EQ(batch.status, 0) << batch.out;
    EXPECT_NE(batch.out.find("batch delete-articles："), std::string::npos) << batch.out;
    EXPECT_NE(batch.out.find("/500 个 ID"), std::string::npos) << batch.out;
}

TEST_F(ProgressAndJson, RunJsonCountsWhatTheShopsReceived)
{
    const size_t before[] = {m_shops[0]->ArticleCount(), m_shops[1]->ArticleCount()};
    const Result result = RunCourier({"run", "--home", Home(), "--access-method", "2", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    kc::text::JsonDoc json;
    // The whole output is the one document: no log line beside it.
    ASSERT_TRUE(json.Parse(kc::text::FromUtf8(result.out))) << result.out;
    EXPECT_EQ(json.GetText("command"), "run");
    EXPECT_EQ(json.GetText("completed"), "true");
    EXPECT_EQ(json.Count("sites"), 2);
    size_t received = 0;
    for (int i = 0; i < 2; ++i) {
        const std::string site = "sites.[" + std::to_string(i + 1) + "]";
        const size_t articles = m_shops[static_cast<size_t>(i)]->ArticleCount() - before[i];
        received += articles;
        EXPECT_EQ(json.GetText(site + ".published"), std::to_string(articles));
        EXPECT_EQ(json.GetText(site + ".login"), "ok");
        EXPECT_EQ(json.Count(site + ".addresses"), static_cast<int>(articles));
        EXPECT_EQ(json.GetText(site + ".addresses_unknown"), "0");
    }
    EXPECT_EQ(received, 6u);
    EXPECT_EQ(json.GetText("totals.published"), std::to_string(received));
    EXPECT_EQ(json.GetText("totals.failed"), "0");
    EXPECT_TRUE(std::filesystem::exists(kc::text::ToUtf8(json.GetText("report")))) << json.GetText("report");
}

TEST_F(ProgressAndJson, DryRunJsonNamesItsFolderAndLeavesTheShopsAlone)
{
    const size_t before = m_shops[0]->ArticleCount() + m_shops[1]->ArticleCount();
    const Result result = RunCourier({"run", "--dry-run", "--home", Home(), "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    kc::text::JsonDoc json;
    ASSERT_TRUE(json.Parse(kc::text::FromUtf8(result.out))) << result.out;
    EXPECT_EQ(json.GetText("command"), "run --dry-run");
    EXPECT_EQ(json.GetText("totals.published"), "6");
    EXPECT_TRUE(std::filesystem::is_directory(kc::text::ToUtf8(json.GetText("output"))));
    EXPECT_TRUE(std::filesystem::exists(kc::text::ToUtf8(json.GetText("report"))));
    EXPECT_EQ(m_shops[0]->ArticleCount() + m_shops[1]->ArticleCount(), before);
}

TEST_F(ProgressAndJson, BatchCategoriesAndPushJson)
{
    Result result = RunCourier({"categories", "--home", Home(), "--all", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    kc::text::JsonDoc json;
    ASSERT_TRUE(json.Parse(kc::text::FromUtf8(result.out))) << result.out;
    EXPECT_EQ(json.GetText("totals.read"), "2");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(json.GetText("sites.[" + std::to_string(i + 1) + "].categories"),
            std::to_string(m_shops[static_cast<size_t>(i)]->Categories().size()));

    const int id = m_shops[1]->AddCategory("gone", 0);
    result
        = RunCourier({"batch", "delete-categories", "--home", Home(), "--ids", std::to_string(id), "--yes", "--json"});
    EXPECT_EQ(result.status, 1) << result.err; // the first shop has no such category
    ASSERT_TRUE(json.Parse(kc::text::FromUtf8(result.out))) << result.out;
    EXPECT_EQ(json.GetText("command"), "batch delete-categories");
    EXPECT_EQ(json.GetText("sites.[1].done"), "0");
    EXPECT_EQ(json.GetText("sites.[1].failed"), "1");
    EXPECT_EQ(json.GetText("sites.[1].failures.[1].item"), std::to_string(id));
    EXPECT_EQ(json.GetText("sites.[2].done"), "1");
    EXPECT_EQ(json.GetText("totals.done"), "1");

    // No run has published yet: every engine has nothing (or is off); one document all the same.
    result = RunCourier({"push", "--home", Home(), "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_TRUE(json.Parse(kc::text::FromUtf8(result.out))) << result.out;
    EXPECT_EQ(json.Count("sites"), 2);
    EXPECT_EQ(json.GetText("totals.pushed"), "0");
}

} // namespace
