/*
 * Reads the saved list of pets leniently, one element at a time, and writes it back from the live
 * state. Reading fails as a whole only when the text does not parse or is not an array. On the way
 * out, the state yields two lists: one for the file, and one for the manager's event.
 */
#include "persist/instances_file.h"

#include "base/log.h"
#include "json/fields.h"
#include "persist/store.h"

namespace persist {

namespace {

constexpr const char* kLog = "purrlocke_lib::persist";

// Null is a valid position and gives an empty optional; any other value must read as a number, or
// the whole pet fails.
base::Result<std::optional<double>> read_position(const json::Value& v, const char* what) {
    if (v.is_null()) return std::optional<double>();
    auto d = TRY(json::as_double(v, what));
    return std::optional<double>(d);
}

base::Result<settings::Lane> read_lane_value(const json::Value& v) {
    auto name = TRY(json::as_variant_name(v, "lane"));
    auto lane = settings::read_lane(name);
    if (!lane.ok()) return base::fail("lane: " + lane.error().message);
    return *lane;
}

}  // namespace

base::Result<state::Instance> read_instance(const json::Value& e) {
    state::Instance i;
    if (e.is_object()) {
        auto field = [&](const char* key) -> const json::Value* {
            auto it = e.find(key);
            return it == e.end() ? nullptr : &*it;
        };
        // This check must come first, since the four keys are dereferenced below without a test.
        // Keys are tried in this order, so {"id":"a","petKey":"b"} reports `scale`, not `stay`. An
        // absent x, y or lane keeps the default of state::Instance.
        for (const char* key : {"id", "petKey", "scale", "stay"})
            if (!field(key)) return base::fail(std::string("missing field `") + key + "`");
        i.id = TRY(json::as_string(*field("id"), "id"));
        i.pet_key = TRY(json::as_string(*field("petKey"), "petKey"));
        i.scale = TRY(json::as_double(*field("scale"), "scale"));
        if (auto* x = field("x")) i.x = TRY(read_position(*x, "x"));
        if (auto* y = field("y")) i.y = TRY(read_position(*y, "y"));
        i.stay = TRY(json::as_bool(*field("stay"), "stay"));
        if (auto* lane = field("lane")) i.lane = TRY(read_lane_value(*lane));
        return i;
    }
    if (e.is_array()) {
        // Values go by position, so an unknown x or y must be written as null to keep `stay` at
        // index 5. Six values, such as ["a","b",1,null,null,true], leave the lane at its default.
        if (e.size() < 6 || e.size() > 7)
            return base::fail("expected 6 or 7 values, got " + std::to_string(e.size()));
        i.id = TRY(json::as_string(e[0], "id"));
        i.pet_key = TRY(json::as_string(e[1], "petKey"));
        i.scale = TRY(json::as_double(e[2], "scale"));
        i.x = TRY(read_position(e[3], "x"));
        i.y = TRY(read_position(e[4], "y"));
        i.stay = TRY(json::as_bool(e[5], "stay"));
        if (e.size() == 7) i.lane = TRY(read_lane_value(e[6]));
        return i;
    }
    return base::unexpected(json::type_error("pet", "struct Instance", e));
}

base::Result<std::vector<state::Instance>> read_instance_list(std::string_view bytes) {
    auto parsed = json::read(bytes);  // a repeated key counts with its last value
    if (!parsed.ok()) return base::fail(parsed.error().message);
    if (!parsed->is_array()) return base::unexpected(json::type_error("instances", "a list of pets", *parsed));
    std::vector<state::Instance> list;
    for (const auto& element : *parsed) {
        auto i = read_instance(element);
        // A failed element costs only itself: of three pets with a bad second one, the first and
        // third are returned in file order. An empty array is a success with an empty list.
        if (!i.ok()) {
            LOG_WARN(kLog, "skipping a pet on the desktop: {}", i.error().message);
            continue;
        }
        list.push_back(std::move(i).value());
    }
    return list;
}

void save_instance_list(const std::filesystem::path& path, const std::vector<state::Instance>& list) {
    save_data_file(path, state::instance_list_pretty(list));
}

void emit_instances_changed(shell::Shell& shell, state::AppState& app) {
    std::vector<state::Instance> list;
    publish(
        app.paths.instances,
        [&]() -> base::Result<std::string> {
            // The file's text also covers pets still being restored, so a save during a restore
            // does not drop them. `list` leaves them out and is filled here for the second
            // function, which must therefore run after this one.
            std::string text = state::instance_list_pretty(state::instances_to_save(app));
            list = state::snapshot_instances(app);
            return text;
        },
        [&] {
            // Starting from an explicit array makes the event carry [] when no pet is out.
            json::Value payload = json::Value::array();
            for (const auto& i : list) payload.push_back(state::instance_to_value(i));
            shell.emit("manager", "instances-changed", payload);
        });
}

void emit_instances_changed(shell::Shell& shell) { emit_instances_changed(shell, state::get_app_state(shell)); }

void save_instances(state::AppState& app, bool started) {
    // Before the start nothing is queued here, so this call leaves instances.json as it is. The
    // wait runs either way and must follow the publish to cover its write.
    if (started) {
        publish(app.paths.instances,
                [&]() -> base::Result<std::string> { return state::instance_list_pretty(state::instances_to_save(app)); });
    }
    wait_for_saver();
}

}  // namespace persist
