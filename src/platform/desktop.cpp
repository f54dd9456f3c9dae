// The desktop tools: xdg-open, and the file manager's D-Bus interface to select a file.
#include "platform/desktop.h"

#include <cerrno>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Children inherit the program's own environment through this.
extern char** environ;

namespace kc::platform {
namespace {

// Guards g_launcher alone; readers copy the launcher out and call it after releasing the lock.
std::mutex g_mutex;
Launcher g_launcher;

// Starts a command; the child's id, or -1.
pid_t Spawn(const CommandLine& command)
{
    if (command.empty())
        return -1;
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // The p variant looks the program up in PATH, so "xdg-open" needs no full path.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return child;
}

int WaitFor(pid_t child)
{
    int status = 0;
    // A wait cut short by a signal is retried; any other failure gives -1.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal gives -1, so it never counts as success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int RunAndWait(const CommandLine& command)
{
    const pid_t child = Spawn(command);
    return child < 0 ? -1 : WaitFor(child);
}

namespace {

void Launch(std::vector<CommandLine> alternatives)
{
    Launcher launcher;
    {
        std::lock_guard lock(g_mutex);
        launcher = g_launcher;
    }
    if (launcher) {
        launcher(alternatives);
        return;
    }
    // The thread owns the moved alternatives and is detached, so the caller returns at once and
    // the thread reaps its children.
    std::thread([alternatives = std::move(alternatives)] { RunAlternatives(alternatives); }).detach();
}

std::string FileUri(const std::filesystem::path& path)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string uri = "file://";
    // Relative paths are resolved against the current directory, and every other byte is escaped
    // on its own: a space becomes %20, and each byte of a multi-byte UTF-8 character gets its own
    // %XX.
    for (const unsigned char c : std::filesystem::absolute(path).string()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/'
            || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

} // namespace

void SetLauncher(Launcher launcher)
{
    std::lock_guard lock(g_mutex);
    g_launcher = std::move(launcher);
}

void RunAlternatives(const std::vector<CommandLine>& alternatives)
{
    // A command that cannot start is skipped; RevealFile falls back to xdg-open on the folder when
    // dbus-send exits nonzero (no file manager answers).
    for (size_t i = 0; i < alternatives.size(); ++i) {
        const pid_t child = Spawn(alternatives[i]);
        if (child < 0)
            continue;
        // The last one is only started, but still reaped here so that it leaves no zombie behind.
        if (WaitFor(child) == 0 || i + 1 == alternatives.size())
            return;
    }
}

void OpenFolder(const std::filesystem::path& folder)
{
    Launch({{"xdg-open", folder.string()}});
}

void RevealFile(const std::filesystem::path& file)
{
    Launch({{"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                "array:string:" + FileUri(file), "string:"},
        {"xdg-open", file.parent_path().string()}});
}

void StartProgram(const std::filesystem::path& program)
{
    Launch({{program.string()}});
}

void OpenUrl(const std::string& url)
{
    Launch({{"xdg-open", url}});
}

void OpenFile(const std::filesystem::path& file, std::function<void()> failed)
{
    // Unlike Launch, this spawns on the calling thread, so a command that cannot start is reported
    // before returning.
    const CommandLine command = {"xdg-open", file.string()};
    Launcher launcher;
    {
        std::lock_guard lock(g_mutex);
        launcher = g_launcher;
    }
    if (launcher) {
        launcher({command});
        return;
    }
    const pid_t child = Spawn(command);
    if (child < 0) {
        if (failed)
            failed();
        return;
    }
    // The detached thread only waits for the exit status, so it can report a late failure and
    // leaves no zombie.
    std::thread([child, failed = std::move(failed)] {
        // xdg-open ends with a status other than 0 when it found no program for the file (3) or the program
        // failed to start (4).
        if (WaitFor(child) != 0 && failed)
            failed();
    }).detach();
}

} // namespace kc::platform
