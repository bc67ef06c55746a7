// The real shell: GTK 3 windows holding WebKitGTK web views, on X11.
//
// One process holds at most one GtkShell; it must be created on the thread
// that will run the event loop (the main thread). This header includes no
// GTK or WebKit header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace shell {

// How web views are spread over web processes.
enum class ProcessModel {
    PerView,  // each view its own web process
    Shared,   // every view related to one anchor view: one web process, with
              // accelerated canvas drawing off. When it dies every view is
              // rebuilt into a new one; after it failed three times within
              // ten minutes every view gets a process of its own.
};

// PURRLOCKE_PROCESS_MODEL = "per-view" | "shared"; shared when unset or
// unknown.
ProcessModel process_model_from_env();

struct GtkShellOptions {
    Folders folders;
    // Serves our own pages (scheme kPageScheme). Required.
    PageAssetLookup pages;
    // From PURRLOCKE_PROCESS_MODEL when unset.
    std::optional<ProcessModel> process_model;
    // Default window icon: icon_size × icon_size pixels, 8-bit RGBA rows.
    std::vector<std::uint8_t> icon_rgba;
    int icon_size = 16;
    // Web inspector, and console messages in the system log; both also on
    // when PURRLOCKE_DEBUG is set. (Security policy refusals are always
    // logged as warnings of "purrlocke_lib::shell".)
    bool developer_extras = false;
    bool console_to_system_log = false;
    // The children of this process that run `program` and have not ended
    // (the platform's list). With it the exit logs which web processes it
    // ends, the end of the display kills them, and the run, once its
    // windows are closed, waits a moment for any left to end before it
    // returns.
    std::function<std::vector<int>(std::string_view program)> running_children;
};

class GtkShell final : public Shell {
public:
    // Opens the X11 display and sets up the shared web context. Fails when
    // there is no display or a shell already exists in this process.
    static base::Result<std::unique_ptr<GtkShell>> create(GtkShellOptions options);
    ~GtkShell() override;

    // Sets the environment the web engine's helper processes start with,
    // leaving alone what the user set. Call it before any other thread
    // starts; create() calls it too, and a second call changes nothing.
    static void prepare_environment();

    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    ProcessModel process_model() const;

    void set_command_handler(CommandHandler handler) override;
    void set_permission_check(PermissionCheck check) override;
    void register_scheme(const std::string& scheme, SchemeHandler handler) override;
    void set_window_event_handler(std::function<void(WindowEvent&)> handler) override;
    void set_menu_event_handler(std::function<void(const std::string& id)> handler) override;

    // Returns once the loop has ended and the web processes have ended
    // after their pages (see GtkShellOptions::running_children).
    int run(std::function<void(RunEvent&)> on_run_event) override;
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
    // Asks the window to close as its title bar's close button does: the
    // page may finish its work first (see the page bridge's close request).
    void request_close(const std::string& label);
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
    void set_app_theme(std::optional<bool> dark) override;
    void set_desktop_dark(std::optional<bool> dark) override;

    void emit(const std::string& window, const std::string& event, const json::Value& payload) override;
    ChannelPtr channel_from_arg(const std::string& window, const json::Value& arg) override;

    void popup_menu(const std::string& window, std::vector<MenuItem> items,
                    std::function<void(std::optional<std::string>)> chosen) override;
    base::Status popup_context_menu(const std::string& window, std::vector<MenuItem> items,
                                    std::function<void()> closed = {}) override;
    void start_dragging(const std::string& window) override;

    std::vector<std::filesystem::path> open_dialog_sync(const OpenDialog& dialog) override;

    std::vector<Monitor> monitors_sync() override;
    std::optional<Point> cursor_position_sync() override;
    double text_scale() const override;
    const Folders& folders() const override;

    base::Status create_tray(const TrayIcon& tray) override;
    bool has_tray(const std::string& id) const override;
    TrayHost tray_host(const std::string& id) const override;
    base::Status set_tray_menu(const std::string& id, std::vector<MenuItem> menu) override;
    void set_tray_title(const std::string& id, const std::string& title) override;
    void set_tray_label(const std::string& id, const std::string& label) override;
    void beep() override;
    std::optional<SoundSettings> sound_settings_sync() override;  // gtk_sound.cpp
    void set_tray_item_text(const std::string& id, const std::string& item_id, const std::string& text) override;

    void set_shortcut_handler(ShortcutHandler handler) override;
    base::Status register_shortcut(const std::string& accelerator) override;
    base::Status unregister_shortcut(const std::string& accelerator) override;
    bool shortcut_registered(const std::string& accelerator) const override;

    struct Impl;

private:
    explicit GtkShell(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace shell
