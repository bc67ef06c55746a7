// One pet that is out on the desktop, and its two JSON forms: compact for
// pages and events, two-space pretty for instances.json.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "settings/lane.h"

namespace state {

using settings::Lane;

// Field order is the JSON key order.
struct Instance {
    std::string id;       // 8 lower-case hex digits when made by the program
    std::string pet_key;
    double scale = 0.5;
    std::optional<double> x;  // window's left edge, logical pixels; null when never reported
    std::optional<double> y;
    bool stay = false;
    Lane lane = Lane::Bottom;
    bool operator==(const Instance&) const = default;
};

json::Value instance_to_value(const Instance& instance);
void write_instance_compact(std::string& out, const Instance& instance);
void write_instance_list_compact(std::string& out, const std::vector<Instance>& list);
std::string instance_list_compact(const std::vector<Instance>& list);
// The text of instances.json ("[]" when empty).
std::string instance_list_pretty(const std::vector<Instance>& list);

// Appends `,"lane":"bottom"` (no comma right after an opening brace).
void write_lane_field(std::string& out, Lane lane);

// Ascending byte order of the id.
void sort_by_id(std::vector<Instance>& list);

}  // namespace state
