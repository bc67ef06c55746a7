// An in-memory shell for unit tests: no display, no web views. It records
// every window, event, channel text, command reply, scheme answer, menu and
// window operation, and lets a test act as a page: call a command as a given
// window, open a channel, ask a scheme, pick a menu item.
//
// Main-thread work either runs at once on the calling thread
// (`MainThread::Immediate`, the default) or waits in a queue until the test
// drains it (`MainThread::Queued`) or `run()` is looping.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"

namespace shell {

// A temporary folder tree for one test: data, local data (with logs),
// resources and runtime, all removed again on destruction.
class TempFolders {
public:
    TempFolders();
    ~TempFolders();
    TempFolders(const TempFolders&) = delete;
    TempFolders& operator=(const TempFolders&) = delete;

    const std::filesystem::path& root() const { return root_; }
    const Folders& folders() const { return folders_; }

private:
    std::filesystem::path root_;
    Folders folders_;
};

// What a command call came back with.
struct Reply {
    bool ok = false;
    json::Value value;   // the result when ok
    std::string error;   // the sentence otherwise
};

struct RecordedReply {
    std::string window;
    std::string command;
    Reply reply;
};

struct RecordedWindow {
    WindowOptions options;
    Rect frame;
    bool visible = true;
    bool always_on_top = false;
    bool click_through = false;
    std::optional<std::vector<Rect>> input_region;  // nullopt: whole window
    int reloads = 0;
};

struct EmittedEvent {
    std::string window;
    std::string event;
    json::Value payload;
};

// One window operation as asked, e.g. {"manager", "set_window_position", {"x":10,"y":20}}.
struct WindowOp {
    std::string window;
    std::string op;
    json::Value detail;  // null when the operation has no arguments
};

struct RecordedScheme {
    std::string scheme;
    SchemeRequest request;
    SchemeResponse response;
};

struct PoppedMenu {
    std::string window;
    std::vector<MenuItem> items;
};

enum class MainThread { Immediate, Queued };

class MemoryShell final : public Shell {
public:
    explicit MemoryShell(Folders folders = {});
    // A shell whose folders live in a fresh temporary tree, removed with it.
    static std::unique_ptr<MemoryShell> with_temp_folders();
    ~MemoryShell() override;

    // --- Shell ----------------------------------------------------------
    void set_command_handler(CommandHandler handler) override;
    void set_permission_check(PermissionCheck check) override;
    void register_scheme(const std::string& scheme, SchemeHandler handler) override;
    void set_window_event_handler(std::function<void(WindowEvent&)> handler) override;
    void set_menu_event_handler(std::function<void(const std::string& id)> handler) override;

    int run(std::function<void(RunEvent&)> on_run_event) override;
    // An exit asks the windows whose page guards its close (guard_close) and
    // waits for answer_close from each, or for end_exit_wait.
    void request_exit(int code, std::string reason) override;
    void exit(int code) override;
    void set_display_lost_handler(std::function<void(int code)> handler) override;
    bool exiting() const override;

    bool is_main_thread() const override;
    void run_on_main(std::function<void()> task) override;
    void run_on_main_sync(std::function<void()> task) override;

    base::Status create_window(const WindowOptions& options) override;
    bool has_window(const std::string& label) const override;
    std::vector<std::string> window_labels() const override;
    void close_window(const std::string& label) override;
    void show_window(const std::string& label) override;
    void hide_window(const std::string& label) override;
    void focus_window(const std::string& label, std::uint32_t event_time = 0) override;
    void unminimize_window(const std::string& label) override;
    void set_window_position(const std::string& label, double x, double y) override;
    void set_window_size(const std::string& label, double w, double h) override;
    void set_window_frame(const std::string& label, Rect frame) override;
    void set_always_on_top(const std::string& label, bool on) override;
    void set_click_through(const std::string& label, bool through) override;
    void set_input_region(const std::string& label, const std::vector<Rect>& rects) override;
    std::optional<Rect> window_frame_sync(const std::string& label) override;
    std::optional<bool> window_visible_sync(const std::string& label) override;
    void reload_window(const std::string& label) override;
    // Recorded as the operation "app_theme" of no window, with true, false or null.
    void set_app_theme(std::optional<bool> dark) override;
    // Recorded as "desktop_dark" of no window, with true, false or null.
    void set_desktop_dark(std::optional<bool> dark) override;

    void emit(const std::string& window, const std::string& event, const json::Value& payload) override;
    ChannelPtr channel_from_arg(const std::string& window, const json::Value& arg) override;

    void popup_menu(const std::string& window, std::vector<MenuItem> items,
                    std::function<void(std::optional<std::string>)> chosen) override;
    // Recorded like popup_menu (its choice goes to the menu event handler);
    // fails while menus are refused or when the window does not exist.
    base::Status popup_context_menu(const std::string& window, std::vector<MenuItem> items,
                                    std::function<void()> closed = {}) override;

    // Records the dialog and answers the next scripted choice (empty: cancelled).
    std::vector<std::filesystem::path> open_dialog_sync(const OpenDialog& dialog) override;

