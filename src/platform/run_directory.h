// The run directory: the folder every file of the program lies in or below.
#pragma once

#include <filesystem>
#include <string>

namespace kc::platform {

// Where the run directory comes from, in the order RunDirectory tries them.
enum class RunDirectorySource {
    kOverride, // SetRunDirectory (the --home option, tests)
    kEnvironment, // $KESTRUNE_HOME
    kUserData, // an installed program: $XDG_DATA_HOME/kestrune-courier
    kExecutableFolder, // a build tree or portable copy: the folder of the executable
};

// The run directory: the one set with SetRunDirectory, else $KESTRUNE_HOME when set, else for an installed
// program its per-user data folder (the folder of an installed executable is shared and often read-only),
// else the folder of the executable.
std::filesystem::path RunDirectory();
RunDirectorySource CurrentRunDirectorySource();

// Overrides the run directory (the --home option of the commands, and tests).
void SetRunDirectory(const std::filesystem::path& directory);

// Where a run writes its log, failure pages and article-address files: the run directory, unless a dry run
// has sent them elsewhere with SetRunOutputDirectory.
std::filesystem::path RunOutputDirectory();

// Sends a run's output to directory; an empty path sends it back to the run directory.
void SetRunOutputDirectory(const std::filesystem::path& directory);

// The folder that holds the running executable.
std::filesystem::path ExecutableDirectory();

// Whether the executable is an installed copy: its folder cannot be written, or it lies in a bin folder
// whose share/applications holds the program's desktop entry, as an install puts it (root can write
// /usr/bin, so writability alone does not tell).
bool IsInstalledCopy(const std::filesystem::path& executableDirectory);

// $XDG_DATA_HOME/kestrune-courier, with ~/.local/share when XDG_DATA_HOME is unset or not absolute.
std::filesystem::path UserDataRunDirectory();

// Creates the run directory when it is the per-user one of an installed program and checks that it can be
// written. Gives an empty text when it can be used, else one line that says what is wrong.
std::string PrepareRunDirectory();

} // namespace kc::platform
