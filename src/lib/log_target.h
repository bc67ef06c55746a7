// The log target of the program's start-up and wiring.
#pragma once

namespace app {

inline constexpr const char* kLog = "purrlocke_lib";

}  // namespace app
