// Windows and the web views inside them: building, rebuilding after the
// web process ended, their signals, and the window operations.
#include <algorithm>
#include <cmath>

#include "shell/gtk_shell_impl.h"
#include "shell/gtk_window_keys.h"
#include "shell/gtk_x_errors.h"

namespace shell {

namespace {

constexpr const char* kMessageHandler = "purrlocke";
// How long a page that asked to hear of close requests may take to answer one.
constexpr guint kCloseWaitMs = 3000;

// The text resolution at which the engine draws pages unzoomed.
constexpr double kTextDpi = 96;

// X11 coordinates are 16-bit.
int clamp_coordinate(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::lround(v), -32768L, 32767L));
}

int clamp_extent(double v) {
    if (!std::isfinite(v)) return 1;
    return static_cast<int>(std::clamp(std::lround(v), 1L, 32767L));
}

}  // namespace

base::Status GtkShell::Impl::create_window_main(const WindowOptions& o) {
    if (o.label.empty()) return base::fail("A window needs a label.");
    if (exiting) return base::fail("The program is closing.");
    if (find(o.label)) return base::fail("A window labelled " + o.label + " already exists.");

    auto view = std::make_shared<View>();
    view->label = o.label;
    view->options = o;

    // An override-redirect window is one from its creation: some X
    // window managers (XWayland's in Weston) decide when a window is
    // created whether they manage it, and never show one that turns
    // override-redirect later.
    GtkWidget* window = gtk_window_new(o.override_redirect ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    view->window = window;
    gtk_window_set_title(GTK_WINDOW(window), o.title.c_str());
    if (o.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
            gtk_widget_set_visual(window, visual);
        }
        gtk_widget_set_app_paintable(window, TRUE);
    }
    gtk_window_set_decorated(GTK_WINDOW(window), o.decorated);
    gtk_window_set_resizable(GTK_WINDOW(window), o.resizable);
    gtk_window_set_keep_above(GTK_WINDOW(window), o.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), o.skip_taskbar);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), o.skip_taskbar);
    if (!o.focusable) {
        gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
        gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
    }
    if (o.all_workspaces) gtk_window_stick(GTK_WINDOW(window));
    apply_size(*view, o.width, o.height);
    if (o.min_width || o.min_height) {
        GdkGeometry geometry{};
        geometry.min_width = clamp_extent(o.min_width.value_or(1));
        geometry.min_height = clamp_extent(o.min_height.value_or(1));
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (o.x && o.y) {
        gtk_window_move(GTK_WINDOW(window), clamp_coordinate(*o.x), clamp_coordinate(*o.y));
    } else {
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    }

    connect(window, "delete-event", &Impl::on_delete, view);
    connect(window, "destroy", &Impl::on_destroy, view);
    connect(window, "configure-event", &Impl::on_configure, view);
    connect(window, "focus-in-event", &Impl::on_focus_in, view);
    connect(window, "focus-out-event", &Impl::on_focus_out, view);
    if (o.window_keys) connect(window, "key-press-event", &Impl::on_key_press, view);
    connect(window, "realize", &Impl::on_realize, view, true);

    {
        std::lock_guard lock(views_mutex);
        views[o.label] = view;
    }
    build_web(view, page_url(o.page));
    if (o.visible) {
        gtk_widget_show(window);
    } else {
        gtk_widget_realize(window);
    }
    return {};
}

// Makes the view's web view inside its window and loads `uri` into it.
void GtkShell::Impl::build_web(const ViewPtr& view, const std::string& uri) {
    const WindowOptions& o = view->options;
    // Each view its own content manager, so a message names its sender.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string bridge = bridge_for(o.label);
    WebKitUserScript* script =
        webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
    connect(content, "script-message-with-reply-received::purrlocke", &Impl::on_script_message, view);

    WebKitWebView* web = nullptr;
    bool shared = model == ProcessModel::Shared && !shared_failed && !o.own_web_process;
    if (shared && anchor) {
        web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", anchor, "user-content-manager",
                                           content, "settings", settings, nullptr));
    } else {
        web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                           content, "settings", settings, nullptr));
        if (shared) {
            anchor = web;
            ++shared_epoch;
        }
    }
    g_object_unref(content);
    view->web = web;
    view->process_epoch = shared ? shared_epoch : 0;
    view->page_dead = false;
    view->page_keys = false;
    if (o.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(web, &clear);
    }
    if (!o.file_drops) gtk_drag_dest_unset(GTK_WIDGET(web));
    apply_page_zoom(*view);

    connect(web, "decide-policy", &Impl::on_decide_policy, view);
    connect(web, "context-menu", &Impl::on_context_menu, view);
    connect(web, "button-press-event", &Impl::on_button_press, view);
    connect(web, "load-changed", &Impl::on_load_changed, view);
    connect(web, "web-process-terminated", &Impl::on_web_process_terminated, view);
    connect(web, "load-failed", &Impl::on_load_failed, view);
    gtk_container_add(GTK_CONTAINER(view->window), GTK_WIDGET(web));
    gtk_widget_show(GTK_WIDGET(web));
    by_web[web] = view;
    webkit_web_view_load_uri(web, uri.c_str());
}

