// The categories command: reads the category lists of chosen sites from their shops into the settings file.
#include "app/commands.h"
#include "app/site_command_support.h"

#include "config/config_store.h"
#include "ecshop/back_end_address.h"
#include "ecshop/category_tree.h"
#include "sites/concurrent_walk.h"
#include "sites/site_list.h"
#include "text/literal.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kc::app {

namespace {

const char* const kCategoriesHelp
    = "Usage: kestrune-courier categories [--home DIR] [--site N ...|--checked|--all] [--check-all]\n"
      "                                   [--skip-read] [--sites N] [--print]\n\n"
      "Reads the article category lists of the chosen sites from their shops' back ends (logging in as a\n"
      "run does, two tries, then up to three reads of the list) and stores each tree in the settings file\n"
      "\"Kestrune Courier.ini\" of the run directory. Categories that were checked stay checked while the\n"
      "shop still has them. A site that cannot be read keeps the tree and the checks it had.\n\n"
      "Options:\n"
      "  --home DIR     run directory (default: KESTRUNE_HOME, else as kestrune-courier --help says)\n"
      "%s"
      "  --check-all    check every ordinary category of each tree read\n"
      "  --skip-read    leave out the sites whose tree holds categories already\n"
      "  --sites N      read N sites at once (default 4, 1 to 64)\n"
      "  --print        print each site's tree: depth as indentation, [x] checked, [ ] unchecked,\n"
      "                 [#] a locked category of the shop's own kinds, then id and name\n"
      "  --help         show this help\n\n"
      "Progress goes to standard error. The last lines on standard error name each site that could not\n"
      "be read and why.\n\n"
      "Exit status: 0 when every chosen site was read, 1 when some were not (or the settings could not be\n"
      "saved), 2 for unusable input (bad option, no such site, missing run directory or settings file).\n";

int Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrune-courier categories: %s\n", message.c_str());
    return 2;
}

struct Arguments {
    std::optional<std::string> home;
    SiteChoice choice;
    bool checkAll = false;
    bool skipRead = false;
    int workers = 4;
    bool print = false;
};

std::optional<int> ParseArguments(const std::vector<std::string>& args, Arguments& out)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(kCategoriesHelp, kScopeHelp);
            return 0;
        }
        std::string error;
        if (TakeScopeOption(args, i, out.choice, error)) {
            if (!error.empty())
                return Fail(error);
            continue;
        }
        if (arg == "--check-all" || arg == "--skip-read" || arg == "--print") {
            (arg == "--check-all" ? out.checkAll : arg == "--skip-read" ? out.skipRead : out.print) = true;
            continue;
        }
        if (arg != "--home" && arg != "--sites")
            return Fail("unknown option '" + arg + "' (try --help)");
        if (i + 1 >= args.size())
            return Fail(arg + " needs a value (try --help)");
        const std::string& value = args[++i];
        if (arg == "--home") {
            if (value.empty())
                return Fail("--home needs a directory");
            out.home = value;
        } else {
            const auto workers = ParseWhole(value, 1, 64);
            if (!workers)
                return Fail("--sites needs a number from 1 to 64, not '" + value + "'");
            out.workers = static_cast<int>(*workers);
        }
    }
    return std::nullopt;
}

std::string Utf8(const std::string& internal)
{
    return text::ToUtf8(internal);
}

// The category's name: the item text without the "[id]" it ends with.
std::string CategoryName(const ecshop::CategoryItem& item)
{
    const std::string suffix = "[" + std::to_string(item.value) + "]";
    if (item.text.size() >= suffix.size()
        && item.text.compare(item.text.size() - suffix.size(), suffix.size(), suffix) == 0)
        return item.text.substr(0, item.text.size() - suffix.size());
    return item.text;
}

void PrintTree(const std::string& label, const std::vector<ecshop::CategoryItem>& items)
{
    std::printf("%s\n", Utf8(label).c_str());
    for (const ecshop::CategoryItem& item : items) {
        const char* mark = item.checkState == ecshop::kCategoryChecked ? "[x]"
            : item.checkState == ecshop::kCategoryLocked               ? "[#]"
                                                                       : "[ ]";
        std::printf("%*s%s %d %s\n", 2 * item.depth, "", mark, item.value, Utf8(CategoryName(item)).c_str());
    }
}

