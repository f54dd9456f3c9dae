// The schedule command: the scheduled task without the window, for servers. It ticks once a second and
// starts the run command as a child process at each due point, one run at a time.
#include "app/command_checks.h"
#include "app/command_line.h"
#include "app/commands.h"
#include "app/site_command_support.h"

#include "platform/run_directory.h"
#include "schedule/schedule_matcher.h"
#include "schedule/time_point.h"
#include "schedule/time_point_file.h"
#include "text/literal.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kc::app {

namespace {

const char* const kScheduleSummary = "the scheduled task without the window: runs at the time points";

const char* const kScheduleDescription
    = "Runs the scheduled task without the window: reads the time points of \"时间点.计划任务\" in the run\n"
      "directory (the scheduled-task window writes it; one \"TIME||0||真\" line per point, TIME \"H:M:S\" for\n"
      "every day or \"Y-M-D H:M:S\" once, 假 for a point that is off) and starts an update run (the run\n"
      "command) at each checked point. One run at a time: a point that comes during a run is skipped. The\n"
      "file is read again when it changes. Ctrl-C or SIGTERM stops a running run and ends the command.\n";

const char* const kScheduleFooter
    = "To keep it running on a server: the package installs the systemd user service\n"
      "kestrune-courier-schedule; 'systemctl --user enable --now kestrune-courier-schedule' starts it (see the\n"
      "README).\n\n"
      "Exit status: 0 when ended by a signal (or after --list), 2 for unusable input.\n";

int Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrune-courier schedule: %s\n", message.c_str());
    return 2;
}

std::string Utf8(const std::string& internal)
{
    return text::ToUtf8(internal);
}

// The clock: the system's, or a pretended start that runs on with the system's.
class CommandClock {
public:
    explicit CommandClock(std::optional<std::time_t> start)
        : m_offset(start ? *start - std::time(nullptr) : 0)
    {
    }
    std::time_t Now() const { return std::time(nullptr) + m_offset; }

private:
    std::time_t m_offset;
};

std::string Stamp(std::time_t seconds)
{
    const schedule::LocalTime local = schedule::ToLocalTime(seconds);
    return schedule::DateText(local) + " " + schedule::TimeText(local);
}

// When a point comes next after now (a day ahead at most for a daily point); nothing for a past dated one.
std::optional<std::time_t> NextTime(const schedule::ParsedPoint& point, std::time_t now)
{
    const schedule::LocalTime today = schedule::ToLocalTime(now);
    std::tm local{};
    local.tm_year = (point.dated ? point.when.year : today.year) - 1900;
    local.tm_mon = (point.dated ? point.when.month : today.month) - 1;
    local.tm_mday = point.dated ? point.when.day : today.day;
    local.tm_hour = point.when.hour;
    local.tm_min = point.when.minute;
    local.tm_sec = point.when.second;
    local.tm_isdst = -1;
    std::time_t at = std::mktime(&local);
    if (at > now)
        return at;
    if (point.dated)
        return std::nullopt;
    local.tm_mday += 1;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

void PrintPoints(const std::vector<schedule::TimePoint>& points, std::time_t now)
{
    if (points.empty())
        std::printf("没有时间点（在计划任务窗口里添加）\n");
    for (const schedule::TimePoint& point : points) {
        const auto parsed = schedule::ParsePoint(point.text);
        std::string next;
        if (!point.checked)
            next = "未勾选";
        else if (!parsed)
            next = "不会到来：不是时间";
        else if (const auto at = NextTime(*parsed, now))
            next = "下次 " + Stamp(*at);
        else
            next = "已过去";
        // The file may hold anything; a control byte must not reach the terminal as one.
        std::printf("%s  %s\n", EscapeControlBytes(Utf8(point.text)).c_str(), next.c_str());
    }
    std::fflush(stdout);
}

pid_t StartRun(const std::filesystem::path& home)
{
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const std::string homeText = home.string();
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>("run"), const_cast<char*>("--home"),
        const_cast<char*>(homeText.c_str()), const_cast<char*>("--scheduled"), nullptr};
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0)
        return child; // the child's id, or -1 when none could be made
    // In the child, only calls that are safe between fork and exec.
    // A group of its own: Ctrl-C at the terminal reaches this command alone, which then asks the run to stop
    // once.
    ::setpgid(0, 0);
    // The run ends with this command whatever kills it (SIGKILL included): the kernel sends it SIGTERM, which
    // stops it as a Ctrl-C would. A command that died before this line was reached is checked for at once.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(130);
    // The child takes the stop signals itself: it starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(self.c_str(), argv.data());
    ::_exit(127);
}

std::optional<std::filesystem::file_time_type> ModifiedAt(const std::filesystem::path& path)
{
    std::error_code error;
    const auto at = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    return at;
}

