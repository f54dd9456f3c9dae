// The power-off request through logind, with systemctl as the fallback.
#include "platform/shutdown.h"

#include "platform/desktop.h"

#include <mutex>

namespace kc::platform {
namespace {

std::mutex g_mutex;
ShutDownHandler g_handler;

} // namespace

bool ShutDown(ShutDownRefusal* why)
{
    ShutDownHandler handler;
    {
        const std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (handler)
        return handler(why);
    // The same logind call through whichever D-Bus client the system has, then systemd's own command.
    const CommandLine attempts[] = {
        {"busctl", "call", "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
            "PowerOff", "b", "false"},
        {"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.login1", "/org/freedesktop/login1",
            "org.freedesktop.login1.Manager.PowerOff", "boolean:false"},
        {"systemctl", "poweroff"},
    };
    bool asked = false;
    for (const CommandLine& attempt : attempts) {
        const int status = RunAndWait(attempt);
        if (status == 0)
            return true;
        // -1: the command could not be started at all (not installed).
        asked = asked || status != -1;
    }
    if (why)
        *why = asked ? ShutDownRefusal::kRefused : ShutDownRefusal::kNoPowerService;
    return false;
}

void SetShutDownHandler(ShutDownHandler handler)
{
    const std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}

} // namespace kc::platform
