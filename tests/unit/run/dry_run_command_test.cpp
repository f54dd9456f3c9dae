// run --dry-run as a process: the report of what the stand-ins received, the settings file, articles and
// titles byte-identical afterwards, no request to the sites' real address, the output folder and --open.
#ifdef KC_COURIER_PATH

#include "config/config_store.h"
#include "sites/site_list.h"
#include "support/courier_process.h"
#include "support/fake_http_server.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using kc::text::FromUtf8;
namespace fs = std::filesystem;

using kc::test::Courier;

// Maps each regular file's path, relative to root, to its bytes; the walk is recursive, so a 试运行
// folder under root is included, and folders alone leave no entry.
std::map<fs::path, std::string> Files(const fs::path& root)
{
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root)] = kc::test::ReadFileBytes(entry.path());
    }
    return files;
}

// SetUp writes two enabled sites with their articles and titles into the temporary home folder,
// and saves their settings into an ini file there, which each test then passes to the courier as
// --home.
class DryRunCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_real.IsRunning());
        // Any request to the first site's real address gets a 500 and is counted, so RequestCount
        // shows whether the dry run ever reached it.
        m_real.On("/admin/privilege.php", kc::test::FakeAnswer::Text("must never be asked", 500));
        // A folder per site: the first deletes what it publishes, which would leave a shared one short.
        const fs::path folder = m_home.Path() / "articles";
        const fs::path folder2 = m_home.Path() / "articles2";
        for (const fs::path& f : {folder, folder2}) {
            fs::create_directories(f);
            kc::test::WriteFileBytes(f / "a.txt", FromUtf8("茶园春季养护\r\n松土宜浅不宜深。\r\n"));
            kc::test::WriteFileBytes(f / "b.txt", "咖啡机清洁\r\n每天用完后冲洗滤碗。\r\n");
        }
        // The last title has no trailing line break; the first site takes these titles in order
        // and would delete used ones in a real run.
        kc::test::WriteFileBytes(m_home.Path() / "titles.txt", FromUtf8("文件标题一\r\n文件标题二\r\n文件标题三"));

        kc::sites::SiteList list;
        kc::sites::SiteConfig site;
        site.enabled = true;
        // Port of m_real, so the first site's real address is the fake server set up above.
        site.domain = "127.0.0.1:" + std::to_string(m_real.Port()); // answers 500 if ever contacted
        site.adminDir = "admin";
        site.user = "admin";
        site.password = "secret";
        site.siteEncoding = 1;
        site.articleDir = kc::text::InternalPath(folder);
        site.fileFilter = "*.txt";
        site.categoryIds = "4";
        site.deleteAfter = true;
        site.customTitles = true;
        site.customTitlesDelete = true;
        site.customTitlesInOrder = true;
        site.customTitlesSource = kc::text::InternalPath(m_home.Path() / "titles.txt");
        list.Append(site);
        // The second site keeps every other field set above and changes only the domain, encoding,
        // delete-after, folder and title source, which here holds the titles inline rather than a
        // path.
        site.domain = "cmd.invalid";
        site.siteEncoding = 0;
        site.deleteAfter = false;
        site.articleDir = kc::text::InternalPath(folder2);
        site.customTitlesSource = FromUtf8("行内标题甲\r\n行内标题乙\r\n行内标题丙");
        list.Append(site);
        kc::config::ConfigStore store;
        store.Open(kc::text::InternalPath(m_home.Path() / "Kestrune Courier.ini"), kc::config::OpenMode::InMemory);
        ASSERT_TRUE(kc::sites::SaveSites(store, list));
        ASSERT_TRUE(store.Save());
    }

    kc::test::FakeHttpServer m_real;
    kc::test::TempDir m_home;
};

