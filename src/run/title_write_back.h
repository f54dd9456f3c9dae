// Used-up custom titles leave their list as soon as they are used up, so that a run killed midway never
// hands a published title out again.
#pragma once

#include <cstdint>
#include <string>

namespace kc::run {

struct RunState;

// Writes the titles of site n's group that are not used up back where they came from: the title file,
// replaced as a whole, or the site's own list (its record, its settings key, saved at once, and the window).
// Nothing in a dry run, or when the site has no title group.
void WriteBackCustomTitles(RunState& run, int n);

// The same for any title group by its position; n is the site whose own list an inline group is.
void WriteBackTitleGroup(RunState& run, int32_t group, int n);

// Takes one line equal to title out of a title source no group of this run has loaded: the file titleFile, or
// (empty titleFile) site n's own list. False when nothing was taken out (no such line, or a failed write).
bool RemoveTitleFromSource(RunState& run, int n, const std::string& titleFile, const std::string& title);

} // namespace kc::run
