// A program started by a test with its standard output and error on pipes, read until it ends.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kc::test {

class ProgramProcess {
public:
    // Starts program with args (the program's own name is added as the first argument). With input, its
    // standard input is a pipe that receives input while the output is read, and then ends; without, it is
    // the caller's.
    ProgramProcess(const std::string& program, const std::vector<std::string>& args,
        std::optional<std::string> input = std::nullopt);
    // A process still running is killed.
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Reads output until until(stdout so far) holds or both pipes end; false when 20 s pass first.
    bool ReadUntil(const std::function<bool(const std::string&)>& until);
    // Reads the rest of the output and returns the exit status (128 + signal when a signal ended it).
    int Wait();
    void Signal(int signal);

    std::string out;
    std::string err;

private:
    // Writes what the pipe takes of the input without waiting; closes it when all is sent or the reader left.
    void SendInput();

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    int m_in = -1;
    std::string m_input;
    size_t m_inputSent = 0;
    bool m_waited = false;
};

} // namespace kc::test
