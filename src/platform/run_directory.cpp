// Finding the run directory: an override, the environment, the per-user folder of an installed program,
// or the executable's folder.
#include "platform/run_directory.h"

#include "platform/private_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace kc::platform {
namespace {

// Guards both overrides; each accessor copies under it and lets go before reading the environment
// or the cached default.
std::mutex g_mutex;
std::filesystem::path g_override;
// Empty means no output override, so RunOutputDirectory falls back to RunDirectory.
std::filesystem::path g_outputOverride;

// Creating entries in a folder needs both write and search permission; access(2) checks them
// against the real user and group ids.
bool Writable(const std::filesystem::path& folder)
{
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace

std::filesystem::path ExecutableDirectory()
{
    std::error_code error;
    // When the kernel's link to the running executable cannot be read, the current working
    // directory is returned instead, and an empty path if that fails too.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path(error);
    return executable.parent_path();
}

bool IsInstalledCopy(const std::filesystem::path& executableDirectory)
{
    // A folder the user cannot write counts as installed at once, so the run directory moves to
    // the per-user folder.
    if (!Writable(executableDirectory))
        return true;
    std::error_code error;
    // For a writable folder both must hold: its name is bin and the desktop entry exists; an error
    // from exists counts as absent.
    return executableDirectory.filename() == "bin"
        && std::filesystem::exists(
            executableDirectory.parent_path() / "share" / "applications" / "kestrune-courier.desktop", error);
}

std::filesystem::path UserDataRunDirectory()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // Only an absolute value is taken: XDG_DATA_HOME="data" falls back to $HOME/.local/share.
    if (dataHome && *dataHome == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME unset or empty the base becomes /.local/share.
        base = std::filesystem::path(home && *home ? home : "/") / ".local" / "share";
    }
    return base / "kestrune-courier";
}

namespace {

// Where the executable lies and whether it is installed do not change while it runs, and the run directory
// is asked for at every log file, record and address file: the answer is worked out once.
struct DefaultFolder {
    bool installed = false;
    std::filesystem::path path;
};

const DefaultFolder& Default()
{
    // Initialised once, thread-safely, on the first call; later permission changes to the
    // executable's folder do not change the answer.
    static const DefaultFolder folder = [] {
        const std::filesystem::path executableDirectory = ExecutableDirectory();
        const bool installed = IsInstalledCopy(executableDirectory);
        return DefaultFolder{installed, installed ? UserDataRunDirectory() : executableDirectory};
    }();
    return folder;
}

} // namespace

RunDirectorySource CurrentRunDirectorySource()
{
    {
        std::lock_guard lock(g_mutex);
        // Checked in the same order as RunDirectory, so the source reported matches the path it
        // returns.
        if (!g_override.empty())
            return RunDirectorySource::kOverride;
    }
    // Read at every call, not cached, so a changed KESTRUNE_HOME takes effect at once; an empty
    // value counts as unset.
    if (const char* home = std::getenv("KESTRUNE_HOME"); home && *home)
        return RunDirectorySource::kEnvironment;
    return Default().installed ? RunDirectorySource::kUserData : RunDirectorySource::kExecutableFolder;
}

std::filesystem::path RunDirectory()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_override.empty())
            return g_override;
    }
    if (const char* home = std::getenv("KESTRUNE_HOME"); home && *home)
        return std::filesystem::path(home);
    return Default().path;
}

std::filesystem::path RunOutputDirectory()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_outputOverride.empty())
            return g_outputOverride;
    }
    return RunDirectory();
}

void SetRunOutputDirectory(const std::filesystem::path& directory)
{
    std::lock_guard lock(g_mutex);
    g_outputOverride = directory;
}

void SetRunDirectory(const std::filesystem::path& directory)
{
    std::lock_guard lock(g_mutex);
    g_override = directory;
}

std::string PrepareRunDirectory()
{
    const std::filesystem::path folder = RunDirectory();
    std::error_code error;
    // Created for the user alone: it will hold every shop's password.
    if (CurrentRunDirectorySource() == RunDirectorySource::kUserData && !CreatePrivateFolders(folder, error))
        return "cannot create the run directory '" + folder.string() + "': " + error.message();
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    // not_found is tested before error because status also sets error for a missing path, and a
    // missing folder gets its own message.
    if (status.type() == std::filesystem::file_type::not_found)
        return "the run directory '" + folder.string() + "' does not exist";
    if (error)
        return "the run directory '" + folder.string() + "' cannot be used: " + error.message();
    if (status.type() != std::filesystem::file_type::directory)
        return "the run directory '" + folder.string() + "' is not a directory";
    // errno here is the one access set when Writable failed.
    if (!Writable(folder))
        return "the run directory '" + folder.string() + "' cannot be written: " + std::strerror(errno);
    return {};
}

} // namespace kc::platform