// Replaces a view whose web process ended by a new one on the page it
// showed, in the shared web process when there is one (a reload would
// start a web process of its own for it).
void GtkShell::Impl::rebuild_web(const ViewPtr& view) {
    std::string uri = page_uri(*view);
    bool had_focus = false;
    if (WebKitWebView* old = view->web) {
        had_focus = gtk_widget_has_focus(GTK_WIDGET(old));
        by_web.erase(old);
        if (anchor == old) anchor = nullptr;
        view->web = nullptr;
        gtk_widget_destroy(GTK_WIDGET(old));
    }
    {
        // Nothing goes to the new page before it has committed.
        std::lock_guard lock(view->out_mutex);
        view->committed = false;
    }
    build_web(view, uri);
    if (had_focus) gtk_widget_grab_focus(GTK_WIDGET(view->web));
}

// The page a view shows or is loading, with its query (a debug flag, say),
// or the one it was built with.
std::string GtkShell::Impl::page_uri(const View& view) const {
    const char* shown = view.web ? webkit_web_view_get_uri(view.web) : nullptr;
    if (shown && starts_with(shown, page_prefix)) return shown;
    return page_url(view.options.page);
}

// A view to relate new views to: a live one in the current shared
// process, or none.
WebKitWebView* GtkShell::Impl::find_anchor() const {
    if (model != ProcessModel::Shared || shared_failed) return nullptr;
    for (const auto& [web, view] : by_web) {
        if (view->process_epoch == shared_epoch && view->process_epoch != 0 && !view->page_dead) return web;
    }
    return nullptr;
}

// The engine zooms every page by the desktop's text resolution over 96 dpi
// (Xft.dpi, GDK_DPI_SCALE), on top of the display's own scale, as the
// toolkit sizes its own text. A page that follows the text size is drawn at
// that resolution's page_scale instead (at 125 % as at 100 %, at 175 % as
// at 150 %), so that its pixel art and pixel faces stay whole, and its
// window is sized for that. A page drawn at a size of its own (a pet, whose
// window and body are measured in logical pixels) undoes the zoom.
void GtkShell::Impl::read_text_scale() {
    GdkScreen* screen = gdk_screen_get_default();
    const double dpi = screen ? gdk_screen_get_resolution(screen) : -1;
    desktop_text_scale = std::isfinite(dpi) && dpi > 0 ? dpi / kTextDpi : 1.0;
    text_scale = page_scale(desktop_text_scale.load());
}

void GtkShell::Impl::apply_page_zoom(const View& view) const {
    if (!view.web) return;
    const double desktop = desktop_text_scale.load();
    webkit_web_view_set_zoom_level(view.web, (view.options.follows_text_size ? text_scale.load() : 1.0) / desktop);
}

// The desktop's text size changed while the program runs.
void GtkShell::Impl::on_resolution_changed(GdkScreen*, GParamSpec*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    impl->read_text_scale();
    for (const auto& [web, view] : impl->by_web) impl->apply_page_zoom(*view);
}

void GtkShell::Impl::apply_size(View& view, double width, double height) {
    int w = clamp_extent(width), h = clamp_extent(height);
    if (view.options.resizable) {
        if (gtk_widget_get_realized(view.window)) {
            gtk_window_resize(GTK_WINDOW(view.window), w, h);
        } else {
            gtk_window_set_default_size(GTK_WINDOW(view.window), w, h);
        }
    } else {
        // A window that cannot be resized takes its size request.
        gtk_widget_set_size_request(view.window, w, h);
        gtk_window_resize(GTK_WINDOW(view.window), w, h);
    }
}

