// Starting the program when the user logs in: an XDG autostart entry that opens the window with "jhrw" on the
// run directory it was asked from.
#pragma once

#include <filesystem>
#include <string>

namespace kc::platform {

// $XDG_CONFIG_HOME/autostart/kestrune-courier.desktop ($HOME/.config when XDG_CONFIG_HOME is not set).
std::filesystem::path AutostartEntryPath();

// The entry's Exec value: the executable, quoted and escaped for a desktop entry, then jhrw, then (unless
// runDirectory is empty) --home and the run directory made absolute, quoted the same way. A session starts
// the entry without the shell's environment and in the home folder, so the run directory the user works in
// (--home, KESTRUNE_HOME) must be in the entry itself.
std::string AutostartExec(const std::filesystem::path& executable, const std::filesystem::path& runDirectory = {});

// Writes the entry (on) or removes it (off). False when the entry could not be written or removed.
bool SetStartAtLogin(bool on, const std::filesystem::path& executable, const std::filesystem::path& runDirectory = {});
bool StartsAtLogin();

} // namespace kc::platform
