// A run whose threads, memory or open files run out ends with one line naming what ran out instead of aborting:
// each case runs in a child process, so that an abort shows as a signal there and not as the end of this one.
#include "run_harness.h"

#include "run/resource_problem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <new>
#include <sstream>
#include <system_error>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kc::run::testing {
namespace {

enum class Refused {
    kThread, // the address space leaves no room for another thread's stack: std::thread is refused
    kMemory, // a step of the site throws std::bad_alloc
    kFiles, // a step of the site throws the system's "too many open files"
};

struct ExhaustionCase {
    const char* name;
    Refused refused;
    bool independent;
    const char* line; // the start of the line the run ends with (UTF-8)
};

// The process's address space now, in bytes (VmSize).
rlim_t AddressSpace()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            std::istringstream fields(line.substr(7));
            rlim_t kib = 0;
            fields >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

// The whole case in the child; empty when the run ended as it should, else what went wrong.
std::string RunCase(const ExhaustionCase& c)
{
    RunHarness h;
    h.SetOptions([&](RunOptions& o) {
        o.independent = c.independent;
        o.concurrentSites = "3";
    });
    ecshop::SandboxShop& shop = h.AddShop();
    for (int i = 1; i <= 3; ++i) {
        sites::SiteConfig& site = h.AddSite(shop, h.WriteArticles("a" + std::to_string(i), 2, "t" + std::to_string(i)));
        site.rewriteType = c.refused == Refused::kThread ? 0 : 1;
    }
    h.run->SetRewriter([&](std::string&, std::string&, int site) -> bool {
        if (site != 2)
            return true;
        if (c.refused == Refused::kMemory)
            throw std::bad_alloc();
        throw std::system_error(EMFILE, std::generic_category(), "open");
    });
    if (c.refused == Refused::kThread) {
        // Room for the run's own allocations but not for a thread's stack (8 MiB): the first worker is refused.
        const rlim_t space = AddressSpace();
        if (space == 0)
            return "no VmSize in /proc/self/status";
        const rlimit limit{space + 4 * 1024 * 1024, space + 4 * 1024 * 1024};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return "setrlimit failed";
    }
    h.Run();

    if (h.host.ended.size() != 1)
        return "the run did not end once";
    const RunSummary& summary = h.host.ended.front();
    const std::string expected = U(c.line);
    if (summary.resourceProblem.rfind(expected, 0) != 0)
        return "summary line: " + text::ToUtf8(summary.resourceProblem);
    if (!summary.stopped)
        return "the run does not count as stopped";
    if (h.CountStartingWith(0, expected) != 1)
        return "the line is not in the log exactly once";
    if (h.run->IsRunActive() || h.run->State().activeWorkers.load() != 0)
        return "workers still counted after the run";
    return {};
}

class ResourceExhaustion : public ::testing::TestWithParam<ExhaustionCase> { };

TEST_P(ResourceExhaustion, EndsTheRunWithOneLineNamingWhatRanOut)
{
    const ExhaustionCase& c = GetParam();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A run that waits forever for a worker nobody counted out ends here instead.
        alarm(60);
        std::string problem;
        try {
            problem = RunCase(c);
        } catch (const std::exception& failure) {
            problem = std::string("escaped: ") + failure.what();
        }
        if (!problem.empty())
            std::fprintf(stderr, "%s: %s\n", c.name, problem.c_str());
        std::fflush(nullptr);
        _exit(problem.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the child ended on signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Run, ResourceExhaustion,
    ::testing::Values(ExhaustionCase{"ThreadRefused", Refused::kThread, true, "系统无法再创建线程"},
        ExhaustionCase{"MemoryInAWorker", Refused::kMemory, true, "内存不足"},
        ExhaustionCase{"MemoryOnTheControllersThread", Refused::kMemory, false, "内存不足"},
        ExhaustionCase{"FilesInAWorker", Refused::kFiles, true, "打开的文件和网络连接已达系统上限"}),
    [](const ::testing::TestParamInfo<ExhaustionCase>& info) { return std::string(info.param.name); });

// The line names the resource from the exception whatever thread it came from; other failures are no resource's.
TEST(ResourceProblem, NamesWhatRanOutAndGivesItsExitStatus)
{
    struct Case {
        std::exception_ptr error;
        const char* start; // UTF-8
        int status;
    };
    const Case cases[] = {
        {std::make_exception_ptr(std::bad_alloc()), "内存不足", kResourceExitStatus},
        {std::make_exception_ptr(std::system_error(EAGAIN, std::generic_category(), "thread")), "系统无法再创建线程",
            kResourceExitStatus},
        {std::make_exception_ptr(std::system_error(ENFILE, std::generic_category(), "socket")),
            "打开的文件和网络连接已达系统上限", kResourceExitStatus},
        {std::make_exception_ptr(std::runtime_error("broken")), "程序内部错误", kInternalErrorExitStatus},
        {nullptr, "程序内部错误", kInternalErrorExitStatus},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResourceProblemLine(c.error).rfind(U(c.start), 0), 0u) << c.start;
        EXPECT_EQ(ProblemExitStatus(c.error), c.status) << c.start;
        EXPECT_FALSE(ResourceProblemEnglish(c.error).empty()) << c.start;
    }
}

} // namespace
} // namespace kc::run::testing
