/*
 * Posts desktop notifications through libnotify, one at a time under a mutex. A post makes a
 * private GLib context the thread's default, shows the notification, then empties that context
 * before the lock goes. Once the context is pushed, each return has to pop it first, or the
 * calling thread would keep it as its default.
 */
#include "platform/notifications.h"

#include <gio/gio.h>
#include <libnotify/notify.h>

#include <mutex>

#include "platform/session_bus.h"

namespace platform {

struct Notifier::Impl {
    NotifierOptions options;
    std::mutex mutex;
    // The library's D-Bus proxy delivers its signals (a notification closed)
    // on the context that was current when it was made; this one is only
    // run while the mutex is held, so they never race a post.
    GMainContext* context = g_main_context_new();

    ~Impl() { g_main_context_unref(context); }

    // FALSE keeps an iteration from blocking, so the loop ends as soon as nothing more is ready.
    // Call it with the mutex held.
    void drain() {
        while (g_main_context_iteration(context, FALSE)) {
        }
    }
};

Notifier::Notifier(NotifierOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

Notifier::~Notifier() = default;

base::Status Notifier::post(const std::string& title, const std::string& body, bool sound) {
    if (!session_bus_known()) return base::fail("there is no session bus to reach a notification server on");
    std::lock_guard lock(impl_->mutex);
    g_main_context_push_thread_default(impl_->context);
    // The library's init state is process-wide, so later posts skip this; after a failed start the
    // next post tries again.
    if (!notify_is_initted() && !notify_init(impl_->options.app_name.c_str())) {
        g_main_context_pop_thread_default(impl_->context);
        return base::fail("the notification library could not start");
    }
    const NotifierOptions& o = impl_->options;
    NotifyNotification* n =
        notify_notification_new(title.c_str(), body.c_str(), o.icon_name.empty() ? nullptr : o.icon_name.c_str());
    notify_notification_set_app_name(n, o.app_name.c_str());
    if (!o.desktop_entry.empty())
        notify_notification_set_hint(n, "desktop-entry", g_variant_new_string(o.desktop_entry.c_str()));
    if (sound && !impl_->options.sound_name.empty())
        notify_notification_set_hint(n, "sound-name", g_variant_new_string(impl_->options.sound_name.c_str()));
    GError* error = nullptr;
    const bool shown = notify_notification_show(n, &error);
    g_object_unref(n);
    impl_->drain();
    g_main_context_pop_thread_default(impl_->context);
    if (shown) return {};
    std::string why = "the notification server did not answer";
    if (error) {
        // Drops the "GDBus.Error:name:" prefix, leaving the server's own words as the reason.
        g_dbus_error_strip_remote_error(error);
        if (error->message && *error->message) why = error->message;
        g_error_free(error);
    }
    return base::fail(why);
}

}  // namespace platform
