// The quick-capture bar: built once at start, hidden, then shown centred on
// the display under the mouse, a quarter of the way down its work area.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/shell.h"
#include "state/displays.h"

namespace windows {

inline constexpr const char* kCaptureLabel = "capture";
// The bar's page in its own pixels, which grow with the desktop's text size.
inline constexpr double kCaptureWidth = 560;
inline constexpr double kCaptureHeight = 80;

// The bar's window at the desktop's `text_scale`.
shell::WindowOptions capture_window_options(double text_scale = 1);

// Builds the hidden capture window, marks it ready and carries out a show
// that was asked for before. Runs once, on a thread the start starts.
void build_capture_window(shell::Shell& shell);

// Places, shows and focuses the window and sends it "capture-show"; before
// the window is built, only remembers the request. `event_time` is the time
// of the key press that asked (0: none), so that the window manager lets
// the bar come forward.
void show_capture_window(shell::Shell& shell, std::uint32_t event_time = 0);
void hide_capture_window(shell::Shell& shell);
// Hides a visible window, shows it otherwise.
void toggle_capture_window(shell::Shell& shell, std::uint32_t event_time = 0);

// Top-left corner of a bar `width` layout pixels wide for a cursor in layout
// pixels: on the first display whose rectangle holds the cursor (else the
// first display), centred in its work area, a quarter of the way down;
// (0, 0) without displays.
shell::Point capture_position(const std::vector<state::DisplayInfo>& displays, std::optional<shell::Point> cursor,
                              double width = kCaptureWidth);

}  // namespace windows
