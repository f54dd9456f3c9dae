// The captcha command: switches the back ends' login captcha off or on in the shop files below a folder.
#include "app/command_line.h"
#include "app/commands.h"

#include "text/literal.h"
#include "tools/captcha_switch.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace kc::app {

namespace {

const char* const kCaptchaDescription
    = "Switches the administrator login captcha of the shops below DIR off or on. DIR may be one shop's\n"
      "root folder or a folder holding many shops. In every file named admin.php (in any case) under DIR\n"
      "that holds the setting \"$is_vertify\", the statement up to its \";\" is rewritten: off turns its 1\n"
      "into 0 (\"$is_vertify = 1;\" becomes \"$is_vertify = 0;\"), on turns 0 into 1. Nothing else of the file\n"
      "changes. Each file is written back in the encoding it was read in (a UTF-16 file keeps its byte-order\n"
      "mark, a UTF-8 file loses it), as a whole: a temporary file beside it, readable by nobody else until it\n"
      "is complete, is renamed over it, keeping its permissions, so an interrupted run never leaves half a\n"
      "file; temporary files an interrupted run left (.admin.php.tmp.*) are removed by the next one. A file\n"
      "that someone else changes while it is rewritten is not overwritten: the rewrite starts over on the\n"
      "new version. Links are followed only when they lead to a place inside DIR; others are skipped and\n"
      "named on standard error. No folder is walked twice.\n\n"
      "Standard output lists each file rewritten, then the number of files whose captcha is now off (on),\n"
      "those that already were included. Each file or folder that could not be handled is named on\n"
      "standard error with the reason, and is left as it was and not counted: a file that cannot be read,\n"
      "is larger than 64 MB, is read-only, cannot be written, would not come back byte for byte in its\n"
      "encoding, or kept changing while it was rewritten. Ctrl-C stops after the current file.\n";

const char* const kCaptchaFooter
    = "Exit status: 0 when every file holding the setting now has it as asked, 1 when some file or folder\n"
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
    case tools::CaptchaProblemKind::kFileTooLarge:
        return "larger than 64 MB, more than an admin.php can be; not read, not changed";
    case tools::CaptchaProblemKind::kFileReadOnly:
        return "read-only, not changed";
    case tools::CaptchaProblemKind::kFileNotWritten:
        return "could not be written, not changed";
    case tools::CaptchaProblemKind::kEncodingNotKept:
        return "its bytes would not survive a rewrite in their encoding (a zero byte, a mixed encoding, UTF-16 "
               "without a byte-order mark), not changed";
    case tools::CaptchaProblemKind::kChangedMeanwhile:
        return "someone else kept changing it while it was being rewritten; left with their changes, not switched";
    case tools::CaptchaProblemKind::kLinkOutside:
        return "a link that leads outside the folder; skipped";
    }
    return "";
}

const char* const kCaptchaSummary = "switch the back ends' login captcha off or on in the shop files below a folder";

void Define(CommandLine& line, std::vector<std::string>& positional)
{
    line.Usage("off|on DIR");
    line.Description(kCaptchaDescription);
    line.Footer(kCaptchaFooter);
    line.Positionals("off|on DIR", ValueKind::kFolder, positional, 2, "off or on, then the folder");
    line.OptionsBack().choices = {"off", "on"};
}

void Describe(CommandLine& line)
{
    Define(line, line.Hold<std::vector<std::string>>());
}

int SwitchCaptchaCommand(const std::vector<std::string>& args)
{
    CommandLine line("captcha", kCaptchaSummary);
    std::vector<std::string> positional;
    Define(line, positional);
    if (const auto status = line.Parse(args))
        return *status;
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
    std::printf("验证码已%s：%d 个文件\n", off ? "关闭" : "打开", report.count);
    std::fflush(stdout);
    for (const std::string& path : report.removedTemporaries)
        std::fprintf(stderr, "kestrune-courier captcha: removed %s, left by an interrupted rewrite\n",
            text::ToUtf8(path).c_str());
    for (const tools::CaptchaProblem& link : report.skipped)
        std::fprintf(stderr, "kestrune-courier captcha: skipped %s: a link to %s, outside %s\n",
            text::ToUtf8(link.path).c_str(), text::ToUtf8(link.target).c_str(), positional[1].c_str());
    for (const tools::CaptchaProblem& problem : report.problems)
        std::fprintf(
            stderr, "kestrune-courier captcha: %s: %s\n", text::ToUtf8(problem.path).c_str(), Reason(problem.kind));
    if (report.stopped)
        std::fputs("kestrune-courier captcha: stopped before the walk was done\n", stderr);
    return report.problems.empty() && !report.stopped ? 0 : 1;
}

} // namespace

extern const Command kCaptchaCommand = {"captcha", kCaptchaSummary, SwitchCaptchaCommand, Describe};

} // namespace kc::app
