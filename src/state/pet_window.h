// The instances table: one entry per pet window, keyed by its label
// ("pet-" + instance id).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shell/shell.h"
#include "state/instance.h"

namespace state {

inline constexpr std::size_t kMaxPetWindows = 100;

struct PetWindow {
    Instance instance;
    shell::ChannelPtr channel;  // set by pet_init; null until then
    shell::Rect frame;          // x, y, w, h in logical desktop pixels
    bool ready = false;         // set by pet_ready
    bool near = false;          // kept by the cursor watcher
    // When the window's current page began to load (the window made, its
    // page started again or loaded anew), and how many loads in a row its
    // page has had without saying it is ready.
    std::chrono::steady_clock::time_point page_since{};
    unsigned page_loads = 1;
};

using InstanceTable = std::unordered_map<std::string, PetWindow>;

inline std::string pet_window_label(std::string_view instance_id) { return "pet-" + std::string(instance_id); }

}  // namespace state
