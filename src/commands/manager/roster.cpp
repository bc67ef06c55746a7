/*
 * Carries out the manager's commands for bringing pets out, sending them away and setting their
 * size or flipped run. The three dismiss commands share dismiss_matching and differ in whether
 * they match by instance id or by pet key. Changes are made first, and the instances, settings and
 * tray menu are announced afterwards, outside any lock taken here. The two preferences are stored
 * in the settings and also sent to the pet pages, so pets already out follow without a restart.
 */
#include "commands/manager/roster.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "events/manager_events.h"
#include "events/services.h"
#include "persist/instances_file.h"
#include "protocol/pet_message.h"
#include "settings/settings.h"
#include "state/broadcast.h"
#include "windows/pet.h"

namespace commands::manager {

json::Value summon_outcome_value(const SummonOutcome& outcome) {
    json::Value out = json::Value::object();
    // Both fields are present in each answer. A run over three keys whose third fails gives `done`
    // 2 and that pet's message.
    out["done"] = outcome.done;
    out["error"] = outcome.error ? json::Value(*outcome.error) : json::Value(nullptr);
    return out;
}

SummonOutcome summon_many_job(shell::Shell& shell, const std::vector<std::string>& keys, std::uint32_t pace_ms) {
    state::AppState& app = state::get_app_state(shell);
    windows::unhide_pets(shell);
    SummonOutcome outcome;
    std::set<std::string, std::less<>> seen;
    for (const std::string& key : keys) {
        // Skips a key met earlier in this run: a, b, a brings out two pets and counts 2.
        if (!seen.insert(key).second) continue;
        auto added = windows::add_pet_instance(shell, key);
        if (!added.ok()) {
            outcome.error = added.error().message;
            // Leaves the loop and not the function, so the pets that did come out are still
            // announced below.
            break;
        }
        persist::emit_instances_changed(shell, app);
        // Blocks the calling thread after each pet, the last one included: three pets at 150 ms
        // take at least 450 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(pace_ms));
        ++outcome.done;
    }
    // Reached after a failure and for an empty list too. The tray menu is refreshed here once, not
    // for each pet.
    persist::emit_instances_changed(shell, app);
    events::refresh_tray_menu(shell);
    return outcome;
}

std::size_t dismiss_matching(shell::Shell& shell, const std::vector<std::string>& wanted, bool by_key) {
    state::AppState& app = state::get_app_state(shell);
    std::size_t closed = 0;
    // Walks a snapshot, so closing windows does not disturb the loop.
    for (const state::Instance& instance : state::snapshot_instances(app)) {
        const std::string& field = by_key ? instance.pet_key : instance.id;
        // An empty `wanted` matches nothing; the result is then 0 and nothing is announced.
        if (std::find(wanted.begin(), wanted.end(), field) == wanted.end()) continue;
        windows::close_pet_window(shell, instance.id);
        ++closed;
    }
    if (closed > 0) {
        persist::emit_instances_changed(shell, app);
        events::refresh_tray_menu(shell);
    }
    return closed;
}

void toggle_listed_pet(shell::Shell& shell, state::AppState& app, const std::string& key, bool flipped) {
    app.settings.with([&](settings::Settings& s) {
        // Erasing before adding keeps the key in the list at most once. Turning on a in [a, b]
        // gives [b, a].
        std::erase(s.run_flipped, key);
        if (flipped) s.run_flipped.push_back(key);
    });
    // Copied after the change, so the pages receive the new list and the broadcast runs without
    // the settings lock.
    const settings::Settings now = app.settings.copy();
    state::broadcast_pet_message(app, protocol::settings_message(now));
    events::emit_settings_changed(shell, app);
}

Answer summon(CommandContext& context) {
    auto id = windows::bring_pet_out(context.shell, context.args.string("key"));
    if (!id.ok()) return base::unexpected(std::move(id).error());
    return json::Value(*id);
}

Answer summon_many(CommandContext& context) {
    return summon_outcome_value(summon_many_job(context.shell, context.args.strings("keys")));
}

Answer dismiss(CommandContext& context) {
    // An id that matches no instance closes nothing and still answers null.
    dismiss_matching(context.shell, {context.args.string("instanceId")}, false);
    return json::Value(nullptr);
}

Answer dismiss_pet(CommandContext& context) {
    dismiss_matching(context.shell, {context.args.string("key")}, true);
    return json::Value(nullptr);
}

Answer dismiss_many(CommandContext& context) {
    dismiss_matching(context.shell, context.args.strings("keys"), true);
    return json::Value(nullptr);
}

Answer set_pet_scale(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    const std::string& key = context.args.string("key");
    double scale = context.args.number("scale");
    // Limits the size before it is stored or sent, so the settings, the instances and the pages
    // get the same value.
    scale = std::clamp(scale, windows::kMinPetScale, windows::kMaxPetScale);
    app.settings.with([&](settings::Settings& s) { settings::insert_pet_scale(s.pet_scales, key, scale); });
    {
        // This lock covers the update and the send to each window of the pet, and is released at
        // the closing brace before the announcements. The settings lock was dropped earlier, so
        // the two are not nested.
        auto table = app.instances.lock();
        for (auto& [label, window] : *table) {
            if (window.instance.pet_key != key) continue;
            window.instance.scale = scale;
            state::send_to_window(window, protocol::msg::SetScale{scale});
        }
    }
    events::emit_settings_changed(context.shell, app);
    persist::emit_instances_changed(context.shell, app);
    events::refresh_tray_menu(context.shell);
    return json::Value(nullptr);
}

Answer set_run_flipped(CommandContext& context) {
    toggle_listed_pet(context.shell, state::get_app_state(context.shell), context.args.string("key"),
                      context.args.boolean("flipped"));
    return json::Value(nullptr);
}

}  // namespace commands::manager
