#include "shell/gtk_shell.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <exception>
#include <future>
#include <list>
#include <map>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "base/log.h"
#include "shell/gtk_menu.h"
#include "shell/gtk_tray.h"
#include "shell/main_queue.h"

namespace shell {
namespace detail {
extern const char kBridgeScript[];
}  // namespace detail

namespace {

using detail::MainQueue;

constexpr const char* kLog = "purrlocke_lib::shell";
constexpr const char* kMessageHandler = "purrlocke";
constexpr const char* kDroppedCommand = "The command was dropped.";
// Texts queued for a page that has not loaded yet, or while the main thread
// is busy, are bounded; past this a send fails.
constexpr std::size_t kMaxOutbox = 50000;
constexpr std::size_t kMaxScriptBytes = 4 << 20;
// How long a page that asked to hear of close requests may take to answer one.
constexpr guint kCloseWaitMs = 3000;

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// X11 coordinates are 16-bit.
int clamp_coordinate(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::lround(v), -32768L, 32767L));
}

int clamp_extent(double v) {
    if (!std::isfinite(v)) return 1;
    return static_cast<int>(std::clamp(std::lround(v), 1L, 32767L));
}

bool env_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The JavaScript context that builds command reply values (main thread).
JSCContext* reply_context() {
    static JSCContext* context = jsc_context_new();
    return context;
}

// --- views ---------------------------------------------------------------------

struct View {
    std::string label;
    WindowOptions options;
    // Main thread only.
    GtkWidget* window = nullptr;
    WebKitWebView* web = nullptr;
    GdkEvent* last_press = nullptr;
    std::optional<std::vector<Rect>> input_region;  // nullopt: the whole window takes input
    Rect last_frame{};
    std::deque<std::chrono::steady_clock::time_point> crashes;
    // Which shared web process the view's page runs in (0: one of its own).
    std::uint64_t process_epoch = 0;
    bool page_dead = false;  // its web process ended; a new view is on its way
    // The page asked to hear of close requests; one is being answered.
    bool close_guard = false;
    bool close_pending = false;

    std::atomic<bool> closed{false};

    // Scripts for the page, in order. Guarded by out_mutex.
    struct Out {
        std::string script;
        std::optional<std::uint64_t> generation;  // channel texts belong to one page load
    };
    std::mutex out_mutex;
    std::deque<Out> outbox;
    bool committed = false;      // a page of ours has committed its document
    bool flush_posted = false;
    bool overflow_logged = false;
    std::uint64_t generation = 0;  // page loads committed so far

    ~View() {
        if (last_press) gdk_event_free(last_press);
    }
};

using ViewPtr = std::shared_ptr<View>;

void flush_outbox(const ViewPtr& view, const std::shared_ptr<MainQueue>& queue);

// Queues a script for a view's page; any thread.
bool enqueue_script(const std::shared_ptr<MainQueue>& queue, const ViewPtr& view, std::string script,
                    std::optional<std::uint64_t> generation) {
    std::lock_guard lock(view->out_mutex);
    if (view->closed.load()) return false;
    if (generation && *generation != view->generation) return false;
    if (view->outbox.size() >= kMaxOutbox) {
        if (!view->overflow_logged) {
            view->overflow_logged = true;
            LOG_WARN(kLog, "page of window {} is not taking messages; dropping", view->label);
        }
        return false;
    }
    view->outbox.push_back({std::move(script), generation});
    if (view->committed && !view->flush_posted) {
        view->flush_posted = true;
        queue->post([weak = std::weak_ptr<View>(view), queue] {
            if (auto v = weak.lock()) flush_outbox(v, queue);
        });
    }
    return true;
}

