// Tests of the composition steps: category, custom titles, keywords in four modes, goods and author.
#include "articles/article_composer.h"

#include "articles/run_context.h"
#include "articles_test_support.h"
#include "services/keyword_extractor.h"
#include "sites/site_config.h"
#include "text/markers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <thread>

namespace {

using namespace kc::articles;
using kc::articles::test::CapturedLog;
using kc::articles::test::G;
using kc::articles::test::Gs;
using kc::articles::test::PathOf;
using kc::sites::SiteConfig;

// Splits on every comma and keeps empty pieces, so "a,,b" gives {"a", "", "b"} and "a," gives
// {"a", ""}. Empty text gives no items, so an empty choice counts as zero items, not as one empty
// item.
std::vector<std::string> SplitComma(const std::string& text)
{
    std::vector<std::string> items;
    if (text.empty())
        return items;
    size_t start = 0;
    // For "a,b" the first comma is at 1, so "a" is pushed and start becomes 2. The next find from
    // 2 returns npos, which ends the loop.
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    // The piece after the last comma, or the whole text when there is no comma.
    items.push_back(text.substr(start));
    return items;
}

// Composers made without a seed, one per site of a run, must not all make the same choices.
TEST(ArticleComposer, UnseededComposersDrawApart)
{
    // All eight composers share this one context and none gets a seed, so only the composer itself
    // can make their draws differ.
    RunContext context;
    std::set<std::vector<uint32_t>> sequences;
    for (int k = 0; k < 8; ++k) {
        // The second argument is the keyword extractor: the built-in keyword test passes one
        // there. No third argument means no seed.
        ArticleComposer composer(context, nullptr);
        std::vector<uint32_t> drawn;
        for (int i = 0; i < 4; ++i)
            drawn.push_back(composer.Random()());
        sequences.insert(drawn);
    }
    // Four draws from each of eight composers must give eight different sequences. Any two
    // composers that draw alike shrink the set and fail the test.
    EXPECT_EQ(sequences.size(), 8u);
}

// Covers three cases in turn: a category marker on the article, a draw from the site's list
// through its seeded bag, and no list at all.
TEST(ChooseCategory, MarkerElseDrawnFromTheListElseNone)
{
    RunContext context;
    ArticleComposer composer(context, nullptr, 1);
    SiteConfig site;
    site.categoryIdList = {3, 5, 9};
    // The count matches the list length here. The last block sets it larger than the list.
    site.categoryIdCount = 3;
    site.categoryBag.Seed(2);

    Article marked;
    marked.categoryMarker = true;
    marked.categoryId = 12;
    // The marked article's own id is taken over, and the list is not consulted.
    composer.ChooseCategory(site, marked);
    EXPECT_EQ(site.categoryId, 12);

    std::multiset<int32_t> drawn;
    for (int k = 0; k < 6; ++k) {
        Article article;
        composer.ChooseCategory(site, article);
        // An unmarked article gets the id just chosen for the site.
        EXPECT_EQ(article.categoryId, site.categoryId);
        drawn.insert(site.categoryId);
    }
    // Six draws from three ids give each id exactly twice. The bag hands out every id once before
    // any id comes again.
    EXPECT_EQ(drawn, (std::multiset<int32_t>{3, 3, 5, 5, 9, 9}));

    SiteConfig none;
    none.categoryId = 4;
    Article article;
    composer.ChooseCategory(none, article);
    // The earlier value 4 is cleared to 0 when the site has no list.
    EXPECT_EQ(none.categoryId, 0);

    // A count beyond the list gives no category instead of reading past it.
    SiteConfig tooMany;
    tooMany.categoryIdList = {7};
    tooMany.categoryIdCount = 50;
    for (int k = 0; k < 50; ++k) {
        composer.ChooseCategory(tooMany, article);
        EXPECT_TRUE(tooMany.categoryId == 7 || tooMany.categoryId == 0);
    }
}

// A run context with a log and sites whose custom titles come from a list.
struct TitleFixture {
    // Members are built in declaration order, so stop and log already exist when the context takes
    // the stop flag's address and the log.
    TitleFixture()
        : context(&stop, log.Log())
        , composer(context, nullptr, 3)
    {
    }
    // The source is given either as inline lines or as a file path, and both are used below.
    // PrepareCustomTitles must run after the settings are filled in and before any choosing.
    SiteConfig Site(const std::string& source, bool inOrder, bool deleteUsed, uint32_t seed = 1)
    {
        SiteConfig site;
        site.customTitles = true;
        site.customTitlesSource = source;
        site.customTitlesInOrder = inOrder;
        site.customTitlesDelete = deleteUsed;
        site.customTitlesBag.Seed(seed);
        context.PrepareCustomTitles(site);
        return site;
    }
    // Takes titles until ChooseCustomTitle returns false. Each success sets title and customTitle
    // to the same text.
    std::vector<std::string> TakeAll(SiteConfig& site, int number)
    {
        std::vector<std::string> titles;
        Article article;
        // The site number passed here is the key under which its log lines are read back, as
        // log.Messages("1") shows for number 1.
        while (composer.ChooseCustomTitle(site, number, article)) {
            EXPECT_EQ(article.title, article.customTitle);
            titles.push_back(article.title);
            // Each article is published at once: its title is used up.
            if (site.customTitlesDelete)
                context.UseUpTitle(site.titleGroup, article.customTitlePick);
        }
        return titles;
    }

