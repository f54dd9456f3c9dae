// The batch command: the batch tool's operations over many sites at once, without the window.
#include "app/commands.h"
#include "app/site_command_support.h"

#include "config/item_list.h"
#include "ecshop/batch_operations.h"
#include "ecshop/category_tree.h"
#include "ecshop/login.h"
#include "sites/concurrent_walk.h"
#include "sites/random_between.h"
#include "sites/site_line.h"
#include "sites/site_list.h"
#include "text/literal.h"
#include "text/text_encoding.h"
#include "text/user_text.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace kc::app {

namespace {

const char* const kBatchHelp
    = "Usage: kestrune-courier batch OPERATION [--home DIR] [--site N ...|--checked|--all] [--sites N]\n"
      "                              [options of the operation]\n\n"
      "Does one of the batch tool's operations on many sites, N at once (each site logs in with a client of\n"
      "its own), and prints one summary line per site.\n\n"
      "Operations:\n"
      "  create-categories  (--from-file FILE... | --category LINE...) [--parent ID | --parent-from-name]\n"
      "                     [--mode same|different] [--count MIN-MAX] [--show-in-nav]\n"
      "                     creates categories, one \"name|keywords|description\" per line of the files or per\n"
      "                     LINE typed (both options take one or more values and may be repeated; FILE - is\n"
      "                     standard input), under parent ID (default 0), or with --parent-from-name each file's\n"
      "                     lines under the number the file is named after (12.txt: 12, a name that is no\n"
      "                     number: 0). --mode same (default) gives every site all of them; --mode different\n"
      "                     gives each site MIN to MAX of them (default 5-10), the next site going on where the\n"
      "                     previous one stopped.\n"
      "  delete-articles    --ids FROM-TO  deletes the articles with these ids, in batches of 100\n"
      "  delete-categories  --ids FROM-TO  deletes the categories with these ids, one by one\n"
      "  read-categories    [--check-all] [--skip-read]  reads each site's category tree into the settings\n"
      "                     (as the categories command)\n"
      "  import-sites       --lines FILE [--from-site N] [--allow-duplicates] [--read-categories]\n"
      "                     [--check-all]\n"
      "                     adds one site per line "
      "\"域名|用户|密码|编码|后台目录|安全码|使用HTTPS发布|文章目录|文件过滤|\n"
      "                     "
      "文件编码|更新数量|每篇间隔秒1|每篇间隔秒2|删除已更新文章|文章首行当标题|加网页段落标签|伪原创类型\";\n"
      "                     fields left empty keep the settings of site N (default: the selected site).\n"
      "                     FILE - reads standard input.\n"
      "  copy-settings      [--from-site N]  gives the chosen sites every setting of site N (default: the\n"
      "                     selected site) but the login fields and the category tree\n\n"
      "Options:\n"
      "  --home DIR     run directory (default: KESTRUNE_HOME, else as kestrune-courier --help says)\n"
      "%s"
      "  --sites N      work on N sites at once (default 4, 1 to 64)\n"
      "  --yes          do not ask before deleting or copying\n"
      "  --help         show this help\n\n"
      "Every item a shop refused or did not answer is listed under its site's line with its id or name and the\n"
      "shop's reason. Progress goes to standard error. Exit status: 0 when every site and item was done, 1 when\n"
      "some were not (a failed login, a category not created or not deleted, a batch of articles that got no\n"
      "answer, a line not imported, settings that could not be saved), 2 for unusable input.\n";

int Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrune-courier batch: %s\n", message.c_str());
    return 2;
}

// Where categories to create come from, in the order given: a file (or "-", standard input) or a typed line.
struct CategorySource {
    bool typed = false;
    std::string value; // the file name, or the line (as the command line gives it, UTF-8)
};

struct Arguments {
    std::string operation;
    std::optional<std::string> home;
    SiteChoice choice;
    int workers = 4;
    bool yes = false;
    std::vector<CategorySource> categories;
    int parent = 0;
    bool parentFromName = false;
    ecshop::CategorySpread spread = ecshop::CategorySpread::kSame;
    std::pair<long, long> count{5, 10};
    bool showInNav = false;
    std::optional<std::pair<long, long>> ids;
    bool checkAll = false;
    bool skipRead = false;
    std::optional<std::string> lines;
    std::optional<long> fromSite;
    bool allowDuplicates = false;
    bool readCategories = false;
};

