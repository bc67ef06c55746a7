// The instances table: one entry per pet window, keyed by its label
// ("pet-" + instance id).
#pragma once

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
};

using InstanceTable = std::unordered_map<std::string, PetWindow>;

inline std::string pet_window_label(std::string_view instance_id) { return "pet-" + std::string(instance_id); }

}  // namespace state
