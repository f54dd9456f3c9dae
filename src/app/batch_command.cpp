// The batch command: the batch tool's operations over many sites at once, without the window.
#include "app/command_line.h"
#include "app/commands.h"
#include "app/progress_display.h"
#include "app/site_command_support.h"
#include "backends/back_ends.h"

#include "config/item_list.h"
#include "ecshop/batch_operations.h"
#include "ecshop/category_tree.h"
#include "sites/concurrent_walk.h"
#include "sites/random_between.h"
#include "sites/site_line.h"
#include "sites/site_list.h"
#include "text/json_writer.h"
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

// The one-line summary used both for the command table entry and for the command line's own
// header.
const char* const kBatchSummary = "the batch tool's operations (create/delete categories, delete articles, read "
                                  "categories, import sites, copy settings)";

const char* const kBatchDescription
    = "Does one of the batch tool's operations on many sites, N at once (each site logs in with a client of\n"
      "its own), and prints one summary line per site.\n";

const char* const kBatchFooter
    = "Every item a shop refused or did not answer is listed under its site's line with its id or name and the\n"
      "shop's reason. On a terminal one status line on standard error says how far the work is (without one, a\n"
      "line every few seconds when it takes long). Exit status: 0 when every site and item was done, 1 when\n"
      "some were not (a failed login, a category not created or not deleted, a batch of articles that got no\n"
      "answer, a line not imported, settings that could not be saved), 2 for unusable input.\n";

// Prints the message under the command's prefix and returns 2, the exit status the footer gives
// for unusable input.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrune-courier batch: %s\n", message.c_str());
    return 2;
}

// Where categories to create come from, in the order given: a file (or "-", standard input) or a typed line.
struct CategorySource {
    // True when value is a line typed with --category, false when it names a file from
    // --from-file.
    bool typed = false;
    std::string value; // the file name, or the line (as the command line gives it, UTF-8)
};

// One set of fields filled by the option handlers of every operation; each operation reads only
// its own fields, and the rest keep their defaults (4 sites at once, a count of 5 to 10).
struct Arguments {
    std::string operation;
    std::optional<std::string> home;
    SiteChoice choice;
    int workers = 4;
    bool yes = false;
    bool quiet = false;
    bool json = false;
    std::vector<CategorySource> categories;
    int parent = 0;
    bool parentFromName = false;
    ecshop::CategorySpread spread = ecshop::CategorySpread::kSame;
    // How many entries each site gets, drawn between first and second; only meaningful with the
    // different spread.
    std::pair<long, long> count{5, 10};
    bool showInNav = false;
    // Left empty until --ids parses, so the delete operations can tell that it was not given.
    std::optional<std::pair<long, long>> ids;
    bool checkAll = false;
    bool skipRead = false;
    std::optional<std::string> lines;
    // A 1-based site number, as the user types it.
    std::optional<long> fromSite;
    bool allowDuplicates = false;
    bool readCategories = false;
    bool forGood = false;
};

// What a text gives as "A-B" (or "A", meaning A-A) of whole numbers from low to high: empty text, or what is
// wrong with it.
std::string RangeProblem(
    const std::string& text, long low, long high, std::optional<std::pair<long, long>>& out, bool countingDown = false)
{
    // The search starts at position 1 so a leading '-' is not taken as the separator. Both parts
    // are checked as whole numbers; without a dash, the second part checked is "0". For example,
    // "3-7" checks "3" and "7", and "5" checks "5" and "0", which the callers' low bound of 0
    // allows.
    const size_t dash = text.find('-', 1);
    for (const std::string& part :
        {text.substr(0, dash), dash == std::string::npos ? std::string("0") : text.substr(dash + 1)}) {
        const std::string problem = WholeNumberProblem(part, low, high);
        if (!problem.empty())
            return "'" + text + "' is not a range FROM-TO of numbers from " + std::to_string(low) + " to "
                + std::to_string(high);
    }
    out = ParseRange(text, low, high);
    // A count "9-1" names no number at all: more likely a slip than the same range the other way round. Ids
    // may run down ("9-1" deletes 9 first: children before their parents).
    if (out && out->first > out->second && !countingDown) {
        // The parsed range is kept before out is reset, so the message can still quote both
        // numbers.
        const auto given = out;
        out.reset();
        return "'" + text + "' is not a range FROM-TO: " + std::to_string(given->first) + " is larger than "
            + std::to_string(given->second);
    }
    return {};
}

// The options every operation has.
void CommonOptions(CommandLine& line, Arguments& out)
{
    // Every operation registers these same options, writing into the one shared Arguments.
    HomeOption(line, out.home);
    ScopeOptions(line, out.choice);
    // N is limited to 1 through 64 and becomes the number of sites worked on at once.
    line.Number(
        "--sites", "N", 1, 64, [&out](long n) { out.workers = static_cast<int>(n); },
        "work on N sites at once (default 4)");
    line.Flag("--yes", out.yes, "do not ask before deleting or copying");
    line.Flag("--quiet", out.quiet, "no status line and no progress lines");
    line.Flag("--json", out.json,
        "one JSON document on standard output at the end (totals, each site's result and failed items) instead "
        "of the lines");
}

