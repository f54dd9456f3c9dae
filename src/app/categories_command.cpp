// The categories command: reads the category lists of chosen sites from their shops into the settings file.
#include "app/command_line.h"
#include "app/commands.h"
#include "app/progress_display.h"
#include "app/site_command_support.h"
#include "backends/back_ends.h"

#include "config/config_store.h"
#include "ecshop/back_end_address.h"
#include "ecshop/category_tree.h"
#include "sites/concurrent_walk.h"
#include "sites/site_list.h"
#include "text/json_writer.h"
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

const char* const kCategoriesSummary = "read the category lists of chosen sites from their shops";

const char* const kCategoriesDescription
    = "Reads the article category lists of the chosen sites from their shops' back ends (logging in as a\n"
      "run does, two tries, then up to three reads of the list) and stores each tree in the settings file\n"
      "\"Kestrune Courier.ini\" of the run directory. Categories that were checked stay checked while the\n"
      "shop still has them. A site that cannot be read keeps the tree and the checks it had.\n";

const char* const kCategoriesFooter
    = "On a terminal one status line on standard error says how far the reading is (without one, a line every\n"
      "few seconds when it takes long). The last lines on standard error name each site that could not be read\n"
      "and why.\n\n"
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
    bool quiet = false;
    bool json = false;
};

void DefineCategoriesOptions(CommandLine& line, Arguments& out)
{
    HomeOption(line, out.home);
    ScopeOptions(line, out.choice);
    line.Flag("--check-all", out.checkAll, "check every ordinary category of each tree read");
    line.Flag("--skip-read", out.skipRead, "leave out the sites whose tree holds categories already");
    line.Number(
        "--sites", "N", 1, 64, [&out](long n) { out.workers = static_cast<int>(n); },
        "read N sites at once (default 4)");
    line.Flag("--print", out.print,
        "print each site's tree: depth as indentation, [x] checked, [ ] unchecked, [#] a locked category of the "
        "shop's own kinds, then id and name");
    line.Flag("--quiet", out.quiet, "no status line and no progress lines");
    line.Flag("--json", out.json,
        "one JSON document on standard output at the end (totals, each site's result) instead of the lines");
}

void Define(CommandLine& line, Arguments& out)
{
    line.Usage("[--home DIR] [--site N ...|--checked|--all] [--check-all] [--skip-read] [--sites N] [--print] "
               "[--json]");
    line.Description(kCategoriesDescription);
    line.Footer(kCategoriesFooter);
    DefineCategoriesOptions(line, out);
}

void Describe(CommandLine& line)
{
    Define(line, line.Hold<Arguments>());
}

} // namespace

void DeclareCategoryReadOptions(CommandLine& line)
{
    DefineCategoriesOptions(line, line.Hold<Arguments>());
}

namespace {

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
    std::string reason; // a failed login's, internal text
    std::string failurePage; // where its answer was kept
};

