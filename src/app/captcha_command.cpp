// The captcha command: switches the back ends' login captcha off or on in the shop files below a folder.
#include "app/commands.h"

#include "text/literal.h"
#include "tools/captcha_switch.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace kc::app {

namespace {

const char* const kCaptchaHelp
    = "Usage: kestrune-courier captcha off|on DIR\n\n"
      "Switches the administrator login captcha of the shops below DIR off or on. DIR may be one shop's\n"
      "root folder or a folder holding many shops. In every file named admin.php (in any case) under DIR\n"
      "that holds the setting \"$is_vertify\", the statement up to its \";\" is rewritten: off turns its 1\n"
      "into 0 (\"$is_vertify = 1;\" becomes \"$is_vertify = 0;\"), on turns 0 into 1. Nothing else of the file\n"
      "changes. Each file is written back in the encoding it was read in, without a byte-order mark, as a\n"
      "whole: a temporary file beside it is renamed over it, keeping its permissions, so an interrupted\n"
      "run never leaves half a file. Links are followed; no folder is walked twice.\n\n"
      "Standard output lists each file rewritten, then the number of files whose captcha is now off (on),\n"
      "those that already were included. Each file or folder that could not be handled is named on\n"
      "standard error with the reason, and is left as it was and not counted: a file that cannot be read,\n"
      "is read-only, cannot be written, or would not come back byte for byte in its encoding. Ctrl-C stops\n"
      "after the current file.\n\n"
      "Options:\n"
      "  --help    show this help\n\n"
      "Exit status: 0 when every file holding the setting now has it as asked, 1 when some file or folder\n"
      "could not be handled (or the walk was stopped), 2 for unusable input (bad arguments, no folder DIR).\n";

volatile std::sig_atomic_t g_stop = 0;

void RequestStop(int)
{
    g_stop = 1;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrune-courier captcha: %s\n", message.c_str());
    return 2;
}

const char* Reason(tools::CaptchaProblemKind kind)
{
    switch (kind) {
    case tools::CaptchaProblemKind::kFolderMissing:
        return "no such folder";
    case tools::CaptchaProblemKind::kFolderUnreadable:
        return "folder could not be listed";
    case tools::CaptchaProblemKind::kFileUnreadable:
        return "could not be read";
    case tools::CaptchaProblemKind::kFileReadOnly:
        return "read-only, not changed";
    case tools::CaptchaProblemKind::kFileNotWritten:
        return "could not be written, not changed";
    case tools::CaptchaProblemKind::kEncodingNotKept:
        return "its bytes would not survive a rewrite in their encoding (a zero byte or a mixed encoding), "
               "not changed";
    }
    return "";
}

int SwitchCaptchaCommand(const std::vector<std::string>& args)
{
    std::vector<std::string> positional;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(kCaptchaHelp, stdout);
            return 0;
        }
        if (arg.size() > 1 && arg[0] == '-')
            return Fail("unknown option '" + arg + "' (try --help)");
        positional.push_back(arg);
    }
    if (positional.size() != 2 || (positional[0] != "off" && positional[0] != "on"))
        return Fail("give off or on, then the folder (try --help)");
    const bool off = positional[0] == "off";
    if (positional[1].empty())
        return Fail("the folder is empty");

    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    tools::CaptchaWalkHooks hooks;
    hooks.stopRequested = [] { return g_stop != 0; };
    const tools::CaptchaReport report = tools::SwitchCaptcha(
        text::FromUtf8(positional[1]), off ? tools::CaptchaMode::kOff : tools::CaptchaMode::kOn, hooks);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    if (!report.problems.empty() && report.problems.front().kind == tools::CaptchaProblemKind::kFolderMissing)
        return Fail("no such folder: " + positional[1]);
    for (const std::string& path : report.changed)
        std::printf("%s\n", text::ToUtf8(path).c_str());
    std::printf("captcha %s: %d file%s\n", off ? "off" : "on", report.count, report.count == 1 ? "" : "s");
    std::fflush(stdout);
    for (const tools::CaptchaProblem& problem : report.problems)
        std::fprintf(
            stderr, "kestrune-courier captcha: %s: %s\n", text::ToUtf8(problem.path).c_str(), Reason(problem.kind));
    if (report.stopped)
        std::fputs("kestrune-courier captcha: stopped before the walk was done\n", stderr);
    return report.problems.empty() && !report.stopped ? 0 : 1;
}

} // namespace

extern const Command kCaptchaCommand = {
    "captcha", "switch the back ends' login captcha off or on in the shop files below a folder", SwitchCaptchaCommand};

} // namespace kc::app
