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
        return "目录不存在";
    case tools::CaptchaProblemKind::kFolderUnreadable:
        return "目录无法读取";
    case tools::CaptchaProblemKind::kFileUnreadable:
        return "文件无法读取";
    case tools::CaptchaProblemKind::kFileTooLarge:
        return "文件超过 64 MB，未读取，未修改";
    case tools::CaptchaProblemKind::kFileReadOnly:
        return "文件只读，未修改";
    case tools::CaptchaProblemKind::kFileNotWritten:
        return "文件无法写入，未修改";
    case tools::CaptchaProblemKind::kEncodingNotKept:
        return "文件编码无法原样写回，未修改";
    case tools::CaptchaProblemKind::kChangedMeanwhile:
        return "改写期间文件一再被他人修改，保留他人的修改，未切换";
    case tools::CaptchaProblemKind::kLinkOutside:
        return "链接指向网站目录以外，已跳过";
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
        std::fprintf(
            stderr, "kestrune-courier captcha: %s：中断的改写留下的临时文件，已删除\n", text::ToUtf8(path).c_str());
    for (const tools::CaptchaProblem& link : report.skipped)
        std::fprintf(stderr, "kestrune-courier captcha: %s：链接指向 %s，在 %s 以外，已跳过\n",
            text::ToUtf8(link.path).c_str(), text::ToUtf8(link.target).c_str(), positional[1].c_str());
    for (const tools::CaptchaProblem& problem : report.problems)
        std::fprintf(
            stderr, "kestrune-courier captcha: %s：%s\n", text::ToUtf8(problem.path).c_str(), Reason(problem.kind));
    if (report.stopped)
        std::fputs("kestrune-courier captcha: 已按要求停止，其余文件未处理\n", stderr);
    return report.problems.empty() && !report.stopped ? 0 : 1;
}

} // namespace

extern const Command kCaptchaCommand = {"captcha", kCaptchaSummary, SwitchCaptchaCommand, Describe};

} // namespace kc::app
