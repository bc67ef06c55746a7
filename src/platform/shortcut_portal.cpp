/*
 * Binds system-wide shortcuts through the desktop portal, on a thread and a bus connection of its
 * own. want() leaves the newest set in `wish` under the mutex and wakes the thread; serve() takes
 * it up, and bind() closes the old session, opens a new one and binds the set there. Both portal
 * methods go through request(), which iterates the context until the Response signal comes. The
 * signal handlers run inside such iterations, on the same thread, so `owner`, `session` and
 * `applied` need no lock. When a new portal appears, on_owner_changed() queues the applied set
 * again.
 */
#include "platform/shortcut_portal.h"

#include <gio/gio.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/desktop_portal.h"
#include "platform/session_bus.h"

namespace platform {
namespace {

constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// Bounds the Close call, which blocks the portal's thread and with it the destructor that joins
// it.
constexpr int kCloseTimeoutMs = 2000;

// The error's message without the remote error name; frees the error.
std::string take_portal_error(GError* error) {
    if (!error) return "unknown error";
    g_dbus_error_strip_remote_error(error);
    // Copied first, because the message is freed together with the error.
    std::string text = error->message;
    g_error_free(error);
    return text;
}

// ":1.42" → "1_42": the caller's part of request and session paths.
std::string portal_sender_part(const char* unique_name) {
    std::string part = unique_name ? unique_name : "";
    if (!part.empty() && part[0] == ':') part.erase(0, 1);
    for (char& c : part)
        if (c == '.') c = '_';
    return part;
}

// A string member of a vardict, whether sent as a string or an object path.
std::string portal_lookup_text(GVariant* dict, const char* key) {
    if (!dict) return {};
    // A null type accepts a value of whatever type and returns a reference of our own; the type is
    // then checked below, since g_variant_get_string() takes only string-like values.
    GVariant* value = g_variant_lookup_value(dict, key, nullptr);
    if (!value) return {};
    std::string text;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
        text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return text;
}

// One portal request's answer, from the portal's unique name alone.
struct PortalResponse {
    std::string from;
    bool arrived = false;
    guint32 code = 2;
    GVariant* results = nullptr;  // owned once arrived
    ~PortalResponse() {
        if (results) g_variant_unref(results);
    }
};

void on_portal_response(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
    auto* response = static_cast<PortalResponse*>(data);
    // Only the first well-formed answer from the expected sender counts. A second one would
    // overwrite `results` and leak the reference held there.
    if (response->arrived || response->from != (sender ? sender : "") ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
        return;
    response->arrived = true;
    // The "@" hands out a new reference to the dictionary, which ~PortalResponse() releases.
    g_variant_get(parameters, "(u@a{sv})", &response->code, &response->results);
}

}  // namespace

// Everything the portal's thread works with. Other threads touch only `wish`, under the mutex,
// `stopping` and the context's wake-up.
struct ShortcutPortal::Impl {
    PortalEvents events;
    GMainContext* context = g_main_context_new();
    std::thread thread;
    std::atomic<bool> stopping{false};

    std::mutex mutex;  // guards `wish`
    std::optional<std::vector<PortalShortcut>> wish;  // the newest set not yet taken up

    // The portal thread's own.
    GDBusConnection* bus = nullptr;
    std::string sender_part;
    std::string owner;    // the portal's unique name; empty while it is gone
    std::string session;  // the open session's handle; empty when none
    // The set last given to bind(), whatever came of it, so a declined set is not put to the user
    // again when the same one is wanted. It has no value before the first set and after a new
    // portal appears.
    std::optional<std::vector<PortalShortcut>> applied;
    guint activated_subscription = 0;
    guint owner_subscription = 0;
    // Counts up for the whole life of the connection, so that no two requests or sessions share a
    // handle.
    unsigned next_token = 0;

    ~Impl() { g_main_context_unref(context); }

    void run() {
        // GDBus delivers signals to the context that is the thread's default at the time of
        // subscribing, so this has to come before connect().
        g_main_context_push_thread_default(context);
        std::string why;
        if (connect(why)) {
            serve();
        } else {
            // Without a portal the thread only waits for the destructor; sets given to want() stay
            // in `wish` unread.
            if (events.unavailable) events.unavailable(why);
            while (!stopping) g_main_context_iteration(context, TRUE);
        }
        disconnect();
        g_main_context_pop_thread_default(context);
    }

