// Powering the machine off after a run, when the user asked for it.
#pragma once

#include <functional>
#include <string>

namespace kc::platform {

// Asks the system to power off: logind over D-Bus (PowerOff, without asking the user), else
// `systemctl poweroff`. False, with the reason, when the system refused. Never a shell string.
bool ShutDown(std::string* reason = nullptr);

// Tests install their own, so that nothing is ever powered off; an empty function restores the real one.
using ShutDownHandler = std::function<bool(std::string* reason)>;
void SetShutDownHandler(ShutDownHandler handler);

} // namespace kc::platform
