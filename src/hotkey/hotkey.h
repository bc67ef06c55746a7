// The two global hotkeys: hiding the pets and quick capture. Their keys are
// fixed; the settings only switch each on or off.
#pragma once

#include <cstdint>
#include <string>

#include "platform/session.h"
#include "shell/shell.h"

namespace hotkey {

enum class HotkeySlot { Hide, Capture };

// How the hotkeys reach the program.
enum class ShortcutRoad {
    KeyGrab,  // an X key grab through the shell: X11 sessions
    Portal,   // the desktop portal's global shortcuts: Wayland sessions,
              // where a key grab fires only while an X11 window has the focus
};

ShortcutRoad road_for(const platform::DesktopSession& session);

// Sets the road before the first registration; without a call the first
// registration takes the road of the program's session. Later calls change
// nothing.
void use_road(shell::Shell& shell, ShortcutRoad road);

// Ends the portal's thread, if one runs (tests, before the shell goes).
void stop_shortcuts(shell::Shell& shell);

// "Hide" / "Capture".
const char* slot_name(HotkeySlot slot);
// The key combination as the shortcut service takes it: "Control+Alt+Shift+P".
std::string default_hotkey(HotkeySlot slot);
// As the user reads it: "Shift+Ctrl+Alt+P".
std::string shown_hotkey(HotkeySlot slot);
// "Another app is already using Shift+Ctrl+Alt+P."
std::string taken_sentence(HotkeySlot slot);

// Key grab: (re)registers the slot's shortcut when `on` (always releasing it
// first), records a refused grab as the slot's error in the application
// state, and announces the run state. Portal: asks the desktop for every
// slot that is on; the answer (the slots' errors, or that the session offers
// no global shortcuts) comes later and is announced the same way. Never
// fails its caller.
void register_hotkey(shell::Shell& shell, HotkeySlot slot, bool on);

// The handler of every registered shortcut (presses only).
void on_global_shortcut(shell::Shell& shell, const std::string& accelerator, std::uint32_t event_time);

// Gives on_global_shortcut to the shell's shortcut service.
void install_shortcut_handler(shell::Shell& shell);

}  // namespace hotkey
