// The two global hotkeys: hiding the pets and quick capture. Their keys are
// fixed; the settings only switch each on or off.
#pragma once

#include <cstdint>
#include <string>

#include "shell/shell.h"

namespace hotkey {

enum class HotkeySlot { Hide, Capture };

// "Hide" / "Capture".
const char* slot_name(HotkeySlot slot);
// The key combination as the shortcut service takes it: "Control+Alt+Shift+P".
std::string default_hotkey(HotkeySlot slot);
// As the user reads it: "Ctrl+Alt+Shift+P".
std::string shown_hotkey(HotkeySlot slot);
// "Another app is already using Ctrl+Alt+Shift+P."
std::string taken_sentence(HotkeySlot slot);

// (Re)registers the slot's shortcut when `on` (always releasing it first),
// records a refused grab as the slot's error in the application state, and
// announces the run state. Never fails its caller.
void register_hotkey(shell::Shell& shell, HotkeySlot slot, bool on);

// The handler of every registered shortcut (presses only).
void on_global_shortcut(shell::Shell& shell, const std::string& accelerator, std::uint32_t event_time);

// Gives on_global_shortcut to the shell's shortcut service.
void install_shortcut_handler(shell::Shell& shell);

}  // namespace hotkey
