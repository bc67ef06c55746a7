// A StatusNotifier host for the display tests: owns
// org.kde.StatusNotifierWatcher on the session bus (a connection and a
// thread of its own) and records the tray item that registers, as a panel
// would. Needs gio.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <gio/gio.h>

#include "support/desktop.h"

namespace testing_support {

// Plays the panel's side of the tray protocol on a private bus connection. The constructor starts
// a thread that connects, exports the watcher object, requests the watcher name and then runs a
// GLib main loop, where incoming calls are handled. Those calls fill in the latest item and a
// counter, which the test reads from its own thread through a mutex and atomics. The destructor
// quits the loop and joins the thread, which closes the connection itself.
class StatusNotifierHost {
public:
    StatusNotifierHost() {
        thread_ = std::thread([this] { serve(); });
        // Either flag ends the wait, so a test has to check owned() before it relies on the host.
        wait_until([this] { return owned_.load() || failed_.load(); }, std::chrono::seconds(10));
    }
    ~StatusNotifierHost() {
        if (loop_) g_main_loop_quit(loop_);
        if (thread_.joinable()) thread_.join();
    }
    StatusNotifierHost(const StatusNotifierHost&) = delete;
    StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

    bool owned() const { return owned_; }
    // Borrowed: the host's thread drops the reference when it ends. Null when the connection could
    // not be made.
    GDBusConnection* bus() const { return bus_; }
    // The registered item: its bus name and object path.
    std::optional<std::pair<std::string, std::string>> item() {
        // Registrations arrive on the host's thread, so the pair is copied under the lock.
        std::lock_guard lock(mutex_);
        return item_;
    }
    // How many registrations the host has answered: an item registers again
    // each time it changes its menu.
    int registrations() const { return registrations_; }
    // Gives the watcher name up and takes it again, as a restarted panel
    // does; items on the bus register again when they see the new owner.
    void reannounce() {
        for (const char* method : {"ReleaseName", "RequestName"}) {
            // ReleaseName takes the name alone, RequestName also takes flags. Each pass builds a
            // new tuple because the call takes over its floating reference, so it is not released
            // here.
            GVariant* args = std::string(method) == "ReleaseName"
                                 ? g_variant_new("(s)", kWatcher)
                                 : g_variant_new("(su)", kWatcher, 4u);
            // Runs on the caller's thread and waits up to 5 s for each answer, so the name has
            // been released before it is requested again. `owned_` keeps the value from the start.
            GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", method, args, nullptr,
                                                          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply) g_variant_unref(reply);
        }
    }

private:
    static constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
    // GDBus checks incoming calls against this description, so its names have to match those
    // compared in call() and property().
    static constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)";

    void serve() {
        GMainContext* context = g_main_context_new();
        // GDBus delivers an object's calls to the context that is the thread's default when the
        // object is registered, so this must come before the registration for the loop below to
        // receive them.
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (address) {
            // A connection of its own, not the one GLib shares within the process, so the host has
            // its own unique name apart from the code under test. The second flag makes GLib say
            // Hello to the bus, which assigns that name.
            bus_ = g_dbus_connection_new_for_address_sync(
                address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            g_free(address);
        }
        if (!bus_) {
            if (error) g_error_free(error);
            // Lets the constructor stop waiting at once instead of using up its 10 s.
            failed_ = true;
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
            return;
        }
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
        // The null entry is the property setter, not needed as the description has only readable
        // properties.
        static const GDBusInterfaceVTable vtable = {&StatusNotifierHost::call, &StatusNotifierHost::property, nullptr,
                                                    {}};
        // Exported before the name is requested: an item that sees the new owner may call at once
        // and must find the object. `this` comes back as `data` in call().
        g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr,
                                          nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", kWatcher, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            nullptr);
        if (reply) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
            // In the D-Bus specification 1 means that the caller is now the primary owner. If
            // another watcher already holds the name, the result differs and the host counts as
            // failed.
            owned_ = result == 1;
        }
        if (!owned_) failed_ = true;
        loop_ = g_main_loop_new(context, FALSE);
        // Blocks until the destructor quits the loop. Calls that came in earlier wait in the
        // context and are handled once it runs.
        if (owned_) g_main_loop_run(loop_);
        g_main_loop_unref(loop_);
        g_dbus_node_info_unref(node);
        // Closing the connection makes the bus drop the watcher name, so a later host can take it.
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        // The context has to be popped on the thread that pushed it, so the clean-up happens here
        // and not in the destructor.
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<StatusNotifierHost*>(data);
        if (std::string(method) == "RegisterStatusNotifierItem") {
            const gchar* service = nullptr;
            // "&s" borrows the string from `parameters`, so it is not freed and is copied before
            // the call ends.
            g_variant_get(parameters, "(&s)", &service);
            // Items register with either an object path or a bus name. "/org/example/Item" is kept
            // as the path, while "org.example.Item" gives the default "/StatusNotifierItem". The
            // bus name recorded is the sender's in both cases.
            std::string path = service && service[0] == '/' ? service : "/StatusNotifierItem";
            std::lock_guard lock(self->mutex_);
            self->item_ = std::make_pair(std::string(sender), path);
        }
        // Both methods get an empty reply; RegisterStatusNotifierHost has no other effect.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // Counted after the item is stored and the reply is handed over, so a test that sees the
        // count rise also finds the item.
        if (std::string(method) == "RegisterStatusNotifierItem") ++self->registrations_;
    }

    static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                              gpointer) {
        const std::string n = name;
        if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
        if (n == "ProtocolVersion") return g_variant_new_int32(0);
        // The list of registered items is reported as empty even after a registration; tests read
        // item() instead.
        return g_variant_new_strv(nullptr, 0);
    }

    std::thread thread_;
    // Written by the host's thread and read by the test's, without the mutex, which guards only
    // `item_`.
    std::atomic<bool> owned_{false}, failed_{false};
    std::atomic<int> registrations_{0};
    GDBusConnection* bus_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::optional<std::pair<std::string, std::string>> item_;
};

}  // namespace testing_support