// Registers each operation as a sub command of line, all writing into the same out, so one parse
// fills whatever the chosen operation needs.
void Define(CommandLine& line, Arguments& out)
{
    line.Usage("OPERATION [--home DIR] [--site N ...|--checked|--all] [--sites N] [--yes] [--json]\n"
               "[options of the operation]");
    line.Description(kBatchDescription);
    line.Footer(kBatchFooter);

    CommandLine& create = line.Operation("create-categories",
        "creates categories from \"name|keywords|description\" lines of files or typed, on every chosen site");
    create.Usage("(--from-file FILE... | --category LINE...) [--parent ID | --parent-from-name]\n"
                 "[--mode same|different] [--count MIN-MAX] [--show-in-nav] [OPTIONS]");
    create.Description(
        "Creates categories, one \"name|keywords|description\" per line of the files or per LINE typed (both\n"
        "options take one or more values and may be repeated; FILE - is standard input), under parent ID\n"
        "(default 0), or with --parent-from-name each file's lines under the number the file is named after\n"
        "(12.txt: 12, a name that is no number: 0). --mode same (default) gives every site all of them;\n"
        "--mode different gives each site MIN to MAX of them (default 5-10), the next site going on where the\n"
        "previous one stopped. A line whose name is only blanks is refused before any request.\n");
    create.Footer(kBatchFooter);
    // Makes the handler for one source option. Both options append to the one list, so sources
    // keep the order typed across --from-file and --category. A second file "-" is refused,
    // because standard input can be read only once; a typed line "-" is allowed.
    const auto source = [&out](bool typed) {
        return [&out, typed](const std::string& value) -> std::string {
            if (!typed && value == "-"
                && std::any_of(out.categories.begin(), out.categories.end(),
                    [](const CategorySource& s) { return !s.typed && s.value == "-"; }))
                return "standard input (-) can be read only once";
            out.categories.push_back({typed, value});
            return {};
        };
    };
    create.Values("--from-file", "FILE", ValueKind::kFile, source(false),
        "category lines from these files (- is standard input)");
    create.Values("--category", "LINE", ValueKind::kText, source(true), "category lines typed");
    create.Number(
        "--parent", "ID", 0, 2147483647, [&out](long n) { out.parent = static_cast<int>(n); },
        "the parent category of the new ones (default 0: top level)");
    create.Flag("--parent-from-name", out.parentFromName, "each file's lines under the number the file is named after");
    create.Choice(
        "--mode", {"same", "different"},
        [&out](const std::string& mode) {
            out.spread = mode == "same" ? ecshop::CategorySpread::kSame : ecshop::CategorySpread::kDifferent;
        },
        "every site all of the lines (same), or each its own share (different)");
    // A count from 0 to 1000000; out.count changes only when the text parses, and a reversed count
    // such as "9-1" is refused.
    create.Value(
        "--count", "MIN-MAX", ValueKind::kText,
        [&out](const std::string& text) {
            std::optional<std::pair<long, long>> range;
            std::string problem = RangeProblem(text, 0, 1000000, range);
            if (range)
                out.count = *range;
            return problem;
        },
        "with --mode different: how many each site gets (default 5-10)");
    create.Flag("--show-in-nav", out.showInNav, "show the new categories in the shop's navigation bar");
    CommonOptions(create, out);

    // Shared by both delete operations: ids from 0 to 2147483647, with FROM above TO allowed so
    // deletion can count down.
    const auto ids = [&out](const std::string& text) { return RangeProblem(text, 0, 2147483647, out.ids, true); };
    CommandLine& articles
        = line.Operation("delete-articles", "deletes the articles with ids FROM to TO, in batches of 100");
    articles.Usage("--ids FROM-TO [OPTIONS]");
    articles.Description("Deletes the articles with ids FROM to TO on every chosen site, in batches of 100; the stop "
                         "(Ctrl-C) is tested before each id.\n");
    articles.Footer(kBatchFooter);
    articles.Value(
        "--ids", "FROM-TO", ValueKind::kText, ids, "the article ids (both included); FROM above TO counts down");
    articles.Flag("--for-good", out.forGood,
        "a WordPress site deletes its posts for good instead of moving them to its trash (an EcShop shop has no "
        "trash)");
    CommonOptions(articles, out);

    CommandLine& categories
        = line.Operation("delete-categories", "deletes the categories with ids FROM to TO, one by one");
    categories.Usage("--ids FROM-TO [OPTIONS]");
    categories.Description(
        "Deletes the categories with ids FROM to TO on every chosen site, one by one; a category "
        "that still holds articles or children is not deleted, and listed with the shop's reason.\n");
    categories.Footer(kBatchFooter);
    categories.Value("--ids", "FROM-TO", ValueKind::kText, ids,
        "the category ids (both included); FROM above TO counts down, children before their parents");
    CommonOptions(categories, out);

    CommandLine& read = line.Operation("read-categories",
        "reads each site's category tree into the settings (as the "
        "categories command)");
    read.Usage("[--check-all] [--skip-read] [--print] [OPTIONS]");
    read.Description("Reads each chosen site's category tree into the settings file, as 'kestrune-courier "
                     "categories' does.\n");
    DeclareCategoryReadOptions(read);
    // --yes is only accepted here; BatchCommand drops it before handing the arguments to the
    // categories command.
    read.Flag("--yes", out.yes, "accepted, as by every operation; nothing is asked");

    CommandLine& import = line.Operation("import-sites", "adds one site per line of a file");
    import.Usage("--lines FILE [--from-site N] [--allow-duplicates] [--read-categories] [--check-all] [OPTIONS]");
    import.Description(
        "Adds one site per line "
        "\"域名|用户|密码|编码|后台目录|安全码|使用HTTPS发布|文章目录|文件过滤|文件编码|更新数量|"
        "每篇间隔秒1|每篇间隔秒2|删除已更新文章|文章首行当标题|加网页段落标签|伪原创类型[|后台类型]\"; fields left "
        "empty "
        "keep the settings of site N (default: the selected site); the optional last field is the site's kind (0 or "
        "ecshop, 1 or wordpress; without it an EcShop site). FILE - reads standard input.\n");
    import.Footer(kBatchFooter);
    import.Text("--lines", "FILE", ValueKind::kFile, out.lines, "the site lines (- is standard input)");
    import.Number(
        "--from-site", "N", 1, 1000000000, [&out](long n) { out.fromSite = n;
},
        "the site whose settings fill the empty fields (default: the selected site)");
import.Flag("--allow-duplicates", out.allowDuplicates, "add a site whose domain and user the list has already");
import.Flag("--read-categories", out.readCategories, "read each new site's category tree");
import.Flag("--check-all", out.checkAll, "check every ordinary category of the new sites' trees");
// The import operation also takes the common options, --sites among them, which set how many new
// sites read their categories at once.
CommonOptions(import, out);

CommandLine& copy = line.Operation("copy-settings",
    "gives the chosen sites every setting of site N but the login "
    "fields and the category tree");
copy.Usage("[--from-site N] [OPTIONS]");
copy.Description("Gives the chosen sites every setting of site N (default: the selected site) but the login fields "
                 "and the category tree.\n");
copy.Footer(kBatchFooter);
// The source site for copy-settings, 1-based; SourceSite checks it against the list size.
copy.Number(
    "--from-site", "N", 1, 1000000000, [&out](long n) { out.fromSite = n; }, "the site to copy from");
CommonOptions(copy, out);
} // namespace

