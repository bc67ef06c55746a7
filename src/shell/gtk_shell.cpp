#include "shell/gtk_shell.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "shell/gtk_x_errors.h"
#include "shell/gtk_shell_impl.h"
#include "shell/x_server_probe.h"

namespace shell {

namespace {

bool env_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

std::atomic<bool> shell_exists{false};

constexpr std::string_view kWebProcessProgram = "WebKitWebProcess";
// How long the end of the run waits for a web process that holds no page
// (the pages' own were ended with the final exit) to end by itself. A
// logout must not wait longer for a process that hangs.
constexpr std::chrono::milliseconds kWebProcessEndLimit{3000};
constexpr std::chrono::milliseconds kWebProcessLook{10};
// How long the end of the display waits for the web processes it killed.
constexpr std::chrono::milliseconds kWebProcessKillLimit{1000};
// How long a lost display's server may take to answer a fresh connection,
// or to stop taking them as it ends, before the exit says only that the
// connection was lost.
constexpr std::chrono::milliseconds kDisplayProbeLimit{1000};

}  // namespace

ProcessModel process_model_from_env() {
    const char* value = std::getenv("PURRLOCKE_PROCESS_MODEL");
    if (value && std::string_view(value) == "per-view") return ProcessModel::PerView;
    return ProcessModel::Shared;
}

// --- set-up and exit ----------------------------------------------------------------

void GtkShell::Impl::set_up_context() {
    WebKitWebsiteDataManager* data = nullptr;
    if (options.folders.local_data.empty()) {
        data = webkit_website_data_manager_new_ephemeral();
    } else {
        auto base = options.folders.local_data / "webview";
        data = webkit_website_data_manager_new("base-data-directory", (base / "data").c_str(),
                                               "base-cache-directory", (base / "cache").c_str(), nullptr);
    }
    context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_set_spell_checking_enabled(context, FALSE);

    std::string page_scheme(kPageScheme);
    webkit_web_context_register_uri_scheme(context, page_scheme.c_str(), &Impl::on_page_request, this, nullptr);
    allow_scheme(page_scheme);

    settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, options.developer_extras || debug);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.console_to_system_log || debug);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_site_specific_quirks(settings, FALSE);
    // Transparent animated pages need accelerated compositing: without
    // it they are never cleared between frames.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    if (model == ProcessModel::Shared) {
        // Accelerated canvas drawing crashes a web process shared by
        // several animating views.
        set_feature(settings, "CanvasUsesAcceleratedDrawing", false);
    }
    LOG_INFO(kLog, "web views share {}",
             model == ProcessModel::Shared ? "one web process" : "nothing: a web process each");
}

void GtkShell::Impl::set_feature(WebKitSettings* settings, std::string_view id, bool on) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    bool found = false;
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (id == webkit_feature_get_identifier(feature)) {
            webkit_settings_set_feature_enabled(settings, feature, on);
            found = true;
        }
    }
    webkit_feature_list_unref(features);
    if (!found) LOG_WARN(kLog, "web engine has no feature {}", id);
}

void GtkShell::Impl::request_exit_main(int code, bool from_last_window, std::string reason) {
    if (exiting || exit_wait) return;
    if (asking_exit) {
        // From inside the handler: it follows once this request is decided.
        queue->post([this, code, reason = std::move(reason)]() mutable {
            request_exit_main(code, false, std::move(reason));
        });
        return;
    }
    bool prevent = false;
    RunEvent event{RunEventKind::ExitRequested, code, from_last_window, &prevent, reason};
    asking_exit = true;
    raise_run_event(event);
    asking_exit = false;
    if (prevent) return;
    // Pages finish what they hold (a note being typed, say) as before their
    // window closes; the close request is the same.
    exit_wait = ExitWait{code, std::move(reason)};
    std::vector<ViewPtr> all;
    {
        std::lock_guard lock(views_mutex);
        for (auto& [label, view] : views) all.push_back(view);
    }
    for (auto& view : all) {
        if (view->close_guard && view->web && view->window && !view->page_dead)
            view->exit_wait = enqueue_script(queue, view, "r.c();", std::nullopt);
    }
    exit_when_pages_answered();
    if (exit_wait) exit_wait->timer = g_timeout_add(static_cast<guint>(kExitWait.count()), &Impl::on_exit_wait_over, this);
}

