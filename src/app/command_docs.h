// The shell completions (bash, zsh, fish) and the manual page, made from the commands' own option
// declarations; the build runs the executable's hidden --generate-completions and --generate-man for them.
#pragma once

#include <string>

namespace kc::app {

// The completion script for shell ("bash", "zsh" or "fish"); empty text for another shell.
std::string CompletionScript(const std::string& shell);

// The manual page kestrune-courier(1) in roff, one section per command.
std::string ManualPage(const std::string& version);

} // namespace kc::app
