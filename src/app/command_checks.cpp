// The commands' input checks: one line of what is wrong for each bad value, never an exception.
#include "app/command_checks.h"

#include "platform/private_files.h"
#include "platform/run_directory.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kc::app {
namespace {

// What kind of thing a path names, in the words of a message; empty for a regular file.
std::string KindOf(const struct stat& info)
{
    // The kinds are tested in this order and the first match wins. A regular file gives empty
    // text, which callers take as nothing to report.
    if (S_ISREG(info.st_mode))
        return {};
    if (S_ISDIR(info.st_mode))
        return "a folder";
    if (S_ISFIFO(info.st_mode))
        return "a pipe (FIFO)";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return "a device";
    return "no regular file";
}

// Single quotes for a message only: a quote inside the path is printed as it is, so the result is
// not meant for a shell.
std::string Quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// A word the shell takes as it stands: in single quotes, each single quote written as '\''.
std::string ShellQuoted(const std::string& text)
{
    // For it's the result is 'it'\''s': the quote ends the word, \' adds a literal quote, and a
    // new quoted word opens.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace

std::string CheckHomeValue(std::string_view value)
{
    if (value.empty())
        return "--home needs a directory, not an empty text";
    return {};
}

std::string UseRunDirectory(const std::optional<std::string>& home)
{
    // Without home the run directory stays where the platform put it, and only its preparation is
    // checked.
    if (home) {
        if (std::string problem = CheckHomeValue(*home); !problem.empty())
            return problem;
        std::error_code error;
        // The error_code overload reports failure instead of throwing. A relative home is resolved
        // against the working directory at this call.
        const std::filesystem::path absolute = std::filesystem::absolute(*home, error);
        if (error)
            return "cannot use the run directory '" + *home + "': " + error.message();
        platform::SetRunDirectory(absolute);
    }
    return platform::PrepareRunDirectory();
}

std::string CheckSettingsFile(const std::filesystem::path& path)
{
    struct stat info { };
    // stat follows symbolic links, so a link to a regular file passes. Only ENOENT gets the hint
    // to add sites; any other errno is reported by its strerror text.
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return "no settings file '" + path.filename().string() + "' in " + Quoted(path.parent_path())
                + " (add sites in the window first, or try 'kestrune-courier demo')";
        return "cannot read the settings file " + Quoted(path) + ": " + std::strerror(errno);
    }
    // A pipe would keep the command waiting for a writer, a device never end.
    if (const std::string kind = KindOf(info); !kind.empty())
        return "the settings file " + Quoted(path) + " is " + kind + ", not a regular file";
    // Opening only proves that this process may read the file. The descriptor is closed at once,
    // and the content check gets the path, not this descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return "cannot read the settings file " + Quoted(path) + ": " + std::strerror(errno);
    ::close(fd);
    // A file that cannot be read as one would otherwise look like a list without sites, and a scheduled run would
    // do nothing for good without a word.
    if (const config::SettingsCheck check = config::CheckSettingsFileBytes(path))
        return SettingsDamageLine(path, check);
    return {};
}

std::string SettingsDamageLine(const std::filesystem::path& path, const config::SettingsCheck& check)
{
    // Builds the one line from the check's own description; nothing here touches the file.
    return "the settings file " + Quoted(path) + " cannot be read as a settings file: it "
        + config::SettingsDamageText(check) + "; it is left as it is (move it aside to start with a new one)";
}

std::string CheckInputPath(std::string_view path, bool fileAllowed)
{
    // The word used in every message follows fileAllowed: "folder or file" when files pass, else
    // "folder".
    const char* const what = fileAllowed ? "folder or file" : "folder";
    if (path.empty())
        return std::string("the ") + what + " to work on is an empty text";
    const std::string text(path);
    struct stat info { };
    // stat follows links, so a link to a folder counts as a folder.
    if (::stat(text.c_str(), &info) != 0)
        return std::string("no such ") + what + ": '" + text + "'";
    if (S_ISDIR(info.st_mode) || (fileAllowed && S_ISREG(info.st_mode)))
        return {};
    // A regular file gets here only when files are not allowed; it is named "a file" because
    // KindOf gives empty text for it. Example: 'x' is a file, not a folder.
    return "'" + text + "' is " + (S_ISREG(info.st_mode) ? "a file" : KindOf(info)) + ", not a " + what;
}

std::string OpenToOthersWarning(const std::filesystem::path& settingsFile)
{
    // Nonzero bits mean others have access. A second stat reads the full mode for the message, and
    // if that stat fails no warning is given.
    const unsigned bits = platform::OpenToOthersBits(settingsFile);
    struct stat info { };
    if (bits == 0 || ::stat(settingsFile.c_str(), &info) != 0)
        return {};
    char mode[8];
    // Only the permission and special bits are kept, as four octal digits: st_mode 0100644 prints
    // as 0644, which fits the 8-byte buffer with its NUL.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode) & 07777u);
    // Write bits for group or others (022) choose the "can change it" wording; otherwise the "can
    // read it" wording is used.
    return "the settings file " + Quoted(settingsFile) + " holds the shops' passwords and the services' keys, but "
        + ((bits & 022) != 0 ? "other users of this machine can change it" : "other users of this machine can read it")
        + " (mode " + mode + "); to make it yours alone: chmod 600 " + ShellQuoted(settingsFile.string());
}

void WarnIfOpenToOthers(const std::filesystem::path& settingsFile, std::string_view command)
{
    // One flag for the whole process: exchange returns the old value, so only the first caller
    // that has a warning prints it. A call with nothing to report leaves the flag unset.
    static std::atomic<bool> told{false};
    const std::string warning = OpenToOthersWarning(settingsFile);
    if (warning.empty() || told.exchange(true))
        return;
    // %.*s prints command by its length, since a string_view need not end in a NUL.
    std::fprintf(stderr, "%.*s: warning: %s\n", static_cast<int>(command.size()), command.data(), warning.c_str());
}

std::string EscapeControlBytes(std::string_view text)
{
    // Each control byte becomes four characters: a tab (0x09) is written \x09 and DEL becomes
    // \x7f. Bytes from 0x80 up pass unchanged, so UTF-8 text stays whole.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace kc::app