void flush_outbox(const ViewPtr& view, const std::shared_ptr<MainQueue>& queue) {
    std::deque<View::Out> batch;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(view->out_mutex);
        view->flush_posted = false;
        generation = view->generation;
        std::size_t bytes = 0;
        while (!view->outbox.empty() && bytes < kMaxScriptBytes) {
            bytes += view->outbox.front().script.size();
            batch.push_back(std::move(view->outbox.front()));
            view->outbox.pop_front();
        }
        if (!view->outbox.empty()) {
            view->flush_posted = true;
            queue->post([weak = std::weak_ptr<View>(view), queue] {
                if (auto v = weak.lock()) flush_outbox(v, queue);
            });
        }
    }
    if (!view->web || batch.empty()) return;
    std::string script = "(function(r){if(!r)return;";
    for (const auto& out : batch) {
        if (out.generation && *out.generation != generation) continue;
        script += out.script;
    }
    script += "})(window.__purrlocke_in);";
    webkit_web_view_evaluate_javascript(view->web, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

std::string event_script(std::string_view event, std::string_view payload_json) {
    std::string s = "r.e(";
    json::append_string(s, event);
    s += ',';
    json::append_string(s, payload_json);
    s += ");";
    return s;
}

std::string channel_script(std::uint32_t id, std::string_view text) {
    std::string s = "r.m(" + std::to_string(id) + ',';
    json::append_string(s, text);
    s += ");";
    return s;
}

// --- answers to pages ---------------------------------------------------------------

class GtkResponder final : public Responder {
public:
    GtkResponder(std::shared_ptr<MainQueue> queue, WebKitScriptMessageReply* reply)
        : queue_(std::move(queue)), reply_(webkit_script_message_reply_ref(reply)) {}
    ~GtkResponder() override {
        if (!answered_.exchange(true)) send_error(kDroppedCommand);
    }

    void resolve(json::Value result) override {
        if (answered_.exchange(true)) return;
        std::string text;
        try {
            text = json::write_compact(result);
        } catch (const std::exception& e) {
            LOG_ERROR(kLog, "a command answer could not be written: {}", e.what());
            send_error("The answer could not be sent.");
            return;
        }
        // After the queue closed the reply is left unanswered: it must not be
        // released off the main thread.
        queue_->post([reply = reply_, text = std::move(text)] {
            JSCValue* value = jsc_value_new_string(reply_context(), text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
        });
    }

    void reject(std::string sentence) override {
        if (answered_.exchange(true)) return;
        send_error(std::move(sentence));
    }

private:
    void send_error(std::string sentence) {
        queue_->post([reply = reply_, sentence = std::move(sentence)] {
            webkit_script_message_reply_return_error_message(reply, sentence.c_str());
            webkit_script_message_reply_unref(reply);
        });
    }

    std::shared_ptr<MainQueue> queue_;
    WebKitScriptMessageReply* reply_;
    std::atomic<bool> answered_{false};
};

class GtkChannel final : public Channel {
public:
    GtkChannel(std::shared_ptr<MainQueue> queue, const ViewPtr& view, std::uint32_t id, std::uint64_t generation)
        : queue_(std::move(queue)), view_(view), window_(view->label), id_(id), generation_(generation) {}

    bool send(std::string json_text) override {
        auto view = view_.lock();
        return view && enqueue_script(queue_, view, channel_script(id_, json_text), generation_);
    }
    const std::string& window() const override { return window_; }
    std::uint32_t id() const override { return id_; }

private:
    std::shared_ptr<MainQueue> queue_;
    std::weak_ptr<View> view_;
    std::string window_;
    std::uint32_t id_;
    std::uint64_t generation_;
};

void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);

    std::string content_type = answer.content_type;
    bool header_has_type = false;
    for (const auto& [name, value] : answer.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "content-type") == 0) {
            header_has_type = true;
            if (content_type.empty()) content_type = value;
        }
    }
    if (!content_type.empty()) webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // Setting headers replaces the content type unless the map has it too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (!header_has_type && !content_type.empty()) soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);

    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

class GtkSchemeResponder final : public SchemeResponder {
public:
    GtkSchemeResponder(std::shared_ptr<MainQueue> queue, WebKitURISchemeRequest* request)
        : queue_(std::move(queue)), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    ~GtkSchemeResponder() override {
        if (answered_.exchange(true)) return;
        queue_->post([request = request_] {
            finish_scheme_request(request, SchemeResponse{500, "text/plain", {}, "The request was dropped."});
            g_object_unref(request);
        });
    }

