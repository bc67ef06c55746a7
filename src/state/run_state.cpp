#include "state/run_state.h"

#include "json/json.h"

namespace state {

RunState build_run_state(AppState& state) {
    RunState run;
    run.paused = state.paused.load();
    run.hidden = state.hidden.load();
    {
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
    return run;
}

namespace {

void optional_text(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        json::append_string(out, *text);
    } else {
        out += "null";
    }
}

const char* word(bool b) { return b ? "true" : "false"; }

}  // namespace

void write_run_state(std::string& out, const RunState& run) {
    out += "{\"paused\":";
    out += word(run.paused);
    out += ",\"hidden\":";
    out += word(run.hidden);
    out += ",\"hotkeyError\":";
    optional_text(out, run.hotkey_error);
    out += ",\"captureHotkeyError\":";
    optional_text(out, run.capture_hotkey_error);
    out += ",\"shortcutsUnavailable\":";
    optional_text(out, run.shortcuts_unavailable);
    out += ",\"saver\":";
    out += word(run.saver);
    out += ",\"away\":";
    out += word(run.away);
    out += ",\"inCall\":";
    out += word(run.in_call);
    out += ",\"dndUntil\":";
    out += std::to_string(run.dnd_until);
    out += '}';
}

std::string run_state_compact(const RunState& run) {
    std::string out;
    write_run_state(out, run);
    return out;
}

}  // namespace state