void GtkShell::Impl::apply_input_shape(View& view) {
    GdkWindow* gdk = view.window ? gtk_widget_get_window(view.window) : nullptr;
    if (!gdk) return;  // applied once realized
    if (!view.input_region) {
        gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
        gdk_display_sync(gdk_window_get_display(gdk));
        return;
    }
    cairo_region_t* region = cairo_region_create();
    for (const Rect& r : *view.input_region) {
        if (!(r.w > 0 && r.h > 0)) continue;
        int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
        int x1 = static_cast<int>(std::ceil(r.x + r.w)), y1 = static_cast<int>(std::ceil(r.y + r.h));
        cairo_rectangle_int_t rect{x0, y0, x1 - x0, y1 - y0};
        cairo_region_union_rectangle(region, &rect);
    }
    gdk_window_input_shape_combine_region(gdk, region, 0, 0);
    cairo_region_destroy(region);
    // The next click may already be on its way: let the server have it.
    gdk_display_sync(gdk_window_get_display(gdk));
}

void GtkShell::Impl::forget(const ViewPtr& view) {
    {
        std::lock_guard lock(view->out_mutex);
        view->closed = true;
        view->outbox.clear();
    }
    {
        std::lock_guard lock(views_mutex);
        auto it = views.find(view->label);
        if (it != views.end() && it->second == view) views.erase(it);
    }
    by_web.erase(view->web);
    if (anchor == view->web) anchor = find_anchor();
    view->web = nullptr;
    view->window = nullptr;
    if (view->last_press) gdk_event_free(view->last_press);
    view->last_press = nullptr;
}

// --- window and view signals

gboolean GtkShell::Impl::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    auto view = link->view.lock();
    if (!view) return FALSE;
    bool prevent = false;
    link->impl->raise_window_event(*view, WindowEventKind::CloseRequested, &prevent);
    if (prevent) return TRUE;
    if (!view->close_guard || !view->web || view->page_dead) return FALSE;
    // The page finishes what it has to (a note being saved, say) and
    // says when; a page that never answers still loses its window.
    if (!view->close_pending) {
        view->close_pending = true;
        enqueue_script(link->impl->queue, view, "r.c();", std::nullopt);
        g_timeout_add_full(G_PRIORITY_DEFAULT, kCloseWaitMs, &Impl::on_close_wait_over,
                           new std::weak_ptr<View>(view),
                           [](gpointer p) { delete static_cast<std::weak_ptr<View>*>(p); });
    }
    return TRUE;
}

gboolean GtkShell::Impl::on_close_wait_over(gpointer data) {
    auto view = static_cast<std::weak_ptr<View>*>(data)->lock();
    if (view && view->close_pending && view->window) {
        LOG_WARN(kLog, "the page of window {} did not answer its close request in time", view->label);
        gtk_widget_destroy(view->window);
    }
    return G_SOURCE_REMOVE;
}

void GtkShell::Impl::on_destroy(GtkWidget*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    Impl* self = link->impl;
    auto view = link->view.lock();
    if (!view || view->closed.load()) return;
    self->forget(view);
    // Windows torn down by the final exit raise nothing: the program has
    // already saved what it keeps.
    if (self->exiting) return;
    self->raise_window_event(*view, WindowEventKind::Destroyed);
    bool last = false;
    {
        std::lock_guard lock(self->views_mutex);
        last = self->views.empty();
    }
    if (self->exit_wait) {
        self->exit_when_pages_answered();
        return;
    }
    if (last && self->running) self->request_exit_main(0, true, "the last window closed");
}

gboolean GtkShell::Impl::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* link = static_cast<Link*>(data);
    auto view = link->view.lock();
    if (!view) return FALSE;
    Rect now{double(event->x), double(event->y), double(event->width), double(event->height)};
    Rect before = view->last_frame;
    view->last_frame = now;
    if (now.x != before.x || now.y != before.y) link->impl->raise_window_event(*view, WindowEventKind::Moved);
    if (now.w != before.w || now.h != before.h) link->impl->raise_window_event(*view, WindowEventKind::Resized);
    return FALSE;
}

