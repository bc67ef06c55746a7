// The cached display layout (owned by the desktop presence).
#pragma once

#include <chrono>
#include <vector>

#include "json/json.h"

namespace state {

// One display in layout pixels (physical pixels / primary scale): the
// monitor's rectangle and its work area, and the monitor's own scale.
struct DisplayInfo {
    double x = 0, y = 0, w = 0, h = 0;
    double wx = 0, wy = 0, ww = 0, wh = 0;
    double scale = 1;
    bool operator==(const DisplayInfo&) const = default;
};

struct DisplayLayout {
    std::vector<DisplayInfo> displays;  // in the system's order
    std::chrono::steady_clock::time_point refreshed_at{};
    double scale = 1;  // the primary monitor's scale; 1 without one
};

json::Value display_to_value(const DisplayInfo& d);
json::Value displays_to_value(const std::vector<DisplayInfo>& list);

}  // namespace state
