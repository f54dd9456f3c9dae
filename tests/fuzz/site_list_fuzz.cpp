// The site group read from a fuzzed settings file.
//
// Properties: loading never crashes and never makes more records than twice the site sections the file holds,
// however large its count (libFuzzer's memory limits catch a large allocation on the way); the list is told
// once; and the group saved and loaded again is a fixed point: saving the records read back from a saved group
// writes the same settings image, with the same selected line.
//
// Input: the settings file, bytes as they are on disk.
#include "config/config_store.h"
#include "sites/site_list.h"

#include "fuzz_input.h"
#include "fuzz_scratch.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using kc::config::ConfigStore;
using kc::config::OpenMode;
using kc::fuzz::Check;
using kc::fuzz::CheckEqual;
using namespace kc::sites;

// The number of sections named as SiteSection names them.
size_t SiteSectionCount(const ConfigStore& store)
{
    const std::vector<std::string> names = store.SectionNames();
    return static_cast<size_t>(std::count_if(names.begin(), names.end(), [](const std::string& name) {
        if (!name.starts_with(kSiteSectionPrefix))
            return false;
        const std::string number = name.substr(kSiteSectionPrefix.size());
        return !number.empty() && number.size() <= 10 && number[0] != '0'
            && number.find_first_not_of("0123456789") == std::string::npos && std::stoll(number) <= INT32_MAX;
    }));
}

// Saves list into a fresh store (no file: byte values are not kept) and gives the store's image.
std::string SavedImage(const SiteList& list, ConfigStore& store)
{
    SaveSites(store, list);
    return store.Image();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kc::fuzz::FuzzInput in(data, size);
    const auto file = kc::fuzz::FreshFile("group.ini", in.Rest());
    ConfigStore store;
    Check(store.Open(file.string(), OpenMode::InMemory), "Open");

    SiteList loaded;
    int told = 0;
    loaded.onChanged = [&told] { ++told; };
    const int selected = LoadSites(store, loaded);
    Check(told == 1, "LoadSites tells the list once");
    Check(loaded.Count() <= 2 * SiteSectionCount(store), "no more records than twice the site sections");
    Check(loaded.lines.size() == loaded.Count(), "one line per record");
    Check(loaded.selectedLine == selected, "a list read whole keeps the stored selected line");

    ConfigStore first;
    const std::string saved = SavedImage(loaded, first);
    SiteList again;
    Check(LoadSites(first, again) == selected, "the selected line is saved");
    Check(again.Count() == loaded.Count(), "every record is saved");
    for (size_t i = 0; i < again.Count(); ++i) {
        CheckEqual(again.lines[i].text, loaded.lines[i].text, "site labels are kept");
        Check(again.lines[i].checked == loaded.lines[i].checked, "check marks are kept");
    }
    ConfigStore second;
    CheckEqual(SavedImage(again, second), saved, "a saved group loads and saves to the same image");
    return 0;
}