gboolean GtkShell::Impl::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    if (auto view = link->view.lock()) link->impl->raise_window_event(*view, WindowEventKind::Focused);
    return FALSE;
}

gboolean GtkShell::Impl::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    if (auto view = link->view.lock()) link->impl->raise_window_event(*view, WindowEventKind::Unfocused);
    return FALSE;
}

// Before the window's own handling, which would hand the key to the page:
// until the page runs and says it answers these keys, the window does, so
// none is lost while the page loads (or loads again after its web process
// ended), and none is answered twice.
gboolean GtkShell::Impl::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* link = static_cast<Link*>(data);
    auto view = link->view.lock();
    if (!view || !view->window || (view->page_keys && !view->page_dead)) return FALSE;
    switch (detail::window_key(event->keyval, event->state)) {
        case detail::WindowKey::Quit:
            link->impl->request_exit_main(0, false, "Quit");
            return TRUE;
        case detail::WindowKey::Close:
            gtk_window_close(GTK_WINDOW(view->window));
            return TRUE;
        case detail::WindowKey::None:
            return FALSE;
    }
    return FALSE;
}

void GtkShell::Impl::on_realize(GtkWidget* widget, gpointer data) {
    auto* link = static_cast<Link*>(data);
    auto view = link->view.lock();
    if (!view) return;
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (view->options.override_redirect && gdk) gdk_window_set_override_redirect(gdk, TRUE);
    // The link lives as long as the window; the filter goes with the GdkWindow.
    if (gdk) gdk_window_add_filter(gdk, &Impl::on_x_event, link);
    apply_input_shape(*view);
}

// Another client destroyed the window's X window (`xdotool windowclose`,
// say). Left to the toolkit, its GdkWindow would go first, with the frame
// clock its widgets' animations are tied to, and the widgets would then be
// torn down without it (two toolkit assertions). The window goes here,
// before the toolkit reads the event, as when the program closes it; the
// requests about the X window that fail then are survived (and logged
// before the line that says what happened, once the server has answered).
GdkFilterReturn GtkShell::Impl::on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    auto view = link->view.lock();
    if (!view || !view->window) return GDK_FILTER_CONTINUE;
    GdkWindow* gdk = gtk_widget_get_window(view->window);
    if (!gdk || !detail::destroyed_from_outside(xevent, gdk)) return GDK_FILTER_CONTINUE;
    GdkDisplay* display = gdk_window_get_display(gdk);
    const std::string label = view->label;
    gtk_widget_destroy(view->window);
    gdk_display_sync(display);
    LOG_INFO(kLog, "window {} was destroyed by another client: it is closed", label);
    return GDK_FILTER_CONTINUE;
}

gboolean GtkShell::Impl::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* link = static_cast<Link*>(data);
    if (auto view = link->view.lock()) {
        if (view->last_press) gdk_event_free(view->last_press);
        view->last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    }
    return FALSE;
}

