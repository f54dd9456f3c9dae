// The status line of long work: what it says for the counts it is fed, the rate and the time left once there is
// something to go by, and the cut to the terminal's width.
#include "log/progress_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kc::log::ProgressCounts;
using kc::log::RenderProgress;

ProgressCounts Counts(int64_t done, int64_t total, const char* unit, int64_t published = -1, int64_t failures = -1)
{
    ProgressCounts counts;
    counts.label = "run";
    counts.done = done;
    counts.total = total;
    counts.unit = unit;
    counts.published = published;
    counts.failures = failures;
    return counts;
}

TEST(ProgressLine, SaysHowFarTheWorkIs)
{
    ProgressCounts ids = Counts(1200, 4000, "个 ID", -1, 2);
    ids.label = "batch delete-articles";
    ids.sitesDone = 1;
    ids.sitesTotal = 4;
    const struct {
        ProgressCounts counts;
        double seconds;
        const char* line;
    } cases[] = {
        // At the start nothing is known of the rate.
        {Counts(0, 10, "个站点", 0, 0), 0.2, "run：0/10 个站点，已发布 0 篇，失败 0 个"},
        // A run's rate counts articles; the time left goes by the sites done.
        {Counts(3, 10, "个站点", 25, 2), 60, "run：3/10 个站点，已发布 25 篇，失败 2 个，每分钟 25.0 篇，还需 2分20秒"},
        {Counts(10, 10, "个站点", 40, 0), 120, "run：10/10 个站点，已发布 40 篇，失败 0 个，每分钟 20.0 篇"},
        // Without articles the rate counts the units, per second once there is one a second.
        {ids, 10, "batch delete-articles：1200/4000 个 ID（1/4 个站点），失败 2 个，每秒 120.0 个 ID，还需 23秒"},
        {Counts(1, 0, "个文件"), 120, "run：1 个文件，每分钟 0.5 个文件"},
        // Nothing done yet: no time left to guess.
        {Counts(0, 5, "个站点"), 30, "run：0/5 个站点"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RenderProgress(c.counts, c.seconds), c.line);
}

TEST(ProgressLine, LongWaitsInHoursAndDaysAndTheWidthCut)
{
    EXPECT_EQ(kc::log::ShortDuration(42), "42秒");
    EXPECT_EQ(kc::log::ShortDuration(3 * 3600 + 125), "3小时02分");
    EXPECT_EQ(kc::log::ShortDuration(2 * 86400 + 3 * 3600), "2天03小时");
    // The 7.7 hours of deleting two billion ids show as such, not as a number nobody reads.
    ProgressCounts ids = Counts(100000, 2147483647, "个 ID");
    EXPECT_NE(RenderProgress(ids, 1.3).find("，还需 7小时45分"), std::string::npos) << RenderProgress(ids, 1.3);
    // The cut counts terminal columns (a Chinese character takes two) and never splits a character.
    const struct {
        size_t width;
        const char* line;
    } cuts[] = {
        {20, "run：3/10 个站点..."},
        {21, "run：3/10 个站点，..."},
        {22, "run：3/10 个站点，..."},
    };
    for (const auto& c : cuts)
        EXPECT_EQ(RenderProgress(Counts(3, 10, "个站点", 25, 2), 60, c.width), c.line) << c.width;
}

} // namespace
