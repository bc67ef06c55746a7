/*
 * Copies the live run flags and error texts into a plain value, then turns that value into JSON,
 * so no lock taken here is still held while the text is written. The flags are loaded one after
 * another, so a change made midway can leave a mix of earlier and later values.
 */
#include "state/run_state.h"

#include "json/fields.h"
#include "json/json.h"

namespace state {

RunState build_run_state(AppState& state) {
    RunState run;
    run.paused = state.paused.load();
    run.hidden = state.hidden.load();
    {
        // Code that holds both error locks at once must take them in this order; the reverse order
        // on another thread could leave each waiting for the other.
        auto hotkey = state.hotkey_error.lock();
        auto capture = state.capture_hotkey_error.lock();
        run.hotkey_error = *hotkey;
        run.capture_hotkey_error = *capture;
        run.saver = state.energy_saver.load();
        run.away = state.away.load();
        run.in_call = state.in_call.load();
        run.dnd_until = state.dnd_until.load();
    }
    run.shortcuts_unavailable = state.shortcuts_unavailable.copy();
    run.idle_sight = state.idle_sight.load();
    return run;
}

std::string idle_sight_name(IdleSight sight) {
    switch (sight) {
    case IdleSight::XWaylandApps: return "xwayland";
    case IdleSight::Nothing: return "none";
    // Leaves the switch for the return below, which also answers for a value outside the
    // enumeration.
    case IdleSight::AllApps: break;
    }
    return "all";
}

json::Value run_state_value(const RunState& run) {
    json::Value o = json::Value::object();
    o["paused"] = run.paused;
    o["hidden"] = run.hidden;
    o["hotkeyError"] = json::optional_string(run.hotkey_error);
    o["captureHotkeyError"] = json::optional_string(run.capture_hotkey_error);
    o["shortcutsUnavailable"] = json::optional_string(run.shortcuts_unavailable);
    o["saver"] = run.saver;
    o["away"] = run.away;
    o["inCall"] = run.in_call;
    o["dndUntil"] = run.dnd_until;
    o["idleSight"] = idle_sight_name(run.idle_sight);
    return o;
}

std::string run_state_compact(const RunState& run) { return json::write_compact(run_state_value(run)); }

}  // namespace state