// Gives the command line an Arguments of its own to hold, so the help text can be built without a
// caller's struct.
void Describe(CommandLine& line)
{
    Define(line, line.Hold<Arguments>());
}

// Converts internal text to UTF-8 and drops the '\r' of each CRLF pair, so "a\r\nb" becomes
// "a\nb"; a '\r' not followed by '\n' is kept.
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
    // Without a terminal nothing can be asked, so the answer is no and the callers end with status
    // 2.
    if (!isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "kestrune-courier batch: %s Add --yes to go on without a terminal.\n", question.c_str());
        return false;
    }
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::string answer;
    std::getline(std::cin, answer);
    // Only "y", "Y" and "yes" go on; an empty line, or anything else, is no.
    return answer == "y" || answer == "Y" || answer == "yes";
}

// One site's outcome in the walk: its summary line, and whether it counts as not done; for --json also its
// counts and the items not done.
struct SiteResult {
    // SiteResult{summary, block, failed} builds a result with its counts at zero and no failures;
    // callers fill those in afterwards.
    SiteResult() = default;
    SiteResult(std::string summaryLines, std::string block, bool notDone)
        : summary(std::move(summaryLines))
        , failureBlock(std::move(block))
        , failed(notDone)
    {
    }
    std::string summary;
    // Lines that Report gathers from every site under one heading after all the summary lines.
    std::string failureBlock;
    // Any site with failed set makes the exit status 1.
    bool failed = false;
    bool loginFailed = false;
    int64_t done = 0; // categories created or deleted, batches of articles sent
    int64_t notDone = 0;
    std::vector<ecshop::BatchFailure> failures;
};