void GtkShell::Impl::exit_when_pages_answered() {
    if (!exit_wait || exiting) return;
    {
        std::lock_guard lock(views_mutex);
        for (auto& [label, view] : views)
            if (view->exit_wait && view->window && !view->page_dead) return;
    }
    exit_main(exit_wait->code, exit_wait->reason);
}

gboolean GtkShell::Impl::on_exit_wait_over(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!self->exit_wait || self->exiting) return G_SOURCE_REMOVE;
    self->exit_wait->timer = 0;
    {
        std::lock_guard lock(self->views_mutex);
        for (auto& [label, view] : self->views)
            if (view->exit_wait && view->window && !view->page_dead)
                LOG_WARN(kLog, "the page of window {} did not answer before the exit", label);
    }
    self->exit_main(self->exit_wait->code, self->exit_wait->reason);
    return G_SOURCE_REMOVE;
}

void GtkShell::Impl::exit_main(int code, std::string reason) {
    if (exiting) return;
    exiting = true;
    exit_code = code;
    if (exit_wait && exit_wait->timer) g_source_remove(exit_wait->timer);
    exit_wait.reset();
    RunEvent event{RunEventKind::Exit, code, false, nullptr, std::move(reason)};
    raise_run_event(event);
    end_pages_processes();
    destroy_all_windows();
    if (running) gtk_main_quit();
}

void GtkShell::Impl::display_lost(const char* display_name) {
    // The toolkit cannot go on, and the pages are gone with their windows:
    // the final exit happens here, inside the toolkit's call, touching
    // nothing of the display's. Work for the main thread is dropped from
    // now on, and whoever waits for it is released.
    exiting = true;
    queue->close();
    LOG_WARN(kLog, "the connection to the display is gone: exiting");
    // The pages went with the display, and what the program keeps is in
    // the back end: their processes are killed before the final saves,
    // without the toolkit, so that none of them is left running its pages
    // without a display, or without the program.
    const std::vector<int> web = web_processes();
    log_ending(web, "the display is gone");
    for (int pid : web) ::kill(pid, SIGKILL);
    // Whether the display ended or only this connection to it was cut (by
    // another client, a window manager's force quit, say), the exit says.
    const char* why = kDisplayConnectionLost;
    switch (detail::probe_x_server(display_name ? display_name : "", kDisplayProbeLimit)) {
    case detail::XServerState::Gone: why = kDisplayEnded; break;
    case detail::XServerState::Answering:
        LOG_WARN(kLog, "the display {} is still there: the connection was closed from its side", display_name);
        break;
    case detail::XServerState::Unknown: break;
    }
    RunEvent event{RunEventKind::Exit, 0, false, nullptr, why};
    raise_run_event(event);
    kill_web_processes_left();
    if (display_lost_handler) display_lost_handler(0);
    base::flush_logs();
    std::_Exit(1);
}

// A killed process takes a moment to end (a large one gives its memory
// back first), and one the engine started just now shows up only once it
// runs: the list is read again until no web process runs, within a bound.
// No toolkit call: the display may be gone.
void GtkShell::Impl::kill_web_processes_left() {
    if (!options.running_children) return;
    const auto until = std::chrono::steady_clock::now() + kWebProcessKillLimit;
    for (;;) {
        const std::vector<int> left = web_processes();
        if (left.empty()) return;
        if (std::chrono::steady_clock::now() >= until) {
            LOG_WARN(kLog, "web processes {} still run {} ms after they were killed", fmt::join(left, " "),
                     kWebProcessKillLimit.count());
            return;
        }
        for (int pid : left) ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(kWebProcessLook);
    }
}

void GtkShell::Impl::destroy_all_windows() {
    std::vector<ViewPtr> all;
    {
        std::lock_guard lock(views_mutex);
        for (auto& [label, view] : views) all.push_back(view);
    }
    for (auto& view : all) {
        if (view->window) gtk_widget_destroy(view->window);
    }
}