const char* const kOperations[]
    = {"create-categories", "delete-articles", "delete-categories", "read-categories", "import-sites", "copy-settings"};

// The values of an option that takes one or more: the arguments after args[i] up to the next option ("-"
// alone is a value: standard input). Moves i to the last one taken; false when there is none.
bool TakeValues(const std::vector<std::string>& args, size_t& i, std::vector<std::string>& values)
{
    const size_t first = i + 1;
    while (i + 1 < args.size() && (args[i + 1] == "-" || !args[i + 1].starts_with("-")))
        values.push_back(args[++i]);
    return i >= first;
}

std::optional<int> ParseArguments(const std::vector<std::string>& args, Arguments& out)
{
    if (args.empty()) {
        // No operation is a usage error: the help goes where errors go.
        std::fprintf(stderr, kBatchHelp, kScopeHelp);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::printf(kBatchHelp, kScopeHelp);
        return 0;
    }
    out.operation = args[0];
    if (std::find(std::begin(kOperations), std::end(kOperations), out.operation) == std::end(kOperations))
        return Fail("unknown operation '" + out.operation + "' (try --help)");
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(kBatchHelp, kScopeHelp);
            return 0;
        }
        std::string error;
        if (TakeScopeOption(args, i, out.choice, error)) {
            if (!error.empty())
                return Fail(error);
            continue;
        }
        bool* flag = arg == "--yes"       ? &out.yes
            : arg == "--parent-from-name" ? &out.parentFromName
            : arg == "--show-in-nav"      ? &out.showInNav
            : arg == "--check-all"        ? &out.checkAll
            : arg == "--skip-read"        ? &out.skipRead
            : arg == "--allow-duplicates" ? &out.allowDuplicates
            : arg == "--read-categories"  ? &out.readCategories
                                          : nullptr;
        if (flag) {
            *flag = true;
            continue;
        }
        if (arg == "--from-file" || arg == "--category") {
            std::vector<std::string> values;
            if (!TakeValues(args, i, values))
                return Fail(arg
                    + (arg == "--category" ? " needs one or more category lines" : " needs one or more files")
                    + " (try --help)");
            for (std::string& value : values)
                out.categories.push_back({arg == "--category", std::move(value)});
            continue;
        }
        static const char* const kValued[]
            = {"--home", "--sites", "--parent", "--mode", "--count", "--ids", "--lines", "--from-site"};
        if (std::find_if(std::begin(kValued), std::end(kValued), [&](const char* name) { return arg == name; })
            == std::end(kValued))
            return Fail("unknown option '" + arg + "' (try --help)");
        if (i + 1 >= args.size())
            return Fail(arg + " needs a value (try --help)");
        const std::string& value = args[++i];
        if (arg == "--home") {
            if (value.empty())
                return Fail("--home needs a directory");
            out.home = value;
        } else if (arg == "--sites") {
            const auto workers = ParseWhole(value, 1, 64);
            if (!workers)
                return Fail("--sites needs a number from 1 to 64, not '" + value + "'");
            out.workers = static_cast<int>(*workers);
        } else if (arg == "--parent") {
            const auto parent = ParseWhole(value, 0, 2147483647);
            if (!parent)
                return Fail("--parent needs a category id from 0, not '" + value + "'");
            out.parent = static_cast<int>(*parent);
        } else if (arg == "--mode") {
            if (value != "same" && value != "different")
                return Fail("--mode is 'same' or 'different', not '" + value + "'");
            out.spread = value == "same" ? ecshop::CategorySpread::kSame : ecshop::CategorySpread::kDifferent;
        } else if (arg == "--count") {
            const auto count = ParseRange(value, 0, 1000000);
            if (!count)
                return Fail("--count needs MIN-MAX, two numbers from 0, not '" + value + "'");
            out.count = *count;
        } else if (arg == "--ids") {
            const auto ids = ParseRange(value, 0, 2147483647);
            if (!ids)
                return Fail("--ids needs FROM-TO, two ids from 0, not '" + value + "'");
            out.ids = *ids;
        } else if (arg == "--lines") {
            out.lines = value;
        } else {
            const auto line = ParseWhole(value, 1, 1000000000);
            if (!line)
                return Fail("--from-site needs a line number from 1, not '" + value + "'");
            out.fromSite = *line;
        }
    }
    if (std::count_if(out.categories.begin(), out.categories.end(),
            [](const CategorySource& source) { return !source.typed && source.value == "-"; })
        > 1)
        return Fail("standard input (-) can be read only once");
    return std::nullopt;
}

