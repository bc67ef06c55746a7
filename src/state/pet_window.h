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

// The instance id a pet window's label names: the label without its one
// "pet-" in front ("pet-pet-1" is the window of the pet "pet-1", as ids read
// from the instances file may be any text). A label without it is taken as
// the id itself.
inline std::string_view pet_instance_id(std::string_view label) {
    if (label.starts_with("pet-")) label.remove_prefix(4);
    return label;
}

// The pet window a caller names by its label, or by the bare instance id.
inline std::string pet_label_of(std::string_view window) { return pet_window_label(pet_instance_id(window)); }

}  // namespace state