std::vector<int> GtkShell::Impl::web_processes() const {
    return options.running_children ? options.running_children(kWebProcessProgram) : std::vector<int>{};
}

void GtkShell::Impl::log_ending(const std::vector<int>& pids, std::string_view why) {
    if (!pids.empty()) LOG_INFO(kLog, "ending the web processes {}: {}", fmt::join(pids, " "), why);
}

// A web process that closes its pages tears each one down, and that
// teardown, or the end of a process the program left with its pages still
// open, can call the GL library with no context current and abort the
// process (a core file, and a crash dialog on desktops with a crash
// reporter). Once the final exit has saved what the program keeps, and the
// pages have answered their close requests, nothing of the user's is left
// in them: the engine kills their processes outright, which write no core,
// and the windows then close on pages without a process.
void GtkShell::Impl::end_pages_processes() {
    log_ending(web_processes(), "the final exit is done");
    std::vector<ViewPtr> all;
    {
        std::lock_guard lock(views_mutex);
        for (auto& [label, view] : views) all.push_back(view);
    }
    // Views sharing a process all hear of its end at the first call; the
    // others' calls find no process and do nothing.
    for (auto& view : all) {
        if (view->web) webkit_web_view_terminate_web_process(view->web);
    }
}

// The engine may still hold a web process without pages (one it keeps
// ready, say); it ends once told, and the run returns when it has, or once
// a bounded wait has run out.
void GtkShell::Impl::end_web_processes() {
    if (!options.running_children) return;
    const auto began = std::chrono::steady_clock::now();
    std::vector<int> left = web_processes();
    if (left.empty()) return;
    // The engine sends its messages, and reaps its processes, on this loop;
    // the timer wakes it to look again.
    guint look = g_timeout_add(static_cast<guint>(kWebProcessLook.count()), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                               nullptr);
    auto looked = began;
    while (!left.empty() && std::chrono::steady_clock::now() - began < kWebProcessEndLimit) {
        g_main_context_iteration(nullptr, TRUE);
        const auto now = std::chrono::steady_clock::now();
        if (now - looked < kWebProcessLook) continue;
        looked = now;
        left = web_processes();
    }
    g_source_remove(look);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    if (left.empty()) {
        LOG_INFO(kLog, "the web processes ended {} ms after the windows closed", waited);
        return;
    }
    // Hung: killed outright, which leaves no core file and no crash report.
    for (int pid : left) {
        LOG_WARN(kLog, "web process {} did not end within {} ms of the windows closing; killing it", pid, waited);
        ::kill(pid, SIGKILL);
    }
}

// --- GtkShell --------------------------------------------------------------------------

void GtkShell::prepare_environment() {
    // Pages are painted by the CPU. Painting them on the GPU gives each page
    // its own GPU painting context, several megabytes a pet page (more than
    // the page itself) under software GL, for pages that are a small canvas.
    setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
    // The web process runs many threads; without a cap every one of them
    // may grow a malloc arena of its own.
    setenv("MALLOC_ARENA_MAX", "2", 0);
    // Every page shares one script heap, and the engine lets that heap grow
    // to about twice what survived the last collection before it collects
    // again. Walking pets make small garbage on every frame, so with twenty
    // of them out the process carried some hundred megabytes of it most of
    // the time. A smaller step collects sooner and keeps the heap near what
    // the pages hold.
    setenv("JSC_heapGrowthMaxIncrease", "0.5", 0);
    // Software GL draws the pages' layers on as many helper threads as there
    // are cores, and hands every frame to all of them: for windows the size
    // of a pet that is more waking up than drawing (four threads woke some
    // thirty times a second each for a pet changing frame five times). The
    // compositor's own thread draws them at less cost.
    setenv("LP_NUM_THREADS", "0", 0);
    // The same holds for the engine's own painting threads: a pet page
    // paints a few small rectangles a frame, and recording them for a
    // worker thread and waking it costs more than painting them where they
    // are asked for (a sitting pet's program and web process, medians of
    // three runs, used a tenth less on a loaded machine, a twentieth on a
    // quiet one).
    setenv("WEBKIT_SKIA_CPU_PAINTING_THREADS", "0", 0);
}