// Logs into each chosen site (a copy of its record, with a client of its own), N at once, and runs work on
// those that let it in. Results come back in list order. The status line counts the sites, unless the work
// counts finer units itself.
std::vector<SiteResult> WalkSites(SettingsFile& settings, const std::vector<size_t>& chosen, int workers,
    ProgressDisplay& progress, const std::function<SiteResult(size_t k, sites::SiteConfig& site)>& work,
    bool login = true, bool unitsAreSites = true)
{
    // One slot per chosen site, made before the walk; worker k writes only slot k, so results keep
    // list order without a lock.
    std::vector<SiteResult> results(chosen.size());
    // When the work counts finer units, the caller has already set that total, and the sites are
    // counted separately through SetSites and AddSiteDone.
    if (unitsAreSites)
        progress.SetTotal(static_cast<int64_t>(chosen.size()), "个站点");
    else
        progress.SetSites(0, static_cast<int64_t>(chosen.size()));
    progress.ShowFailures();
    CommandHttp http(settings.options.accessMethod);
    sites::ForEachConcurrently(chosen.size(), workers, [&](size_t k) {
        // Work gets a copy of the site's record, so a login or work that changes it does not
        // change settings.list; import-sites writes its results back through its own index.
        sites::SiteConfig site = settings.list.sites[chosen[k]];
        // With login false, work logs in by itself, as the category read does for imported sites.
        if (login && !backends::BackEndOf(site).Login(site).ok) {
            // A site that refuses the login gets a failed result with its login line, and work is
            // never called for it.
            results[k] = {ecshop::LoginFailedLine(site.domain), {}, true};
            results[k].loginFailed = true;
            progress.AddFailures();
        } else {
            results[k] = work(k, site);
        }
        if (unitsAreSites)
            progress.Add();
        else
            progress.AddSiteDone();
    });
    progress.Finish();
    return results;
}

