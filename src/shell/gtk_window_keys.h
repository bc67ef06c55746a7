// The keys a window answers itself until its page takes them over.
#pragma once

#include <cstdint>

namespace shell::detail {

enum class WindowKey { None, Quit, Close };

// What a key press in a window with its own keys does: Ctrl+Q quits and
// Ctrl+W closes the window, with Caps Lock or Num Lock on or not; with
// Shift, Alt or Super held as well it is no window key. `keyval` and
// `state` are a GDK key event's.
WindowKey window_key(std::uint32_t keyval, std::uint32_t state);

}  // namespace shell::detail
