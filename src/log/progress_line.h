// The status line of long work (a run, a batch over many sites): fed with counts, it renders one short line
// of how far the work is, its rate and the time left. No terminal and no clock of its own, so it is testable.
#pragma once

#include <cstdint>
#include <string>

namespace kc::log {

struct ProgressCounts {
    std::string label; // what works ("run", "batch delete-articles")
    int64_t done = 0; // units done
    int64_t total = 0; // of all; 0 when not known
    std::string unit = "个站点"; // what a unit is, with its measure word ("个站点", "个 ID")
    int64_t sitesDone = -1; // with a unit that is not sites: the sites done of sitesTotal; -1: not shown
    int64_t sitesTotal = 0;
    int64_t published = -1; // articles published; -1: not shown (the rate then counts units)
    int64_t failures = -1; // failed items; -1: not shown
};

// "run：3/10 个站点，已发布 25 篇，失败 2 个，每分钟 12.5 篇，还需 1分20秒", at most width terminal columns (a
// Chinese character takes two), cut between characters.
// elapsedSeconds: since the work began; the rate and the time left need some of it, and some done.
std::string RenderProgress(const ProgressCounts& counts, double elapsedSeconds, size_t width = 0);

// A duration as the status line shows it: "42秒", "3分05秒", "1小时02分", "2天03小时".
std::string ShortDuration(double seconds);

} // namespace kc::log
