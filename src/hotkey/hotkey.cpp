#include "hotkey/hotkey.h"

#include "state/app_state.h"

namespace hotkey {

// Seam (global hotkeys): grabbing the shortcuts comes with the hotkey
// service, which replaces this body. Until then no shortcut is grabbed and
// no slot has an error.
void register_hotkey(shell::Shell& shell, HotkeySlot slot, bool) {
    auto* app = shell.try_state<state::AppState>();
    if (!app) return;
    (slot == HotkeySlot::Hide ? app->hotkey_error : app->capture_hotkey_error).set(std::nullopt);
}

}  // namespace hotkey