    // Opens the bus connection, checks that the portal knows the interface, then subscribes to its
    // signals. On failure `why` holds the reason, and `bus` may already be set, so run() calls
    // disconnect() in both cases.
    bool connect(std::string& why) {
        if (!session_bus_known()) {
            why = "there is no D-Bus session bus";
            return false;
        }
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!address) {
            why = "the session bus has no address: " + take_portal_error(error);
            return false;
        }
        bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (!bus) {
            why = "could not connect to the session bus: " + take_portal_error(error);
            return false;
        }
        // With exit-on-close set, GDBus would raise SIGTERM in this process when the bus goes
        // away.
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        sender_part = portal_sender_part(g_dbus_connection_get_unique_name(bus));
        // The version itself is not used: a reply of any version shows that a portal answers and
        // has the interface. The call may also make the bus start the portal, so it comes before
        // the question about its owner.
        GVariant* reply = g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties",
                                                      "Get", g_variant_new("(ss)", kShortcutsInterface, "version"),
                                                      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (!reply) {
            why = "the desktop portal offers no global shortcuts: " + take_portal_error(error);
            return false;
        }
        g_variant_unref(reply);
        // Watched before it is asked, so that no change slips in between.
        owner_subscription = g_dbus_connection_signal_subscribe(
            bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", kPortalName,
            G_DBUS_SIGNAL_FLAGS_NONE, &Impl::on_owner_changed, this, nullptr);
        reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "GetNameOwner", g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(s)"),
                                            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        // No reply leaves `owner` empty, which on_activated() treats as no portal;
        // on_owner_changed() fills it in once the name gets an owner.
        if (reply) {
            const gchar* name = nullptr;
            // "&s" borrows the text from the reply, so it is copied into `owner` before the reply
            // is released.
            g_variant_get(reply, "(&s)", &name);
            owner = name;
            g_variant_unref(reply);
        }
        // The bus delivers these matches from the name's owner alone; the
        // handlers check the sender again.
        activated_subscription = g_dbus_connection_signal_subscribe(
            bus, kPortalName, kShortcutsInterface, "Activated", kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &Impl::on_activated, this, nullptr);
        return true;
    }

    void disconnect() {
        if (!bus) return;
        // Needs the connection, so it comes before the bus is closed.
        close_session();
        if (activated_subscription) g_dbus_connection_signal_unsubscribe(bus, activated_subscription);
        if (owner_subscription) g_dbus_connection_signal_unsubscribe(bus, owner_subscription);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        bus = nullptr;
        // Runs whatever is still queued on the context, without blocking, while this object is
        // alive for the callbacks to use.
        while (g_main_context_iteration(context, FALSE)) {
        }
    }

    // Takes up one set at a time until the program ends. The lock is held only for the swap, so
    // want() does not wait while the desktop asks the user.
    void serve() {
        while (!stopping) {
            std::optional<std::vector<PortalShortcut>> next;
            {
                std::lock_guard lock(mutex);
                next.swap(wish);
            }
            // An `applied` without a value differs from every set, so even a first, empty set is
            // bound and reported. If A is wanted and then A again, the second finds `next` equal
            // to `applied` and goes no further.
            if (next && next != applied) {
                // Must come before bind(): if the portal is replaced during the request,
                // on_owner_changed() moves `applied` back to `wish` and resets it. An assignment
                // afterwards would undo the reset, and the set would look bound already.
                applied = next;
                bind(*next);
                continue;  // a newer set may have come while the desktop asked
            }
            // Sleeps until a signal or a wake-up comes. A wake-up sent just before this call is
            // not lost: GLib then lets the next iteration return without blocking.
            g_main_context_iteration(context, TRUE);
        }
    }

    // The Activated signal: (o session, s id, t timestamp, a{sv} options).
    static void on_activated(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // The type is checked before the children are read, as the code below relies on an object
        // path first and a string second.
        if (self->owner.empty() || self->owner != (sender ? sender : "") ||
            !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
            return;
        GVariant* session = g_variant_get_child_value(parameters, 0);
        GVariant* id = g_variant_get_child_value(parameters, 1);
        // Both texts belong to the variants, so they are compared or copied before the release. A
        // press for a session that has since been replaced does not match and is dropped.
        const bool ours = !self->session.empty() && self->session == g_variant_get_string(session, nullptr);
        std::string shortcut = g_variant_get_string(id, nullptr);
        g_variant_unref(session);
        g_variant_unref(id);
        if (ours && self->events.activated) self->events.activated(shortcut);
    }

    // The portal went away or came back: its sessions are gone with it; a
    // new portal gets the shortcuts again.
    static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
        // NameOwnerChanged carries the name, the old owner and the new one; the new one is empty
        // when the name was given up.
        GVariant* now_owner = g_variant_get_child_value(parameters, 2);
        std::string name = g_variant_get_string(now_owner, nullptr);
        g_variant_unref(now_owner);
        // A change that happened between the subscription and GetNameOwner is already in `owner`.
        // Handling it again would forget a session that is still open.
        if (self->owner == name) return;
        self->owner = name;
        self->session.clear();
        // A restart from ":1.5" to ":1.9" may come as two signals. The first, with an empty owner,
        // only clears the session and keeps `applied`; the second finds `applied` still there and
        // queues it for the new portal.
        if (!self->owner.empty() && self->applied) {
            std::lock_guard lock(self->mutex);
            // A set that is already waiting is newer than the applied one and stays.
            if (!self->wish) self->wish = self->applied;
            // Without the reset serve() would find the queued set equal to `applied` and skip it.
            self->applied.reset();
        }
    }