// The sites' lines (or with json the document) on standard output; the exit status.
int Report(const Arguments& arguments, const SettingsFile& settings, const std::vector<size_t>& chosen,
    const std::vector<SiteResult>& results, const char* unit, const std::string& tail = {})
{
    // Status is 1 if any site failed, else 0; the JSON and text outputs return the same status.
    int status = 0;
    for (const SiteResult& result : results)
        status = result.failed ? 1 : status;
    if (arguments.json) {
        text::JsonWriter json;
        json.BeginObject();
        json.Key("command").String("batch " + arguments.operation);
        json.Key("unit").String(unit);
        json.Key("sites").BeginArray();
        int64_t done = 0;
        int64_t notDone = 0;
        int64_t loginFailures = 0;
        for (size_t k = 0; k < results.size(); ++k) {
            const SiteResult& result = results[k];
            const sites::SiteConfig& site = settings.list.sites[chosen[k]];
            done += result.done;
            notDone += result.notDone;
            loginFailures += result.loginFailed ? 1 : 0;
            json.BeginObject();
            // Sites are numbered from 1 by their place in the whole list, not by their place among
            // the chosen ones.
            json.Key("site").Number(static_cast<int64_t>(chosen[k] + 1));
            json.Key("domain").String(text::ToUtf8(site.domain));
            json.Key("kind").String(std::string(backend::KindName(backends::KindOf(site))));
            json.Key("user").String(text::ToUtf8(site.user));
            json.Key("login").Bool(!result.loginFailed);
            json.Key("done").Number(result.done);
            json.Key("failed").Number(result.notDone);
            json.Key("failures").BeginArray();
            for (const ecshop::BatchFailure& failure : result.failures)
                json.BeginObject()
                    .Key("item")
                    .String(text::ToUtf8(failure.item))
                    .Key("reason")
                    .String(text::ToUtf8(failure.reason))
                    .EndObject();
            json.EndArray();
            json.EndObject();
        }
        json.EndArray();
        json.Key("totals")
            .BeginObject()
            .Key("sites")
            .Number(static_cast<int64_t>(results.size()))
            .Key("login_failures")
            .Number(loginFailures)
            .Key("done")
            .Number(done)
            .Key("failed")
            .Number(notDone)
            .EndObject();
        json.EndObject();
        std::printf("%s\n", json.Text().c_str());
        std::fflush(stdout);
        return status;
    }
    // The text form prints every site's summary in list order, then the tail, then all failure
    // blocks together under one heading.
    std::string failures;
    for (const SiteResult& result : results) {
        std::fputs(Utf8Lines(result.summary).c_str(), stdout);
        failures += result.failureBlock;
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
    // Every source starts with the --parent id. Only a real file can take its parent from its name
    // with --parent-from-name; typed lines and standard input always keep --parent.
    for (const CategorySource& source : arguments.categories) {
        std::string text;
        int parent = arguments.parent;
        if (source.typed) {
            text = text::FromUtf8(source.value);
        } else if (source.value == "-") {
            // Standard input is read to its end in one go, which is why the parser refuses a
            // second "-".
            const std::string bytes(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{});
            text = text::ReadUserText(bytes);
        } else {
            std::string bytes;
            if (text::ReadRegularFile(text::FromUtf8(source.value), bytes, 64u << 20) != text::RegularFile::kRead) {
                error = "cannot read the category list '" + source.value + "'";
                return false;
            }
            text = text::ReadUserText(bytes);
            // A file named like "12.txt" gives parent 12, and a name that is no number gives 0, as
            // the help text says.
            if (arguments.parentFromName)
                parent = ecshop::ParentIdOfFileName(source.value);
        }
        // One blank name in any source stops the whole command before a single request, so no site
        // gets only part of the categories.
        if (const int line = ecshop::FirstBlankCategoryLine(text); line > 0) {
            error = "line " + std::to_string(line) + " of '"
                + (source.typed ? "--category " + source.value : source.value)
                + "' has no category name (only spaces before the first |); nothing was created";
            return false;
        }
        // The parent is handed on as text, and the entries of this source are appended after those
        // of earlier sources.
        const auto more = ecshop::CategoryEntriesFromText(text, std::to_string(parent));
        entries.insert(entries.end(), more.begin(), more.end());
    }
    return true;
}

int CreateCategories(const Arguments& arguments, SettingsFile& settings, const std::vector<size_t>& chosen)
{
    // Nothing to create is unusable input, status 2, before any site is contacted.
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
    // The cursor carries over from one site's pick to the next, so with the different spread a
    // site starts where the one before it stopped.
    size_t cursor = 0;
    std::vector<std::vector<size_t>> picks;
    for (size_t k = 0; k < chosen.size(); ++k) {
        const int n = sites::RandomBetween(
            random, static_cast<int>(arguments.count.first), static_cast<int>(arguments.count.second));
        picks.push_back(ecshop::EntriesForSite(entries.size(), arguments.spread, n, cursor));
    }
    // The status line counts categories to create over all sites, so WalkSites is told that its
    // units are not sites.
    int64_t total = 0;
    for (const std::vector<size_t>& pick : picks)
        total += static_cast<int64_t>(pick.size());
    ProgressDisplay progress(
        "batch create-categories", "kestrune-courier batch", arguments.quiet, kPlainProgressSeconds);
    progress.SetTotal(total, "个分类");
    const auto results = WalkSites(
        settings, chosen, arguments.workers, progress,
        [&](size_t k, sites::SiteConfig& site) {
            const ecshop::CategoryCreation creation = backends::BackEndOf(site).CreateCategories(site, entries,
                picks[k], arguments.showInNav, [&](const std::string& name, const ecshop::CategoryCreation&) {
                    if (!name.empty())
                        progress.Add();
                    return true;
                });
            progress.AddFailures(creation.failures);
            // The summary line gives the counts, followed by one line per failed item; any failure
            // marks the site as not done.
            SiteResult result{ecshop::CountsLine(site.domain, creation.successes, creation.failures)
                    + ecshop::FailureLines(site.domain, KC_TEXT("分类 "), creation.failed),
                {}, creation.failures > 0};
            if (!creation.failedLines.empty())
                result.failureBlock = ecshop::FailedCategoriesBlock(site.domain, creation.failedLines);
            result.done = creation.successes;
            result.notDone = creation.failures;
            result.failures = creation.failed;
            return result;
        },
        true, false);
    return Report(arguments, settings, chosen, results, "categories");
}

int DeleteArticles(const Arguments& arguments, SettingsFile& settings, const std::vector<size_t>& chosen)
{
    // Missing --ids is unusable input, status 2, before any site is asked about.
    if (!arguments.ids)
        return Fail("delete-articles needs --ids FROM-TO (try --help)");
    const auto [from, to] = *arguments.ids;
    // A declined or unaskable confirmation ends with status 2 and nothing deleted.
    if (!Confirmed(arguments,
            "Delete the articles with ids " + std::to_string(from) + " to " + std::to_string(to) + " on "
                + std::to_string(chosen.size()) + " site(s)?"))
        return 2;
    ProgressDisplay progress("batch delete-articles", "kestrune-courier batch", arguments.quiet, kPlainProgressSeconds);
    // Each site has |TO - FROM| + 1 ids to test, so "9-1" on 3 sites gives a total of 9 × 3 = 27.
    progress.SetTotal((std::max(from, to) - std::min(from, to) + 1) * static_cast<int64_t>(chosen.size()), "个 ID");
    const auto results = WalkSites(
        settings, chosen, arguments.workers, progress,
        [&](size_t, sites::SiteConfig& site) {
            // The shop's answer to a batch says nothing reliable; a batch that got none is listed.
            const backend::ArticleDeletion deletion = backends::BackEndOf(site).DeleteArticles(site,
                static_cast<int>(from), static_cast<int>(to), arguments.forGood,
                [&progress] {
                    // The status line moves one id at a time; returning true lets deletion go on.
                    progress.Add();
                    return true;
                },
                {});
            progress.AddFailures(static_cast<int64_t>(deletion.failed.size()));
            SiteResult result{ecshop::BatchesLine(site.domain, deletion.batchesSent)
                    + ecshop::FailureLines(site.domain, KC_TEXT("文章ID "), deletion.failed),
                {}, !deletion.failed.empty()};
            // Done counts batches sent, not articles, which is why Report names the unit "batches"
            // and adds the line about the batch size.
            result.done = deletion.batchesSent;
            result.notDone = static_cast<int64_t>(deletion.failed.size());
            result.failures = deletion.failed;
            return result;
        },
        true, false);
    return Report(arguments, settings, chosen, results, "batches", KC_TEXT("(每批 100 篇)") + std::string("\r\n"));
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
    ProgressDisplay progress(
        "batch delete-categories", "kestrune-courier batch", arguments.quiet, kPlainProgressSeconds);
    progress.SetTotal((std::max(from, to) - std::min(from, to) + 1) * static_cast<int64_t>(chosen.size()), "个 ID");
    const auto results = WalkSites(
        settings, chosen, arguments.workers, progress,
        [&](size_t, sites::SiteConfig& site) {
            // A category that does not exist or still holds articles or children is not deleted: listed with the
            // shop's reason.
            int64_t seen = 0;
            const ecshop::CategoryDeletion deletion = backends::BackEndOf(site).DeleteCategories(
                site, static_cast<int>(from), static_cast<int>(to), [&](const ecshop::CategoryDeletion& sofar) {
                    // The callback reports running totals, so only the growth since the last call
                    // is added; totals of 3 and then 5 add 3 and then 2.
                    const int64_t now = sofar.successes + sofar.failures;
                    progress.Add(now - seen);
                    seen = now;
                    return true;
                });
            progress.AddFailures(deletion.failures);
            SiteResult result{ecshop::CountsLine(site.domain, deletion.successes, deletion.failures)
                    + ecshop::FailureLines(site.domain, KC_TEXT("分类ID "), deletion.failed),
                {}, deletion.failures > 0};
            result.done = deletion.successes;
            result.notDone = deletion.failures;
            result.failures = deletion.failed;
            return result;
        },
        true, false);
    return Report(arguments, settings, chosen, results, "categories");
}

// Puts the list into the store, then writes the store; both must succeed. A failure returns 1 with
// the file's path on standard error.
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
    // The 1-based --from-site must not exceed the list size; the parser's minimum of 1 keeps it
    // above 0, and the returned index is 0-based.
    if (arguments.fromSite) {
        if (static_cast<size_t>(*arguments.fromSite) > settings.list.Count()) {
            error = "there is no site " + std::to_string(*arguments.fromSite) + ": the list has "
                + std::to_string(settings.list.Count()) + " site(s)";
            return std::nullopt;
        }
        return static_cast<size_t>(*arguments.fromSite - 1);
    }
    // Without --from-site, the selected line is used if it lies within the list; otherwise there
    // is no source, and error stays empty.
    const int selected = settings.list.selectedLine;
    if (selected >= 0 && static_cast<size_t>(selected) < settings.list.Count())
        return static_cast<size_t>(selected);
    return std::nullopt;
}

