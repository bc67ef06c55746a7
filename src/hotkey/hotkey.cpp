/*
 * Switches the two hotkeys on and off over one of two roads and acts on their presses. The road is
 * settled once, by use_road or else by the first registration, and a portal that fails to start
 * turns it into key grabs. Failures are kept as error text per slot in the application state,
 * followed by a run-state event. A press is matched by its accelerator text, so the handler must
 * be installed for grabbed keys to act.
 */
#include "hotkey/hotkey.h"

#include <memory>
#include <mutex>

#include "base/log.h"
#include "events/manager_events.h"
#include "hotkey/portal_road.h"
#include "menu/actions.h"
#include "state/app_state.h"
#include "windows/capture.h"

namespace hotkey {
namespace {
constexpr const char* kLog = "purrlocke_lib::hotkey";

// The road the hotkeys take, chosen once, and the portal's when it is that.
struct Roads {
    // Guards both fields below, since the choice of road and the start of the portal must be seen
    // as one step.
    std::mutex mutex;
    std::optional<ShortcutRoad> road;
    std::unique_ptr<PortalRoad> portal;
};

Roads& roads_of(shell::Shell& shell) {
    if (auto* roads = shell.try_state<Roads>()) return *roads;
    shell.manage(std::make_shared<Roads>());  // a second caller's is dropped; both use the first
    return shell.state<Roads>();
}

void register_key_grab(shell::Shell& shell, HotkeySlot slot, bool on) {
    const std::string shortcut = default_hotkey(slot);
    // Released even when switching on, so a repeated call doesn't ask for a key this program
    // already holds.
    if (shell.shortcut_registered(shortcut)) (void)shell.unregister_shortcut(shortcut);
    std::optional<std::string> error;
    if (on) {
        if (auto done = shell.register_shortcut(shortcut); !done.ok()) {
            LOG_ERROR(kLog, "could not register the {} hotkey: {}", slot_name(slot), done.error().message);
            error = taken_sentence(slot);
        }
    }
    // The error is set even when empty, so a successful grab or a switch-off clears an older
    // message.
    auto* app = shell.try_state<state::AppState>();
    if (!app) return;
    (slot == HotkeySlot::Hide ? app->hotkey_error : app->capture_hotkey_error).set(std::move(error));
    events::emit_run_state_changed(shell, *app);
}

}  // namespace

ShortcutRoad road_for(const platform::DesktopSession& session) {
    return session.wayland() ? ShortcutRoad::Portal : ShortcutRoad::KeyGrab;
}

void use_road(shell::Shell& shell, ShortcutRoad road) {
    Roads& roads = roads_of(shell);
    std::lock_guard lock(roads.mutex);
    if (!roads.road) roads.road = road;
}

void stop_shortcuts(shell::Shell& shell) {
    // Looks the state up without creating it: if no road was ever set, there is nothing to stop.
    auto* roads = shell.try_state<Roads>();
    if (!roads) return;
    // Declared outside the block, so the portal is destroyed after the mutex is released and its
    // shutdown doesn't run under the lock.
    std::unique_ptr<PortalRoad> portal;
    {
        std::lock_guard lock(roads->mutex);
        portal = std::move(roads->portal);
    }
}

const char* slot_name(HotkeySlot slot) { return slot == HotkeySlot::Hide ? "Hide" : "Capture"; }

// on_global_shortcut compares against this exact text, and shown_hotkey spells the same keys for
// the user: change them together.
std::string default_hotkey(HotkeySlot slot) {
    return slot == HotkeySlot::Hide ? "Control+Alt+Shift+P" : "Control+Alt+Shift+N";
}

// In GTK's order, as the tray's menu draws the key beside its item.
std::string shown_hotkey(HotkeySlot slot) { return slot == HotkeySlot::Hide ? "Shift+Ctrl+Alt+P" : "Shift+Ctrl+Alt+N"; }

std::string taken_sentence(HotkeySlot slot) { return "Another app is already using " + shown_hotkey(slot) + "."; }

void register_hotkey(shell::Shell& shell, HotkeySlot slot, bool on) {
    Roads& roads = roads_of(shell);
    PortalRoad* portal = nullptr;
    {
        // Held while the portal starts, so two first calls can't start two portals.
        std::lock_guard lock(roads.mutex);
        if (!roads.road) roads.road = road_for(platform::desktop_session());
        if (*roads.road == ShortcutRoad::Portal && !roads.portal) {
            auto started = PortalRoad::start(shell);
            if (started.ok()) {
                roads.portal = std::move(*started);
            } else {
                LOG_ERROR(kLog, "global shortcuts are off: {}", started.error().message);
                // The fallback is remembered, so later calls go straight to key grabs without
                // trying the portal again.
                roads.road = ShortcutRoad::KeyGrab;
            }
        }
        // Used after the lock is released; stop_shortcuts destroys the object behind it, so the
        // two calls must not overlap.
        portal = roads.portal.get();
    }
    if (!portal) return register_key_grab(shell, slot, on);
    portal->set(slot, on);
    if (on) return;
    // Nothing can fail for a slot that is off.
    auto* app = shell.try_state<state::AppState>();
    if (!app) return;
    (slot == HotkeySlot::Hide ? app->hotkey_error : app->capture_hotkey_error).set(std::nullopt);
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
    // The handler keeps a reference to the shell, which must therefore stay alive for as long as
    // the handler can be called.
    shell.set_shortcut_handler(
        [&shell](const std::string& accelerator, std::uint32_t event_time) { on_global_shortcut(shell, accelerator, event_time); });
}

}  // namespace hotkey