    void respond(SchemeResponse response) override {
        if (answered_.exchange(true)) return;
        queue_->post([request = request_, response = std::move(response)] {
            finish_scheme_request(request, response);
            g_object_unref(request);
        });
    }

private:
    std::shared_ptr<MainQueue> queue_;
    WebKitURISchemeRequest* request_;
    std::atomic<bool> answered_{false};
};

}  // namespace

ProcessModel process_model_from_env() {
    const char* value = std::getenv("PURRLOCKE_PROCESS_MODEL");
    if (value && std::string_view(value) == "per-view") return ProcessModel::PerView;
    return ProcessModel::Shared;
}

// --- the shell's state ---------------------------------------------------------------

struct GtkShell::Impl {
    GtkShellOptions options;
    ProcessModel model = ProcessModel::PerView;
    std::thread::id main_thread;
    std::shared_ptr<MainQueue> queue = MainQueue::create();
    std::string page_prefix = page_url("");  // "purrlocke-app://localhost/"
    bool debug = false;

    WebKitWebContext* context = nullptr;
    WebKitSettings* settings = nullptr;
    // Shared process model: new views relate to the anchor; the epoch
    // counts the shared web processes started so far.
    WebKitWebView* anchor = nullptr;
    std::uint64_t shared_epoch = 0;
    std::deque<std::chrono::steady_clock::time_point> shared_crashes;
    bool shared_failed = false;  // it crashed too often: a process per view from now on

    // Set on the main thread before the loop runs.
    CommandHandler command_handler;
    PermissionCheck permission_check;
    std::function<void(WindowEvent&)> window_handler;
    std::function<void(const std::string&)> menu_handler;
    std::function<void(RunEvent&)> run_handler;

    // The notification area and the global shortcuts (main thread).
    std::unique_ptr<detail::GtkTrays> trays;
    detail::GtkShortcuts shortcuts;

    struct SchemeEntry {
        Impl* impl;
        std::string name;
        SchemeHandler handler;
    };
    std::list<SchemeEntry> schemes;

    mutable std::mutex views_mutex;
    std::map<std::string, ViewPtr> views;                 // by label
    std::unordered_map<WebKitWebView*, ViewPtr> by_web;  // main thread only

    bool running = false;
    bool exiting = false;
    int exit_code = 0;

    // Signal user data: the shell and one view, which may be gone.
    struct Link {
        Impl* impl;
        std::weak_ptr<View> view;
    };

    bool on_main() const { return std::this_thread::get_id() == main_thread; }

    void on_main_or_post(std::function<void()> task) {
        if (on_main()) {
            task();
        } else {
            queue->post(std::move(task));
        }
    }

    ViewPtr find(const std::string& label) const {
        std::lock_guard lock(views_mutex);
        auto it = views.find(label);
        return it == views.end() ? nullptr : it->second;
    }

    // Runs `op` on the main thread with the live view of that label.
    void with_view(const std::string& label, std::function<void(View&)> op) {
        on_main_or_post([this, label, op = std::move(op)] {
            auto view = find(label);
            if (view && view->window) op(*view);
        });
    }

    void raise_window_event(const View& view, WindowEventKind kind, bool* prevent = nullptr) {
        if (exiting || !window_handler) return;
        WindowEvent event{view.label, kind, prevent};
        try {
            window_handler(event);
        } catch (const std::exception& e) {
            LOG_ERROR(kLog, "window event handler failed: {}", e.what());
        }
    }

    void raise_run_event(RunEvent& event) {
        if (!run_handler) return;
        try {
            run_handler(event);
        } catch (const std::exception& e) {
            LOG_ERROR(kLog, "run event handler failed: {}", e.what());
        }
    }

    template <typename Callback>
    void connect(gpointer object, const char* signal, Callback callback, const ViewPtr& view, bool after = false) {
        g_signal_connect_data(object, signal, G_CALLBACK(callback), new Link{this, view},
                              [](gpointer data, GClosure*) { delete static_cast<Link*>(data); },
                              after ? G_CONNECT_AFTER : GConnectFlags(0));
    }

    // --- set-up

