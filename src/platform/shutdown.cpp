// The power-off request through logind, with systemctl as the fallback.
#include "platform/shutdown.h"

#include "platform/desktop.h"

#include <mutex>

namespace kc::platform {
namespace {

std::mutex g_mutex;
ShutDownHandler g_handler;

} // namespace

bool ShutDown(std::string* reason)
{
    ShutDownHandler handler;
    {
        const std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (handler)
        return handler(reason);
    // The same logind call through whichever D-Bus client the system has, then systemd's own command.
    const CommandLine attempts[] = {
        {"busctl", "call", "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
            "PowerOff", "b", "false"},
        {"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.login1", "/org/freedesktop/login1",
            "org.freedesktop.login1.Manager.PowerOff", "boolean:false"},
        {"systemctl", "poweroff"},
    };
    for (const CommandLine& attempt : attempts) {
        if (RunAndWait(attempt) == 0)
            return true;
    }
    if (reason)
        *reason = "the system refused to power off (logind and systemctl did not accept the request; the user may "
                  "lack the right)";
    return false;
}

void SetShutDownHandler(ShutDownHandler handler)
{
    const std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}

} // namespace kc::platform
