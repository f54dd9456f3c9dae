// The checks of what a command is given (the run directory, its settings file, a folder to work on), each
// giving one line of what is wrong, so that whichever parser reads the options can call them.
#pragma once

#include "config/settings_check.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kc::app {

// What is wrong with the value given to --home (an empty one names no folder); empty text when it can be used.
std::string CheckHomeValue(std::string_view value);

// Points the run directory at home when given and checks that it can be used (the per-user one is created):
// one line of what is wrong, or empty text. Never throws, whatever home is.
std::string UseRunDirectory(const std::optional<std::string>& home);

// What is wrong with the settings file at path for a command that reads it: missing (with the hint to add
// sites first), a folder, a pipe or a device, unreadable, or not readable as a settings file (binary data, an
// encoding the program does not read, zero bytes, cut short, too large: config/settings_check.h); empty text when
// it can be read.
std::string CheckSettingsFile(const std::filesystem::path& path);
// The line for a settings file that cannot be read as one.
std::string SettingsDamageLine(const std::filesystem::path& path, const config::SettingsCheck& check);

// What is wrong with a folder or file a command is to work on (label names it in the line: "folder",
// "folder or file"); empty text when it exists and is of a kind the label allows.
std::string CheckInputPath(std::string_view path, bool fileAllowed);

// Says once per process, on standard error, when the settings file can be read or changed by other users of
// the machine, with the command that makes it private. The file keeps its mode: the user chose it.
void WarnIfOpenToOthers(const std::filesystem::path& settingsFile, std::string_view command);

// The line that WarnIfOpenToOthers prints (without the command's name); empty when the file is private.
std::string OpenToOthersWarning(const std::filesystem::path& settingsFile);

// text with every control byte (below 0x20, and 0x7F) written as \xNN, so that a line read from a file
// cannot move the cursor or recolour a terminal.
std::string EscapeControlBytes(std::string_view text);

} // namespace kc::app