gboolean GtkShell::Impl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
    auto* link = static_cast<Link*>(data);
    Impl* self = link->impl;
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (uri && starts_with(uri, self->page_prefix)) {
                webkit_policy_decision_use(decision);
            } else {
                LOG_WARN(kLog, "refused to navigate to {}", uri ? uri : "");
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // Nothing is ever downloaded through a page.
            if (webkit_response_policy_decision_is_mime_type_supported(response)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

void GtkShell::Impl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* link = static_cast<Link*>(data);
    auto view = link->view.lock();
    if (!view || event != WEBKIT_LOAD_COMMITTED) return;
    // A new document: channels, close handlers and the keys of the page
    // before it are gone.
    view->page_keys = false;
    view->close_guard = false;
    view->close_pending = false;
    if (view->exit_wait) {
        view->exit_wait = false;
        link->impl->queue->post([impl = link->impl] { impl->exit_when_pages_answered(); });
    }
    std::lock_guard lock(view->out_mutex);
    ++view->generation;
    view->committed = true;
    if (!view->outbox.empty() && !view->flush_posted) {
        view->flush_posted = true;
        auto queue = link->impl->queue;
        queue->post([weak = std::weak_ptr<View>(view), queue] {
            if (auto v = weak.lock()) flush_outbox(v, queue);
        });
    }
}

gboolean GtkShell::Impl::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                        gpointer data) {
    auto* link = static_cast<Link*>(data);
    auto view = link->view.lock();
    bool expected = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                    g_error_matches(error, WEBKIT_POLICY_ERROR,
                                    WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    if (view && !expected) {
        LOG_WARN(kLog, "window {} could not load {}: {}", view->label, uri ? uri : "", error->message);
    }
    return FALSE;
}

void GtkShell::Impl::on_web_process_terminated(WebKitWebView* web, WebKitWebProcessTerminationReason reason,
                                               gpointer data) {
    auto* link = static_cast<Link*>(data);
    Impl* self = link->impl;
    auto view = link->view.lock();
    if (!view || view->web != web || view->page_dead || self->exiting) return;
    view->page_dead = true;
    // A page gone with its process answers no close request: the page that
    // replaces it asks to hear of them again if it wants to, and a close
    // it was asked to finish goes on now.
    view->close_guard = false;
    if (view->exit_wait) self->queue->post([self] { self->exit_when_pages_answered(); });
    if (view->close_pending) {
        view->close_pending = false;
        self->queue->post([weak = std::weak_ptr<View>(view)] {
            auto v = weak.lock();
            if (v && v->window) gtk_widget_destroy(v->window);
        });
    }
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED             ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                           : "was ended";
    LOG_WARN(kLog, "web process of window {} {}; reloading", view->label, why);
    auto now = std::chrono::steady_clock::now();
    if (view->process_epoch != 0 && view->process_epoch == self->shared_epoch) {
        // The first of the shared process's views to hear of its end:
        // the views are rebuilt into a new shared process, unless it
        // keeps failing.
        self->anchor = nullptr;
        ++self->shared_epoch;
        if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && !self->shared_failed) {
            auto& crashes = self->shared_crashes;
            crashes.push_back(now);
            while (!crashes.empty() && now - crashes.front() > kSharedCrashWindow) crashes.pop_front();
            if (crashes.size() >= kSharedCrashLimit) {
                self->shared_failed = true;
                LOG_WARN(kLog, "the shared web process failed {} times; every window gets a web process of its own",
                         crashes.size());
            }
        }
    }
    // A page that keeps crashing is reloaded less and less often.
    view->crashes.push_back(now);
    while (!view->crashes.empty() && now - view->crashes.front() > std::chrono::minutes(1)) {
        view->crashes.pop_front();
    }
    guint delay_ms = view->crashes.size() <= 3 ? 0 : std::min<guint>(60000, 2000u << (view->crashes.size() - 4));
    // Never inside the view's own signal: the view is replaced.
    g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, &Impl::reload_after_crash,
                       new Link{self, view}, [](gpointer d) { delete static_cast<Link*>(d); });
}

gboolean GtkShell::Impl::reload_after_crash(gpointer data) {
    auto* link = static_cast<Link*>(data);
    auto view = link->view.lock();
    if (!view || !view->web || !view->window || !view->page_dead || link->impl->exiting) return G_SOURCE_REMOVE;
    link->impl->rebuild_web(view);
    link->impl->raise_window_event(*view, WindowEventKind::WebProcessRestarted);
    return G_SOURCE_REMOVE;
}

// --- window operations

base::Status GtkShell::create_window(const WindowOptions& options) {
    if (impl_->on_main()) return impl_->create_window_main(options);
    base::Status result = base::fail("The program is closing.");
    impl_->queue->post_and_wait([&] { result = impl_->create_window_main(options); });
    return result;
}

bool GtkShell::has_window(const std::string& label) const { return impl_->find(label) != nullptr; }

std::vector<std::string> GtkShell::window_labels() const {
    std::lock_guard lock(impl_->views_mutex);
    std::vector<std::string> labels;
    for (const auto& [label, view] : impl_->views) labels.push_back(label);
    return labels;
}

void GtkShell::close_window(const std::string& label) {
    // Always queued: the caller may be inside a signal of that very view.
    impl_->queue->post([impl = impl_.get(), label] {
        auto view = impl->find(label);
        if (view && view->window) gtk_widget_destroy(view->window);
    });
}

void GtkShell::request_close(const std::string& label) {
    impl_->queue->post([impl = impl_.get(), label] {
        auto view = impl->find(label);
        if (view && view->window) gtk_window_close(GTK_WINDOW(view->window));
    });
}

