// Showing folders, files, programs and web addresses to the user through the desktop's own tools.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kc::platform {

// A command line as its arguments, the program first; never a shell string.
using CommandLine = std::vector<std::string>;

// Runs alternatives in order on a thread of its own, without the caller waiting: each but the last counts as
// done when it exits with status 0, the last is only started. Tests install their own to see what would run;
// an empty function restores the real one.
using Launcher = std::function<void(const std::vector<CommandLine>& alternatives)>;
void SetLauncher(Launcher launcher);
// The real launcher's work, on the calling thread: returns when the chosen command has ended.
void RunAlternatives(const std::vector<CommandLine>& alternatives);

// Runs a command and waits for it: its exit status, or -1 when it could not start or did not exit.
int RunAndWait(const CommandLine& command);

// Opens a folder in the file manager.
void OpenFolder(const std::filesystem::path& folder);
// Opens the folder of a file in the file manager with the file selected, or just the folder where the file
// manager cannot select.
void RevealFile(const std::filesystem::path& file);
// Starts a program.
void StartProgram(const std::filesystem::path& program);
// Opens a web address in the default browser.
void OpenUrl(const std::string& url);
// Opens a file with the desktop's program for its type (a page in the browser). Unlike the others, the
// program is started before this returns, so a command may end right after; it is not waited for.
// failed, when given, hears that no program opened it (the opener is missing, or ended with an error status):
// at once on the calling thread, or later on a thread of its own. A launcher installed by a test is told the
// command and nothing fails.
void OpenFile(const std::filesystem::path& file, std::function<void()> failed = {});

} // namespace kc::platform
