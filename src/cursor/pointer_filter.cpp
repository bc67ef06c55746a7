#include "cursor/pointer_filter.h"

namespace cursor {

PointerScope pointer_scope(const platform::DesktopSession& session) {
    return session.wayland() ? PointerScope::X11WindowsOnly : PointerScope::Everywhere;
}

std::optional<shell::Point> PointerFilter::accept(const std::optional<platform::PointerReading>& reading) {
    if (!reading) return std::nullopt;
    // The first reading is no movement: before the pointer first reaches an
    // X11 window XWayland answers a made-up place (the screen's centre).
    const bool moved = last_ && *last_ != reading->at;
    last_ = reading->at;
    if (scope_ == PointerScope::Everywhere || reading->over_window || moved) return reading->at;
    return std::nullopt;
}

}  // namespace cursor
