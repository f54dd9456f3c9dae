// Naming what ran out from the exception that ended work.
#include "run/resource_problem.h"

#include "text/literal.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace kc::run {
namespace {

enum class Ran { kMemory, kThreads, kFiles, kOther };

// The kind of resource and the system's own words for it.
Ran Classify(std::exception_ptr error, std::string& what)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return Ran::kMemory;
    } catch (const std::system_error& failure) {
        what = failure.what();
        const int code = failure.code().value();
        if (failure.code().category() == std::generic_category()
            || failure.code().category() == std::system_category()) {
            // std::thread reports a refused thread (no room for its stack, a process limit) as EAGAIN.
            if (code == EAGAIN)
                return Ran::kThreads;
            if (code == ENOMEM)
                return Ran::kMemory;
            if (code == EMFILE || code == ENFILE)
                return Ran::kFiles;
        }
        return Ran::kOther;
    } catch (const std::exception& failure) {
        what = failure.what();
        return Ran::kOther;
    } catch (...) {
        return Ran::kOther;
    }
    return Ran::kOther;
}

} // namespace

std::string ResourceProblemLine(std::exception_ptr error) noexcept
{
    try {
        std::string what;
        switch (Classify(error, what)) {
        case Ran::kMemory:
            return KC_TEXT("内存不足，更新已停止：请减少同时更新站点数或站点数量后再试");
        case Ran::kThreads:
            return KC_TEXT("系统无法再创建线程（") + what
                + KC_TEXT("），更新已停止：请减少同时更新站点数，或提高系统对线程数和内存的限制");
        case Ran::kFiles:
            return KC_TEXT("打开的文件和网络连接已达系统上限（") + what
                + KC_TEXT("），更新已停止：请减少同时更新站点数，或提高系统对打开文件数的限制");
        case Ran::kOther:
            break;
        }
        return KC_TEXT("程序内部错误，更新已停止：") + (what.empty() ? KC_TEXT("未知错误") : what);
    } catch (...) {
        // Not even the line could be made: the shortest one that needs no memory of its own.
        return {};
    }
}

int ProblemExitStatus(std::exception_ptr error) noexcept
{
    try {
        std::string what;
        return Classify(error, what) == Ran::kOther ? kInternalErrorExitStatus : kResourceExitStatus;
    } catch (...) {
        return kResourceExitStatus;
    }
}

std::string ResourceProblemEnglish(std::exception_ptr error) noexcept
{
    try {
        std::string what;
        switch (Classify(error, what)) {
        case Ran::kMemory:
            return "out of memory";
        case Ran::kThreads:
            return "the system refused another thread (" + what + ")";
        case Ran::kFiles:
            return "too many open files and connections (" + what + ")";
        case Ran::kOther:
            break;
        }
        return "internal error: " + (what.empty() ? std::string(error ? "unknown exception" : "terminated") : what);
    } catch (...) {
        return {};
    }
}

} // namespace kc::run
