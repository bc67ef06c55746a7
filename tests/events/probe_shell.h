// A shell that forwards everything to a MemoryShell and runs a probe just
// before each event is handed over, so a test can see what is locked then.
#pragma once

#include <functional>

#include "shell/memory_shell.h"

namespace events::testing {

// Holds a MemoryShell and forwards to it instead of deriving from it, so a call that MemoryShell
// makes on itself does not come back through these overrides and runs no probe. manage() is not
// among the overrides, so it acts on this object's own Shell base and not on memory.
class ProbeShell final : public shell::Shell {
public:
    // Public so that tests can read recorded events from it directly, as in shell.memory.events().
    shell::MemoryShell memory;
    // May be left empty, which makes this a plain forwarder. It receives the window label and the
    // event name but not the payload.
    std::function<void(const std::string& window, const std::string& event)> on_emit;

    // The callback runs on the emitting thread before delivery, so locks held by the caller of
    // emit are still held while it looks. It also runs for an event whose window isn't open.
    void emit(const std::string& window, const std::string& event, const json::Value& payload) override {
        if (on_emit) on_emit(window, event);
        memory.emit(window, event, payload);
    }

    // Handlers end up in memory, so calls made through memory directly meet the same handlers as
    // calls made through this shell.
    void set_command_handler(shell::CommandHandler h) override { memory.set_command_handler(std::move(h)); }
    void set_permission_check(shell::PermissionCheck c) override { memory.set_permission_check(std::move(c)); }
    void register_scheme(const std::string& s, shell::SchemeHandler h) override { memory.register_scheme(s, std::move(h)); }
    void set_window_event_handler(std::function<void(shell::WindowEvent&)> h) override { memory.set_window_event_handler(std::move(h)); }
    void set_menu_event_handler(std::function<void(const std::string&)> h) override { memory.set_menu_event_handler(std::move(h)); }
    int run(std::function<void(shell::RunEvent&)> f) override { return memory.run(std::move(f)); }
    void request_exit(int code, std::string reason) override { memory.request_exit(code, std::move(reason)); }
    void exit(int code) override { memory.exit(code); }
    bool is_main_thread() const override { return memory.is_main_thread(); }
    void run_on_main(std::function<void()> t) override { memory.run_on_main(std::move(t)); }
    void run_on_main_sync(std::function<void()> t) override { memory.run_on_main_sync(std::move(t)); }
    // Windows exist only in memory and the queries ask memory too, so there is a single view of
    // what is open.
    base::Status create_window(const shell::WindowOptions& o) override { return memory.create_window(o); }
    bool has_window(const std::string& l) const override { return memory.has_window(l); }
    std::vector<std::string> window_labels() const override { return memory.window_labels(); }
    void close_window(const std::string& l) override { memory.close_window(l); }
    void show_window(const std::string& l) override { memory.show_window(l); }
    void hide_window(const std::string& l) override { memory.hide_window(l); }
    void focus_window(const std::string& l, std::uint32_t t) override { memory.focus_window(l, t); }
    void unminimize_window(const std::string& l) override { memory.unminimize_window(l); }
    void set_window_position(const std::string& l, double x, double y) override { memory.set_window_position(l, x, y); }
    void set_window_size(const std::string& l, double w, double h) override { memory.set_window_size(l, w, h); }
    void set_window_frame(const std::string& l, shell::Rect f) override { memory.set_window_frame(l, f); }
    void set_always_on_top(const std::string& l, bool on) override { memory.set_always_on_top(l, on); }
    void set_click_through(const std::string& l, bool t) override { memory.set_click_through(l, t); }
    void set_input_region(const std::string& l, const std::vector<shell::Rect>& r) override { memory.set_input_region(l, r); }
    std::optional<shell::Rect> window_frame_sync(const std::string& l) override { return memory.window_frame_sync(l); }
    std::optional<bool> window_visible_sync(const std::string& l) override { return memory.window_visible_sync(l); }
    void reload_window(const std::string& l) override { memory.reload_window(l); }
    shell::ChannelPtr channel_from_arg(const std::string& w, const json::Value& a) override { return memory.channel_from_arg(w, a); }
    void popup_menu(const std::string& w, std::vector<shell::MenuItem> items,
                    std::function<void(std::optional<std::string>)> chosen) override {
        // Only hands the callback on; chosen is never called from here.
        memory.popup_menu(w, std::move(items), std::move(chosen));
    }
    std::vector<shell::Monitor> monitors_sync() override { return memory.monitors_sync(); }
    std::optional<shell::Point> cursor_position_sync() override { return memory.cursor_position_sync(); }
    // Passes on the reference that memory returns, so don't keep it beyond the life of this
    // object.
    const shell::Folders& folders() const override { return memory.folders(); }
};

}  // namespace events::testing