    std::vector<Monitor> monitors_sync() override;
    std::optional<Point> cursor_position_sync() override;
    double text_scale() const override;
    const Folders& folders() const override { return folders_; }

    base::Status create_tray(const TrayIcon& tray) override;
    bool has_tray(const std::string& id) const override;
    TrayHost tray_host(const std::string& id) const override;
    base::Status set_tray_menu(const std::string& id, std::vector<MenuItem> menu) override;
    void set_tray_title(const std::string& id, const std::string& title) override;
    void set_tray_label(const std::string& id, const std::string& label) override;
    void set_tray_item_text(const std::string& id, const std::string& item_id, const std::string& text) override;

    void set_shortcut_handler(ShortcutHandler handler) override;
    base::Status register_shortcut(const std::string& accelerator) override;
    base::Status unregister_shortcut(const std::string& accelerator) override;
    bool shortcut_registered(const std::string& accelerator) const override;

    // --- acting as the pages and the desktop -------------------------------

    // Calls `command` as the page in `window`: the permission check first
    // (none set: every call passes), then the command handler, both as
    // main-thread work. The future is ready once the handler answers (or
    // drops its responder: "The command was dropped.").
    std::future<Reply> call(const std::string& window, const std::string& command, json::Value args = json::Value::object());
    // call() and wait for the answer (drains queued main-thread work meanwhile
    // when called on the main thread).
    Reply call_and_wait(const std::string& window, const std::string& command,
                        json::Value args = json::Value::object());

    // Creates a channel the way a page of `window` would; returns its id.
    // Only channels opened here are found by channel_from_arg.
    std::uint32_t open_channel(const std::string& window);
    // The value a page passes for that channel inside command arguments.
    static json::Value channel_arg(std::uint32_t id);
    // The texts sent over channel `id`, in arrival order.
    std::vector<std::string> channel_texts(std::uint32_t id) const;
    // Every text sent to any channel of `window`, in arrival order per channel.
    std::vector<std::string> channel_texts_for(const std::string& window) const;

    // Asks a registered scheme; the future is ready once a responder answers.
    // An unknown scheme answers 404.
    std::future<SchemeResponse> request_scheme(const std::string& scheme, const std::string& path,
                                               const std::string& window = "", const std::string& method = "GET");

    // Answers the oldest menu still waiting (nullopt: dismissed). False when none waits.
    bool choose_menu(std::optional<std::string> id);
    // Raises a menu event (tray or context menu item chosen).
    void menu_event(const std::string& id);
    // Raises a window event; for CloseRequested returns whether it was prevented
    // and closes the window otherwise.
    bool raise_window_event(const std::string& window, WindowEventKind kind);

    // The page of `window` asks to hear of close requests (until the window goes).
    void guard_close(const std::string& window);
    // The windows whose page an exit has asked, in the order asked, and the
    // answer of one page (as main-thread work); the exit goes on once none
    // is left to answer.
    std::vector<std::string> close_requests() const;
    void answer_close(const std::string& window);
    // The exit's wait for the pages has run out.
    void end_exit_wait();
    // The connection to the display breaks: Exit with `reason`
    // (kDisplayEnded or kDisplayConnectionLost), then the display-lost
    // handler, on the calling thread; then the loop ends (the real handler
    // never returns).
    void lose_display(std::string reason);

    // popup_context_menu fails with `sentence` while one is set.
    void refuse_menus(std::optional<std::string> sentence);
    // The tray: create_tray fails with `sentence` while one is set.
    void refuse_tray(std::optional<std::string> sentence);
    // set_tray_menu fails with `sentence` while one is set: while the
    // program runs, or once the final exit has begun (Exit is raised) on its
    // way, as when the main thread stops while a menu is on its way to it.
    enum class MenuRefusal { WhileRunning, ExitOnTheWay };
    void refuse_tray_menus(std::optional<std::string> sentence, MenuRefusal how = MenuRefusal::WhileRunning);
    // The current icon (its menu as last set), and how many menus were set
    // after it was created.
    std::optional<TrayIcon> tray(const std::string& id = "main") const;
    std::size_t tray_menu_sets() const;
    // The label last set beside the icon; "" when none was.
    std::string tray_label(const std::string& id = "main") const;
    // A panel comes up, goes or changes: the icon's host becomes `host` and,
    // when that is a change, its host handler runs (as main-thread work).
    // Icons start with none.
    void set_tray_host(TrayHost host, const std::string& id = "main");
    // Another client holds `accelerator`: registering it fails with `sentence`.
    void refuse_shortcut(const std::string& accelerator, std::string sentence);
    // Presses a shortcut: the handler runs (as main-thread work) when it is registered.
    bool press_shortcut(const std::string& accelerator, std::uint32_t event_time = 0);
    std::vector<std::string> registered_shortcuts() const;