    // A first round that succeeds uses the numbers 1 and 2 in open_session() and 3 in
    // bind_in_session(); the next round starts at 4.
    std::string token() { return "purrlocke" + std::to_string(++next_token); }

    // Calls a portal method that answers with a request handle, then waits
    // for the request's Response signal (the desktop may first ask the
    // user). False when the call failed, the portal went away or the
    // program is ending; `detail` says which.
    bool request(const char* method, GVariant* parameters, const std::string& handle_token, PortalResponse& response,
                 std::string& detail) {
        // The parameters arrive as a floating reference. Taking it over here gives this method one
        // reference to release after the call, whether the call succeeds or not.
        g_variant_ref_sink(parameters);
        response.from = owner;
        // The portal builds the request's path from the caller's name and the token, so it is
        // known in advance. Subscribing before the call catches a Response that is sent before the
        // call's own reply has been handled.
        std::string path = std::string(kPortalPath) + "/request/" + sender_part + "/" + handle_token;
        // The subscription points at the caller's `response`, so each way out of this method must
        // unsubscribe first.
        guint subscription = g_dbus_connection_signal_subscribe(bus, kPortalName, kRequestInterface, "Response", path.c_str(),
                                                                nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_portal_response,
                                                                &response, nullptr);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, kShortcutsInterface, method, parameters,
                                                      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        g_variant_unref(parameters);
        if (!reply) {
            g_dbus_connection_signal_unsubscribe(bus, subscription);
            detail = std::string(method) + " failed: " + take_portal_error(error);
            return false;
        }
        const gchar* handle = nullptr;
        // Borrowed from the reply, so `path` takes its copy before the reply is released.
        g_variant_get(reply, "(&o)", &handle);
        if (path != handle) {
            // An older portal names the request itself.
            g_dbus_connection_signal_unsubscribe(bus, subscription);
            path = handle;
            subscription = g_dbus_connection_signal_subscribe(bus, kPortalName, kRequestInterface, "Response", path.c_str(),
                                                              nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_portal_response,
                                                              &response, nullptr);
        }
        g_variant_unref(reply);
        // The iterations below may run on_owner_changed(), which alters `owner`. A difference
        // means that the portal that took the request is gone and its answer will not come.
        const std::string asked_owner = owner;
        while (!response.arrived && !stopping && owner == asked_owner) g_main_context_iteration(context, TRUE);
        g_dbus_connection_signal_unsubscribe(bus, subscription);
        // An answer that came together with the stop or the change of owner still counts.
        if (response.arrived) return true;
        detail = stopping ? "the program is ending" : "the desktop portal went away";
        return false;
    }

