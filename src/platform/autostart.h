// Starting the program when the user logs in: an XDG autostart entry that opens the window with "jhrw".
#pragma once

#include <filesystem>
#include <string>

namespace kc::platform {

// $XDG_CONFIG_HOME/autostart/kestrune-courier.desktop ($HOME/.config when XDG_CONFIG_HOME is not set).
std::filesystem::path AutostartEntryPath();

// The entry's Exec value: the executable, quoted and escaped for a desktop entry, then jhrw.
std::string AutostartExec(const std::filesystem::path& executable);

// Writes the entry (on) or removes it (off). False when the entry could not be written or removed.
bool SetStartAtLogin(bool on, const std::filesystem::path& executable);
bool StartsAtLogin();

} // namespace kc::platform