std::string Utf8Lines(const std::string& internal)
{
    std::string text = text::ToUtf8(internal);
    std::string out;
    out.reserve(text.size());
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')
            continue;
        out.push_back(text[k]);
    }
    return out;
}

// Asks on the terminal before destructive work; without a terminal only --yes lets it go on.
bool Confirmed(const Arguments& arguments, const std::string& question)
{
    if (arguments.yes)
        return true;
    if (!isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "kestrune-courier batch: %s Add --yes to go on without a terminal.\n", question.c_str());
        return false;
    }
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::string answer;
    std::getline(std::cin, answer);
    return answer == "y" || answer == "Y" || answer == "yes";
}

// One site's outcome in the walk: its summary line, and whether it counts as not done.
struct SiteResult {
    std::string summary;
    std::string failureBlock;
    bool failed = false;
};

// Logs into each chosen site (a copy of its record, with a client of its own), N at once, and runs work on
// those that let it in. Results come back in list order.
std::vector<SiteResult> WalkSites(SettingsFile& settings, const std::vector<size_t>& chosen, int workers,
    const std::function<SiteResult(size_t k, sites::SiteConfig& site)>& work, bool login = true)
{
    std::vector<SiteResult> results(chosen.size());
    std::atomic<size_t> finished{0};
    std::mutex progress;
    const auto start = std::chrono::steady_clock::now();
    CommandHttp http(settings.options.accessMethod);
    sites::ForEachConcurrently(chosen.size(), workers, [&](size_t k) {
        sites::SiteConfig site = settings.list.sites[chosen[k]];
        if (login && !ecshop::Login(site))
            results[k] = {ecshop::LoginFailedLine(site.domain), {}, true};
        else
            results[k] = work(k, site);
        const size_t count = ++finished;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(1) || chosen.size() > 10) {
            const std::lock_guard lock(progress);
            std::fprintf(stderr, "kestrune-courier batch: %zu of %zu sites done\n", count, chosen.size());
        }
    });
    return results;
}

int Report(const std::vector<SiteResult>& results, const std::string& tail = {})
{
    int status = 0;
    std::string failures;
    for (const SiteResult& result : results) {
        std::fputs(Utf8Lines(result.summary).c_str(), stdout);
        failures += result.failureBlock;
        status = result.failed ? 1 : status;
    }
    if (!tail.empty())
        std::fputs(Utf8Lines(tail).c_str(), stdout);
    if (!failures.empty())
        std::fputs(Utf8Lines(KC_TEXT("失败的分类：") + std::string("\r\n") + failures).c_str(), stdout);
    std::fflush(stdout);
    return status;
}

// The entries of the category sources in the order given; false with error when a file cannot be read.
bool CollectCategoryEntries(const Arguments& arguments, std::vector<ecshop::CategoryEntry>& entries, std::string& error)
{
    for (const CategorySource& source : arguments.categories) {
        std::string text;
        int parent = arguments.parent;
        if (source.typed) {
            text = text::FromUtf8(source.value);
        } else if (source.value == "-") {
            const std::string bytes(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{});
            text = text::ReadUserText(bytes);
        } else {
            std::string bytes;
            if (text::ReadRegularFile(text::FromUtf8(source.value), bytes, 64u << 20) != text::RegularFile::kRead) {
                error = "cannot read the category list '" + source.value + "'";
                return false;
            }
            text = text::ReadUserText(bytes);
            if (arguments.parentFromName)
                parent = ecshop::ParentIdOfFileName(source.value);
        }
        if (const int line = ecshop::FirstBlankCategoryLine(text); line > 0) {
            error = "line " + std::to_string(line) + " of '"
                + (source.typed ? "--category " + source.value : source.value)
                + "' has no category name (only spaces before the first |); nothing was created";
            return false;
        }
        const auto more = ecshop::CategoryEntriesFromText(text, std::to_string(parent));
        entries.insert(entries.end(), more.begin(), more.end());
    }
    return true;
}

