// Writing used-up custom titles out of their lists.
#include "run/title_write_back.h"

#include "articles/text_list.h"
#include "config/config_store.h"
#include "run/run_state.h"
#include "sites/site_config.h"
#include "text/literal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kc::run {
namespace {

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

// A site's own list: its record, its settings key and the file behind the store (at once, since a title
// written back only at the next save would be lost with the process), and the window's panel.
void WriteInlineTitles(RunState& run, int n, const std::string& titles)
{
    sites::SiteConfig& site = run.Site(n);
    if (site.customTitlesSource == titles)
        return; // written already (the site's end writes its list once more)
    site.customTitlesSource = titles;
    if (config::ConfigStore* store = run.WritableStore()) {
        store->SelectSection(sites::SiteSection(n));
        store->WriteText(KC_TEXT("指定标题数据"), titles);
        store->Save();
    }
    run.host.CustomTitlesWrittenBack(n, titles);
}

} // namespace

void WriteBackTitleGroup(RunState& run, int32_t group, int n)
{
    if (run.dryRun || group < 1)
        return;
    std::string titles;
    {
        const articles::RunContext::Guard guard = run.context->Lock();
        titles = run.context->UnusedTitlesOfGroup(group);
        const std::string path = run.context->TitleGroupPath(group);
        if (!path.empty()) {
            // Replaced as a whole, so a crash mid-write never leaves the user with half a title list; in the
            // encoding and with the line breaks the file was read in. Under the lock: sites share the file.
            articles::WriteListFile(path, titles, run.context->TitleGroupFormat(group));
            return;
        }
    }
    // A site's own list is written by its own worker alone; the settings save that follows must not hold up the
    // other sites, whose saves at the same moment then share one write of the file.
    WriteInlineTitles(run, n, titles);
}

void WriteBackCustomTitles(RunState& run, int n)
{
    WriteBackTitleGroup(run, run.Site(n).titleGroup, n);
}

bool RemoveTitleFromSource(RunState& run, int n, const std::string& titleFile, const std::string& title)
{
    if (run.dryRun)
        return false;
    const articles::RunContext::Guard guard = run.context->Lock();
    text::TextFileFormat format;
    std::vector<std::string> lines = titleFile.empty() ? articles::SplitLines(run.Site(n).customTitlesSource)
                                                       : articles::ReadListFile(titleFile, &format);
    const auto found = std::find(lines.begin(), lines.end(), title);
    if (found == lines.end())
        return false;
    lines.erase(found);
    if (!titleFile.empty())
        return articles::WriteListFile(titleFile, JoinLines(lines), format);
    WriteInlineTitles(run, n, JoinLines(lines));
    return true;
}

} // namespace kc::run
