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
    ProgressCounts ids = Counts(1200, 4000, "ids", -1, 2);
    ids.label = "batch delete-articles";
    ids.sitesDone = 1;
    ids.sitesTotal = 4;
    const struct {
        ProgressCounts counts;
        double seconds;
        const char* line;
    } cases[] = {
        // At the start nothing is known of the rate.
        {Counts(0, 10, "sites", 0, 0), 0.2, "run: 0/10 sites, 0 published, 0 failed"},
        // A run's rate counts articles; the time left goes by the sites done.
        {Counts(3, 10, "sites", 25, 2), 60, "run: 3/10 sites, 25 published, 2 failed, 25.0 articles/min, 2m20s left"},
        {Counts(10, 10, "sites", 40, 0), 120, "run: 10/10 sites, 40 published, 0 failed, 20.0 articles/min"},
        // Without articles the rate counts the units, per second once there is one a second.
        {ids, 10, "batch delete-articles: 1200/4000 ids (1/4 sites), 2 failed, 120.0 ids/s, 23s left"},
        {Counts(1, 0, "files"), 120, "run: 1 files, 0.5 files/min"},
        // Nothing done yet: no time left to guess.
        {Counts(0, 5, "sites"), 30, "run: 0/5 sites"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RenderProgress(c.counts, c.seconds), c.line);
}

TEST(ProgressLine, LongWaitsInHoursAndDaysAndTheWidthCut)
{
    EXPECT_EQ(kc::log::ShortDuration(42), "42s");
    EXPECT_EQ(kc::log::ShortDuration(3 * 3600 + 125), "3h02m");
    EXPECT_EQ(kc::log::ShortDuration(2 * 86400 + 3 * 3600), "2d03h");
    // The 7.7 hours of deleting two billion ids show as such, not as a number nobody reads.
    ProgressCounts ids = Counts(100000, 2147483647, "ids");
    EXPECT_NE(RenderProgress(ids, 1.3).find(", 7h45m left"), std::string::npos) << RenderProgress(ids, 1.3);
    const std::string cut = RenderProgress(Counts(3, 10, "sites", 25, 2), 60, 20);
    EXPECT_EQ(cut, "run: 3/10 sites, ...");
    EXPECT_EQ(cut.size(), 20u);
}

} // namespace
