#include "shell/gtk_tray.h"

#include <dlfcn.h>

#include <gtk/gtk.h>
#include <keybinder.h>
#include <libayatana-appindicator/app-indicator.h>

#include "base/log.h"
#include "shell/gtk_menu.h"

namespace shell::detail {

// --- tray icons ------------------------------------------------------------------

// The few entry points of libayatana-appindicator3 that the tray uses; the
// header is included only for the indicator's class layout. Status
// "active" is passed as its number, 1.
struct GtkTrays::Api {
    void* library = nullptr;
    GType (*type)() = nullptr;
    void (*set_status)(GObject* indicator, int status) = nullptr;
    void (*set_menu)(GObject* indicator, GtkMenu* menu) = nullptr;
    void (*set_title)(GObject* indicator, const char* title) = nullptr;
    GtkMenu* (*get_menu)(GObject* indicator) = nullptr;
    int (*get_status)(GObject* indicator) = nullptr;
    // Optional: older builds of the library lack it.
    void (*set_label)(GObject* indicator, const char* label, const char* guide) = nullptr;
};

namespace {

constexpr const char* kTrayLog = "purrlocke_lib::shell";

// Where the indicator shows, kept on the indicator itself: the fallback
// icon below is made and dropped by class functions that know only the
// indicator. Main thread only.
struct Sighting {
    bool registered = false;  // a StatusNotifier watcher took the item
    bool embedded = false;    // the fallback status icon sits in an XEmbed tray
    // The fallback status icon the library holds, and the one on screen:
    // the same until another client destroys the window of the one shown,
    // then a new one each time (owned here). Null while not fallen back.
    GtkStatusIcon* held = nullptr;
    GtkStatusIcon* shown = nullptr;
    // From a destroyed window to its replacement's docking: the old icon
    // leaving the tray is no news, the new one docking is.
    bool replacing = false;
    guint replacing_ends = 0;   // the timer that stops waiting for the dock
    guint replace_pending = 0;  // the replacement, made from the main loop
    std::function<void()> changed;

