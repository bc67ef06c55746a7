/*
 * Asks a desktop service over the session bus how long the user has been idle. A small table gives
 * each monitor's address, method and reply type, and session_idle_ms makes one blocking call with
 * it. find_idle_monitor probes with that same call, so a monitor is chosen only after it has
 * really answered.
 */
#include "platform/idle_monitor.h"

#include <gio/gio.h>

#include "platform/session_bus.h"

namespace platform {

namespace {

// Limits how long a silent service can block the calling thread in one call.
constexpr int kCallLimitMs = 1000;

struct Call {
    const char* name;
    const char* path;
    const char* interface;
    const char* method;
    const char* reply;
};

Call call_for(IdleMonitor monitor) {
    switch (monitor) {
    case IdleMonitor::Gnome:
        return {"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor",
                "GetIdletime", "(t)"};
    case IdleMonitor::Kde:
        return {"org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver", "GetSessionIdleTime",
                "(u)"};
    }
    return {};
}

}  // namespace

std::optional<std::uint64_t> session_idle_ms(IdleMonitor monitor) {
    if (!session_bus_known()) return std::nullopt;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return std::nullopt;
    const Call c = call_for(monitor);
    // A reply of another type than c.reply counts as an error and gives null. The no-auto-start
    // flag keeps the question from launching a service that is not running.
    GVariant* reply = g_dbus_connection_call_sync(bus, c.name, c.path, c.interface, c.method, nullptr,
                                                  G_VARIANT_TYPE(c.reply), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  kCallLimitMs, nullptr, nullptr);
    // Drops only this call's reference to the shared session connection.
    g_object_unref(bus);
    if (!reply) return std::nullopt;
    std::uint64_t ms = 0;
    if (monitor == IdleMonitor::Gnome) {
        guint64 value = 0;
        g_variant_get(reply, "(t)", &value);
        ms = value;
    } else {
        // g_variant_get writes exactly the width the format names, so "u" needs a 32-bit variable
        // before widening.
        guint32 value = 0;
        g_variant_get(reply, "(u)", &value);
        ms = value;
    }
    g_variant_unref(reply);
    return ms;
}

std::optional<IdleMonitor> find_idle_monitor(std::string_view current_desktop) {
    // GNOME is tried whatever the desktop is called. On KDE without that monitor, a second call
    // follows, so probing can wait for two call limits.
    if (session_idle_ms(IdleMonitor::Gnome)) return IdleMonitor::Gnome;
    if (desktop_is(current_desktop, "KDE") && session_idle_ms(IdleMonitor::Kde)) return IdleMonitor::Kde;
    return std::nullopt;
}

}  // namespace platform
