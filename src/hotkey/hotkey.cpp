#include "hotkey/hotkey.h"

#include "base/log.h"
#include "events/manager_events.h"
#include "menu/actions.h"
#include "state/app_state.h"
#include "windows/capture.h"

namespace hotkey {
namespace {
constexpr const char* kLog = "purrlocke_lib::hotkey";
}

const char* slot_name(HotkeySlot slot) { return slot == HotkeySlot::Hide ? "Hide" : "Capture"; }

std::string default_hotkey(HotkeySlot slot) {
    return slot == HotkeySlot::Hide ? "Control+Alt+Shift+P" : "Control+Alt+Shift+N";
}

std::string shown_hotkey(HotkeySlot slot) { return slot == HotkeySlot::Hide ? "Ctrl+Alt+Shift+P" : "Ctrl+Alt+Shift+N"; }

std::string taken_sentence(HotkeySlot slot) { return "Another app is already using " + shown_hotkey(slot) + "."; }

void register_hotkey(shell::Shell& shell, HotkeySlot slot, bool on) {
    const std::string shortcut = default_hotkey(slot);
    if (shell.shortcut_registered(shortcut)) (void)shell.unregister_shortcut(shortcut);
    std::optional<std::string> error;
    if (on) {
        if (auto done = shell.register_shortcut(shortcut); !done.ok()) {
            LOG_ERROR(kLog, "could not register the {} hotkey: {}", slot_name(slot), done.error().message);
            error = taken_sentence(slot);
        }
    }
    auto* app = shell.try_state<state::AppState>();
    if (!app) return;
    (slot == HotkeySlot::Hide ? app->hotkey_error : app->capture_hotkey_error).set(std::move(error));
    events::emit_run_state_changed(shell, *app);
}

void on_global_shortcut(shell::Shell& shell, const std::string& accelerator, std::uint32_t event_time) {
    if (accelerator == default_hotkey(HotkeySlot::Hide)) {
        menu::dispatch_app_action(shell, "app:hide");
    } else if (accelerator == default_hotkey(HotkeySlot::Capture)) {
        windows::toggle_capture_window(shell, event_time);
    }
}

void install_shortcut_handler(shell::Shell& shell) {
    shell.set_shortcut_handler(
        [&shell](const std::string& accelerator, std::uint32_t event_time) { on_global_shortcut(shell, accelerator, event_time); });
}

}  // namespace hotkey