base::Result<std::unique_ptr<GtkShell>> GtkShell::create(GtkShellOptions options) {
    if (shell_exists.exchange(true)) return base::fail("Only one shell can run in a process.");
    prepare_environment();
    static bool gtk_started = false;
    if (!gtk_started) {
        gdk_set_allowed_backends("x11");
        // Numbers are never written in the user's locale.
        gtk_disable_setlocale();
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        shell_exists = false;
        return base::fail("Could not open the display.");
    }
    gtk_started = true;
    // First: a library that puts its own handler in place for a while hands
    // back to the one it found.
    detail::survive_vanished_resources(gdk_display_get_default());
    auto impl = std::make_unique<Impl>();
    impl->main_thread = std::this_thread::get_id();
    impl->model = options.process_model.value_or(process_model_from_env());
    impl->debug = env_set("PURRLOCKE_DEBUG");
    impl->options = std::move(options);
    const auto& icon = impl->options.icon_rgba;
    int size = impl->options.icon_size;
    if (size > 0 && icon.size() == static_cast<std::size_t>(size) * size * 4) {
        GBytes* bytes = g_bytes_new(icon.data(), icon.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4);
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
        g_bytes_unref(bytes);
    }
    impl->trays = std::make_unique<detail::GtkTrays>([raw = impl.get()](const std::string& id) {
        if (raw->menu_handler) raw->menu_handler(id);
    });
    impl->set_up_context();
    impl->read_text_scale();
    if (GdkScreen* screen = gdk_screen_get_default())
        g_signal_connect(screen, "notify::resolution", G_CALLBACK(&Impl::on_resolution_changed), impl.get());
    detail::on_display_lost(
        gdk_display_get_default(),
        [](void* data, const char* display_name) { static_cast<Impl*>(data)->display_lost(display_name); },
        impl.get());
    return std::unique_ptr<GtkShell>(new GtkShell(std::move(impl)));
}

GtkShell::GtkShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkShell::~GtkShell() {
    detail::on_display_lost(gdk_display_get_default(), nullptr, nullptr);
    if (impl_->exit_wait && impl_->exit_wait->timer) g_source_remove(impl_->exit_wait->timer);
    impl_->exit_wait.reset();
    impl_->exiting = true;
    if (GdkScreen* screen = gdk_screen_get_default()) g_signal_handlers_disconnect_by_data(screen, impl_.get());
    impl_->destroy_all_windows();
    impl_->queue->close();
    // Let the views finish tearing down before their context goes.
    for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    if (impl_->settings) g_object_unref(impl_->settings);
    if (impl_->context) g_object_unref(impl_->context);
    shell_exists = false;
}

ProcessModel GtkShell::process_model() const { return impl_->model; }

void GtkShell::set_command_handler(CommandHandler handler) { impl_->command_handler = std::move(handler); }

void GtkShell::set_permission_check(PermissionCheck check) { impl_->permission_check = std::move(check); }

void GtkShell::set_window_event_handler(std::function<void(WindowEvent&)> handler) {
    impl_->window_handler = std::move(handler);
}

void GtkShell::set_menu_event_handler(std::function<void(const std::string&)> handler) {
    impl_->menu_handler = std::move(handler);
}

int GtkShell::run(std::function<void(RunEvent&)> on_run_event) {
    impl_->run_handler = std::move(on_run_event);
    if (impl_->exiting) {
        impl_->end_web_processes();
        return impl_->exit_code;
    }
    impl_->running = true;
    impl_->queue->post([impl = impl_.get()] {
        if (impl->exiting) return;
        RunEvent ready{RunEventKind::Ready};
        impl->raise_run_event(ready);
    });
    gtk_main();
    impl_->running = false;
    // From now on main-thread work is dropped, and whoever waits for it is
    // released.
    impl_->queue->close();
    impl_->end_web_processes();
    return impl_->exit_code;
}

