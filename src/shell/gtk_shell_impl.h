// The GTK shell's own state, shared by the files that make it up:
// gtk_shell.cpp (start, the main loop, exit, trays and shortcuts),
// gtk_shell_views.cpp (windows and their web views), gtk_shell_answers.cpp
// (commands from pages and what goes back), gtk_shell_schemes.cpp,
// gtk_shell_menus.cpp, gtk_shell_dialogs.cpp and gtk_shell_monitors.cpp.
// Only those files include it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/log.h"
#include "shell/gtk_shell.h"
#include "shell/gtk_tray.h"
#include "shell/main_queue.h"

namespace shell {
namespace detail {

inline constexpr const char* kLog = "purrlocke_lib::shell";

inline bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// --- views ---------------------------------------------------------------------

struct View {
    std::string label;
    WindowOptions options;
    // Main thread only.
    GtkWidget* window = nullptr;
    WebKitWebView* web = nullptr;
    GdkEvent* last_press = nullptr;  // freed when the window goes
    std::optional<std::vector<Rect>> input_region;  // nullopt: the whole window takes input
    Rect last_frame{};
    std::deque<std::chrono::steady_clock::time_point> crashes;
    // Which shared web process the view's page runs in (0: one of its own).
    std::uint64_t process_epoch = 0;
    bool page_dead = false;  // its web process ended; a new view is on its way
    // The page answers the window's own keys (WindowOptions::window_keys).
    bool page_keys = false;
    // The page asked to hear of close requests; one is being answered.
    bool close_guard = false;
    bool close_pending = false;
    // The exit waits for the page's answer to its close request.
    bool exit_wait = false;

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

    // Other threads may hold the last reference: the destructor touches
    // nothing of the toolkit's.
};

using ViewPtr = std::shared_ptr<View>;

// Queues a script for a view's page; any thread. Fails once the view is
// closed, when the text belongs to an earlier page load, or when the page
// stopped taking messages.
bool enqueue_script(const std::shared_ptr<MainQueue>& queue, const ViewPtr& view, std::string script,
                    std::optional<std::uint64_t> generation);
// Runs the queued scripts on the page; main thread.
void flush_outbox(const ViewPtr& view, const std::shared_ptr<MainQueue>& queue);

}  // namespace detail

using detail::enqueue_script;
using detail::flush_outbox;
using detail::kLog;
using detail::MainQueue;
using detail::starts_with;
using detail::View;
using detail::ViewPtr;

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
    std::atomic<bool> exiting{false};  // read from any thread (GtkShell::exiting)
    int exit_code = 0;
    // An exit that waits for the pages to answer their close requests.
    struct ExitWait {
        int code = 0;
        std::string reason;
        guint timer = 0;
    };
    std::optional<ExitWait> exit_wait;
    bool asking_exit = false;  // ExitRequested is being raised
    std::function<void(int)> display_lost_handler;

    // The light or dark style (main thread): the theme setting's choice,
    // else the desktop's published one, else the toolkit's own setting as
    // it was before the program changed it.
    std::optional<bool> theme_dark;
    std::optional<bool> desktop_dark;
    std::optional<gboolean> toolkit_dark;
    void apply_dark_style();

    // The screen's text resolution over 96 dpi, read on the main thread at
    // the start and whenever it changes, and its page_scale, which pages
    // that follow the text size are drawn at; read anywhere.
    std::atomic<double> desktop_text_scale{1};
    std::atomic<double> text_scale{1};
    void read_text_scale();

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

    // --- set-up and exit (gtk_shell.cpp)
    void set_up_context();
    static void set_feature(WebKitSettings* settings, std::string_view id, bool on);
    void request_exit_main(int code, bool from_last_window, std::string reason);
    // Exits once no page the exit asked is left to answer (main thread).
    void exit_when_pages_answered();
    static gboolean on_exit_wait_over(gpointer data);
    void exit_main(int code, std::string reason = {});
    void destroy_all_windows();
    // This process's web processes, when the platform's list is given.
    std::vector<int> web_processes() const;
    static void log_ending(const std::vector<int>& pids, std::string_view why);
    // Once the final exit is done: the pages' processes are killed by the
    // engine, before their windows close.
    void end_pages_processes();
    // Once the display is gone: kills the web processes until none runs,
    // within a bound.
    void kill_web_processes_left();
    // After the loop: waits, bounded, for any web process left to end.
    void end_web_processes();
    // The display's connection is gone: the final exit, from where the
    // toolkit stands, then the program's handler ends the process.
    [[noreturn]] void display_lost(const char* display_name);

    // --- schemes (gtk_shell_schemes.cpp)
    void allow_scheme(const std::string& scheme);
    static void on_page_request(WebKitURISchemeRequest* request, gpointer data);
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);

    // --- commands from pages (gtk_shell_answers.cpp)
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer data);
    static void log_violation(const std::string& label, const json::Value& v);
    std::string bridge_for(const std::string& label) const;

    // --- windows and their web views (gtk_shell_views.cpp)
    base::Status create_window_main(const WindowOptions& o);
    void build_web(const ViewPtr& view, const std::string& uri);
    void rebuild_web(const ViewPtr& view);
    std::string page_uri(const View& view) const;
    WebKitWebView* find_anchor() const;
    void apply_page_zoom(const View& view) const;
    static void on_resolution_changed(GdkScreen*, GParamSpec*, gpointer data);
    void apply_size(View& view, double width, double height);
    static void apply_input_shape(View& view);
    void forget(const ViewPtr& view);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_close_wait_over(gpointer data);
    static void on_destroy(GtkWidget*, gpointer data);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data);
    static void on_realize(GtkWidget* widget, gpointer data);
    static GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer data);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data);
    static void on_web_process_terminated(WebKitWebView* web, WebKitWebProcessTerminationReason reason,
                                          gpointer data);
    static gboolean reload_after_crash(gpointer data);

    // The shared web process may crash this often within kSharedCrashWindow
    // before every view gets a web process of its own.
    static constexpr std::size_t kSharedCrashLimit = 3;
    static constexpr std::chrono::minutes kSharedCrashWindow{10};

    // --- the engine's own context menu (gtk_shell_menus.cpp)
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                    gpointer data);
};

}  // namespace shell