    // The tests flip this to show that the run-wide stop ends a choice.
    std::atomic<bool> stop = false;
    CapturedLog log;
    RunContext context;
    ArticleComposer composer;
};

TEST(ChooseCustomTitle, InOrderWithoutDeletionEndsAfterAsManyAsThereAreTitles)
{
    TitleFixture f;
    // Three lines, in order, with deletion off.
    SiteConfig site = f.Site(G("一\r\n二\r\n三"), true, false);
    EXPECT_EQ(f.TakeAll(site, 1), Gs({"一", "二", "三"}));
    // Exactly one used-up message is logged, once the three titles have run out.
    EXPECT_EQ(f.log.Messages("1"), std::vector<std::string>{G("自定义标题使用完了")});
    // Nothing was used up, so the write-back text still holds every line.
    EXPECT_EQ(f.context.UnusedCustomTitles(site), G("一\r\n二\r\n三"));
}

TEST(ChooseCustomTitle, AtRandomEachTitleOnce)
{
    TitleFixture f;
    std::string source;
    // Each line ends with CRLF, including the last. The size check below shows that this trailing
    // line end adds no extra title.
    for (int k = 1; k <= 30; ++k)
        source += std::to_string(k) + "\r\n";
    SiteConfig site = f.Site(source, false, true);
    const auto titles = f.TakeAll(site, 1);
    EXPECT_EQ(titles.size(), 30u);
    EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(), 30u);
    // With deletion on and every title published, no unused title remains.
    EXPECT_EQ(f.context.UnusedCustomTitles(site), "");
}

TEST(ChooseCustomTitle, EmptyListEndsAtOnceAndOffLeavesTheTitle)
{
    TitleFixture f;
    SiteConfig site = f.Site("", true, true);
    Article article;
    article.title = "file";
    EXPECT_FALSE(f.composer.ChooseCustomTitle(site, 2, article));
    // An empty list fails on the first call and still logs the used-up message for site 2.
    EXPECT_EQ(f.log.Messages("2"), std::vector<std::string>{G("自定义标题使用完了")});

    SiteConfig off = f.Site("x", true, true);
    off.customTitles = false;
    // With custom titles off the call succeeds but changes nothing: the file-based title stays and
    // the cursor does not move.
    EXPECT_TRUE(f.composer.ChooseCustomTitle(off, 3, article));
    EXPECT_EQ(article.title, "file");
    EXPECT_EQ(off.customTitleCursor, 0);
}

TEST(ChooseCustomTitle, StopEndsWithoutTheUsedUpLine)
{
    TitleFixture f;
    SiteConfig site = f.Site("a\r\nb", true, true);
    Article article;
    f.stop = true;
    // The run-wide stop flag ends the choice.
    EXPECT_FALSE(f.composer.ChooseCustomTitle(site, 1, article));
    f.stop = false;
    site.stopRequested = true;
    // The site's own stop request does the same.
    EXPECT_FALSE(f.composer.ChooseCustomTitle(site, 1, article));
    // Neither kind of stop logs the used-up message.
    EXPECT_TRUE(f.log.Messages("1").empty());
}