    void set_up_context() {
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

    static void set_feature(WebKitSettings* settings, std::string_view id, bool on) {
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

    void allow_scheme(const std::string& scheme) {
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }

    // --- schemes

    static void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const char* raw_path = webkit_uri_scheme_request_get_path(request);
        std::string path = raw_path && *raw_path ? raw_path : "/";
        std::optional<SchemeResponse> answer;
        try {
            if (self->options.pages) answer = self->options.pages(path);
        } catch (const std::exception& e) {
            LOG_ERROR(kLog, "page lookup for {} failed: {}", path, e.what());
        }
        if (!answer) answer = SchemeResponse{404, "text/plain", {}, {}};
        finish_scheme_request(request, *answer);
    }

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
        auto* entry = static_cast<SchemeEntry*>(data);
        Impl* self = entry->impl;
        SchemeRequest asked;
        asked.uri = webkit_uri_scheme_request_get_uri(request);
        const char* path = webkit_uri_scheme_request_get_path(request);
        asked.path = path && *path ? path : "/";
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        asked.method = method ? method : "GET";
        if (WebKitWebView* web = webkit_uri_scheme_request_get_web_view(request)) {
            auto it = self->by_web.find(web);
            if (it != self->by_web.end()) asked.window = it->second->label;
        }
        auto responder = std::make_shared<GtkSchemeResponder>(self->queue, request);
        try {
            entry->handler(std::move(asked), responder);
        } catch (const std::exception& e) {
            LOG_ERROR(kLog, "{} scheme handler failed: {}", entry->name, e.what());
        }
    }