// Splits the site's stored category tree, checks every ordinary category in it, and stores the
// tree back.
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
        // Standard input is read whole; a file is read through ReadRegularFile, and failure to
        // read it is unusable input.
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (text::ReadRegularFile(text::FromUtf8(*arguments.lines), bytes, 64u << 20) != text::RegularFile::kRead) {
        return Fail("cannot read the site lines '" + *arguments.lines + "'");
    }
    const std::string text = text::ReadUserText(bytes);
    std::string error;
    const std::optional<size_t> source = SourceSite(arguments, settings, error);
    if (!error.empty())
        return Fail(error);
    // Without a source site, empty fields of a line fall back to a default SiteConfig.
    const sites::SiteConfig base = source ? settings.list.sites[*source] : sites::SiteConfig{};

    std::vector<size_t> added;
    std::string failed;
    std::vector<std::string> notImported;
    size_t start = 0;
    // The scan walks to pos == size, so a last line without a line break is still taken. A CRLF
    // pair ends one line, and a lone CR or LF ends a line too; for example, "a\r\nb" gives "a" and
    // "b".
    for (size_t pos = 0; pos <= text.size(); ++pos) {
        if (pos < text.size() && text[pos] != '\r' && text[pos] != '\n')
            continue;
        const std::string line = text.substr(start, pos - start);
        if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n')
            ++pos;
        start = pos + 1;
        if (line.empty())
            continue; // a blank line, as a file's last line break leaves one, is no site
        // Each line starts from a copy of the source site, so only the fields the line gives
        // replace its settings.
        sites::SiteConfig site = base;
        sites::ApplySiteLine(site, line);
        site.enabled = true;
        const std::string label = sites::SiteLabel(site);
        // A line counts as a duplicate when its site's label equals the text of a line already in
        // the list, unless --allow-duplicates is given.
        const bool duplicate = !arguments.allowDuplicates
            && std::any_of(settings.list.lines.begin(), settings.list.lines.end(),
                [&](const sites::SiteLine& existing) { return existing.text == label; });
        // A line without domain, user or password, or a duplicate, is kept in failed exactly as
        // typed and reported on standard error, and the remaining lines go on.
        if (site.domain.empty() || site.user.empty() || site.password.empty() || duplicate) {
            // The block keeps the lines as typed, to be mended and imported again; why goes beside it.
            failed += line + "\r\n";
            notImported.push_back(line);
            std::fprintf(stderr, "kestrune-courier batch: 没有导入：%s（%s）\n", text::ToUtf8(line).c_str(),
                duplicate ? "列表里已有这个域名和用户；加 --allow-duplicates 仍然导入" : "站点需要域名、用户和密码");
            continue;
        }
        settings.list.Append(site);
        // The index of the new site, used later to read its categories, check them and report it.
        added.push_back(settings.list.Count() - 1);
    }

    std::vector<SiteResult> reads;
    if (arguments.readCategories && !added.empty()) {
        ProgressDisplay progress(
            "batch import-sites", "kestrune-courier batch", arguments.quiet, kPlainProgressSeconds);
        // The read logs in by itself, so WalkSites skips its login step for these sites.
        reads = WalkSites(
            settings, added, arguments.workers, progress,
            [&](size_t k, sites::SiteConfig& site) {
                const ecshop::CategoryRead read = backend::ReadSiteCategories(backends::BackEndOf(site), site, {});
                // Not read: the tree copied from the source site is another shop's, and would send a run into
                // its category ids. The site keeps no category instead.
                sites::SiteConfig& imported = settings.list.sites[added[k]];
                if (read.outcome == ecshop::CategoryReadOutcome::Read) {
                    ecshop::StoreCategories(imported, read.items);
                } else {
                    ecshop::StoreCategories(imported, {});
                    imported.categorySelected = 0;
                }
                // The site counts as failed only when its tree was not read; the message for that
                // comes after the walk.
                return SiteResult{{}, {}, read.outcome != ecshop::CategoryReadOutcome::Read};
            },
            /*login=*/false); // the read logs in itself
    }
    for (size_t k = 0; k < added.size(); ++k) {
        if (!reads.empty() && reads[k].failed)
            std::fprintf(stderr, "kestrune-courier batch: %s 的分类列表没能读取，导入时没有分类\n",
                text::ToUtf8(sites::SiteLabel(settings.list.sites[added[k]])).c_str());
        // Checking every category runs after the read, on the read tree or on the empty one a
        // failed read left.
        if (arguments.checkAll)
            CheckEveryOrdinaryCategory(settings.list.sites[added[k]]);
    }
    if (!arguments.json) {
        std::printf("%s\n",
            text::ToUtf8(KC_TEXT("导入完成：导入了 ") + std::to_string(added.size()) + KC_TEXT(" 个站点，现在总共有 ")
                + std::to_string(settings.list.Count()) + KC_TEXT(" 个站点"))
                .c_str());
        if (!failed.empty())
            std::printf("%s%s", text::ToUtf8(KC_TEXT("这是导入失败的站点信息：") + std::string("\n")).c_str(),
                Utf8Lines(failed).c_str());
    }
    std::fflush(stdout);
    // Status is 1 when any line was not imported; a save that fails raises it to 1. The file is
    // saved only when a site was added.
    int status = failed.empty() ? 0 : 1;
    bool saved = false;
    if (!added.empty()) {
        const int saving = SaveSettings(settings);
        saved = saving == 0;
        status = std::max(status, saving);
    }
    if (arguments.json) {
        text::JsonWriter json;
        json.BeginObject().Key("command").String("batch import-sites").Key("imported").BeginArray();
        for (size_t k = 0; k < added.size(); ++k) {
            const sites::SiteConfig& site = settings.list.sites[added[k]];
            json.BeginObject()
                .Key("site")
                .Number(static_cast<int64_t>(added[k] + 1))
                .Key("domain")
                .String(text::ToUtf8(site.domain))
                .Key("kind")
                .String(std::string(backend::KindName(backends::KindOf(site))))
                .Key("user")
                .String(text::ToUtf8(site.user))
                .Key("categories_read")
                .Bool(arguments.readCategories && !reads.empty() && !reads[k].failed)
                .EndObject();
        }
        json.EndArray().Key("not_imported").BeginArray();
        for (const std::string& line : notImported)
            json.String(text::ToUtf8(line));
        json.EndArray()
            .Key("totals")
            .BeginObject()
            .Key("imported")
            .Number(static_cast<int64_t>(added.size()))
            .Key("not_imported")
            .Number(static_cast<int64_t>(notImported.size()))
            .Key("sites_now")
            .Number(static_cast<int64_t>(settings.list.Count()))
            .EndObject()
            .Key("settings_saved")
            .Bool(saved)
            .EndObject();
        std::printf("%s\n", json.Text().c_str());
        std::fflush(stdout);
    }
    return status;
}