TEST_F(DryRunCommand, ReportsWhatArrivedAndLeavesTheRunDirectoryAsItWas)
{
    // Taken before the run, so it holds the settings file, both article folders and titles.txt as
    // the user left them.
    const auto before = Files(m_home.Path());
    Courier courier({"run", "--dry-run", "--home", m_home.Path().string(), "--access-method", "2"});
    ASSERT_EQ(courier.Wait(), 0) << courier.err << courier.out;
    EXPECT_NE(courier.out.find("这是一次试运行"), std::string::npos) << courier.out;
    // Two sites with a.txt and b.txt each give 2 × 2 = 4 articles.
    EXPECT_NE(courier.out.find("总更新了 4 篇文章"), std::string::npos) << courier.out;
    EXPECT_EQ(m_real.RequestCount(), 0u);

    // Everything it wrote lies in 试运行/; everything else is byte for byte as before.
    const fs::path output = m_home.Path() / "试运行";
    auto after = Files(m_home.Path());
    // Drops every entry whose first path component is 试运行; what remains must equal the earlier
    // snapshot, so a deleted article, a rewritten titles file or a changed settings file fails
    // here.
    std::erase_if(after, [](const auto& file) { return file.first.begin()->string() == "试运行"; });
    EXPECT_EQ(after, before);

    const std::string caption = "试运行报告：";
    const size_t at = courier.out.find(caption);
    ASSERT_NE(at, std::string::npos) << courier.out;
    // Takes the rest of the caption's line. For example, with the caption at 10, caption size S
    // and the newline at 10 + S + 20, the length is 20. If no newline follows, find gives npos and
    // substr takes everything to the end.
    std::string path = courier.out.substr(at + caption.size(), courier.out.find('\n', at) - at - caption.size());
    path.erase(0, path.find_first_not_of(' '));
    EXPECT_EQ(fs::path(path).parent_path(), output);
    const std::string page = kc::test::ReadFileBytes(path);
    // Titles from both the file and the inline source, an article's text and the label for
    // category 4 must all appear.
    for (const char* part : {"文件标题一", "文件标题二", "行内标题甲", "松土宜浅不宜深", "分类4 [4]"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    EXPECT_TRUE(fs::exists(output / "日志"));
}

TEST_F(DryRunCommand, OutputFolderAndOpen)
{
    // A stand-in for the desktop's opener records what it was asked to open.
    kc::test::TempDir bin;
    const fs::path opened = bin.Path() / "opened.txt";
    // The script writes its first argument, with no newline, to opened.txt; putting bin first on
    // PATH makes the courier find it before any system opener.
    kc::test::WriteFileBytes(bin.Path() / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + "'\n");
    ::chmod((bin.Path() / "xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.Path().string() + ":" + path).c_str(), 1);
    kc::test::TempDir elsewhere;
    Courier courier({"run", "--dry-run", "--home", m_home.Path().string(), "--output", elsewhere.Path().string(),
        "--open", "--quiet", "--no-images"});
    const int status = courier.Wait();
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(status, 0) << courier.err;
    EXPECT_FALSE(fs::exists(m_home.Path() / "试运行"));
    // Polls for up to 100 × 50 ms = 5 s, since the opener's file may appear only after Wait
    // returns.
    for (int i = 0; i < 100 && !fs::exists(opened); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string report = kc::test::ReadFileBytes(opened);
    EXPECT_EQ(fs::path(report).parent_path(), elsewhere.Path());
    EXPECT_TRUE(fs::exists(report));

    Courier same({"run", "--dry-run", "--home", m_home.Path().string(), "--output", m_home.Path().string()});
    // Status 2: an output folder equal to the run directory is rejected.
    EXPECT_EQ(same.Wait(), 2);
    EXPECT_NE(same.err.find("must not be the run directory"), std::string::npos) << same.err;

    // A folder that cannot be made is said before the run, which then never starts.
    const fs::path blocked = elsewhere.Path() / "a file";
    // A regular file in the way makes blocked/out impossible to create.
    kc::test::WriteFileBytes(blocked, "x");
    Courier nowhere({"run", "--dry-run", "--home", m_home.Path().string(), "--output", (blocked / "out").string()});
    EXPECT_EQ(nowhere.Wait(), 2);
    EXPECT_NE(nowhere.err.find("cannot write into the dry run's folder"), std::string::npos) << nowhere.err;
    // The absence of this line shows that the run never began.
    EXPECT_EQ(nowhere.out.find("没有任何内容发往站点的真实地址"), std::string::npos) << nowhere.out;
}

} // namespace

#endif
