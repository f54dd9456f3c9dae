// What the commands that work on the sites of a run directory share: number options, the choice of
// sites (--site N, --checked, --all), opening the settings file, and the HTTP set-up of a walk.
#pragma once

#include "app/command_line.h"
#include "config/config_store.h"
#include "platform/run_lock.h"
#include "run/run_options.h"
#include "sites/site_list.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kc::app {

// A whole decimal number from low to high, nothing else in the text.
std::optional<long> ParseWhole(const std::string& text, long low, long high);
// "A-B" (each from low to high; a single number A means A-A).
std::optional<std::pair<long, long>> ParseRange(const std::string& text, long low, long high);

enum class SiteScope { Checked, All, Chosen };

struct SiteChoice {
    SiteScope scope = SiteScope::Checked;
    bool given = false;
    bool mixed = false; // chosen more than one way
    std::vector<long> lines; // 1-based, for SiteScope::Chosen
};

class CommandLine;

// --site N (several times), --checked and --all on a command line.
void ScopeOptions(CommandLine& line, SiteChoice& choice);
// The options of the categories command (categories_command.cpp), which batch read-categories takes too.
void DeclareCategoryReadOptions(CommandLine& line);
// --home DIR.
void HomeOption(CommandLine& line, std::optional<std::string>& home);
// Parses args with line and checks the choice of sites: an exit status when the command ends there.
std::optional<int> ParseSiteCommand(CommandLine& line, const std::vector<std::string>& args, const SiteChoice& choice);

struct SettingsFile {
    std::filesystem::path home;
    std::filesystem::path path;
    // The run directory's lock, held by a command that changes the settings (see OpenSettingsFile).
    std::unique_ptr<platform::RunLock> lock;
    config::ConfigStore store;
    sites::SiteList list;
    run::RunOptions options;
};

// Opens "Kestrune Courier.ini" of the run directory (home, when given, becomes the run directory) with its
// sites and saved run options. False with error when there is no such directory or file, or the file cannot be
// read as a settings file. A command that writes the settings names itself in lockFor ("kestrune-courier
// categories"): it first takes the run directory's lock, the one a run and the window hold, and is refused with
// the holder named while another process has it, so that nothing one of them saves is lost to the other.
bool OpenSettingsFile(
    const std::optional<std::string>& home, SettingsFile& file, std::string& error, std::string_view lockFor = {});

// The chosen sites' indexes in list order, each once. False with error when a line is beyond the list.
bool ChooseSites(
    const sites::SiteList& list, const SiteChoice& choice, std::vector<size_t>& chosen, std::string& error);

// The HTTP layer set up for a command's requests, with the access method the window saved.
class CommandHttp {
public:
    explicit CommandHttp(int accessMethod);
    ~CommandHttp();
    CommandHttp(const CommandHttp&) = delete;
    CommandHttp& operator=(const CommandHttp&) = delete;
};

} // namespace kc::app