int CopySettings(const Arguments& arguments, SettingsFile& settings, const std::vector<size_t>& chosen)
{
    std::string error;
    const std::optional<size_t> source = SourceSite(arguments, settings, error);
    if (!error.empty())
        return Fail(error);
    // Without --from-site and without a selected site there is nothing to copy from, which is
    // unusable input.
    if (!source)
        return Fail("copy-settings needs --from-site N: the list has no selected site");
    if (!Confirmed(arguments,
            "Give " + std::to_string(chosen.size()) + " site(s) the settings of site " + std::to_string(*source + 1)
                + " (login fields and category trees stay)?"))
        return 2;
    // The source is copied before the loop, so every chosen site gets the same values even when
    // the source site is among them.
    const sites::SiteConfig from = settings.list.sites[*source];
    for (size_t index : chosen)
        sites::CopySiteOptions(from, settings.list.sites[index]);
    const int status = SaveSettings(settings);
    if (arguments.json)
        std::printf("{\"command\":\"batch copy-settings\",\"from_site\":%zu,\"copied_to\":%zu,\"settings_saved\":%s}\n",
            *source + 1, chosen.size(), status == 0 ? "true" : "false");
    else
        std::printf("%s\n",
            text::ToUtf8(KC_TEXT("批量复制完成！复制到 ") + std::to_string(chosen.size()) + KC_TEXT(" 个站点"))
                .c_str());
    std::fflush(stdout);
    // The exit status is that of saving: 0, or 1 when the settings could not be saved.
    return status;
}

