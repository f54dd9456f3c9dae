// Options, site choice and settings file of the site commands.
#include "app/site_command_support.h"

#include "app/command_checks.h"
#include "app/command_line.h"

#include "http/http_client.h"
#include "platform/run_directory.h"
#include "run/saved_run_options.h"
#include "text/native_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

namespace kc::app {

std::optional<long> ParseWhole(const std::string& text, long low, long high)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    // strtol reads base 10. Overflow sets errno. Trailing characters leave end short of the
    // terminator. Either one, an empty text, or a value outside low..high gives nothing.
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<std::pair<long, long>> ParseRange(const std::string& text, long low, long high)
{
    // The first "-" after the first character: a range of negative numbers is no use here.
    const size_t dash = text.find('-', 1);
    // With no dash after the first character, the text is one number. For example, "3-7" gives a
    // dash at 1 and the pair (3,7), "5" gives (5,5), and "-5" is read as the whole number -5,
    // which is refused when low is not negative.
    if (dash == std::string::npos) {
        const auto single = ParseWhole(text, low, high);
        if (!single)
            return std::nullopt;
        return std::make_pair(*single, *single);
    }
    const auto from = ParseWhole(text.substr(0, dash), low, high);
    const auto to = ParseWhole(text.substr(dash + 1), low, high);
    if (!from || !to)
        return std::nullopt;
    return std::make_pair(*from, *to);
}

void ScopeOptions(CommandLine& line, SiteChoice& choice)
{
    // Each option records its scope. Giving a different scope after one was already given marks
    // the choice as mixed. Repeating --site keeps the same scope, so it is not mixed.
    const auto take = [&choice](SiteScope scope) {
        if (choice.given && choice.scope != scope)
            choice.mixed = true;
        choice.given = true;
        choice.scope = scope;
    };
    line.Number(
        "--site", "N", 1, 1000000000,
        [&choice, take](long value) {
            take(SiteScope::Chosen);
            choice.lines.push_back(value);
        },
        "the site on line N of the site list (1 is the first); may be given several times");
    line.Flag(
        "--checked", [take] { take(SiteScope::Checked); }, "every enabled (checked) site; the default");
    line.Flag(
        "--all", [take] { take(SiteScope::All); }, "every site of the list");
}

void HomeOption(CommandLine& line, std::optional<std::string>& home)
{
    line.Text("--home", "DIR", ValueKind::kFolder, home,
        "run directory (default: KESTRUNE_HOME, else as kestrune-courier --help says)");
}

std::optional<int> ParseSiteCommand(CommandLine& line, const std::vector<std::string>& args, const SiteChoice& choice)
{
    if (const auto status = line.Parse(args))
        return status;
    // The mixed choice is checked only after the parser has finished, so the parser's own exit
    // status, if any, comes first.
    if (choice.mixed)
        return line.Fail("choose the sites one way: --site N, --checked or --all");
    return std::nullopt;
}

bool OpenSettingsFile(
    const std::optional<std::string>& home, SettingsFile& file, std::string& error, std::string_view lockFor)
{
    // UseRunDirectory makes home the run directory when it is given, and reports a directory that
    // cannot be used.
    if (std::string problem = UseRunDirectory(home); !problem.empty()) {
        error = std::move(problem);
        return false;
    }
    file.home = platform::RunDirectory();
    file.path = file.home / "Kestrune Courier.ini";
    if (std::string problem = CheckSettingsFile(file.path); !problem.empty()) {
        error = std::move(problem);
        return false;
    }
    // Taken before the file is read: what the holder saves until it lets go is what this command starts from.
    if (!lockFor.empty()) {
        // When the lock cannot be taken, LockRunDirectory fills in error, and the file is left
        // unread.
        file.lock = platform::LockRunDirectory(file.home, lockFor, error);
        if (!file.lock)
            return false;
    }
    WarnIfOpenToOthers(file.path, "kestrune-courier");
    // The settings file is opened in memory, and the sites and saved options are read from it.
    file.store.Open(text::InternalPath(file.path), config::OpenMode::InMemory);
    sites::LoadSites(file.store, file.list);
    file.options = run::ReadSavedRunOptions(file.store);
    return true;
}

bool ChooseSites(const sites::SiteList& list, const SiteChoice& choice, std::vector<size_t>& chosen, std::string& error)
{
    chosen.clear();
    // All takes every index and Checked takes only the enabled sites. Chosen takes none here,
    // because its sites come from lines.
    for (size_t i = 0; i < list.Count(); ++i) {
        if (choice.scope == SiteScope::All || (choice.scope == SiteScope::Checked && list.sites[i].enabled))
            chosen.push_back(i);
    }
    // Lines are 1-based, and --site already refuses anything below 1, so only the upper end is
    // checked. For example, with 5 sites and lines {4,2,4}, the chosen list becomes {3,1} and then
    // {1,3} after sorting.
    for (long line : choice.lines) {
        if (static_cast<size_t>(line) > list.Count()) {
            error = "there is no site " + std::to_string(line) + ": the list has " + std::to_string(list.Count())
                + " site(s)";
            return false;
        }
        // A site named twice is worked on once: one record, one client, one thread.
        if (std::find(chosen.begin(), chosen.end(), static_cast<size_t>(line - 1)) == chosen.end())
            chosen.push_back(static_cast<size_t>(line - 1));
    }
    std::sort(chosen.begin(), chosen.end());
    return true;
}

CommandHttp::CommandHttp(int accessMethod)
{
    // The access method is captured by value, and the provider returns it for every request until
    // the destructor clears it.
    http::InitHttp();
    http::SetAccessMethodProvider([accessMethod] { return accessMethod; });
}

CommandHttp::~CommandHttp()
{
    http::SetAccessMethodProvider({});
}

} // namespace kc::app
