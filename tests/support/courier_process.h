// The courier program started by a test, as its users start it. A test target that includes this defines
// KC_COURIER_PATH as the program's path.
#pragma once

#include "support/program_process.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kc::test {

class Courier : public ProgramProcess {
public:
    explicit Courier(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt)
        : ProgramProcess(KC_COURIER_PATH, args, std::move(input))
    {
    }
};

// What a run of the program that has ended left behind.
struct CourierResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end (with input, its standard input receives that and then ends).
inline CourierResult RunCourier(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt)
{
    Courier process(args, std::move(input));
    const int status = process.Wait();
    return {status, std::move(process.out), std::move(process.err)};
}

} // namespace kc::test
