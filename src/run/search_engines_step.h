// After a site's work in a run: its shop's sitemap rebuilt and its new article addresses told to the search
// engines (Baidu's link push, IndexNow), as its settings say; each result logged and kept in the run database.
#pragma once

namespace kc::run {

struct RunState;

// For site n, once it has published in this run (a dry run only notes what it would do).
void TellSearchEngines(RunState& run, int n);

// At the end of the run: the IndexNow pushes that were answered "too many requests", once more.
void RetryDeferredPushes(RunState& run);

} // namespace kc::run