int ReadCategoriesCommand(const std::vector<std::string>& args)
{
    CommandLine line("categories", kCategoriesSummary);
    Arguments arguments;
    Define(line, arguments);
    if (const auto status = ParseSiteCommand(line, args, arguments.choice))
        return *status;

    SettingsFile settings;
    std::string error;
    if (!OpenSettingsFile(arguments.home, settings, error, "kestrune-courier categories"))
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
        if (arguments.json)
            std::puts("{\"command\":\"categories\",\"sites\":[],\"totals\":{\"sites\":0,\"read\":0,\"failed\":0},"
                      "\"settings_saved\":false}");
        return 0;
    }

    std::optional<CommandHttp> http(std::in_place, settings.options.accessMethod);

    std::vector<SiteOutcome> outcomes(chosen.size());
    ProgressDisplay progress("categories", "kestrune-courier categories", arguments.quiet, kPlainProgressSeconds);
    progress.SetTotal(static_cast<int64_t>(chosen.size()), "个站点");
    progress.ShowFailures();
    sites::ForEachConcurrently(chosen.size(), arguments.workers, [&](size_t k) {
        const size_t index = chosen[k];
        sites::SiteConfig& site = list.sites[index];
        ecshop::CategoryRead read
            = backend::ReadSiteCategories(backends::BackEndOf(site), site, ecshop::SplitCategoryIds(site.categoryIds));
        outcomes[k].done = true;
        outcomes[k].outcome = read.outcome;
        outcomes[k].items = std::move(read.items);
        outcomes[k].reason = read.reason;
        outcomes[k].failurePage = read.failurePage;
        if (read.outcome != ecshop::CategoryReadOutcome::Read)
            progress.AddFailures();
        progress.Add();
    });
    progress.Finish();
    http.reset();

    text::JsonWriter json;
    json.BeginObject().Key("command").String("categories").Key("sites").BeginArray();

    size_t failures = 0;
    size_t read = 0;
    std::vector<std::string> failureLines;
    for (size_t k = 0; k < chosen.size(); ++k) {
        sites::SiteConfig& site = list.sites[chosen[k]];
        SiteOutcome& outcome = outcomes[k];
        const std::string label = "站点 " + std::to_string(chosen[k] + 1) + " " + Utf8(sites::SiteLabel(site));
        if (outcome.outcome == ecshop::CategoryReadOutcome::Read) {
            if (arguments.checkAll) {
                for (ecshop::CategoryItem& item : outcome.items) {
                    if (item.checkState != ecshop::kCategoryLocked)
                        item.checkState = ecshop::kCategoryChecked;
                }
            }
            ecshop::StoreCategories(site, outcome.items);
            ++read;
            if (arguments.json)
                json.BeginObject()
                    .Key("site")
                    .Number(static_cast<int64_t>(chosen[k] + 1))
                    .Key("label")
                    .String(Utf8(sites::SiteLabel(site)))
                    .Key("kind")
                    .String(std::string(backend::KindName(backends::KindOf(site))))
                    .Key("read")
                    .Bool(true)
                    .Key("categories")
                    .Number(static_cast<int64_t>(outcome.items.size()))
                    .Key("checked")
                    .Number(static_cast<int64_t>(ecshop::CheckedCategoryIds(outcome.items).size()))
                    .EndObject();
            else if (arguments.print)
                PrintTree(sites::SiteLabel(site), outcome.items);
            else
                std::printf("%s：%zu 个分类，勾选了 %zu 个\n", Utf8(sites::SiteLabel(site)).c_str(),
                    outcome.items.size(), ecshop::CheckedCategoryIds(outcome.items).size());
            continue;
        }
        ++failures;
        const std::string why = outcome.outcome == ecshop::CategoryReadOutcome::LoginFailed
            ? "登录失败：" + Utf8(outcome.reason)
                + (outcome.failurePage.empty() ? "" : "（网站的回答在 " + Utf8(outcome.failurePage) + "）")
            : "登录成功，但分类列表里没有分类";
        failureLines.push_back(label + "：" + why);
        if (arguments.json)
            json.BeginObject()
                .Key("site")
                .Number(static_cast<int64_t>(chosen[k] + 1))
                .Key("label")
                .String(Utf8(sites::SiteLabel(site)))
                .Key("kind")
                .String(std::string(backend::KindName(backends::KindOf(site))))
                .Key("read")
                .Bool(false)
                .Key("error")
                .String(why)
                .EndObject();
    }

    int status = failures > 0 ? 1 : 0;
    bool saved = false;
    if (read > 0) {
        saved = sites::SaveSites(store, list) && store.Save();
        if (!saved) {
            failureLines.push_back("cannot save the settings file '" + settingsPath.string() + "'");
            status = 1;
        }
    }
    if (arguments.json) {
        json.EndArray()
            .Key("totals")
            .BeginObject()
            .Key("sites")
            .Number(static_cast<int64_t>(chosen.size()))
            .Key("read")
            .Number(static_cast<int64_t>(read))
            .Key("failed")
            .Number(static_cast<int64_t>(failures))
            .EndObject()
            .Key("settings_saved")
            .Bool(saved)
            .EndObject();
        std::printf("%s\n", json.Text().c_str());
    }
    std::fflush(stdout);
    for (const std::string& failure : failureLines)
        std::fprintf(stderr, "kestrune-courier categories: %s\n", failure.c_str());
    return status;
}

} // namespace

extern const Command kCategoriesCommand = {"categories", kCategoriesSummary, ReadCategoriesCommand, Describe};

} // namespace kc::app
