// Tests of the article source: folder scans, shared article lists, picking files, reading them.
#include "articles/article_source.h"
#include "text/native_path.h"

#include "articles/run_context.h"
#include "articles_test_support.h"
#include "sites/site_config.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

namespace {

using namespace kc::articles;
using kc::articles::test::CapturedLog;
using kc::articles::test::G;
using kc::articles::test::PathOf;
using kc::sites::SiteConfig;

// A folder of article files (and one subfolder) for the scans.
class ArticleFolder {
public:
    // Every file contains "x". The subfolder is named like a .txt file and holds a file of its
    // own. No expected list below includes either one, so folders are not listed and the scan does
    // not go into subfolders.
    explicit ArticleFolder(const std::vector<std::string>& utf8Names)
    {
        for (const auto& name : utf8Names)
            Add(name, "x");
        std::filesystem::create_directory(m_dir.File("sub.txt"));
        kc::test::WriteFileBytes(m_dir.File("sub.txt") / "inner.txt", "x");
    }
    // Also rewrites a file that already exists, as the body test below does with 1.txt.
    void Add(const std::string& utf8Name, const std::string& bytes) const
    {
        kc::test::WriteFileBytes(m_dir.Path() / utf8Name, bytes);
    }
    std::string Folder() const { return PathOf(m_dir.Path()); }
    // The form in which scans report entries: the folder, a forward slash, then the name.
    std::string Entry(const std::string& utf8Name) const { return Folder() + "/" + G(utf8Name); }

private:
    kc::test::TempDir m_dir;
};

struct ScanCase {
    const char* name;
    std::string filter; // UTF-8
    std::vector<std::string> expected; // UTF-8 file names, in order
};

class ScanFolderTest : public testing::TestWithParam<ScanCase> { };

TEST_P(ScanFolderTest, ListsMatchingFilesInPatternThenNameOrder)
{
    // Names mix case, extensions, a name without an extension and a non-ASCII name.
    const ArticleFolder folder({"b.htm", "a.txt", "c.html", "D.TXT", "noext", "文章.txt"});
    std::vector<std::string> expected;
    for (const auto& name : GetParam().expected)
        expected.push_back(folder.Entry(name));
    // The leftover entry is missing from every expected list, so a default scan clears out first.
    std::vector<std::string> out{"left from before"};
    ArticleSource::ScanFolder(folder.Folder(), G(GetParam().filter), out);
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ScanFolderTest,
    testing::Values(ScanCase{"TxtThenHtmNotHtml", "*.txt|*.htm", {"a.txt", "D.TXT", "文章.txt", "b.htm"}},
        ScanCase{"EmptyFilterTakesEveryFile", "", {"a.txt", "b.htm", "c.html", "D.TXT", "noext", "文章.txt"}},
        ScanCase{
            "StarDotStarTakesNamesWithoutExtension", "*.*", {"a.txt", "b.htm", "c.html", "D.TXT", "noext", "文章.txt"}},
        ScanCase{"HtmlOnly", "*.html", {"c.html"}},
        ScanCase{"FileMatchedTwiceListedTwice", "*.txt|a*", {"a.txt", "D.TXT", "文章.txt", "a.txt"}},
        ScanCase{"QuestionMarkIsOneCharacter", "?.txt|??.txt", {"a.txt", "D.TXT", "文章.txt"}},
        ScanCase{"UpperCasePattern", "*.TXT", {"a.txt", "D.TXT", "文章.txt"}},
        ScanCase{"ChinesePattern", "文*", {"文章.txt"}}, ScanCase{"NothingMatches", "*.doc", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanFolder, SeparatorAtTheEndAppendingAndMissingFolder)
{
    const ArticleFolder folder({"a.txt"});
    std::vector<std::string> out;
    // A trailing separator on the folder still gives the same entry form.
    ArticleSource::ScanFolder(folder.Folder() + "/", "*.txt", out);
    EXPECT_EQ(out, std::vector<std::string>{folder.Entry("a.txt")});
    // False as the fourth argument appends to out instead of clearing it.
    ArticleSource::ScanFolder(folder.Folder(), "*.txt", out, false);
    EXPECT_EQ(out.size(), 2u);
    // A missing folder adds nothing when appending.
    ArticleSource::ScanFolder(folder.Folder() + "/missing", "*.txt", out, false);
    EXPECT_EQ(out.size(), 2u);
    // A missing folder with the default clearing still empties out.
    ArticleSource::ScanFolder(folder.Folder() + "/missing", "*.txt", out);
    EXPECT_TRUE(out.empty());
}

// Names no internal text leads back to: GBK bytes copied from Windows, a "\\" that would read as a folder.
TEST(ScanFolder, NamesThatCannotBeOpenedAreReportedNotListed)
{
    const ArticleFolder folder({"a.txt", "b\\c.txt", "\xCE\xC4\xD5\xC2.txt" /* 文章 in GBK */});
    std::vector<std::string> out;
    std::vector<std::string> unreachable;
    // The last argument collects the raw names of files that the scan matched but could not list.
    ArticleSource::ScanFolder(folder.Folder(), "*.txt", out, true, &unreachable);
    EXPECT_EQ(out, std::vector<std::string>{folder.Entry("a.txt")});
    // Sorted because the test does not depend on the order of unreachable names.
    std::sort(unreachable.begin(), unreachable.end());
    EXPECT_EQ(unreachable, (std::vector<std::string>{"b\\c.txt", "\xCE\xC4\xD5\xC2.txt"}));

    // A run says so for each, instead of counting them and never publishing them.
    CapturedLog log;
    RunContext context(nullptr, log.Log());
    ArticleSource source(context);
    SiteConfig site;
    site.articleDir = folder.Folder();
    site.fileFilter = "*.txt";
    source.ReadArticleList(site);
    // Only the readable file counts toward the total.
    EXPECT_EQ(site.articleTotal, 1);
    const auto global = log.Messages(G("全局"));
    EXPECT_EQ(std::count(global.begin(), global.end(),
                  G("文件名无法识别，不能发布，已跳过：") + folder.Folder() + "/b\\c.txt"),
        1);
    // Two global lines, one for each unreachable name, so the second line is the one for the GBK
    // name.
    EXPECT_EQ(global.size(), 2u);
}

// The second site's *.htm filter is ignored: both sites get the first site's list, which holds
// only a.txt.
TEST(ReadArticleList, SitesOfOneFolderShareTheFirstSitesListUntilAllLeave)
{
    const ArticleFolder folder({"a.txt", "b.htm"});
    RunContext context;
    ArticleSource source(context);
    SiteConfig first, second;
    first.articleDir = second.articleDir = folder.Folder();
    first.fileFilter = "*.txt";
    second.fileFilter = "*.htm";
    // A preset cursor and a half-used bag show that joining the shared group resets both.
    second.articleCursor = 5;
    second.articleBag.Draw(1, 9);
    source.ReadArticleList(first);
    source.ReadArticleList(second);
    EXPECT_EQ(first.articleTotal, 1);
    EXPECT_EQ(second.articleTotal, 1);
    EXPECT_EQ(first.articleGroup, 1);
    EXPECT_EQ(second.articleGroup, 1);
    EXPECT_EQ(second.articleCursor, 0);
    EXPECT_EQ(second.articleBag.Remaining(), 0u);
    // The group counts two sites referring to it.
    EXPECT_EQ(context.ArticleGroupAt(1).references, 2);

    // Once both have left, a later site scans the folder again into the same group.
    folder.Add("c.txt", "x");
    context.LeaveArticleGroup(first);
    context.LeaveArticleGroup(second);
    SiteConfig third;
    third.articleDir = folder.Folder();
    third.fileFilter = "*.txt";
    source.ReadArticleList(third);
    EXPECT_EQ(third.articleGroup, 1);
    EXPECT_EQ(third.articleTotal, 2);
    EXPECT_EQ(context.ArticleGroupCount(), 1u);

    SiteConfig empty;
    empty.articleDir = folder.Folder() + "/none";
    source.ReadArticleList(empty);
    // A folder that does not exist still gets its own group, numbered 2, with no files.
    EXPECT_EQ(empty.articleGroup, 2);
    EXPECT_EQ(empty.articleTotal, 0);
}

// A site with its article list read from a folder of n files 1.txt … n.txt.
struct PickFixture {
    // log is declared before context, so log.Log() is ready when the context is built. The folder
    // starts empty and gets 1.txt to n.txt before the list is read with bag seed 5.
    explicit PickFixture(int n, std::atomic<bool>* stop = nullptr)
        : folder({})
        , context(stop, log.Log())
        , source(context)
    {
        for (int k = 1; k <= n; ++k)
            folder.Add(std::to_string(k) + ".txt", "x");
        site.articleDir = folder.Folder();
        site.fileFilter = "*.txt";
        site.articleBag.Seed(5);
        source.ReadArticleList(site);
    }
    // Picks as site 1 until PickArticle returns nothing.
    std::vector<std::string> PickAll(bool inReadOrder)
    {
        std::vector<std::string> picked;
        while (auto article = source.PickArticle(site, 1, inReadOrder))
            picked.push_back(article->path);
        return picked;
    }

    CapturedLog log;
    ArticleFolder folder;
    RunContext context;
    ArticleSource source;
    SiteConfig site;
};

TEST(PickArticle, ReadOrderThenUsedUp)
{
    PickFixture f(3);
    std::vector<std::string> expected;
    for (const char* name : {"1.txt", "2.txt", "3.txt"})
        expected.push_back(f.folder.Entry(name));
    EXPECT_EQ(f.PickAll(true), expected);
    // The used-up message is logged once, after the third file.
    EXPECT_EQ(f.log.Messages("1"), std::vector<std::string>{G("文章使用完了")});
    // Every later call stays used up.
    EXPECT_FALSE(f.source.PickArticle(f.site, 1, true));
}

TEST(PickArticle, AFileAboveTheSizeLimitIsSkippedUnread)
{
    PickFixture f(3);
    // Sparse: the size without the disk space.
    std::filesystem::resize_file(kc::text::NativePath(f.folder.Entry("2.txt")), kc::articles::kMostArticleBytes + 1);
    f.site.deleteAfter = true;
    std::vector<std::string> expected;
    for (const char* name : {"1.txt", "3.txt"})
        expected.push_back(f.folder.Entry(name));
    // The oversized file is skipped even with deleteAfter set.
    EXPECT_EQ(f.PickAll(true), expected);
    EXPECT_EQ(f.log.Messages("1"),
        (std::vector<std::string>{G("文章文件超过 64 MB，已跳过：") + f.folder.Entry("2.txt"), G("文章使用完了")}));
}

TEST(PickArticle, RandomOrderTakesEachFileOnce)
{
    PickFixture f(20);
    const auto picked = f.PickAll(false);
    EXPECT_EQ(picked.size(), 20u);
    EXPECT_EQ(std::set<std::string>(picked.begin(), picked.end()).size(), 20u);
    // Group 1's file list is in read order, so matching it would mean the seeded bag did not
    // shuffle.
    EXPECT_NE(picked, f.context.ArticleGroupAt(1).files) << "seeded bag came out in list order";
}

TEST(PickArticle, VanishedAndMarkedFilesAreSkippedAndCountAgainstTheTotal)
{
    for (const bool deleteAfter : {false, true}) {
        PickFixture f(4);
        f.site.deleteAfter = deleteAfter;
        // 2.txt vanishes and 3.txt is marked used, so only 1.txt and 4.txt remain to pick, with
        // deleteAfter off and on.
        std::filesystem::remove(kc::text::NativePath(f.folder.Entry("2.txt")));
        f.source.MarkUsed(f.site, 3);
        EXPECT_EQ(f.PickAll(true), (std::vector<std::string>{f.folder.Entry("1.txt"), f.folder.Entry("4.txt")}))
            << deleteAfter;
        // Entries are numbered from one, so a cursor of 5 is one past the fourth entry. The
        // skipped entries still moved it forward.
        EXPECT_EQ(f.site.articleCursor, 5);
        // The vanished file is not taken for used, should it come back.
        EXPECT_EQ(f.context.UnusedArticleEntry(1, 2), f.folder.Entry("2.txt")) << deleteAfter;

        // MarkUnused undoes MarkUsed, so entry 3 is offered again.
        f.source.MarkUnused(f.site, 3);
        EXPECT_EQ(f.context.UnusedArticleEntry(1, 3), f.folder.Entry("3.txt"));
    }
}

TEST(PickArticle, AFolderOrPipeInAFilesPlaceIsSkippedWithoutWaiting)
{
    PickFixture f(4);
    const std::filesystem::path second = kc::text::NativePath(f.folder.Entry("2.txt"));
    const std::filesystem::path third = kc::text::NativePath(f.folder.Entry("3.txt"));
    std::filesystem::remove(second);
    // A folder now stands where 2.txt was listed.
    std::filesystem::create_directory(second);
    std::filesystem::remove(third);
    // Opening a FIFO for reading blocks until a writer appears, so a pick that tried to read 3.txt
    // would hang the test.
    ASSERT_EQ(::mkfifo(third.c_str(), 0600), 0);
    EXPECT_EQ(f.PickAll(true), (std::vector<std::string>{f.folder.Entry("1.txt"), f.folder.Entry("4.txt")}));
}

TEST(PickArticle, TheBodyIsMadeFromWhatThePickRead)
{
    PickFixture f(1);
    // Rewritten after the list was read. The pick reads this content.
    f.folder.Add("1.txt", "<html><body>picked text</body></html>");
    auto article = f.source.PickArticle(f.site, 1, true);
    ASSERT_TRUE(article);
    // The file goes away between the pick and the reading of its body (another program moved it).
    std::filesystem::remove(kc::text::NativePath(article->path));
    ASSERT_TRUE(ArticleSource::ReadArticleBody(f.site, *article));
    // The body still comes out after the file is gone, so it is built from bytes read during the
    // pick, without the body element's tags.
    EXPECT_EQ(article->body, "picked text");
}

TEST(PickArticle, StopsWithoutTheUsedUpLine)
{
    std::atomic<bool> stop = false;
    PickFixture f(3, &stop);
    ASSERT_TRUE(f.source.PickArticle(f.site, 1, true));
    stop = true;
    EXPECT_FALSE(f.source.PickArticle(f.site, 1, true));
    stop = false;
    f.site.stopRequested = true;
    EXPECT_FALSE(f.source.PickArticle(f.site, 1, true));
    EXPECT_TRUE(f.log.Messages("1").empty());

    // A folder with no files ends without the used-up message.
    PickFixture empty(0);
    EXPECT_FALSE(empty.source.PickArticle(empty.site, 1, true));
    EXPECT_TRUE(empty.log.Messages("1").empty());
}

TEST(PickArticle, DeleteAfterMarksThePickSoNoSharingSiteTakesItToo)
{
    PickFixture f(120);
    // These sites set no filter. They join f.site's group and use its *.txt list, and f.site
    // itself never picks.
    std::vector<SiteConfig> sites(4);
    for (size_t k = 0; k < sites.size(); ++k) {
        sites[k].articleDir = f.site.articleDir;
        sites[k].deleteAfter = true;
        sites[k].articleBag.Seed(static_cast<uint32_t>(k));
        f.source.ReadArticleList(sites[k]);
    }
    std::vector<std::vector<std::string>> picked(sites.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < sites.size(); ++k) {
        threads.emplace_back([&, k] {
            // Even-numbered sites pick in read order and odd-numbered sites pick at random, all at
            // once.
            while (auto article = f.source.PickArticle(sites[k], static_cast<int>(k + 1), k % 2 == 0))
                picked[k].push_back(article->path);
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::multiset<std::string> all;
    for (const auto& list : picked)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 120u);
    // 120 picks with 120 distinct paths means deleteAfter's marking kept every file to one site.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 120u) << "a file was picked twice";
}

struct TitleCase {
    const char* name;
    std::string path; // UTF-8
    std::string title; // UTF-8
    int32_t categoryId;
    bool marker;
};

class ReadArticleTitleTest : public testing::TestWithParam<TitleCase> { };

TEST_P(ReadArticleTitleTest, FromTheFileName)
{
    const auto& c = GetParam();
    Article article;
    article.path = G(c.path);
    // Preset to -1 so a case without a marker can show the id was left alone.
    article.categoryId = -1;
    ArticleSource::ReadArticleTitle(article);
    EXPECT_EQ(article.title, G(c.title));
    EXPECT_EQ(article.categoryMarker, c.marker);
    EXPECT_EQ(article.categoryId, c.marker ? c.categoryId : -1);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadArticleTitleTest,
    testing::Values(TitleCase{"CategoryMarker", "/a/[#12#]Spring sale.txt", "Spring sale", 12, true},
        TitleCase{"EmptyMarkerStaysInTheTitle", "/a/[##]Spring sale.txt", "[##]Spring sale", 0, false},
        TitleCase{"TextBeforeTheMarkerIsDropped", "/a/春季[#3#]促销.htm", "促销", 3, true},
        TitleCase{"MarkerWithoutNumber", "/a/[#abc#]t.txt", "t", 0, true},
        TitleCase{"OnlyTheLastExtension", "/a/x.y.txt", "x.y", 0, false},
        TitleCase{"NoExtension", "/a/readme", "readme", 0, false},
        TitleCase{"BackslashSeparators", "C:\\art\\b.txt", "b", 0, false},
        TitleCase{"DotInAFolderName", "/a.b/readme", "readme", 0, false},
        TitleCase{"UnclosedMarker", "/a/[#12 t.txt", "[#12 t", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadArticleTitle, BackslashByteInsideACharacterIsNoSeparator)
{
    Article article;
    article.path = "/a/\xB1\x5C\xB1\x5C.txt"; // two characters whose second byte is that of "\"
    ArticleSource::ReadArticleTitle(article);
    EXPECT_EQ(article.title, "\xB1\x5C\xB1\x5C");
}

struct BodyCase {
    const char* name;
    std::string bytes; // the file
    int fileEncoding;
    bool read;
    std::string body; // UTF-8
};

class ReadArticleBodyTest : public testing::TestWithParam<BodyCase> { };

TEST_P(ReadArticleBodyTest, StyleAndBodyContent)
{
    const auto& c = GetParam();
    kc::test::TempDir dir;
    ASSERT_TRUE(kc::test::WriteFileBytes(dir.File("a.htm"), c.bytes));
    SiteConfig site;
    site.fileEncoding = c.fileEncoding;
    Article article;
    article.path = PathOf(dir.File("a.htm"));
    // The return value reports whether a non-empty body came out: an empty body element and an
    // empty file both give false.
    EXPECT_EQ(ArticleSource::ReadArticleBody(site, article), c.read);
    EXPECT_EQ(article.body, G(c.body));
}

INSTANTIATE_TEST_SUITE_P(Table, ReadArticleBodyTest,
    testing::Values(
        BodyCase{"StyleThenBodyContentAsWritten",
            G("<html><head><STYLE type=\"text/css\">p{}</style></head><body class=a><p>1 + 1 = 2</p></body></html>"), 1,
            true, "<style type=\"text/css\">p{}</style><p>1 + 1 = 2</p>"},
        BodyCase{"PlainTextStaysWhole", G("第一行\r\n第二行"), 1, true, "第一行\r\n第二行"},
        BodyCase{"Utf8Asked", "\xE6\xAD\xA3\xE6\x96\x87", 2, true, "正文"},
        BodyCase{"Utf8Detected", "\xE6\xAD\xA3\xE6\x96\x87", 0, true, "正文"},
        BodyCase{"Utf16", std::string("\xFF\xFE\x63\x6B\x87\x65", 6), 3, true, "正文"},
        BodyCase{"UnknownEncodingDetects", "\xE6\xAD\xA3\xE6\x96\x87", 9, true, "正文"},
        BodyCase{"EmptyBodyElement", "<html><body></body></html>", 1, false, ""},
        BodyCase{"UnclosedBodyRunsToTheEnd", "<body><p>a</p>", 1, true, "<p>a</p>"},
        BodyCase{"EmptyFile", "", 0, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadArticleBody, MissingFileIsAnEmptyBody)
{
    SiteConfig site;
    Article article;
    article.path = "/nonexistent/a.txt";
    // A missing file reads as false with an empty body, and no error is raised.
    EXPECT_FALSE(ArticleSource::ReadArticleBody(site, article));
    EXPECT_TRUE(article.body.empty());
}

struct FinishCase {
    const char* name;
    bool firstLineTitle;
    bool paragraphTags;
    std::string body; // UTF-8
    std::string title; // UTF-8, after
    std::string firstLine; // UTF-8
    std::string expectedBody; // UTF-8
};

class FinishArticleBodyTest : public testing::TestWithParam<FinishCase> { };

TEST_P(FinishArticleBodyTest, FirstLineAndParagraphs)
{
    const auto& c = GetParam();
    SiteConfig site;
    site.firstLineTitle = c.firstLineTitle;
    site.paragraphTags = c.paragraphTags;
    Article article;
    // The title from the file name, which stays when no first line is taken from the body.
    article.title = G("文件名");
    article.body = G(c.body);
    ArticleSource::FinishArticleBody(site, article);
    EXPECT_EQ(article.title, G(c.title));
    EXPECT_EQ(article.firstLine, G(c.firstLine));
    EXPECT_EQ(article.body, G(c.expectedBody));
}

INSTANTIATE_TEST_SUITE_P(Table, FinishArticleBodyTest,
    testing::Values(FinishCase{"FirstLineAfterEmptyLines", true, false, "\r\n\r\n<h1>Title</h1>\r\n<p>a</p>\r\nb",
                        "Title", "Title", "<p>a</p>\r\nb"},
        FinishCase{
            "LineOfTagsAndSpacesIsEmpty", true, false, "<br> \r\n　　<b>标题</b>　\r\n正文", "标题", "标题", "正文"},
        FinishCase{"LineFeedLines", true, false, "标题\n正文\n", "标题", "标题", "正文\n"},
        FinishCase{"OnlyLine", true, false, "标题", "标题", "标题", ""},
        FinishCase{"NoTextKeepsTitleAndBody", true, false, "<img src=a.png>\r\n", "文件名", "", "<img src=a.png>\r\n"},
        FinishCase{"ParagraphTags", false, true, "a\r\n\r\n b ", "文件名", "", "<p>a</p>\r\n<p> b </p>\r\n"},
        FinishCase{
            "FirstLineThenParagraphs", true, true, "标题\r\n一\r\n二", "标题", "标题", "<p>一</p>\r\n<p>二</p>\r\n"},
        FinishCase{"NeitherChangesNothing", false, false, "a\r\n\r\nb", "文件名", "", "a\r\n\r\nb"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadArticle, AllStepsForReadersOutsideARun)
{
    kc::test::TempDir dir;
    const auto path = dir.File("[#7#]name.txt");
    ASSERT_TRUE(kc::test::WriteFileBytes(path, G("标题\r\n正文")));
    SiteConfig site;
    site.fileEncoding = 1;
    site.firstLineTitle = true;
    // ReadArticle does the title, body and finishing steps in one call: the marker gives category
    // 7, and the first line replaces the name as title.
    const Article article = ArticleSource::ReadArticle(site, PathOf(path));
    EXPECT_EQ(article.title, G("标题"));
    EXPECT_EQ(article.categoryId, 7);
    EXPECT_EQ(article.body, G("正文"));
}

} // namespace