void GtkShell::request_exit(int code, std::string reason) {
    impl_->on_main_or_post([impl = impl_.get(), code, reason = std::move(reason)]() mutable {
        impl->request_exit_main(code, false, std::move(reason));
    });
}

void GtkShell::set_display_lost_handler(std::function<void(int)> handler) {
    impl_->display_lost_handler = std::move(handler);
}

void GtkShell::exit(int code) {
    impl_->on_main_or_post([impl = impl_.get(), code] { impl->exit_main(code); });
}

bool GtkShell::exiting() const { return impl_->exiting.load(); }

bool GtkShell::is_main_thread() const { return impl_->on_main(); }

void GtkShell::run_on_main(std::function<void()> task) { impl_->queue->post(std::move(task)); }

void GtkShell::run_on_main_sync(std::function<void()> task) {
    if (impl_->on_main()) {
        task();
        return;
    }
    impl_->queue->post_and_wait(std::move(task));
}

// The web views take their pages' light or dark style from the same
// setting as the native parts.
void GtkShell::Impl::apply_dark_style() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    if (!toolkit_dark) {
        gboolean value = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &value, nullptr);
        toolkit_dark = value;
    }
    const gboolean want = theme_dark ? *theme_dark : desktop_dark ? *desktop_dark : *toolkit_dark;
    gboolean now = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
    if (now != want) g_object_set(settings, "gtk-application-prefer-dark-theme", want, nullptr);
}

void GtkShell::set_app_theme(std::optional<bool> dark) {
    impl_->on_main_or_post([impl = impl_.get(), dark] {
        impl->theme_dark = dark;
        impl->apply_dark_style();
    });
}

void GtkShell::set_desktop_dark(std::optional<bool> dark) {
    impl_->on_main_or_post([impl = impl_.get(), dark] {
        impl->desktop_dark = dark;
        impl->apply_dark_style();
    });
}

const Folders& GtkShell::folders() const { return impl_->options.folders; }

base::Status GtkShell::create_tray(const TrayIcon& tray) {
    base::Status made = base::fail("the main thread has stopped");
    run_on_main_sync([&] { made = impl_->trays->create(tray); });
    return made;
}

bool GtkShell::has_tray(const std::string& id) const { return impl_->trays->has(id); }

TrayHost GtkShell::tray_host(const std::string& id) const { return impl_->trays->host(id); }

base::Status GtkShell::set_tray_menu(const std::string& id, std::vector<MenuItem> menu) {
    base::Status set = base::fail("the main thread has stopped");
    run_on_main_sync([&] { set = impl_->trays->set_menu(id, menu); });
    return set;
}

void GtkShell::set_tray_title(const std::string& id, const std::string& title) {
    impl_->on_main_or_post([impl = impl_.get(), id, title] { impl->trays->set_title(id, title); });
}

void GtkShell::set_tray_label(const std::string& id, const std::string& label) {
    impl_->on_main_or_post([impl = impl_.get(), id, label] { impl->trays->set_label(id, label); });
}

void GtkShell::beep() {
    impl_->on_main_or_post([] {
        if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
    });
}

void GtkShell::set_tray_item_text(const std::string& id, const std::string& item_id, const std::string& text) {
    impl_->on_main_or_post([impl = impl_.get(), id, item_id, text] { impl->trays->set_item_text(id, item_id, text); });
}

void GtkShell::set_shortcut_handler(ShortcutHandler handler) { impl_->shortcuts.set_handler(std::move(handler)); }

base::Status GtkShell::register_shortcut(const std::string& accelerator) {
    base::Status done = base::fail("the main thread has stopped");
    run_on_main_sync([&] { done = impl_->shortcuts.add(accelerator); });
    return done;
}

base::Status GtkShell::unregister_shortcut(const std::string& accelerator) {
    base::Status done = base::fail("the main thread has stopped");
    run_on_main_sync([&] { done = impl_->shortcuts.remove(accelerator); });
    return done;
}

bool GtkShell::shortcut_registered(const std::string& accelerator) const {
    return impl_->shortcuts.has(accelerator);
}

}  // namespace shell
