/*
 * Answers whether something can show a tray icon by asking who owns a well-known name: a D-Bus
 * name on the session bus, or an X selection. Each check blocks for its replies and treats a
 * failure as "no tray".
 */
#include "platform/tray_host.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gio/gio.h>
#include <xcb/xcb.h>

#include "platform/session_bus.h"

namespace platform {

bool status_notifier_watcher_present() {
    // Comes first because GLib may try to launch a bus when asked for one that is not there.
    if (!session_bus_known()) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    // Waits at most 2000 ms; on a timeout the reply is null and the answer stays false.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, &error);
    bool owned = false;
    if (reply) {
        gboolean has = FALSE;
        g_variant_get(reply, "(b)", &has);
        owned = has;
        g_variant_unref(reply);
    }
    if (error) g_error_free(error);
    g_object_unref(bus);
    return owned;
}

// Through XCB, which reports a lost display as an error: a lost Xlib
// connection would end the process.
bool xembed_tray_present() {
    int screen = 0;
    // Even a failed connection comes back as an object, so it is disconnected on both paths.
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    bool owned = false;
    if (!xcb_connection_has_error(c)) {
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        // The 1 asks for an existing atom only: if nobody has ever used the name, no tray can own
        // it. Screen 0 gives "_NET_SYSTEM_TRAY_S0".
        auto atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            auto owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_NONE;
            std::free(owner);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return owned;
}

}  // namespace platform
