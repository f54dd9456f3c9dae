// What ran out when something the run needs could not be had (a thread, memory, a file or socket handle), told in
// one line instead of the process aborting.
#pragma once

#include <exception>
#include <string>

namespace kc::run {

// The exit status of a command whose run or work ended because the system refused a resource (sysexits'
// EX_OSERR: "cannot fork, cannot create pipe"), never the 134 of an abort.
inline constexpr int kResourceExitStatus = 71;

// An exception that is no resource's (a fault of the program) ends a command with sysexits' EX_SOFTWARE.
inline constexpr int kInternalErrorExitStatus = 70;

// kResourceExitStatus when the exception names a resource the system refused, else kInternalErrorExitStatus.
int ProblemExitStatus(std::exception_ptr error) noexcept;

// The line for an exception that ended work: what ran out when it names a resource the system refused (threads,
// memory, open files), else the failure as the exception tells it. Internal text. Never throws.
std::string ResourceProblemLine(std::exception_ptr error) noexcept;

// The same line in English for a command's standard error (UTF-8). Never throws.
std::string ResourceProblemEnglish(std::exception_ptr error) noexcept;

} // namespace kc::run