struct SiteOutcome {
    bool done = false;
    ecshop::CategoryReadOutcome outcome = ecshop::CategoryReadOutcome::NoList;
    std::vector<ecshop::CategoryItem> items;
};

int ReadCategoriesCommand(const std::vector<std::string>& args)
{
    Arguments arguments;
    if (const auto status = ParseArguments(args, arguments))
        return *status;

    SettingsFile settings;
    std::string error;
    if (!OpenSettingsFile(arguments.home, settings, error))
        return Fail(error);
    config::ConfigStore& store = settings.store;
    sites::SiteList& list = settings.list;
    const std::filesystem::path& settingsPath = settings.path;

    std::vector<size_t> chosen;
    if (!ChooseSites(list, arguments.choice, chosen, error))
        return Fail(error);
    // Sites whose tree holds items already are left alone when asked.
    if (arguments.skipRead)
        std::erase_if(chosen, [&](size_t index) { return !list.sites[index].categoryData.empty(); });
    if (chosen.empty()) {
        std::fputs("kestrune-courier categories: no site chosen (the list has no enabled site; try --all)\n", stderr);
        return 0;
    }

    std::optional<CommandHttp> http(std::in_place, settings.options.accessMethod);

    const auto start = std::chrono::steady_clock::now();
    std::vector<SiteOutcome> outcomes(chosen.size());
    std::atomic<size_t> finished{0};
    std::mutex progress;
    sites::ForEachConcurrently(chosen.size(), arguments.workers, [&](size_t k) {
        const size_t index = chosen[k];
        sites::SiteConfig& site = list.sites[index];
        ecshop::CategoryRead read = ecshop::ReadSiteCategories(site, ecshop::SplitCategoryIds(site.categoryIds));
        outcomes[k].done = true;
        outcomes[k].outcome = read.outcome;
        outcomes[k].items = std::move(read.items);
        const size_t count = ++finished;
        // Quick reads stay quiet; a long walk says how far it has come.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(1) || chosen.size() > 10) {
            const std::lock_guard lock(progress);
            std::fprintf(stderr, "kestrune-courier categories: %zu of %zu sites done\n", count, chosen.size());
        }
    });
    http.reset();

    size_t failures = 0;
    size_t read = 0;
    std::vector<std::string> failureLines;
    for (size_t k = 0; k < chosen.size(); ++k) {
        sites::SiteConfig& site = list.sites[chosen[k]];
        SiteOutcome& outcome = outcomes[k];
        const std::string label = "site " + std::to_string(chosen[k] + 1) + " " + Utf8(sites::SiteLabel(site));
        if (outcome.outcome == ecshop::CategoryReadOutcome::Read) {
            if (arguments.checkAll) {
                for (ecshop::CategoryItem& item : outcome.items) {
                    if (item.checkState != ecshop::kCategoryLocked)
                        item.checkState = ecshop::kCategoryChecked;
                }
            }
            ecshop::StoreCategories(site, outcome.items);
            ++read;
            if (arguments.print)
                PrintTree(sites::SiteLabel(site), outcome.items);
            else
                std::printf("%s: %zu categories, %zu checked\n", Utf8(sites::SiteLabel(site)).c_str(),
                    outcome.items.size(), ecshop::CheckedCategoryIds(outcome.items).size());
            continue;
        }
        ++failures;
        failureLines.push_back(label
            + (outcome.outcome == ecshop::CategoryReadOutcome::LoginFailed
                    ? ": login failed (the shop's answer is in " + ecshop::LoginFailurePagePath().string() + ")"
                    : ": logged in, but the category list page held no category table"));
    }
    std::fflush(stdout);

    int status = failures > 0 ? 1 : 0;
    if (read > 0) {
        if (!sites::SaveSites(store, list) || !store.Save()) {
            failureLines.push_back("cannot save the settings file '" + settingsPath.string() + "'");
            status = 1;
        }
    }
    for (const std::string& line : failureLines)
        std::fprintf(stderr, "kestrune-courier categories: %s\n", line.c_str());
    return status;
}

} // namespace

extern const Command kCategoriesCommand
    = {"categories", "read the category lists of chosen sites from their shops", ReadCategoriesCommand};

} // namespace kc::app
