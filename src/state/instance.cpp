/*
 * Turns desktop pets into JSON text and puts lists of them in order. The compact and pretty texts
 * both build each record with instance_to_value, so a field added there reaches both.
 */
#include "state/instance.h"

#include <algorithm>

namespace state {

json::Value instance_to_value(const Instance& i) {
    json::Value o = json::Value::object();
    o["id"] = i.id;
    o["petKey"] = i.pet_key;
    o["scale"] = i.scale;
    // Tests presence, not value: a coordinate of 0 is written as a number, and only an unset one
    // becomes null.
    o["x"] = i.x ? json::Value(*i.x) : json::Value(nullptr);
    o["y"] = i.y ? json::Value(*i.y) : json::Value(nullptr);
    o["stay"] = i.stay;
    o["lane"] = std::string(settings::lane_name(i.lane));
    return o;
}

void write_instance_compact(std::string& out, const Instance& instance) {
    out += json::write_compact(instance_to_value(instance));
}

void write_instance_list_compact(std::string& out, const std::vector<Instance>& list) {
    out.push_back('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out.push_back(',');
        write_instance_compact(out, list[i]);
    }
    out.push_back(']');
}

std::string instance_list_compact(const std::vector<Instance>& list) {
    std::string out;
    write_instance_list_compact(out, list);
    return out;
}

std::string instance_list_pretty(const std::vector<Instance>& list) {
    json::Value a = json::Value::array();
    for (const auto& i : list) a.push_back(instance_to_value(i));
    return json::write_pretty(a);
}

void write_lane_field(std::string& out, Lane lane) {
    // Only the last character decides: after `{` no comma is added, after `{"id":"a"` one is.
    if (!out.empty() && out.back() != '{') out.push_back(',');
    out += "\"lane\":";
    json::append_string(out, settings::lane_name(lane));
}

void sort_by_id(std::vector<Instance>& list) {
    // Ids compare as text, so "10" sorts before "9".
    std::sort(list.begin(), list.end(), [](const Instance& a, const Instance& b) { return a.id < b.id; });
}

}  // namespace state