TEST(ChooseCustomTitle, SitesSharingAFileNeverTakeTheSameTitleAndReleasedTitlesReturn)
{
    kc::test::TempDir dir;
    std::string lines;
    for (int k = 1; k <= 200; ++k)
        lines += "t" + std::to_string(k) + "\r\n";
    ASSERT_TRUE(kc::test::WriteFileBytes(dir.File("titles.txt"), lines));
    TitleFixture f;
    std::vector<SiteConfig> sites;
    for (uint32_t k = 0; k < 4; ++k)
        sites.push_back(f.Site(PathOf(dir.File("titles.txt")), k % 2 == 0, true, k));
    ASSERT_EQ(f.context.TitleGroupCount(), 1u);

    std::vector<std::vector<std::string>> taken(sites.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < sites.size(); ++k) {
        // Each thread has its own composer but shares f.context. k is captured by value, so each
        // thread owns one site and one slot of taken.
        threads.emplace_back([&, k] {
            ArticleComposer composer(f.context, nullptr, static_cast<uint32_t>(k));
            Article article;
            // Site numbers 1 to 4 keep each thread's log lines apart.
            while (composer.ChooseCustomTitle(sites[k], static_cast<int>(k + 1), article)) {
                taken[k].push_back(article.title);
                // Published, except t7, whose article fails below.
                if (article.title != "t7")
                    f.context.UseUpTitle(sites[k].titleGroup, article.customTitlePick);
            }
        });
    }
    // Every thread must be joined before taken is read, because each thread writes its own slot.
    for (auto& thread : threads)
        thread.join();
    std::multiset<std::string> all;
    for (const auto& list : taken)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 200u);
    // 200 picks with 200 distinct titles means no title went to two sites, whatever the order or
    // thread timing.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 200u) << "a title was taken twice";

    // A title on its way stays in the write-back; a failed submission puts it back for other sites too.
    SiteConfig later = f.Site(PathOf(dir.File("titles.txt")), true, true);
    EXPECT_EQ(f.context.UnusedCustomTitles(later), "t7");
    EXPECT_EQ(f.context.TitleLine(1, 7), "{#}t7");
    Article article;
    article.customTitle = "t7";
    article.customTitlePick = 7;
    // Releasing the pick removes the mark, so t7 is back in the shared list, and the later site's
    // TakeAll gets exactly that title.
    f.composer.ReleaseCustomTitle(later, article);
    EXPECT_EQ(f.context.TitleLine(1, 7), "t7");
    EXPECT_EQ(f.TakeAll(later, 9), std::vector<std::string>{"t7"});

    // Without deletion nothing is marked, so there is nothing to put back.
    later.customTitlesDelete = false;
    f.composer.ReleaseCustomTitle(later, article);
    // The mark set by the TakeAll above stays, because release does nothing with deletion off.
    EXPECT_EQ(f.context.TitleLine(1, 7), "{#}t7");
}

TEST(ChooseCustomTitle, TitlesMarkedInTheListAreSkipped)
{
    TitleFixture f;
    SiteConfig site = f.Site("{#}a\r\nb\r\n{#}c", true, false);
    // Lines already carrying the {#} mark in the source are passed over, so only b is handed out.
    EXPECT_EQ(f.TakeAll(site, 1), std::vector<std::string>{"b"});
}

// A site with an inline keyword list and its keyword settings.
SiteConfig KeywordSite(RunContext& context, const std::string& list, int mode, int low, int high)
{
    // Bag seed 4 makes the draws repeatable. LoadListSource must come after the source and
    // settings are set, because it reads the list from them.
    SiteConfig site;
    site.keywordsSource = list;
    site.keywordsMode = mode;
    site.keywordsMin = low;
    site.keywordsMax = high;
    site.keywordsBag.Seed(4);
    context.LoadListSource(site, ListSource::kKeywords);
    return site;
}

