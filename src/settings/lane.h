// The lane a pet walks on: "bottom" (the bottom edge of the work area, the
// default) or "top" (a strip at the top of the screen).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace settings {

enum class Lane : std::uint8_t { Bottom = 0, Top = 1 };

std::string_view lane_name(Lane lane);
// Exact, case-sensitive: "bottom" or "top".
base::Result<Lane> read_lane(std::string_view name);

}  // namespace settings