struct Arguments {
    std::optional<std::string> home;
    std::optional<std::time_t> clockStart;
    bool list = false;
};

void Define(CommandLine& line, Arguments& out)
{
    line.Usage("[--home DIR] [--list] [--clock \"YYYY-MM-DD HH:MM:SS\"]");
    line.Description(kScheduleDescription);
    line.Footer(kScheduleFooter);
    HomeOption(line, out.home);
    line.Flag("--list", out.list, "print the points and when each comes next, then end");
    line.Value(
        "--clock", "TIME", ValueKind::kText,
        [&out](const std::string& value) -> std::string {
            const auto point = schedule::ParsePoint(value);
            if (!point || !point->dated)
                return "'" + value + "' is not a date and a time \"YYYY-MM-DD HH:MM:SS\"";
            std::tm local{};
            local.tm_year = point->when.year - 1900;
            local.tm_mon = point->when.month - 1;
            local.tm_mday = point->when.day;
            local.tm_hour = point->when.hour;
            local.tm_min = point->when.minute;
            local.tm_sec = point->when.second;
            local.tm_isdst = -1;
            out.clockStart = std::mktime(&local);
            return {};
        },
        "pretend the clock reads TIME now (and runs on from there), to try a schedule out");
}

void Describe(CommandLine& line)
{
    Define(line, line.Hold<Arguments>());
}

int ScheduleCommand(const std::vector<std::string>& args)
{
    CommandLine line("schedule", kScheduleSummary);
    Arguments arguments;
    Define(line, arguments);
    if (const auto status = line.Parse(args))
        return *status;
    const std::optional<std::string>& home = arguments.home;
    const std::optional<std::time_t>& clockStart = arguments.clockStart;
    const bool list = arguments.list;
    if (const std::string problem = UseRunDirectory(home); !problem.empty())
        return Fail(problem);
    const std::filesystem::path runDirectory = platform::RunDirectory();

    const CommandClock clock(clockStart);
    const std::filesystem::path file = schedule::TimePointFilePath();
    // A file that is no time point file would run nothing for good, without a word.
    if (const std::string problem = schedule::TimePointFileProblem(file); !problem.empty())
        return Fail("the time point file '" + file.string() + "' cannot be read as one: it " + problem);
    std::vector<schedule::TimePoint> points = schedule::LoadTimePoints(file);
    auto modified = ModifiedAt(file);
    if (list) {
        PrintPoints(points, clock.Now());
        return 0;
    }

    // The stop signals are taken here, between ticks, never in the middle of starting a child.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stops, &previous);

    std::printf("计划任务 %s 开始；时间点：\n", Stamp(clock.Now()).c_str());
    PrintPoints(points, clock.Now());
    schedule::ScheduleMatcher matcher;
    pid_t child = -1;
    while (true) {
        timespec wait{0, 200 * 1000 * 1000};
        const int signal = sigtimedwait(&stops, nullptr, &wait);
        if (signal > 0) {
            if (child > 0) {
                std::printf("正在停止运行中的更新\n");
                std::fflush(stdout);
                kill(child, SIGTERM);
                int status = 0;
                waitpid(child, &status, 0);
            }
            std::printf("计划任务结束\n");
            std::fflush(stdout);
            break;
        }
        if (child > 0) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                std::printf("%s 本次更新结束（退出状态 %d）\n", Stamp(clock.Now()).c_str(),
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1);
                std::fflush(stdout);
                child = -1;
            }
        }
        // Edits of the file take effect at the next tick.
        if (const auto now = ModifiedAt(file); now != modified) {
            modified = now;
            points = schedule::LoadTimePoints(file);
            std::printf("重新读取了时间点（%zu 个）\n", points.size());
            std::fflush(stdout);
        }
        const std::vector<size_t> due = matcher.Due(points, clock.Now());
        if (due.empty())
            continue;
        const std::string point = EscapeControlBytes(Utf8(points[due.front()].text));
        if (child > 0) {
            std::printf("%s 时间点 %s 到来时正在更新：跳过\n", Stamp(clock.Now()).c_str(), point.c_str());
        } else {
            child = StartRun(runDirectory);
            if (child > 0)
                std::printf("%s 时间点 %s：更新已开始（进程 %d）\n", Stamp(clock.Now()).c_str(), point.c_str(),
                    static_cast<int>(child));
            else
                std::printf("%s 时间点 %s：无法开始更新\n", Stamp(clock.Now()).c_str(), point.c_str());
        }
        std::fflush(stdout);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return 0;
}

} // namespace

extern const Command kScheduleCommand = {"schedule", kScheduleSummary, ScheduleCommand, Describe};

} // namespace kc::app
