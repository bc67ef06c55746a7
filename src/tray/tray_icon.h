// The tray icon's image, stored in the program.
#pragma once

#include <cstdint>
#include <span>

namespace tray {

// A 32 x 32 RGBA PNG.
std::span<const std::uint8_t> tray_icon_png();

}  // namespace tray
