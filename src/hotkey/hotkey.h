// The two global hotkeys: hiding the pets and quick capture.
#pragma once

#include "shell/shell.h"

namespace hotkey {

enum class HotkeySlot { Hide, Capture };

// (Re)registers the slot's fixed shortcut when `on`, records a refused grab
// as the slot's error in the application state, and never fails its caller.
void register_hotkey(shell::Shell& shell, HotkeySlot slot, bool on);

}  // namespace hotkey