    Sighting() = default;
    Sighting(const Sighting&) = delete;
    Sighting& operator=(const Sighting&) = delete;
    // Both sources name the indicator, which goes with this.
    ~Sighting() {
        if (replacing_ends) g_source_remove(replacing_ends);
        if (replace_pending) g_source_remove(replace_pending);
    }
};
constexpr const char* kSightingKey = "purrlocke-tray-sighting";

Sighting* sighting_of(GObject* indicator) { return static_cast<Sighting*>(g_object_get_data(indicator, kSightingKey)); }

void note_sighting(GObject* indicator, bool Sighting::*field, bool value) {
    Sighting* seen = sighting_of(indicator);
    if (!seen || seen->*field == value) return;
    seen->*field = value;
    if (seen->changed) seen->changed();
}

TrayHost host_of(const Sighting& seen) {
    if (seen.registered) return TrayHost::StatusNotifier;
    return seen.embedded ? TrayHost::XEmbed : TrayHost::None;
}

// The library says so when a watcher takes the item and when the watcher
// goes (a panel quits or restarts); it then falls back to the status icon.
void on_indicator_connection(GObject* indicator, gboolean connected, gpointer) {
    note_sighting(indicator, &Sighting::registered, connected != FALSE);
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// Where no StatusNotifier host runs, the indicator shows a GtkStatusIcon on
// the XEmbed tray instead. The library's own status icon is named after GTK
// has shown it, and GTK renames a shown tray icon by unrealizing it and
// showing it again: the new window then takes the old one's pending resize
// as its own and the toolkit asserts ("gdk_window_thaw_toplevel_updates") at
// every start. The tray's indicator type makes the same status icon without
// renaming it; the tray then names it after the program, as any window.
struct FallbackApi {
    GtkMenu* (*menu)(GObject* indicator) = nullptr;
    int (*status)(GObject* indicator) = nullptr;
};
FallbackApi fallback_api;

// How long a status icon made for a destroyed window may take to dock
// before the tray says where it stands without it.
constexpr guint kDockWaitSeconds = 10;

void show_indicator_state(GObject* indicator, GtkStatusIcon* icon) {
    gchar* name = nullptr;
    gchar* folder = nullptr;
    g_object_get(indicator, "icon-name", &name, "icon-theme-path", &folder, nullptr);
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    if (folder) {
        gchar** path = nullptr;
        gint count = 0;
        gtk_icon_theme_get_search_path(theme, &path, &count);
        bool known = false;
        for (gint i = 0; i < count && !known; ++i) known = g_strcmp0(path[i], folder) == 0;
        g_strfreev(path);
        if (!known) gtk_icon_theme_append_search_path(theme, folder);
    }
    if (name) gtk_status_icon_set_from_icon_name(icon, name);
    gtk_status_icon_set_visible(icon, fallback_api.status(indicator) != 0);  // 0 is "passive"
    g_free(name);
    g_free(folder);
}

void on_indicator_changed(GObject* indicator, gpointer icon) {
    show_indicator_state(indicator, GTK_STATUS_ICON(icon));
}
void on_indicator_status(GObject* indicator, const gchar*, gpointer icon) {
    show_indicator_state(indicator, GTK_STATUS_ICON(icon));
}
// The hover text: the library sets it on the status icon it holds only, so
// every icon shown follows the indicator's title itself.
void show_indicator_title(GObject* indicator, GtkStatusIcon* icon) {
    gchar* title = nullptr;
    g_object_get(indicator, "title", &title, nullptr);
    if (title) gtk_status_icon_set_title(icon, title);
    g_free(title);
}
void on_indicator_title(GObject* indicator, GParamSpec*, gpointer icon) {
    show_indicator_title(indicator, GTK_STATUS_ICON(icon));
}

void popup_indicator_menu(GtkStatusIcon* icon, guint button, guint32 time, GObject* indicator) {
    GtkMenu* menu = fallback_api.menu(indicator);
    if (menu) gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}
void on_status_icon_activate(GtkStatusIcon* icon, gpointer indicator) {
    popup_indicator_menu(icon, 1, gtk_get_current_event_time(), G_OBJECT(indicator));
}
void on_status_icon_menu(GtkStatusIcon* icon, guint button, guint time, gpointer indicator) {
    popup_indicator_menu(icon, button, time, G_OBJECT(indicator));
}

void stop_replacing(Sighting& seen) {
    seen.replacing = false;
    if (seen.replacing_ends) g_source_remove(seen.replacing_ends);
    seen.replacing_ends = 0;
}

// The status icon waits for an XEmbed tray and docks whenever one comes up,
// after a panel restart too.
void note_embedded(GObject* indicator, GtkStatusIcon* icon) {
    const bool embedded = gtk_status_icon_is_embedded(icon) != FALSE;
    Sighting* seen = sighting_of(indicator);
    if (!seen) return;
    if (seen->replacing) {
        if (!embedded) return;
        stop_replacing(*seen);
    }
    note_sighting(indicator, &Sighting::embedded, embedded);
}
void on_status_icon_embedded(GObject* icon, GParamSpec*, gpointer indicator) {
    note_embedded(G_OBJECT(indicator), GTK_STATUS_ICON(icon));
}

// A status icon points at its window in the tray and at the image in it but
// holds neither: when another client destroys that window, the toolkit
// destroys the widget and frees it, and the status icon would go on using
// freed memory (for its hover text, at its end). Both are held here for as
// long as the status icon lives.
struct TrayWindow {
    GtkWidget* window = nullptr;
    GtkWidget* image = nullptr;
};
constexpr const char* kTrayWindowKey = "purrlocke-tray-window";

void release_tray_window(gpointer data) {
    auto* kept = static_cast<TrayWindow*>(data);
    if (kept->image) g_object_unref(kept->image);
    g_object_unref(kept->window);
    delete kept;
}

GtkWidget* tray_window_of(GtkStatusIcon* icon) {
    auto* kept = static_cast<TrayWindow*>(g_object_get_data(G_OBJECT(icon), kTrayWindowKey));
    return kept ? kept->window : nullptr;
}

// A new status icon with its window held. The toolkit does not hand the
// window out: it is the tray icon among the toplevels the status icon added.
GtkStatusIcon* new_status_icon() {
    GList* before = gtk_window_list_toplevels();
    GtkStatusIcon* icon = gtk_status_icon_new();
    GList* after = gtk_window_list_toplevels();
    for (GList* it = after; it; it = it->next) {
        if (g_list_find(before, it->data) || g_strcmp0(G_OBJECT_TYPE_NAME(it->data), "GtkTrayIcon") != 0) continue;
        auto* kept = new TrayWindow{GTK_WIDGET(g_object_ref(it->data)), nullptr};
        if (GtkWidget* image = gtk_bin_get_child(GTK_BIN(kept->window))) kept->image = GTK_WIDGET(g_object_ref(image));
        g_object_set_data_full(G_OBJECT(icon), kTrayWindowKey, kept, release_tray_window);
        break;
    }
    g_list_free(before);
    g_list_free(after);
    return icon;
}

// Cuts every tie between the indicator and one of its status icons.
void forget_status_icon(GObject* indicator, GtkStatusIcon* icon) {
    g_signal_handlers_disconnect_by_data(indicator, icon);
    g_signal_handlers_disconnect_by_data(icon, indicator);
    if (GtkWidget* window = tray_window_of(icon)) g_signal_handlers_disconnect_by_data(window, indicator);
}

gboolean on_tray_window_destroyed(GtkWidget*, GdkEvent*, gpointer indicator);

// A status icon showing the indicator's state, its menu on a click.
GtkStatusIcon* show_status_icon(GObject* indicator) {
    GtkStatusIcon* icon = new_status_icon();
    show_indicator_title(indicator, icon);
    show_indicator_state(indicator, icon);
    g_signal_connect(indicator, "new-status", G_CALLBACK(on_indicator_status), icon);
    g_signal_connect(indicator, "new-icon", G_CALLBACK(on_indicator_changed), icon);
    g_signal_connect(indicator, "notify::title", G_CALLBACK(on_indicator_title), icon);
    g_signal_connect(icon, "activate", G_CALLBACK(on_status_icon_activate), indicator);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(on_status_icon_menu), indicator);
    g_signal_connect(icon, "notify::embedded", G_CALLBACK(on_status_icon_embedded), indicator);
    if (GtkWidget* window = tray_window_of(icon))
        g_signal_connect(window, "destroy-event", G_CALLBACK(on_tray_window_destroyed), indicator);
    note_embedded(indicator, icon);
    return icon;
}

// A new status icon takes the place of the one whose window went: the
// toolkit's status icon never makes another window for itself.
gboolean replace_status_icon(gpointer indicator) {
    GObject* object = G_OBJECT(indicator);
    Sighting* seen = sighting_of(object);
    if (!seen) return G_SOURCE_REMOVE;
    seen->replace_pending = 0;
    if (!seen->shown) return G_SOURCE_REMOVE;
    GtkStatusIcon* gone = seen->shown;
    forget_status_icon(object, gone);
    if (gone != seen->held) g_object_unref(gone);
    seen->shown = show_status_icon(object);
    return G_SOURCE_REMOVE;
}

// The new icon never docked (the tray went meanwhile): where it stands.
gboolean on_dock_wait_over(gpointer indicator) {
    GObject* object = G_OBJECT(indicator);
    Sighting* seen = sighting_of(object);
    if (!seen) return G_SOURCE_REMOVE;
    seen->replacing_ends = 0;
    seen->replacing = false;
    if (seen->shown) note_embedded(object, seen->shown);
    return G_SOURCE_REMOVE;
}

// Another client destroyed the shown icon's window; the toolkit destroys the
// widget once this returns. The icon leaves the tray for that alone, not
// because the tray went: its host handler hears of it only if the new icon
// never docks.
gboolean on_tray_window_destroyed(GtkWidget*, GdkEvent*, gpointer indicator) {
    Sighting* seen = sighting_of(G_OBJECT(indicator));
    if (!seen || !seen->shown) return FALSE;
    LOG_WARN(kTrayLog, "the tray icon's window was destroyed; embedding it again");
    stop_replacing(*seen);
    seen->replacing = true;
    seen->replacing_ends = g_timeout_add_seconds(kDockWaitSeconds, on_dock_wait_over, indicator);
    if (!seen->replace_pending) seen->replace_pending = g_idle_add(replace_status_icon, indicator);
    return FALSE;
}

GtkStatusIcon* make_status_icon(AppIndicator* indicator) {
    GObject* object = G_OBJECT(indicator);
    GtkStatusIcon* icon = show_status_icon(object);
    if (Sighting* seen = sighting_of(object)) seen->held = seen->shown = icon;
    return icon;
}

void drop_status_icon(AppIndicator* indicator, GtkStatusIcon* icon) {
    GObject* object = G_OBJECT(indicator);
    if (Sighting* seen = sighting_of(object)) {
        stop_replacing(*seen);
        if (seen->replace_pending) g_source_remove(seen->replace_pending);
        seen->replace_pending = 0;
        if (seen->shown && seen->shown != icon) {
            forget_status_icon(object, seen->shown);
            gtk_status_icon_set_visible(seen->shown, FALSE);
            g_object_unref(seen->shown);
        }
        seen->held = seen->shown = nullptr;
    }
    forget_status_icon(object, icon);
    gtk_status_icon_set_visible(icon, FALSE);
    g_object_unref(icon);
    note_sighting(object, &Sighting::embedded, false);
}

G_GNUC_END_IGNORE_DEPRECATIONS

void tray_indicator_class_init(gpointer klass, gpointer) {
    auto* indicator_class = static_cast<AppIndicatorClass*>(klass);
    indicator_class->fallback = make_status_icon;
    indicator_class->unfallback = drop_status_icon;
}

// The library's indicator with the status icon above; its own type when
// the loaded library's class is smaller than the header says.
GType tray_indicator_type(GType library_type) {
    static GType type = 0;
    if (type == 0) {
        GTypeQuery query;
        g_type_query(library_type, &query);
        if (query.class_size < sizeof(AppIndicatorClass)) return library_type;
        type = g_type_register_static_simple(library_type, "PurrlockeTrayIndicator", query.class_size,
                                             tray_indicator_class_init, query.instance_size, nullptr, GTypeFlags(0));
    }
    return type;
}

}  // namespace

struct GtkTrays::Icon {
    GObject* indicator = nullptr;
    // The current menu's plain and check items by id; the indicator owns the menu.
    std::multimap<std::string, GtkWidget*> items;
    TrayHost host = TrayHost::None;  // as last told
    std::function<void(TrayHost)> host_changed;
};

GtkTrays::GtkTrays(std::function<void(const std::string&)> choose) : choose_(std::move(choose)) {}

GtkTrays::~GtkTrays() {
    for (auto& [id, icon] : icons_) {
        if (!icon->indicator) continue;
        // The library may hold the indicator a while longer; it tells no one now.
        if (Sighting* seen = sighting_of(icon->indicator)) seen->changed = nullptr;
        g_signal_handlers_disconnect_by_func(icon->indicator, reinterpret_cast<gpointer>(on_indicator_connection),
                                             nullptr);
        g_object_unref(icon->indicator);
    }
    if (bus_) g_object_unref(bus_);
    // The library stays loaded: its types are registered with GObject.
}

base::Status GtkTrays::load() {
    if (api_) return {};
    void* library = dlopen("libayatana-appindicator3.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return base::fail(std::string("libayatana-appindicator3 could not be loaded: ") + (why ? why : "unknown error"));
    }
    auto api = std::make_unique<Api>();
    api->library = library;
    api->type = reinterpret_cast<decltype(api->type)>(dlsym(library, "app_indicator_get_type"));
    api->set_status = reinterpret_cast<decltype(api->set_status)>(dlsym(library, "app_indicator_set_status"));
    api->set_menu = reinterpret_cast<decltype(api->set_menu)>(dlsym(library, "app_indicator_set_menu"));
    api->set_title = reinterpret_cast<decltype(api->set_title)>(dlsym(library, "app_indicator_set_title"));
    api->get_menu = reinterpret_cast<decltype(api->get_menu)>(dlsym(library, "app_indicator_get_menu"));
    api->get_status = reinterpret_cast<decltype(api->get_status)>(dlsym(library, "app_indicator_get_status"));
    api->set_label = reinterpret_cast<decltype(api->set_label)>(dlsym(library, "app_indicator_set_label"));
    if (!api->type || !api->set_status || !api->set_menu || !api->set_title || !api->get_menu || !api->get_status) {
        dlclose(library);
        return base::fail("libayatana-appindicator3 lacks the functions the tray needs");
    }
    fallback_api = {api->get_menu, api->get_status};
    api_ = std::move(api);
    return {};
}

base::Status GtkTrays::create(const TrayIcon& tray) {
    {
        std::lock_guard lock(mutex_);
        if (icons_.contains(tray.id)) return base::fail("the tray icon " + tray.id + " exists already");
    }
    if (auto loaded = load(); !loaded.ok()) return loaded;
    if (tray.icon.empty() || !tray.icon.has_parent_path()) return base::fail("the tray icon needs an image file");

    // The indicator takes icons by name from a folder of its own.
    const std::string folder = tray.icon.parent_path().string();
    const std::string name = tray.icon.stem().string();
    const char* program = g_get_prgname();
    const std::string indicator_id = std::string(program && *program ? program : "app") + "-" + tray.id;
    // The indicator asks for the session bus and, at the same time, watches
    // for a StatusNotifier host. When a host appears while the bus is still
    // being connected, the library makes its proxy on no connection and the
    // icon never registers with that host. With the connection already up,
    // the library's own request is answered first.
    if (!bus_) bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GObject* indicator = G_OBJECT(g_object_new(tray_indicator_type(api_->type()), "id", indicator_id.c_str(), "category",
                                               "ApplicationStatus", "icon-name", name.c_str(), "icon-theme-path",
                                               folder.c_str(), nullptr));
    if (!indicator) return base::fail("the notification area refused the icon");
    api_->set_title(indicator, tray.title.c_str());

    // The indicator finds its watcher and makes its fallback icon later, on
    // the main loop: whatever it sees reaches the icon's host handler.
    auto* seen = new Sighting;
    g_object_set_data_full(indicator, kSightingKey, seen, [](gpointer data) { delete static_cast<Sighting*>(data); });
    seen->changed = [this, id = tray.id] { tell_host(id); };
    g_signal_connect(indicator, "connection-changed", G_CALLBACK(on_indicator_connection), nullptr);

    auto icon = std::make_unique<Icon>();
    icon->indicator = indicator;
    icon->host_changed = tray.host_changed;
    GtkWidget* menu = build_gtk_menu(tray.menu, choose_, &icon->items);
    api_->set_menu(indicator, GTK_MENU(menu));
    api_->set_status(indicator, 1);
    {
        std::lock_guard lock(mutex_);
        icons_.emplace(tray.id, std::move(icon));
    }
    tell_host(tray.id);
    return {};
}

void GtkTrays::tell_host(const std::string& id) {
    std::function<void(TrayHost)> tell;
    TrayHost now = TrayHost::None;
    {
        std::lock_guard lock(mutex_);
        auto it = icons_.find(id);
        if (it == icons_.end()) return;
        const Sighting* seen = sighting_of(it->second->indicator);
        now = seen ? host_of(*seen) : TrayHost::None;
        if (now == it->second->host) return;
        it->second->host = now;
        tell = it->second->host_changed;
    }
    if (tell) tell(now);
}

bool GtkTrays::has(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return icons_.contains(id);
}

TrayHost GtkTrays::host(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = icons_.find(id);
    return it == icons_.end() ? TrayHost::None : it->second->host;
}

base::Status GtkTrays::set_menu(const std::string& id, const std::vector<MenuItem>& menu) {
    Icon* icon = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = icons_.find(id);
        if (it == icons_.end()) return base::fail("there is no tray icon " + id);
        icon = it->second.get();
    }
    std::multimap<std::string, GtkWidget*> items;
    GtkWidget* built = build_gtk_menu(menu, choose_, &items);
    // The indicator sinks the new menu and drops the old one.
    api_->set_menu(icon->indicator, GTK_MENU(built));
    icon->items = std::move(items);
    return {};
}

