// Powering the machine off after a run, when the user asked for it.
#pragma once

#include <functional>

namespace kc::platform {

// Why the system did not power off; the window says it in its own words.
enum class ShutDownRefusal {
    kNoPowerService, // neither logind (through busctl or dbus-send) nor systemctl could be asked at all
    kRefused, // they were asked and refused, most often because the user may not power the machine off
};

// Asks the system to power off: logind over D-Bus (PowerOff, without asking the user), else
// `systemctl poweroff`. False, with why, when the system did not take the request. Never a shell string.
bool ShutDown(ShutDownRefusal* why = nullptr);

// Tests install their own, so that nothing is ever powered off; an empty function restores the real one.
using ShutDownHandler = std::function<bool(ShutDownRefusal* why)>;
void SetShutDownHandler(ShutDownHandler handler);

} // namespace kc::platform
