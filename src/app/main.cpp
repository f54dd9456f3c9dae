// Entry point of kestrune-courier: dispatches to the window or to a headless command.
#include "app/command_checks.h"
#include "app/command_docs.h"
#include "app/commands.h"
#include "app/safe_output.h"

#include "platform/run_directory.h"
#include "run/resource_problem.h"

#ifdef KC_HAVE_GUI
#include "gui/main/gui_app.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

// What escapes everything else (an exception out of a thread, or out of the command or the window): one line on
// standard error and an exit status that says what kind of failure it was, instead of an abort's 134 and a
// core. Written with write(2): the streams may be what failed.
[[noreturn]] void EndOnEscapedException(std::exception_ptr error) noexcept
{
    std::string line = kc::run::ResourceProblemEnglish(error);
    const char* text = line.empty() ? "out of memory" : line.c_str();
    const char prefix[] = "kestrune-courier: stopped: ";
    ssize_t ignored = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    ignored = ::write(STDERR_FILENO, text, std::char_traits<char>::length(text));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    std::_Exit(kc::run::ProblemExitStatus(error));
}

[[noreturn]] void LastHandler() noexcept
{
    EndOnEscapedException(std::current_exception());
}

#ifdef KC_HAVE_GUI
const char* const kWindowUsage
    = "Without a command (or with jhrw) it opens the main window; --home DIR chooses the run\n"
      "directory.\n";
#else
const char* const kWindowUsage = "";
#endif

int PrintUsage(std::FILE* out)
{
    std::fputs("Usage: kestrune-courier [COMMAND] [OPTIONS]\n\n"
               "Publishes articles to many EcShop shops at once.\n",
        out);
    std::fputs(kWindowUsage, out);
    std::fputs("\nThe run directory holds the settings, logs and records. It is --home DIR when given, else\n"
               "$KESTRUNE_HOME when set, else for an installed program $XDG_DATA_HOME/kestrune-courier\n"
               "(~/.local/share/kestrune-courier, created at the first start), else (a build tree or a\n"
               "portable copy) the folder of the executable. Now: ",
        out);
    std::fprintf(out, "%s\n", kc::platform::RunDirectory().c_str());
    std::fputs("\nCommands:\n", out);
    for (const kc::app::Command& command : kc::app::Commands())
        std::fprintf(out, "  %-12s %s\n", command.name, command.summary);
    std::fputs("\nOptions:\n"
               "  --help       show this help and exit (COMMAND --help: that command's help)\n"
               "  --version    show the version and exit\n",
        out);
    return 0;
}

#ifdef KC_HAVE_GUI
// The window program: kestrune-courier [jhrw] [--home DIR].
int OpenWindow(int argc, char** argv, const std::vector<std::string>& args)
{
    size_t i = 0;
    if (i < args.size() && args[i] == "jhrw")
        ++i;
    for (; i < args.size(); ++i) {
        if (args[i] == "--home") {
            if (i + 1 >= args.size()) {
                std::fputs("kestrune-courier: --home needs a directory (try --help)\n", stderr);
                return 2;
            }
            if (const std::string problem = kc::app::CheckHomeValue(args[++i]); !problem.empty()) {
                std::fprintf(stderr, "kestrune-courier: %s\n", problem.c_str());
                return 2;
            }
            kc::platform::SetRunDirectory(args[i]);
            continue;
        }
        std::fprintf(stderr, "kestrune-courier: unknown argument '%s' (try --help)\n", args[i].c_str());
        return 2;
    }
    if (!kc::gui::DisplayAvailable()) {
        std::fputs("kestrune-courier: no display to open the window on; the headless commands work without "
                   "one (try --help)\n",
            stderr);
        return 1;
    }
    return kc::gui::RunGui(argc, argv);
}
#endif

int Dispatch(int argc, char** argv);

} // namespace

int main(int argc, char** argv)
{
    std::set_terminate(LastHandler);
    try {
        return Dispatch(argc, argv);
    } catch (...) {
        std::fflush(stdout);
        EndOnEscapedException(std::current_exception());
    }
}

namespace {

int Dispatch(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef KC_HAVE_GUI
    if (args.empty() || args.front() == "jhrw" || args.front() == "--home")
        return OpenWindow(argc, argv, args);
#endif
    if (args.empty())
        return PrintUsage(stdout);
    const std::string_view first = args.front();
    if (first == "--help" || first == "-h")
        return PrintUsage(stdout);
    if (first == "--version") {
        std::printf("kestrune-courier %s\n", KC_VERSION);
        return 0;
    }
    // For the build: the completions and the manual page, from the commands' own declarations.
    if (first == "--generate-completions") {
        const std::string script = args.size() == 2 ? kc::app::CompletionScript(args[1]) : std::string();
        if (script.empty()) {
            std::fputs("kestrune-courier: --generate-completions needs bash, zsh or fish\n", stderr);
            return 2;
        }
        std::fputs(script.c_str(), stdout);
        return 0;
    }
    if (first == "--generate-man" && args.size() == 1) {
        std::fputs(kc::app::ManualPage(KC_VERSION).c_str(), stdout);
        return 0;
    }
    for (const kc::app::Command& command : kc::app::Commands()) {
        if (first != command.name)
            continue;
        // What the commands print comes from shops, sites and files: it reaches a terminal with its control
        // characters escaped and without the secrets the program knows. The text tools print what they were
        // given to transform, and keep it as it is.
        std::optional<kc::app::SafeStandardStreams> safe;
        if (first != "pinyin" && first != "random-text")
            safe.emplace();
        return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    std::fprintf(stderr, "kestrune-courier: unknown command '%s' (try --help)\n", args.front().c_str());
    return 2;
}

} // namespace