// Whether items go in rounds of `lines` different texts: each run of `lines` items from the start holds no
// text twice (the last run may be shorter).
bool InRounds(const std::vector<std::string>& items, size_t lines)
{
    for (size_t start = 0; start < items.size(); start += lines) {
        // min clamps the last run to the end of items.
        const auto end = items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), start + lines));
        const std::vector<std::string> round(items.begin() + static_cast<std::ptrdiff_t>(start), end);
        if (std::set<std::string>(round.begin(), round.end()).size() != round.size())
            return false;
    }
    return true;
}

TEST(ChooseKeywords, FromTheListWithinTheBoundsEveryLineBeforeRepeats)
{
    struct RangeCase {
        int low;
        int high;
        int expectedLow;
        int expectedHigh;
    };
    // The list has three lines: more than three per article repeat them, each only after all three have come;
    // a count beyond the documented bound is taken as the bound.
    const RangeCase cases[] = {{2, 5, 2, 5}, {5, 2, 2, 5}, {-3, 2, 0, 2}, {0, 0, 0, 0}, {3, 3, 3, 3}, {9, 9, 9, 9},
        {2000000000, 2000000000, kMostListDraws, kMostListDraws}};
    for (const auto& c : cases) {
        RunContext context;
        ArticleComposer composer(context, nullptr, 8);
        SiteConfig site = KeywordSite(context, "a\r\nb\r\nc", kKeywordsFromList, c.low, c.high);
        std::set<size_t> counts;
        std::map<std::string, int> uses;
        for (int k = 0; k < 60; ++k) {
            // An empty Article is enough, since list mode takes nothing from the article.
            composer.ChooseKeywords(site, Article{});
            const auto items = SplitComma(site.keywordsChosen);
            ASSERT_GE(static_cast<int>(items.size()), c.expectedLow) << c.low << ".." << c.high;
            ASSERT_LE(static_cast<int>(items.size()), c.expectedHigh) << c.low << ".." << c.high;
            counts.insert(items.size());
            // A line comes again only after every line, also when the bag refills between the article's draws.
            EXPECT_TRUE(InRounds(items, 3)) << site.keywordsChosen;
            for (const auto& item : items)
                ++uses[item];
        }
        // Across 60 articles, every count from low to high must turn up at least once. Counts
        // stuck at one end of the range fail.
        EXPECT_EQ(counts.size(), static_cast<size_t>(c.expectedHigh - c.expectedLow + 1)) << c.low << ".." << c.high;
        // The bag still hands the lines out evenly: the draws passed over to keep a round whole cost a line a
        // turn now and then, never its share.
        if (!uses.empty()) {
            int total = 0;
            for (const auto& use : uses)
                total += use.second;
            const auto [least, most] = std::minmax_element(
                uses.begin(), uses.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
            // For the 3..3 case, 60 articles use 180 lines in total, so the most-used and
            // least-used lines may differ by at most 3 + 180/30 = 9.
            EXPECT_LE(most->second - least->second, 3 + total / 30) << c.low << ".." << c.high;
        }
    }
}

TEST(ChooseKeywords, AWordTheListRepeatsComesAgainOnlyAfterEveryOther)
{
    RunContext context;
    ArticleComposer composer(context, nullptr, 8);
    // The list holds one word twice, so the rounds are counted over distinct words, not over
    // lines.
    SiteConfig site = KeywordSite(context, G("新品\r\n新品\r\n春装"), kKeywordsFromList, 5, 5);
    for (int k = 0; k < 20; ++k) {
        composer.ChooseKeywords(site, Article{});
        const auto items = SplitComma(site.keywordsChosen);
        // Two different words, so rounds of two.
        ASSERT_EQ(items.size(), 5u) << kc::text::ToUtf8(site.keywordsChosen);
        EXPECT_TRUE(InRounds(items, 2)) << kc::text::ToUtf8(site.keywordsChosen);
        // The first round of two must hold both distinct words, so the duplicate line never gives
        // one word twice before the other.
        EXPECT_EQ(
            std::set<std::string>(items.begin(), items.begin() + 2), (std::set<std::string>{G("新品"), G("春装")}))
            << kc::text::ToUtf8(site.keywordsChosen);
    }
}

// Each case starts from "stale" to show that every mode overwrites the chosen keywords, even when
// the result is empty.
TEST(ChooseKeywords, ModesTitleNoneAndEmptyList)
{
    RunContext context;
    ArticleComposer composer(context, nullptr, 8);
    Article article;
    article.title = G("标题,带逗号");
    const struct {
        int mode;
        std::string list;
        std::string expected;
    } cases[] = {
        {kKeywordsFromList, "", ""},
        {kKeywordsTitle, "a\r\nb", G("标题,带逗号")},
        {kKeywordsNone, "a\r\nb", ""},
        {kKeywordsBuiltIn, "a", ""}, // no extractor
        {7, "a", ""},
    };
    for (const auto& c : cases) {
        SiteConfig site = KeywordSite(context, c.list, c.mode, 2, 2);
        site.keywordsChosen = "stale";
        composer.ChooseKeywords(site, article);
        EXPECT_EQ(site.keywordsChosen, c.expected) << c.mode;
    }
}

TEST(ChooseKeywords, BuiltInTakesBodyThenTitleAndFiveWhenTheCountIsZero)
{
    kc::services::KeywordExtractor extractor;
    // The six candidate words are separated by spaces.
    extractor.UseWordList(G(" 中国 美国 英国 法国 德国 日本 "));
    RunContext context;
    ArticleComposer composer(context, &extractor, 8);
    Article article;
    // The body holds five of the words with nothing between them, and the title holds the sixth.
    article.body = G("<p>中国英国法国德国日本</p>");
    article.title = G("美国");
    const struct {
        int low;
        int high;
        std::string expected;
    } cases[] = {
        // Equal counts rank the later first occurrence first, so the title's word leads: it came last.
        {1, 1, G("美国")},
        {2, 2, G("美国,日本")},
        {0, 0, G("美国,日本,德国,法国,英国")},
        {-4, -1, G("美国,日本,德国,法国,英国")},
    };
    for (const auto& c : cases) {
        SiteConfig site = KeywordSite(context, "", kKeywordsBuiltIn, c.low, c.high);
        composer.ChooseKeywords(site, article);
        EXPECT_EQ(site.keywordsChosen, c.expected) << c.low << ".." << c.high;
    }
}

TEST(ChooseGoods, DrawnWithinTheBoundsUnlessOffOrEmpty)
{
    RunContext context;
    ArticleComposer composer(context, nullptr, 8);
    const struct {
        int mode;
        std::string list;
        int count;
        size_t expectedCount;
    } cases[] = {{0, "11\r\n12\r\n13", 2, 2}, {0, "11\r\n12\r\n13", 5, 5}, {kGoodsModeNone, "11\r\n12\r\n13", 2, 0},
        {0, "", 2, 0}};
    for (const auto& c : cases) {
        SiteConfig site;
        site.goodsSource = c.list;
        site.goodsMode = c.mode;
        // min equals max, so each case asks for an exact count.
        site.goodsMin = site.goodsMax = c.count;
        context.LoadListSource(site, ListSource::kGoods);
        // Starting from "stale" shows the field is always rewritten.
        site.goodsChosen = "stale";
        composer.ChooseGoods(site);
        const auto ids = SplitComma(site.goodsChosen);
        EXPECT_EQ(ids.size(), c.expectedCount) << c.mode << " " << c.list;
        // Five ids from three go in a round of three then two, with no id repeated inside a round.
        EXPECT_TRUE(InRounds(ids, 3)) << site.goodsChosen;
    }
}

TEST(ChooseAuthor, DrawnLineOrAdmin)
{
    RunContext context;
    ArticleComposer composer(context, nullptr, 8);
    const struct {
        std::string list;
        std::set<std::string> expected;
    } cases[] = {{"", {"admin"}}, {G("张三\r\n李四"), {G("张三"), G("李四")}}, {"\r\n", {""}}};
    for (const auto& c : cases) {
        SiteConfig site;
        site.authorsSource = c.list;
        context.LoadListSource(site, ListSource::kAuthors);
        std::set<std::string> seen;
        for (int k = 0; k < 4; ++k) {
            composer.ChooseAuthor(site);
            seen.insert(site.author);
        }
        EXPECT_EQ(seen, c.expected) << c.list;
    }
}

} // namespace
