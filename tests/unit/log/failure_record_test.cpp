// The failure records: the last-failure page, the per-site-and-title files and the settings key.
#include "log/failure_record.h"
#include "log/file_name_cleaning.h"

#include "config/config_store.h"
#include "platform/run_directory.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using kc::text::FromUtf8;

class FailureRecordTest : public ::testing::Test {
protected:
    void SetUp() override { kc::platform::SetRunDirectory(m_dir.Path()); }
    void TearDown() override { kc::platform::SetRunDirectory({}); }

    kc::test::TempDir m_dir;
};

TEST_F(FailureRecordTest, KeepsEveryFailureAndNamesTheLastSite)
{
    kc::config::ConfigStore store;
    const std::string first = "<html><head><meta charset=\"utf-8\"></head><body>" + FromUtf8("第一") + "</body></html>";
    const std::string second = "<p>second answer</p>";
    EXPECT_TRUE(kc::log::WriteFailureRecord("a.example(admin)", FromUtf8("标题:一?"), first, &store));
    EXPECT_TRUE(kc::log::WriteFailureRecord("b.example(root)", "Title two", second, &store));

    const auto folder = m_dir.Path() / "更新失败记录";
    // ":" and "?" become their full-width forms; the UTF-8 declaration now says gb2312.
    const std::string firstRecord = kc::test::ReadFileBytes(folder / "a.example(admin)标题：一？.html");
    EXPECT_NE(firstRecord.find("gb2312"), std::string::npos);
    EXPECT_EQ(firstRecord.find("utf-8"), std::string::npos);
    EXPECT_NE(firstRecord.find(FromUtf8("第一")), std::string::npos);
    EXPECT_EQ(kc::test::ReadFileBytes(folder / "b.example(root)Title two.html"), kc::log::FailurePage(second));
    EXPECT_EQ(kc::test::ReadFileBytes(m_dir.Path() / "更新失败.htm"), kc::log::FailurePage(second));
    store.SelectSection(FromUtf8("失败信息"));
    EXPECT_EQ(store.ReadText(FromUtf8("更新失败的域名用户")), "b.example(root)");

    // The same site and title again replaces its record.
    EXPECT_TRUE(kc::log::WriteFailureRecord("b.example(root)", "Title two", "third", nullptr));
    EXPECT_EQ(kc::test::ReadFileBytes(folder / "b.example(root)Title two.html"), kc::log::FailurePage("third"));
}

// The shop's answer is kept byte for byte after one line that keeps a browser from running or loading anything
// of it; the viewer shows the answer alone.
TEST_F(FailureRecordTest, ARecordCannotRunTheShopsScript)
{
    const std::string answer = "<html><body onload=\"steal()\"><script>alert(1)</script>refused</body></html>";
    EXPECT_TRUE(kc::log::WriteFailureRecord("a(b)", "t", answer, nullptr));
    const std::string page = kc::test::ReadFileBytes(m_dir.Path() / "更新失败.htm");
    ASSERT_TRUE(page.starts_with("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                                 "script-src 'none';"))
        << page;
    EXPECT_EQ(kc::log::AnswerOfFailurePage(page), answer);
    // The program's own words (no answer came) escape the site's address, which is the user's text.
    const std::string own = kc::log::OwnTextFailurePage("no answer: http://\"><script>x()</script>");
    EXPECT_EQ(own.find("<script>"), std::string::npos) << own;
    EXPECT_NE(own.find("&quot;&gt;&lt;script&gt;x()&lt;/script&gt;"), std::string::npos) << own;
    EXPECT_TRUE(kc::log::WriteFailureRecord("a(b)", "t", own, nullptr));
    EXPECT_EQ(kc::test::ReadFileBytes(m_dir.Path() / "更新失败.htm"), own);
}

// A label or title from a shop may be longer than a file name can be: the name is cut and marked so that it
// stays unique, and the record is written.
TEST_F(FailureRecordTest, LongLabelsAndTitlesStillGetTheirRecords)
{
    const std::string longTitle(9000, 'T');
    const std::string longUser = FromUtf8(std::string(100, 'u')
        + "用户名很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长");
    struct Case {
        std::string label;
        std::string title;
    };
    const Case cases[] = {{"a.example(admin)", longTitle}, {"a.example(admin)", longTitle + "2"},
        {"a.example(" + longUser + ")", "t"}, {std::string(300, 'd') + ".com(admin)", FromUtf8("标题")}};
    std::vector<std::filesystem::path> paths;
    for (const Case& c : cases) {
        EXPECT_TRUE(kc::log::WriteFailureRecord(c.label, c.title, "page", nullptr)) << c.label.size();
        const auto path = kc::log::FailureRecordPath(c.label, c.title);
        EXPECT_LE(path.filename().native().size(), kc::log::kMostFileNameBytes);
        EXPECT_EQ(kc::test::ReadFileBytes(path), kc::log::FailurePage("page"));
        EXPECT_EQ(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
        paths.push_back(path);
    }
    // A name that fits keeps its form.
    EXPECT_EQ(kc::log::BoundedFileName("a(b)t", ".html"), "a(b)t.html");
}

TEST_F(FailureRecordTest, AnUnwritableFolderIsReportedNotFatal)
{
    // A file where the folder should be: the record cannot be written, the last-failure page still is.
    kc::test::WriteFileBytes(m_dir.Path() / "更新失败记录", "in the way");
    std::string problem;
    EXPECT_FALSE(kc::log::WriteFailureRecord("a(b)", "t", "page", nullptr, &problem));
    EXPECT_EQ(kc::test::ReadFileBytes(m_dir.Path() / "更新失败.htm"), kc::log::FailurePage("page"));
    // One line for the log, naming the file.
    EXPECT_EQ(problem.find(FromUtf8("无法写入失败记录：cannot write '")), 0u) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
}

} // namespace
