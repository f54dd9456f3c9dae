// The autostart entry, written whole or not at all.
#include "platform/autostart.h"

#include <cstdlib>
#include <fstream>

namespace kc::platform {

std::filesystem::path AutostartEntryPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    // Only an absolute XDG_CONFIG_HOME counts; an empty or relative value falls back to
    // $HOME/.config.
    if (config && *config == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home ? home : "") / ".config";
    }
    return base / "autostart" / "kestrune-courier.desktop";
}

namespace {

// One argument of an Exec value. Inside the quotes ", `, $ and \ take a backslash; the value then doubles
// every backslash (the desktop entry's own escaping), and % is written %% (it would start a field code).
std::string QuotedArgument(const std::string& argument)
{
    // Example: a"b%c becomes "a\\"b%%c", and a single backslash becomes four.
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += "\\\\";
        if (c == '%')
            quoted += '%';
        quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace

std::string AutostartExec(const std::filesystem::path& executable, const std::filesystem::path& runDirectory)
{
    std::string exec = QuotedArgument(executable.string()) + " jhrw";
    if (!runDirectory.empty()) {
        std::error_code error;
        // When absolute fails, the directory is written as given, still normalised.
        const std::filesystem::path absolute = std::filesystem::absolute(runDirectory, error);
        exec += " --home " + QuotedArgument((error ? runDirectory : absolute).lexically_normal().string());
    }
    return exec;
}

bool SetStartAtLogin(bool on, const std::filesystem::path& executable, const std::filesystem::path& runDirectory)
{
    const std::filesystem::path entry = AutostartEntryPath();
    std::error_code error;
    if (!on) {
        std::filesystem::remove(entry, error);
        // Success is judged by the entry being gone afterwards, so turning off an entry that never
        // existed returns true.
        return !std::filesystem::exists(entry, error);
    }
    std::filesystem::create_directories(entry.parent_path(), error);
    // The new text is written next to the entry and renamed over it, so the entry is either the
    // old file or the whole new one.
    const std::filesystem::path temporary = entry.string() + ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << "[Desktop Entry]\n"
                "Type=Application\n"
                "Name=Kestrune Courier\n"
                "Comment=Publishes articles to many EcShop shops\n"
                "Exec="
             << AutostartExec(executable, runDirectory)
             << "\n"
                "Terminal=false\n"
                "X-GNOME-Autostart-enabled=true\n";
        file.flush();
        // Checking the stream after flush catches both a file that could not be opened and a write
        // that failed; the partial file is removed.
        if (!file) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, entry, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

bool StartsAtLogin()
{
    std::error_code error;
    // Only the entry's presence counts; its Exec line is not compared with the current executable.
    return std::filesystem::exists(AutostartEntryPath(), error);
}

} // namespace kc::platform