int CreateCategories(const Arguments& arguments, SettingsFile& settings, const std::vector<size_t>& chosen)
{
    if (arguments.categories.empty())
        return Fail("create-categories needs --from-file FILE... or --category LINE... (try --help)");
    std::vector<ecshop::CategoryEntry> entries;
    std::string error;
    if (!CollectCategoryEntries(arguments, entries, error))
        return Fail(error);
    if (entries.empty())
        return Fail("the category lists hold no category");

    // The share of each site is fixed in list order before the sites run at once, so the rotation goes on
    // from site to site as it would one after the other.
    std::mt19937 random(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    size_t cursor = 0;
    std::vector<std::vector<size_t>> picks;
    for (size_t k = 0; k < chosen.size(); ++k) {
        const int n = sites::RandomBetween(
            random, static_cast<int>(arguments.count.first), static_cast<int>(arguments.count.second));
        picks.push_back(ecshop::EntriesForSite(entries.size(), arguments.spread, n, cursor));
    }
    const auto results = WalkSites(settings, chosen, arguments.workers, [&](size_t k, sites::SiteConfig& site) {
        const ecshop::CategoryCreation creation
            = ecshop::CreateCategoriesOnSite(site, entries, picks[k], arguments.showInNav, {});
        SiteResult result{ecshop::CountsLine(site.domain, creation.successes, creation.failures)
                + ecshop::FailureLines(site.domain, KC_TEXT("分类 "), creation.failed),
            {}, creation.failures > 0};
        if (!creation.failedLines.empty())
            result.failureBlock = ecshop::FailedCategoriesBlock(site.domain, creation.failedLines);
        return result;
    });
    return Report(results);
}

int DeleteArticles(const Arguments& arguments, SettingsFile& settings, const std::vector<size_t>& chosen)
{
    if (!arguments.ids)
        return Fail("delete-articles needs --ids FROM-TO (try --help)");
    const auto [from, to] = *arguments.ids;
    if (!Confirmed(arguments,
            "Delete the articles with ids " + std::to_string(from) + " to " + std::to_string(to) + " on "
                + std::to_string(chosen.size()) + " site(s)?"))
        return 2;
    const auto results = WalkSites(settings, chosen, arguments.workers, [&](size_t, sites::SiteConfig& site) {
        // The shop's answer to a batch says nothing reliable; a batch that got none is listed.
        const ecshop::ArticleDeletion deletion
            = ecshop::DeleteArticlesOnSite(site, static_cast<int>(from), static_cast<int>(to), {}, {});
        return SiteResult{ecshop::BatchesLine(site.domain, deletion.batchesSent)
                + ecshop::FailureLines(site.domain, KC_TEXT("文章ID "), deletion.failed),
            {}, !deletion.failed.empty()};
    });
    return Report(results, KC_TEXT("(每批 100 篇)") + std::string("\r\n"));
}

int DeleteCategories(const Arguments& arguments, SettingsFile& settings, const std::vector<size_t>& chosen)
{
    if (!arguments.ids)
        return Fail("delete-categories needs --ids FROM-TO (try --help)");
    const auto [from, to] = *arguments.ids;
    if (!Confirmed(arguments,
            "Delete the categories with ids " + std::to_string(from) + " to " + std::to_string(to) + " on "
                + std::to_string(chosen.size()) + " site(s)?"))
        return 2;
    const auto results = WalkSites(settings, chosen, arguments.workers, [&](size_t, sites::SiteConfig& site) {
        // A category that does not exist or still holds articles or children is not deleted: listed with the
        // shop's reason.
        const ecshop::CategoryDeletion deletion
            = ecshop::DeleteCategoriesOnSite(site, static_cast<int>(from), static_cast<int>(to), {});
        return SiteResult{ecshop::CountsLine(site.domain, deletion.successes, deletion.failures)
                + ecshop::FailureLines(site.domain, KC_TEXT("分类ID "), deletion.failed),
            {}, deletion.failures > 0};
    });
    return Report(results);
}

int SaveSettings(SettingsFile& settings)
{
    if (sites::SaveSites(settings.store, settings.list) && settings.store.Save())
        return 0;
    std::fprintf(
        stderr, "kestrune-courier batch: cannot save the settings file '%s'\n", settings.path.string().c_str());
    return 1;
}

// The site whose settings fill what a line or a copy does not give: --from-site, else the selected one.
std::optional<size_t> SourceSite(const Arguments& arguments, const SettingsFile& settings, std::string& error)
{
    if (arguments.fromSite) {
        if (static_cast<size_t>(*arguments.fromSite) > settings.list.Count()) {
            error = "there is no site " + std::to_string(*arguments.fromSite) + ": the list has "
                + std::to_string(settings.list.Count()) + " site(s)";
            return std::nullopt;
        }
        return static_cast<size_t>(*arguments.fromSite - 1);
    }
    const int selected = settings.list.selectedLine;
    if (selected >= 0 && static_cast<size_t>(selected) < settings.list.Count())
        return static_cast<size_t>(selected);
    return std::nullopt;
}

void CheckEveryOrdinaryCategory(sites::SiteConfig& site)
{
    std::vector<config::TreeItem> tree = config::SplitTreeItems(site.categoryData);
    ecshop::SetCategoryChecks(tree, ecshop::CategoryChecks::All);
    ecshop::StoreCategories(site, ecshop::CategoriesOfTree(tree));
}

int ImportSites(const Arguments& arguments, SettingsFile& settings)
{
    if (!arguments.lines)
        return Fail("import-sites needs --lines FILE (try --help)");
    std::string bytes;
    if (*arguments.lines == "-") {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (text::ReadRegularFile(text::FromUtf8(*arguments.lines), bytes, 64u << 20) != text::RegularFile::kRead) {
        return Fail("cannot read the site lines '" + *arguments.lines + "'");
    }
    const std::string text = text::ReadUserText(bytes);
    std::string error;
    const std::optional<size_t> source = SourceSite(arguments, settings, error);
    if (!error.empty())
        return Fail(error);
    const sites::SiteConfig base = source ? settings.list.sites[*source] : sites::SiteConfig{};

    std::vector<size_t> added;
    std::string failed;
    size_t start = 0;
    for (size_t pos = 0; pos <= text.size(); ++pos) {
        if (pos < text.size() && text[pos] != '\r' && text[pos] != '\n')
            continue;
        const std::string line = text.substr(start, pos - start);
        if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n')
            ++pos;
        start = pos + 1;
        if (line.empty())
            continue; // a blank line, as a file's last line break leaves one, is no site
        sites::SiteConfig site = base;
        sites::ApplySiteLine(site, line);
        site.enabled = true;
        const std::string label = sites::SiteLabel(site);
        const bool duplicate = !arguments.allowDuplicates
            && std::any_of(settings.list.lines.begin(), settings.list.lines.end(),
                [&](const sites::SiteLine& existing) { return existing.text == label; });
        if (site.domain.empty() || site.user.empty() || site.password.empty() || duplicate) {
            // The block keeps the lines as typed, to be mended and imported again; why goes beside it.
            failed += line + "\r\n";
            std::fprintf(stderr, "kestrune-courier batch: not imported: %s (%s)\n", text::ToUtf8(line).c_str(),
                duplicate ? "the list has this domain and user already; --allow-duplicates adds it anyway"
                          : "a site needs a domain, a user and a password");
            continue;
        }
        settings.list.Append(site);
        added.push_back(settings.list.Count() - 1);
    }

    std::vector<SiteResult> reads;
    if (arguments.readCategories && !added.empty()) {
        reads = WalkSites(
            settings, added, arguments.workers,
            [&](size_t k, sites::SiteConfig& site) {
                const ecshop::CategoryRead read = ecshop::ReadSiteCategories(site, {});
                // Not read: the tree copied from the source site is another shop's, and would send a run into
                // its category ids. The site keeps no category instead.
                sites::SiteConfig& imported = settings.list.sites[added[k]];
                if (read.outcome == ecshop::CategoryReadOutcome::Read) {
                    ecshop::StoreCategories(imported, read.items);
                } else {
                    ecshop::StoreCategories(imported, {});
                    imported.categorySelected = 0;
                }
                return SiteResult{{}, {}, read.outcome != ecshop::CategoryReadOutcome::Read};
            },
            /*login=*/false); // the read logs in itself
    }
    for (size_t k = 0; k < added.size(); ++k) {
        if (!reads.empty() && reads[k].failed)
            std::fprintf(stderr,
                "kestrune-courier batch: the category list of %s could not be read; it is imported without "
                "categories\n",
                text::ToUtf8(sites::SiteLabel(settings.list.sites[added[k]])).c_str());
        if (arguments.checkAll)
            CheckEveryOrdinaryCategory(settings.list.sites[added[k]]);
    }
    std::printf("%s\n",
        text::ToUtf8(KC_TEXT("导入完成：导入了 ") + std::to_string(added.size()) + KC_TEXT(" 个站点，现在总共有 ")
            + std::to_string(settings.list.Count()) + KC_TEXT(" 个站点"))
            .c_str());
    if (!failed.empty())
        std::printf("%s%s", text::ToUtf8(KC_TEXT("这是导入失败的站点信息：") + std::string("\n")).c_str(),
            Utf8Lines(failed).c_str());
    std::fflush(stdout);
    int status = failed.empty() ? 0 : 1;
    if (!added.empty())
        status = std::max(status, SaveSettings(settings));
    return status;
}

int CopySettings(const Arguments& arguments, SettingsFile& settings, const std::vector<size_t>& chosen)
{
    std::string error;
    const std::optional<size_t> source = SourceSite(arguments, settings, error);
    if (!error.empty())
        return Fail(error);
    if (!source)
        return Fail("copy-settings needs --from-site N: the list has no selected site");
    if (!Confirmed(arguments,
            "Give " + std::to_string(chosen.size()) + " site(s) the settings of site " + std::to_string(*source + 1)
                + " (login fields and category trees stay)?"))
        return 2;
    const sites::SiteConfig from = settings.list.sites[*source];
    for (size_t index : chosen)
        sites::CopySiteOptions(from, settings.list.sites[index]);
    std::printf("%s\n",
        text::ToUtf8(KC_TEXT("批量复制完成！复制到 ") + std::to_string(chosen.size()) + KC_TEXT(" 个站点")).c_str());
    std::fflush(stdout);
    return SaveSettings(settings);
}

int BatchCommand(const std::vector<std::string>& args)
{
    Arguments arguments;
    if (const auto status = ParseArguments(args, arguments))
        return *status;
    SettingsFile settings;
    std::string error;
    if (!OpenSettingsFile(arguments.home, settings, error))
        return Fail(error);

    if (arguments.operation == "read-categories") {
        // The categories command does exactly this.
        std::vector<std::string> forwarded;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] != "--yes")
                forwarded.push_back(args[i]);
        }
        for (const Command& command : Commands()) {
            if (std::string_view(command.name) == "categories")
                return command.run(forwarded);
        }
    }
    if (arguments.operation == "import-sites")
        return ImportSites(arguments, settings);

    std::vector<size_t> chosen;
    if (!ChooseSites(settings.list, arguments.choice, chosen, error))
        return Fail(error);
    if (chosen.empty()) {
        std::fputs("kestrune-courier batch: no site chosen (the list has no enabled site; try --all)\n", stderr);
        return 0;
    }
    if (arguments.operation == "create-categories")
        return CreateCategories(arguments, settings, chosen);
    if (arguments.operation == "delete-articles")
        return DeleteArticles(arguments, settings, chosen);
    if (arguments.operation == "delete-categories")
        return DeleteCategories(arguments, settings, chosen);
    return CopySettings(arguments, settings, chosen);
}

} // namespace

extern const Command kBatchCommand = {"batch",
    "the batch tool's operations (create/delete categories, delete articles, read categories, import sites, "
    "copy settings)",
    BatchCommand};

} // namespace kc::app