    void close_session() {
        // After a change of owner `session` is already empty, so no Close goes to a portal that
        // never knew the session.
        if (session.empty() || !bus) return;
        // The result is ignored and the handle forgotten in either case; a portal that does not
        // reply costs at most 2000 ms.
        GVariant* reply = g_dbus_connection_call_sync(bus, kPortalName, session.c_str(), kSessionInterface, "Close", nullptr,
                                                      nullptr, G_DBUS_CALL_FLAGS_NONE, kCloseTimeoutMs, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        session.clear();
    }

    // Replaces the current session by one that holds exactly `shortcuts` and reports the outcome.
    // The old session is closed first, also for an empty set, which needs no new one.
    void bind(const std::vector<PortalShortcut>& shortcuts) {
        // The status starts as Failed, so a step that gives up only has to fill in `detail`.
        BindOutcome outcome{.wanted = shortcuts};
        close_session();
        if (shortcuts.empty()) {
            outcome.status = BindOutcome::Status::Bound;
            report(outcome);
            return;
        }
        // If binding fails, the session just opened is closed again; if opening failed, `session`
        // is empty and close_session() does nothing.
        if (!open_session(outcome) || !bind_in_session(shortcuts, outcome)) close_session();
        report(outcome);
    }

    // Creates the session and stores its handle in `session`. Two tokens are needed, one naming
    // the request and one the session that comes out of it.
    bool open_session(BindOutcome& outcome) {
        const std::string handle_token = token();
        const std::string session_token = token();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(handle_token.c_str()));
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token.c_str()));
        PortalResponse response;
        if (!request("CreateSession", g_variant_new("(a{sv})", &options), handle_token, response, outcome.detail)) return false;
        if (response.code != 0) return answered(response.code, "CreateSession", outcome);
        session = portal_lookup_text(response.results, "session_handle");
        // When the answer holds no handle, the path is built like a request's: for the sender part
        // "1_42" it is the portal's path, "/session/1_42/" and the session token.
        if (session.empty()) session = std::string(kPortalPath) + "/session/" + sender_part + "/" + session_token;
        return true;
    }

    // Sends the whole set in one request, for the session in `session`, and fills `outcome.bound`
    // from the desktop's answer rather than from what was asked.
    bool bind_in_session(const std::vector<PortalShortcut>& shortcuts, BindOutcome& outcome) {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
        for (const PortalShortcut& s : shortcuts) {
            GVariantBuilder properties;
            g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(s.description.c_str()));
            // Left out when empty, so that the request states no preferred keys.
            if (!s.preferred_trigger.empty())
                g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(s.preferred_trigger.c_str()));
            // Adding the builder ends it and takes its content, which is why each shortcut starts
            // a fresh one.
            g_variant_builder_add(&list, "(sa{sv})", s.id.c_str(), &properties);
        }
        const std::string handle_token = token();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(handle_token.c_str()));
        PortalResponse response;
        GVariant* parameters = g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &list, "", &options);
        if (!request("BindShortcuts", parameters, handle_token, response, outcome.detail)) return false;
        if (response.code != 0) return answered(response.code, "BindShortcuts", outcome);
        outcome.status = BindOutcome::Status::Bound;
        // Null when the entry is missing or has another type; the outcome is then Bound with an
        // empty list.
        GVariant* bound = g_variant_lookup_value(response.results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
        if (bound) {
            GVariantIter iter;
            g_variant_iter_init(&iter, bound);
            const gchar* id = nullptr;
            GVariant* properties = nullptr;
            // The id is borrowed from the list, while the properties come as a new reference that
            // each round has to release.
            while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
                outcome.bound.push_back({id, portal_lookup_text(properties, "trigger_description")});
                g_variant_unref(properties);
            }
            g_variant_unref(bound);
        }
        return true;
    }

    // A response other than success: 1 is the user's no, anything else a failure.
    static bool answered(guint32 code, const char* method, BindOutcome& outcome) {
        // Code 2 from CreateSession, for example, gives Failed and "CreateSession ended with
        // response 2". The result is false in every case, so that callers can return it directly.
        outcome.status = code == 1 ? BindOutcome::Status::Declined : BindOutcome::Status::Failed;
        outcome.detail = std::string(method) + (code == 1 ? " was declined" : " ended with response " + std::to_string(code));
        return false;
    }

    // Nothing is reported once the program is ending: a set cut short
    // then is no failure.
    void report(const BindOutcome& outcome) {
        // The mutex is not held here, so the handler may call want().
        if (events.bound && !stopping) events.bound(outcome);
    }
};

ShortcutPortal::ShortcutPortal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Must not run in one of the event callbacks: they run on the portal's thread, which cannot join
// itself.
ShortcutPortal::~ShortcutPortal() {
    // Set before the wake-up; the other way round the thread could wake, see no stop and go back
    // to sleep.
    impl_->stopping = true;
    g_main_context_wakeup(impl_->context);
    if (impl_->thread.joinable()) impl_->thread.join();
}

base::Result<std::unique_ptr<ShortcutPortal>> ShortcutPortal::start(PortalEvents events) {
    auto impl = std::make_unique<Impl>();
    impl->events = std::move(events);
    // The Impl stays at this address when its unique_ptr moves, and the destructor joins the
    // thread before freeing it, so the thread can work with the bare pointer.
    Impl* raw = impl.get();
    try {
        impl->thread = std::thread([raw] {
            // Linux allows 15 characters and a terminator; this name has exactly 15.
            pthread_setname_np(pthread_self(), "shortcut-portal");
            raw->run();
        });
    } catch (const std::system_error& e) {
        return base::fail(std::string("could not start the shortcut portal's thread: ") + e.what());
    }
    return std::unique_ptr<ShortcutPortal>(new ShortcutPortal(std::move(impl)));
}

void ShortcutPortal::want(std::vector<PortalShortcut> shortcuts) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->wish = std::move(shortcuts);
    }
    // Comes after the set is stored, so that the woken thread finds it.
    g_main_context_wakeup(impl_->context);
}

}  // namespace platform