    // The answer of the next open dialog (each answer is used once; none
    // scripted: the dialog is cancelled), and every dialog shown so far.
    void answer_dialog(std::vector<std::filesystem::path> picked);
    std::vector<OpenDialog> dialogs() const;

    void set_monitors(std::vector<Monitor> monitors);
    void set_cursor(std::optional<Point> cursor);
    // The desktop's text size the shell answers (1 unless set).
    void set_text_scale(double scale);

    void set_main_thread_mode(MainThread mode);
    // Runs queued main-thread work on the calling thread, including work that
    // the tasks queue; returns how many ran.
    std::size_t drain_main();
    std::size_t pending_main() const;

    // --- what happened -----------------------------------------------------
    std::optional<RecordedWindow> window(const std::string& label) const;
    std::vector<WindowOptions> created_windows() const;  // every window ever created, in order
    std::vector<EmittedEvent> events() const;
    std::vector<EmittedEvent> events_for(const std::string& window) const;
    std::vector<RecordedReply> replies() const;
    std::vector<RecordedScheme> scheme_answers() const;
    std::vector<PoppedMenu> menus() const;
    std::vector<WindowOp> window_ops() const;
    std::vector<WindowOp> window_ops_for(const std::string& window) const;
    std::optional<std::string> focused_window() const;
    std::vector<int> exit_requests() const;
    std::optional<int> exit_code() const;
    void clear_records();

private:
    class MemoryChannel;

    void record_op(const std::string& window, std::string op, json::Value detail = nullptr);
    template <typename F>
    void with_window(const std::string& label, F&& f);
    void dispatch_window_event(WindowEvent& event);
    void do_close(const std::string& label);
    void do_request_exit(int code, bool from_last_window, std::string reason);
    void exit_when_pages_answered();
    void do_exit(int code, std::string reason = {});
    void raise_run_event(RunEvent& event);
    bool pop_task(std::function<void()>& task);

    Folders folders_;
    std::unique_ptr<TempFolders> temp_;
    std::thread::id main_thread_;

    // Handlers: set before use, read on the main thread.
    mutable std::mutex handlers_mutex_;
    CommandHandler command_handler_;
    PermissionCheck permission_check_;
    std::map<std::string, SchemeHandler> schemes_;
    std::function<void(WindowEvent&)> window_event_handler_;
    std::function<void(const std::string&)> menu_event_handler_;
    std::function<void(RunEvent&)> run_event_handler_;

    // Main-thread queue.
    mutable std::mutex queue_mutex_;
    std::condition_variable queue_cv_;
    std::deque<std::function<void()>> queue_;
    MainThread mode_ = MainThread::Immediate;
    bool running_ = false;
    bool loop_done_ = false;

    // Windows and their records.
    mutable std::mutex windows_mutex_;
    std::map<std::string, RecordedWindow> windows_;
    std::vector<std::string> window_order_;
    std::vector<WindowOptions> created_;
    std::vector<WindowOp> ops_;
    std::optional<std::string> focused_;

    // Pages: events, channels, replies, schemes, menus.
    mutable std::mutex records_mutex_;
    std::vector<EmittedEvent> events_;
    std::vector<RecordedReply> replies_;
    std::vector<RecordedScheme> scheme_answers_;
    std::vector<PoppedMenu> menus_;
    std::deque<std::function<void(std::optional<std::string>)>> menu_waiting_;
    std::vector<int> exit_requests_;
    std::optional<int> exit_code_;
    std::vector<std::string> close_guards_;    // windows whose page guards its close
    std::vector<std::string> close_requests_;  // asked by the exit
    std::vector<std::string> close_waiting_;   // asked and not answered
    std::optional<std::pair<int, std::string>> exit_wait_;
    bool asking_exit_ = false;  // ExitRequested is being raised
    std::optional<std::pair<int, std::string>> deferred_exit_;  // asked for meanwhile
    std::function<void(int)> display_lost_handler_;

    mutable std::mutex channels_mutex_;
    std::map<std::uint32_t, std::shared_ptr<MemoryChannel>> channels_;
    std::uint32_t next_channel_ = 1;

    mutable std::mutex tray_mutex_;
    std::map<std::string, TrayIcon> trays_;
    std::map<std::string, std::string> tray_labels_;
    std::map<std::string, TrayHost> tray_hosts_;
    std::optional<std::string> tray_refusal_;
    std::optional<std::string> tray_menu_refusal_;
    MenuRefusal tray_menu_refusal_how_ = MenuRefusal::WhileRunning;
    std::optional<std::string> menu_refusal_;  // guarded by records_mutex_
    std::size_t tray_menu_sets_ = 0;
    ShortcutHandler shortcut_handler_;
    std::map<std::string, std::string> shortcut_refusals_;
    std::vector<std::string> shortcuts_;

    std::deque<std::vector<std::filesystem::path>> dialog_answers_;
    std::vector<OpenDialog> dialogs_;

    mutable std::mutex desktop_mutex_;
    std::vector<Monitor> monitors_;
    std::optional<Point> cursor_;
    double text_scale_ = 1;
};

}  // namespace shell
