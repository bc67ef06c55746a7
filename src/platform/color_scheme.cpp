#include "platform/color_scheme.h"

#include <gio/gio.h>

#include <string>

#include "platform/desktop_portal.h"
#include "platform/session_bus.h"

namespace platform {
namespace {

constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// The number inside any depth of variants (Read, the older method, wraps
// the value twice); none when it is no uint32.
std::optional<ColorScheme> scheme_in(GVariant* value) {
    g_variant_ref(value);
    while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    std::optional<ColorScheme> scheme;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) scheme = color_scheme_from_number(g_variant_get_uint32(value));
    g_variant_unref(value);
    return scheme;
}

}  // namespace

ColorScheme color_scheme_from_number(unsigned value) {
    switch (value) {
    case 1: return ColorScheme::Dark;
    case 2: return ColorScheme::Light;
    default: return ColorScheme::NoPreference;
    }
}

// Lives as long as the watch; each pending call holds a weak link to it, so
// an answer that comes after the watch is gone finds nobody.
struct ColorSchemeWatch::Impl : std::enable_shared_from_this<Impl> {
    using Link = std::weak_ptr<Impl>;

    Listener listener;
    GCancellable* cancel = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    guint changed_subscription = 0;
    guint name_watch = 0;
    std::string owner;  // the portal's unique name while it runs
    bool answered = false;

    ~Impl() {
        g_cancellable_cancel(cancel);
        if (name_watch) g_bus_unwatch_name(name_watch);
        if (bus) {
            if (changed_subscription) g_dbus_connection_signal_unsubscribe(bus, changed_subscription);
            g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_object_unref(cancel);
    }

    Link* link() { return new Link(weak_from_this()); }
    static std::shared_ptr<Impl> take(gpointer data) {
        std::unique_ptr<Link> link(static_cast<Link*>(data));
        return link->lock();
    }

    void tell(std::optional<ColorScheme> scheme) {
        answered = true;
        if (listener) listener(scheme);
    }

    void connect() {
        if (!session_bus_known()) return tell(std::nullopt);
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!address) return tell(std::nullopt);
        g_dbus_connection_new_for_address(address,
                                          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                          nullptr, cancel, &Impl::on_connected, link());
        g_free(address);
    }

    static void on_connected(GObject*, GAsyncResult* result, gpointer data) {
        GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, nullptr);
        std::shared_ptr<Impl> self = take(data);
        if (!self) {
            if (bus) g_object_unref(bus);
            return;
        }
        if (!bus) return self->tell(std::nullopt);
        self->bus = bus;
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        // Watched before it is asked, so that no change slips in between;
        // the handler takes changes from the portal's owner alone.
        self->changed_subscription = g_dbus_connection_signal_subscribe(
            bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
            &Impl::on_changed, self.get(), nullptr);
        // The portal is started when it is not running yet, as for any
        // program that asks it; a restarted portal is asked again.
        self->name_watch = g_bus_watch_name_on_connection(bus, kPortalName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
                                                          &Impl::on_appeared, &Impl::on_vanished, self.get(), nullptr);
    }

    static void on_appeared(GDBusConnection*, const gchar*, const gchar* name_owner, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->owner = name_owner ? name_owner : "";
        self->read("ReadOne");
    }

    static void on_vanished(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->owner.clear();
        // What was last said stands while the portal is away.
        if (!self->answered) self->tell(std::nullopt);
    }

    // ReadOne (the portal's Settings version 2 and later), else Read.
    void read(const char* method) {
        g_dbus_connection_call(bus, owner.c_str(), kPortalPath, kSettingsInterface, method,
                               g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
                               -1, cancel, std::string_view(method) == "ReadOne" ? &Impl::on_read_one : &Impl::on_read,
                               link());
    }

    static void on_read_one(GObject* source, GAsyncResult* result, gpointer data) { answer(source, result, data, true); }
    static void on_read(GObject* source, GAsyncResult* result, gpointer data) { answer(source, result, data, false); }

    static void answer(GObject* source, GAsyncResult* result, gpointer data, bool read_one) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        std::shared_ptr<Impl> self = take(data);
        if (!self) {
            if (reply) g_variant_unref(reply);
            if (error) g_error_free(error);
            return;
        }
        if (!reply) {
            const bool older_portal = read_one && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
            g_error_free(error);
            if (older_portal && !self->owner.empty()) return self->read("Read");
            // No such setting, or the portal failed: the desktop says nothing.
            return self->tell(std::nullopt);
        }
        GVariant* value = g_variant_get_child_value(reply, 0);
        self->tell(scheme_in(value));
        g_variant_unref(value);
        g_variant_unref(reply);
    }

    // SettingChanged: (s namespace, s key, v value).
    static void on_changed(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->owner.empty() || self->owner != (sender ? sender : "") ||
            !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
            return;
        const gchar* space = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
        if (std::string_view(space) == kNamespace && std::string_view(key) == kKey) self->tell(scheme_in(value));
        g_variant_unref(value);
    }
};

ColorSchemeWatch::ColorSchemeWatch(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
ColorSchemeWatch::~ColorSchemeWatch() = default;

std::unique_ptr<ColorSchemeWatch> ColorSchemeWatch::start(Listener listener) {
    auto impl = std::make_shared<Impl>();
    impl->listener = std::move(listener);
    impl->connect();
    return std::unique_ptr<ColorSchemeWatch>(new ColorSchemeWatch(std::move(impl)));
}

}  // namespace platform