int BatchCommand(const std::vector<std::string>& args)
{
    CommandLine line("batch", kBatchSummary);
    Arguments arguments;
    Define(line, arguments);
    // A status from the parse (help, or an input error) ends the command there.
    if (const auto status = ParseSiteCommand(line, args, arguments.choice))
        return *status;
    arguments.operation = line.ChosenOperation()->Name();
    if (arguments.operation == "read-categories") {
        // The categories command does exactly this, with its own options (--home among them): nothing of the
        // run directory is opened here first.
        std::vector<std::string> forwarded;
        // Forwards everything after the operation name except --yes, which the categories command
        // does not take.
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] != "--yes")
                forwarded.push_back(args[i]);
        }
        for (const Command& command : Commands()) {
            if (std::string_view(command.name) == "categories")
                return command.run(forwarded);
        }
    }
    SettingsFile settings;
    std::string error;
    // The operations that change the settings hold the run directory's lock while they work (read-categories
    // through the categories command, which takes it itself).
    const bool writesSettings = arguments.operation == "import-sites" || arguments.operation == "copy-settings";
    if (!OpenSettingsFile(arguments.home, settings, error,
            writesSettings ? "kestrune-courier batch " + arguments.operation : std::string()))
        return Fail(error);
    // Import works on the sites it adds, not on chosen ones, so it runs before any site is chosen.
    if (arguments.operation == "import-sites")
        return ImportSites(arguments, settings);

    std::vector<size_t> chosen;
    if (!ChooseSites(settings.list, arguments.choice, chosen, error))
        return Fail(error);
    // No site chosen is not an error: exit 0, with an empty JSON document when --json was given.
    if (chosen.empty()) {
        std::fputs("kestrune-courier batch: no site chosen (the list has no enabled site; try --all)\n", stderr);
        if (arguments.json)
            std::printf(
                "{\"command\":\"batch %s\",\"sites\":[],\"totals\":{\"sites\":0}}\n", arguments.operation.c_str());
        return 0;
    }
    if (arguments.operation == "create-categories")
        return CreateCategories(arguments, settings, chosen);
    if (arguments.operation == "delete-articles")
        return DeleteArticles(arguments, settings, chosen);
    if (arguments.operation == "delete-categories")
        return DeleteCategories(arguments, settings, chosen);
    // After the checks above, the only operation left is copy-settings.
    return CopySettings(arguments, settings, chosen);
}

} // namespace kc::app

// Binds the command's name, summary, runner and help builder into the one Command entry for batch.
extern const Command kBatchCommand = {"batch", kBatchSummary, BatchCommand, Describe};

} // namespace kc::app