    // --- commands

    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer data) {
        auto* link = static_cast<Link*>(data);
        Impl* self = link->impl;
        auto view = link->view.lock();
        if (!view || !view->web || view->closed.load() || self->exiting) return FALSE;
        // Only pages of ours may call: the shell knows the page it loaded,
        // whatever the message says.
        const char* uri = webkit_web_view_get_uri(view->web);
        if (!uri || !starts_with(uri, self->page_prefix)) {
            LOG_WARN(kLog, "dropped a command from a foreign page in window {}", view->label);
            return FALSE;
        }
        auto responder = std::make_shared<GtkResponder>(self->queue, reply);
        if (!jsc_value_is_string(value)) {
            responder->reject("The command call was malformed.");
            return TRUE;
        }
        char* raw = jsc_value_to_string(value);
        std::string text = raw ? raw : "";
        g_free(raw);
        auto parsed = json::read(text);
        if (!parsed.ok() || !parsed->is_object()) {
            responder->reject("The command call was malformed.");
            return TRUE;
        }
        json::Value& call = *parsed;
        if (auto violation = call.find("violation"); violation != call.end() && violation->is_object()) {
            log_violation(view->label, *violation);
            responder->resolve(nullptr);
            return TRUE;
        }
        if (call.contains("closeGuard")) {
            view->close_guard = true;
            responder->resolve(nullptr);
            return TRUE;
        }
        if (call.contains("closeReady")) {
            responder->resolve(nullptr);
            if (view->close_pending) {
                // Not from inside the page's own message.
                self->queue->post([weak = std::weak_ptr<View>(view)] {
                    auto v = weak.lock();
                    if (v && v->window) gtk_widget_destroy(v->window);
                });
            }
            return TRUE;
        }
        auto cmd = call.find("cmd");
        if (cmd == call.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
            responder->reject("The command call was malformed.");
            return TRUE;
        }
        std::string command = cmd->get<std::string>();
        json::Value args = json::Value::object();
        if (auto a = call.find("args"); a != call.end() && !a->is_null()) {
            if (!a->is_object()) {
                responder->reject("The arguments of command " + command + " must be an object.");
                return TRUE;
            }
            args = std::move(*a);
        }
        try {
            if (self->permission_check) {
                base::Status allowed = self->permission_check(view->label, command);
                if (!allowed.ok()) {
                    responder->reject(allowed.error().message);
                    return TRUE;
                }
            }
            if (!self->command_handler) {
                responder->reject("Command " + command + " not found");
                return TRUE;
            }
            self->command_handler(Invocation{view->label, std::move(command), std::move(args), responder});
        } catch (const std::exception& e) {
            LOG_ERROR(kLog, "command {} failed: {}", command, e.what());
            responder->reject("Something went wrong.");
        }
        return TRUE;
    }

    // The page's security policy refused something: the engine's console
    // says so only to the system log, so the program's own log says it too.
    static void log_violation(const std::string& label, const json::Value& v) {
        auto text = [&](const char* key) {
            auto it = v.find(key);
            return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        std::string blocked = text("blocked");
        if (blocked == "inline" || blocked == "eval") blocked = "an " + blocked + " script or style";
        std::string line = v.contains("line") && v["line"].is_number() ? json::write_compact(v["line"]) : "?";
        LOG_WARN(kLog, "page in window {}: Refused to load {} (directive \"{}\", at {}:{})", label, blocked,
                 text("directive"), text("source"), line);
    }

    // --- windows

    std::string bridge_for(const std::string& label) const {
        std::string script = detail::kBridgeScript;
        std::string quoted;
        json::append_string(quoted, label);
        constexpr std::string_view marker = "__PURRLOCKE_LABEL__";
        if (auto at = script.find(marker); at != std::string::npos) script.replace(at, marker.size(), quoted);
        return script;
    }

    base::Status create_window_main(const WindowOptions& o) {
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
    void build_web(const ViewPtr& view, const std::string& uri) {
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
        bool shared = model == ProcessModel::Shared && !shared_failed;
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
        if (o.transparent) {
            GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(web, &clear);
        }
        if (!o.file_drops) gtk_drag_dest_unset(GTK_WIDGET(web));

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
    void rebuild_web(const ViewPtr& view) {
        std::string uri = page_url(view->options.page);
        bool had_focus = false;
        if (WebKitWebView* old = view->web) {
            const char* shown = webkit_web_view_get_uri(old);
            if (shown && starts_with(shown, page_prefix)) uri = shown;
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

    // A view to relate new views to: a live one in the current shared
    // process, or none.
    WebKitWebView* find_anchor() const {
        if (model != ProcessModel::Shared || shared_failed) return nullptr;
        for (const auto& [web, view] : by_web) {
            if (view->process_epoch == shared_epoch && view->process_epoch != 0 && !view->page_dead) return web;
        }
        return nullptr;
    }

    void apply_size(View& view, double width, double height) {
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

    static void apply_input_shape(View& view) {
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

    void forget(const ViewPtr& view) {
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
    }

    // --- window and view signals

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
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

    static gboolean on_close_wait_over(gpointer data) {
        auto view = static_cast<std::weak_ptr<View>*>(data)->lock();
        if (view && view->close_pending && view->window) {
            LOG_WARN(kLog, "the page of window {} did not answer its close request in time", view->label);
            gtk_widget_destroy(view->window);
        }
        return G_SOURCE_REMOVE;
    }

    static void on_destroy(GtkWidget*, gpointer data) {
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
        if (last && self->running) self->request_exit_main(0, true);
    }

    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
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

    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
        auto* link = static_cast<Link*>(data);
        if (auto view = link->view.lock()) link->impl->raise_window_event(*view, WindowEventKind::Focused);
        return FALSE;
    }

    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
        auto* link = static_cast<Link*>(data);
        if (auto view = link->view.lock()) link->impl->raise_window_event(*view, WindowEventKind::Unfocused);
        return FALSE;
    }

    static void on_realize(GtkWidget* widget, gpointer data) {
        auto* link = static_cast<Link*>(data);
        auto view = link->view.lock();
        if (!view) return;
        GdkWindow* gdk = gtk_widget_get_window(widget);
        if (view->options.override_redirect && gdk) gdk_window_set_override_redirect(gdk, TRUE);
        apply_input_shape(*view);
    }

    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* link = static_cast<Link*>(data);
        if (auto view = link->view.lock()) {
            if (view->last_press) gdk_event_free(view->last_press);
            view->last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
        }
        return FALSE;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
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

    // Keeps only the editing items of the engine's own context menu (and the
    // inspector in debug builds); with none left no menu shows.
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                    gpointer data) {
        auto* link = static_cast<Link*>(data);
        bool inspect = webkit_settings_get_enable_developer_extras(link->impl->settings);
        static const std::unordered_set<int> kept = {
            WEBKIT_CONTEXT_MENU_ACTION_CUT,          WEBKIT_CONTEXT_MENU_ACTION_COPY,
            WEBKIT_CONTEXT_MENU_ACTION_PASTE,        WEBKIT_CONTEXT_MENU_ACTION_DELETE,
            WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,   WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
            WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
            WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
            WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
        };
        std::vector<WebKitContextMenuItem*> drop;
        for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
            int action = webkit_context_menu_item_get_stock_action(item);
            bool keep = !webkit_context_menu_item_is_separator(item) &&
                        (kept.count(action) || (inspect && action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT));
            if (!keep) drop.push_back(item);
        }
        for (auto* item : drop) webkit_context_menu_remove(menu, item);
        return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* link = static_cast<Link*>(data);
        auto view = link->view.lock();
        if (!view || event != WEBKIT_LOAD_COMMITTED) return;
        // A new document: channels and close handlers of the page before it are gone.
        view->close_guard = false;
        view->close_pending = false;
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

    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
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

    // The shared web process may crash this often within kSharedCrashWindow
    // before every view gets a web process of its own.
    static constexpr std::size_t kSharedCrashLimit = 3;
    static constexpr std::chrono::minutes kSharedCrashWindow{10};

    static void on_web_process_terminated(WebKitWebView* web, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
        auto* link = static_cast<Link*>(data);
        Impl* self = link->impl;
        auto view = link->view.lock();
        if (!view || view->web != web || view->page_dead || self->exiting) return;
        view->page_dead = true;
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

    static gboolean reload_after_crash(gpointer data) {
        auto* link = static_cast<Link*>(data);
        auto view = link->view.lock();
        if (!view || !view->web || !view->window || !view->page_dead || link->impl->exiting) return G_SOURCE_REMOVE;
        link->impl->rebuild_web(view);
        link->impl->raise_window_event(*view, WindowEventKind::WebProcessRestarted);
        return G_SOURCE_REMOVE;
    }

    // --- exit

    void request_exit_main(int code, bool from_last_window) {
        if (exiting) return;
        bool prevent = false;
        RunEvent event{RunEventKind::ExitRequested, code, from_last_window, &prevent};
        raise_run_event(event);
        if (!prevent) exit_main(code);
    }

    void exit_main(int code) {
        if (exiting) return;
        exiting = true;
        exit_code = code;
        RunEvent event{RunEventKind::Exit, code};
        raise_run_event(event);
        destroy_all_windows();
        if (running) gtk_main_quit();
    }

    void destroy_all_windows() {
        std::vector<ViewPtr> all;
        {
            std::lock_guard lock(views_mutex);
            for (auto& [label, view] : views) all.push_back(view);
        }
        for (auto& view : all) {
            if (view->window) gtk_widget_destroy(view->window);
        }
    }
};

// --- GtkShell --------------------------------------------------------------------------

namespace {
std::atomic<bool> shell_exists{false};
}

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
    return std::unique_ptr<GtkShell>(new GtkShell(std::move(impl)));
}

GtkShell::GtkShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkShell::~GtkShell() {
    impl_->exiting = true;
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

void GtkShell::register_scheme(const std::string& scheme, SchemeHandler handler) {
    static const std::unordered_set<std::string> reserved = {"http", "https", "file", "data", "blob", "about",
                                                             "javascript", "ws", "wss", std::string(kPageScheme)};
    if (scheme.empty() || reserved.count(scheme)) {
        LOG_ERROR(kLog, "cannot serve the scheme \"{}\"", scheme);
        return;
    }
    for (auto& entry : impl_->schemes) {
        if (entry.name == scheme) {
            entry.handler = std::move(handler);  // the context keeps calling the first entry
            return;
        }
    }
    auto& entry = impl_->schemes.emplace_back(Impl::SchemeEntry{impl_.get(), scheme, std::move(handler)});
    webkit_web_context_register_uri_scheme(impl_->context, scheme.c_str(), &Impl::on_scheme_request, &entry, nullptr);
    impl_->allow_scheme(scheme);
}

int GtkShell::run(std::function<void(RunEvent&)> on_run_event) {
    impl_->run_handler = std::move(on_run_event);
    if (impl_->exiting) return impl_->exit_code;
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
    return impl_->exit_code;
}

void GtkShell::request_exit(int code) {
    impl_->on_main_or_post([impl = impl_.get(), code] { impl->request_exit_main(code, false); });
}

void GtkShell::exit(int code) {
    impl_->on_main_or_post([impl = impl_.get(), code] { impl->exit_main(code); });
}

bool GtkShell::is_main_thread() const { return impl_->on_main(); }

void GtkShell::run_on_main(std::function<void()> task) { impl_->queue->post(std::move(task)); }

void GtkShell::run_on_main_sync(std::function<void()> task) {
    if (impl_->on_main()) {
        task();
        return;
    }
    impl_->queue->post_and_wait(std::move(task));
}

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
    impl_->with_view(label, [](View& view) { webkit_web_view_reload(view.web); });
}

void GtkShell::set_app_theme(std::optional<bool> dark) {
    impl_->on_main_or_post([dark] {
        GtkSettings* settings = gtk_settings_get_default();
        if (!settings) return;
        // The desktop's own preference, read before the first change.
        static const gboolean desktop = [settings] {
            gboolean value = FALSE;
            g_object_get(settings, "gtk-application-prefer-dark-theme", &value, nullptr);
            return value;
        }();
        const gboolean want = dark ? (*dark ? TRUE : FALSE) : desktop;
        g_object_set(settings, "gtk-application-prefer-dark-theme", want, nullptr);
    });
}

void GtkShell::emit(const std::string& window, const std::string& event, const json::Value& payload) {
    auto view = impl_->find(window);
    if (!view) return;
    std::string text;
    try {
        text = json::write_compact(payload);
    } catch (const std::exception& e) {
        LOG_ERROR(kLog, "event {} could not be written: {}", event, e.what());
        return;
    }
    enqueue_script(impl_->queue, view, event_script(event, text), std::nullopt);
}

ChannelPtr GtkShell::channel_from_arg(const std::string& window, const json::Value& arg) {
    if (!arg.is_object()) return nullptr;
    auto it = arg.find("__channel__");
    if (it == arg.end() || !it->is_number_integer()) return nullptr;
    auto id = it->get<std::int64_t>();
    if (id < 1 || id > std::int64_t(UINT32_MAX)) return nullptr;
    auto view = impl_->find(window);
    if (!view) return nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(view->out_mutex);
        if (view->closed.load()) return nullptr;
        generation = view->generation;
    }
    return std::make_shared<GtkChannel>(impl_->queue, view, static_cast<std::uint32_t>(id), generation);
}

void GtkShell::popup_menu(const std::string& window, std::vector<MenuItem> items,
                          std::function<void(std::optional<std::string>)> chosen) {
    impl_->on_main_or_post([impl = impl_.get(), window, items = std::move(items), chosen = std::move(chosen)]() mutable {
        auto done = [impl, chosen = std::move(chosen)](std::optional<std::string> id) {
            if (chosen) {
                chosen(std::move(id));
            } else if (id && impl->menu_handler) {
                impl->menu_handler(*id);
            }
        };
        auto view = impl->find(window);
        if (!view || !view->window) {
            done(std::nullopt);
            return;
        }
        detail::popup_gtk_menu(view->window, view->last_press, items, std::move(done));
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

namespace {

// "*.[zZ][iI][pP]": GTK 3 patterns match case-sensitively.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        const char lower = static_cast<char>(g_ascii_tolower(c));
        const char upper = static_cast<char>(g_ascii_toupper(c));
        if (lower == upper) {
            pattern.push_back(c);
        } else {
            pattern += {'[', lower, upper, ']'};
        }
    }
    return pattern;
}

struct DialogWait {
    std::promise<std::vector<std::filesystem::path>> picked;
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* wait = static_cast<DialogWait*>(data);
    std::vector<std::filesystem::path> picked;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
        for (GSList* f = files; f != nullptr; f = f->next) {
            auto* file = static_cast<GFile*>(f->data);
            if (char* path = g_file_get_path(file)) {
                picked.emplace_back(path);
                g_free(path);
            }
            g_object_unref(file);
        }
        g_slist_free(files);
    }
    wait->picked.set_value(std::move(picked));
    delete wait;
    g_object_unref(dialog);
}

}  // namespace

std::vector<std::filesystem::path> GtkShell::open_dialog_sync(const OpenDialog& dialog) {
    if (impl_->on_main()) return {};  // it would wait for itself
    auto* wait = new DialogWait;
    std::future<std::vector<std::filesystem::path>> picked = wait->picked.get_future();
    const bool posted = impl_->queue->post([dialog, wait] {
        GtkFileChooserNative* native = gtk_file_chooser_native_new(
            dialog.title.c_str(), nullptr,
            dialog.folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
        gtk_file_chooser_set_select_multiple(chooser, dialog.multiple && !dialog.folder);
        if (!dialog.folder) {
            for (const FileFilter& filter : dialog.filters) {
                GtkFileFilter* f = gtk_file_filter_new();
                gtk_file_filter_set_name(f, filter.name.c_str());
                for (const std::string& ext : filter.extensions) gtk_file_filter_add_pattern(f, any_case_pattern(ext).c_str());
                gtk_file_chooser_add_filter(chooser, f);
            }
        }
        g_signal_connect(native, "response", G_CALLBACK(on_dialog_response), wait);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    });
    if (!posted) return {};  // the queue dropped the task and with it the dialog
    // While the dialog is up, the program may be quitting: once the main
    // queue is closed no answer will come.
    while (picked.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready) {
        if (!impl_->queue->post([] {})) return {};
    }
    return picked.get();
}

std::vector<Monitor> GtkShell::monitors_sync() {
    std::vector<Monitor> monitors;
    run_on_main_sync([&] {
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return;
        int count = gdk_display_get_n_monitors(display);
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        int primary_index = -1;
        for (int i = 0; i < count; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            GdkRectangle geometry{}, work{};
            gdk_monitor_get_geometry(monitor, &geometry);
            gdk_monitor_get_workarea(monitor, &work);
            Monitor m;
            const char* model = gdk_monitor_get_model(monitor);
            m.name = model && *model ? model : "monitor " + std::to_string(i + 1);
            m.bounds = Rect{double(geometry.x), double(geometry.y), double(geometry.width), double(geometry.height)};
            m.work_area = Rect{double(work.x), double(work.y), double(work.width), double(work.height)};
            m.scale = gdk_monitor_get_scale_factor(monitor);
            if (monitor == primary) primary_index = i;
            monitors.push_back(std::move(m));
        }
        // Without a primary monitor: the one at (0, 0), else the first.
        if (primary_index < 0) {
            for (std::size_t i = 0; i < monitors.size() && primary_index < 0; ++i) {
                const Rect& b = monitors[i].bounds;
                if (b.x <= 0 && 0 < b.x + b.w && b.y <= 0 && 0 < b.y + b.h) primary_index = int(i);
            }
        }
        if (primary_index < 0 && !monitors.empty()) primary_index = 0;
        if (primary_index >= 0) monitors[primary_index].primary = true;
    });
    return monitors;
}

std::optional<Point> GtkShell::cursor_position_sync() {
    std::optional<Point> point;
    run_on_main_sync([&] {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) return;
        double x = 0, y = 0;
        gdk_device_get_position_double(pointer, nullptr, &x, &y);
        point = Point{x, y};
    });
    return point;
}

const Folders& GtkShell::folders() const { return impl_->options.folders; }

base::Status GtkShell::create_tray(const TrayIcon& tray) {
    base::Status made = base::fail("the main thread has stopped");
    run_on_main_sync([&] { made = impl_->trays->create(tray); });
    return made;
}

bool GtkShell::has_tray(const std::string& id) const { return impl_->trays->has(id); }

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