void GtkShell::show_window(const std::string& label) {
    impl_->with_view(label, [](View& view) {
        gtk_widget_show(view.window);
        if (view.options.override_redirect) {
            if (GdkWindow* gdk = gtk_widget_get_window(view.window)) gdk_window_raise(gdk);
        }
    });
}

void GtkShell::hide_window(const std::string& label) {
    impl_->with_view(label, [](View& view) { gtk_widget_hide(view.window); });
}

void GtkShell::focus_window(const std::string& label, std::uint32_t event_time) {
    impl_->with_view(label, [event_time](View& view) {
        gtk_window_present_with_time(GTK_WINDOW(view.window), event_time ? event_time : GDK_CURRENT_TIME);
    });
}

void GtkShell::unminimize_window(const std::string& label) {
    impl_->with_view(label, [](View& view) { gtk_window_deiconify(GTK_WINDOW(view.window)); });
}

void GtkShell::set_window_position(const std::string& label, double x, double y) {
    impl_->with_view(label, [x, y](View& view) {
        gtk_window_move(GTK_WINDOW(view.window), clamp_coordinate(x), clamp_coordinate(y));
    });
}

void GtkShell::set_window_size(const std::string& label, double w, double h) {
    impl_->with_view(label, [impl = impl_.get(), w, h](View& view) { impl->apply_size(view, w, h); });
}

void GtkShell::set_window_frame(const std::string& label, Rect frame) {
    impl_->with_view(label, [impl = impl_.get(), frame](View& view) {
        gtk_window_move(GTK_WINDOW(view.window), clamp_coordinate(frame.x), clamp_coordinate(frame.y));
        impl->apply_size(view, frame.w, frame.h);
    });
}

void GtkShell::set_always_on_top(const std::string& label, bool on) {
    impl_->with_view(label, [on](View& view) {
        view.options.always_on_top = on;
        gtk_window_set_keep_above(GTK_WINDOW(view.window), on);
        // The window manager does not stack override-redirect windows.
        GdkWindow* gdk = gtk_widget_get_window(view.window);
        if (on && view.options.override_redirect && gdk) gdk_window_raise(gdk);
    });
}

void GtkShell::set_click_through(const std::string& label, bool through) {
    impl_->with_view(label, [through](View& view) {
        if (through) {
            view.input_region = std::vector<Rect>{};
        } else {
            view.input_region.reset();
        }
        Impl::apply_input_shape(view);
    });
}

void GtkShell::set_input_region(const std::string& label, const std::vector<Rect>& rects) {
    impl_->with_view(label, [rects](View& view) {
        view.input_region = rects;
        Impl::apply_input_shape(view);
    });
}

std::optional<Rect> GtkShell::window_frame_sync(const std::string& label) {
    std::optional<Rect> frame;
    run_on_main_sync([&] {
        auto view = impl_->find(label);
        if (!view || !view->window) return;
        int x = 0, y = 0, w = 0, h = 0;
        gtk_window_get_position(GTK_WINDOW(view->window), &x, &y);
        gtk_window_get_size(GTK_WINDOW(view->window), &w, &h);
        frame = Rect{double(x), double(y), double(w), double(h)};
    });
    return frame;
}

std::optional<bool> GtkShell::window_visible_sync(const std::string& label) {
    std::optional<bool> visible;
    run_on_main_sync([&] {
        auto view = impl_->find(label);
        if (view && view->window) visible = gtk_widget_get_visible(view->window) != FALSE;
    });
    return visible;
}

void GtkShell::reload_window(const std::string& label) {
    impl_->with_view(label, [impl = impl_.get()](View& view) {
        // A page whose process ended is loaded again by the crash path; an
        // exit under way waits for the pages as they are.
        if (!view.web || view.page_dead || impl->exiting || impl->exit_wait) return;
        // A load, not the engine's reload: a page that never committed has
        // nothing to reload.
        webkit_web_view_load_uri(view.web, impl->page_uri(view).c_str());
    });
}

void GtkShell::start_dragging(const std::string& window) {
    impl_->with_view(window, [](View& view) {
        if (!view.last_press || view.last_press->type != GDK_BUTTON_PRESS) return;
        const GdkEventButton& press = view.last_press->button;
        gtk_window_begin_move_drag(GTK_WINDOW(view.window), static_cast<gint>(press.button),
                                   static_cast<gint>(press.x_root), static_cast<gint>(press.y_root), press.time);
    });
}

}  // namespace shell