void GtkTrays::set_title(const std::string& id, const std::string& title) {
    std::lock_guard lock(mutex_);
    auto it = icons_.find(id);
    if (it != icons_.end()) api_->set_title(it->second->indicator, title.c_str());
}

void GtkTrays::set_label(const std::string& id, const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = icons_.find(id);
    // The guide is the widest label expected, so the panel keeps its room.
    if (it != icons_.end() && api_->set_label) api_->set_label(it->second->indicator, label.c_str(), "Break 88m");
}

void GtkTrays::set_item_text(const std::string& id, const std::string& item_id, const std::string& text) {
    std::lock_guard lock(mutex_);
    auto it = icons_.find(id);
    if (it == icons_.end()) return;
    auto item = it->second->items.find(item_id);
    if (item != it->second->items.end()) gtk_menu_item_set_label(GTK_MENU_ITEM(item->second), text.c_str());
}

// --- shortcuts -------------------------------------------------------------------

std::string keybinder_accelerator(const std::string& accelerator) { return gtk_accelerator_name(accelerator); }

GtkShortcuts::~GtkShortcuts() {
    for (auto& [accelerator, binding] : bound_) keybinder_unbind(binding->keystring.c_str(), &GtkShortcuts::pressed);
}

void GtkShortcuts::set_handler(ShortcutHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void GtkShortcuts::pressed(const char*, void* data) {
    auto* binding = static_cast<Binding*>(data);
    ShortcutHandler handler;
    {
        std::lock_guard lock(binding->owner->mutex_);
        handler = binding->owner->handler_;
    }
    if (handler) handler(binding->accelerator, keybinder_get_current_event_time());
}

base::Status GtkShortcuts::add(const std::string& accelerator) {
    if (!started_) {
        keybinder_init();
        // Compare the keys as pressed: a cooked match drops the Shift that
        // turns "p" into "P", so no Shift combination would ever match.
        keybinder_set_use_cooked_accelerators(FALSE);
        started_ = true;
    }
    std::string keystring = keybinder_accelerator(accelerator);
    if (keystring.empty()) return base::fail(accelerator + " is not a key combination");
    {
        std::lock_guard lock(mutex_);
        if (bound_.contains(accelerator)) return base::fail(accelerator + " is registered already");
    }
    auto binding = std::make_unique<Binding>(Binding{this, accelerator, keystring});
    if (!keybinder_bind(keystring.c_str(), &GtkShortcuts::pressed, binding.get()))
        return base::fail("the key combination " + accelerator + " is taken by another program");
    std::lock_guard lock(mutex_);
    bound_.emplace(accelerator, std::move(binding));
    return {};
}

base::Status GtkShortcuts::remove(const std::string& accelerator) {
    std::unique_ptr<Binding> binding;
    {
        std::lock_guard lock(mutex_);
        auto it = bound_.find(accelerator);
        if (it == bound_.end()) return base::fail(accelerator + " is not registered");
        binding = std::move(it->second);
        bound_.erase(it);
    }
    keybinder_unbind(binding->keystring.c_str(), &GtkShortcuts::pressed);
    return {};
}

bool GtkShortcuts::has(const std::string& accelerator) const {
    std::lock_guard lock(mutex_);
    return bound_.contains(accelerator);
}

}  // namespace shell::detail
