// The table of headless commands the executable offers.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace kc::app {

class CommandLine;

struct Command {
    const char* name;
    const char* summary;
    // Runs the command with the arguments after its name; returns the process exit status.
    int (*run)(const std::vector<std::string>& args);
    // Declares the command's options on line (made with the command's name and summary), for the help, the
    // manual page and the shell completions.
    void (*describe)(CommandLine& line);
};

// Every command, in the order --help lists them.
std::span<const Command> Commands();

} // namespace kc::app
