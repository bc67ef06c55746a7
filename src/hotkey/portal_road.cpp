/*
 * Holds an on/off switch per hotkey slot and turns each change into one request to the portal for
 * the full set of slots that are on. The answers come back through three callbacks handed over in
 * start: they write error texts into the app state and announce the change, or pass a key press on
 * to the main thread. The switches are shared between the callers of set and the portal's
 * callbacks, so mutex_ guards them once the portal has started. The callbacks hold a plain pointer
 * to the road, so the portal has to stop before the road is destroyed.
 */
#include "hotkey/portal_road.h"

#include <algorithm>
#include <vector>

#include "base/log.h"
#include "events/manager_events.h"
#include "state/app_state.h"

namespace hotkey {
namespace {

constexpr const char* kPortalLog = "purrlocke_lib::hotkey";

// The index must agree with the array that start fills, hide_hotkey first and capture_hotkey
// second.
std::size_t slot_index(HotkeySlot slot) { return slot == HotkeySlot::Hide ? 0 : 1; }
constexpr HotkeySlot kSlots[] = {HotkeySlot::Hide, HotkeySlot::Capture};

std::string declined_sentence() { return "It was turned down in the desktop's shortcut settings."; }
std::string not_bound_sentence() { return "The desktop didn't give it any keys."; }
std::string failed_sentence() { return "The desktop's shortcut service didn't answer."; }

}  // namespace

// The id is the only link back to a slot: on_bound and on_activated find the slot by comparing it,
// so the two ids must differ.
platform::PortalShortcut portal_shortcut(HotkeySlot slot) {
    if (slot == HotkeySlot::Hide) return {"hide-pets", "Hide or show pets", "CTRL+ALT+SHIFT+p"};
    return {"quick-capture", "Open Quick capture", "CTRL+ALT+SHIFT+n"};
}

std::string unavailable_sentence() {
    return "These shortcuts don't work in this Wayland session: the desktop doesn't offer Purrlocke keys that work "
           "from any app.";
}

base::Result<std::unique_ptr<PortalRoad>> PortalRoad::start(shell::Shell& shell) {
    std::unique_ptr<PortalRoad> road(new PortalRoad(shell));
    // The switches as the settings have them, so that the start's two
    // registrations, one slot after the other, ask the desktop for one set.
    if (auto* app = shell.try_state<state::AppState>())
        road->on_ = app->settings.with([](const settings::Settings& s) { return std::array<bool, 2>{s.hide_hotkey, s.capture_hotkey}; });
    // The pointer stays valid when the unique_ptr is returned, because the object itself doesn't
    // move. A callback may run before portal_ is assigned below, so the callbacks must not use
    // portal_.
    PortalRoad* raw = road.get();
    auto portal = platform::ShortcutPortal::start({
        .unavailable = [raw](const std::string& why) { raw->on_unavailable(why); },
        .bound = [raw](const platform::BindOutcome& outcome) { raw->on_bound(outcome); },
        .activated = [raw](const std::string& id) { raw->on_activated(id); },
    });
    if (!portal.ok()) return base::unexpected(std::move(portal).error());
    road->portal_ = std::move(*portal);
    return road;
}

// The portal's thread ends before the road goes.
PortalRoad::~PortalRoad() { portal_.reset(); }

// With Hide already on, switching Capture on asks for both shortcuts; switching Hide off
// afterwards asks for quick-capture alone. With both off, an empty set is still sent.
void PortalRoad::set(HotkeySlot slot, bool on) {
    std::vector<platform::PortalShortcut> wanted;
    {
        std::lock_guard lock(mutex_);
        on_[slot_index(slot)] = on;
        for (HotkeySlot s : kSlots)
            if (on_[slot_index(s)]) wanted.push_back(portal_shortcut(s));
    }
    // Called after the lock is released, so that it can't block a callback that needs mutex_.
    portal_->want(std::move(wanted));
}

void PortalRoad::on_unavailable(const std::string& why) {
    LOG_WARN(kPortalLog,
             "global shortcuts are off: {}; in a Wayland session an X key grab fires only while an X11 window has the "
             "keyboard focus, so none is made",
             why);
    auto* app = shell_.try_state<state::AppState>();
    if (!app) return;
    app->shortcuts_unavailable.set(unavailable_sentence());
    events::emit_run_state_changed(shell_, *app);
}

void PortalRoad::on_bound(const platform::BindOutcome& outcome) {
    auto in = [](const auto& list, const std::string& id) {
        return std::any_of(list.begin(), list.end(), [&](const auto& s) { return s.id == id; });
    };
    std::array<std::optional<std::string>, 2> errors;
    std::array<bool, 2> asked{};
    for (HotkeySlot slot : kSlots) {
        const std::string id = portal_shortcut(slot).id;
        asked[slot_index(slot)] = in(outcome.wanted, id);
        // A slot that wasn't asked for keeps an empty error, which clears its old text further
        // down.
        if (!asked[slot_index(slot)]) continue;
        std::optional<std::string> error;
        std::string why = outcome.detail;
        switch (outcome.status) {
        case platform::BindOutcome::Status::Bound:
            // Bound is the status of the whole set, so a single shortcut can still be absent from
            // the list.
            if (!in(outcome.bound, id)) {
                error = not_bound_sentence();
                why = "the desktop left it out";
            }
            break;
        case platform::BindOutcome::Status::Declined: error = declined_sentence(); break;
        case platform::BindOutcome::Status::Failed: error = failed_sentence(); break;
        }
        if (error) LOG_ERROR(kPortalLog, "could not register the {} hotkey: {}", slot_name(slot), why);
        errors[slot_index(slot)] = std::move(error);
    }
    for (const auto& b : outcome.bound)
        LOG_INFO(kPortalLog, "the desktop bound {} to {}", b.id, b.trigger.empty() ? "keys of its choice" : b.trigger);
    auto* app = shell_.try_state<state::AppState>();
    if (!app) return;
    {
        // A slot switched since this set was asked for waits for the answer
        // to its own.
        std::lock_guard lock(mutex_);
        for (HotkeySlot slot : kSlots) {
            // If Capture was asked for and then switched off, true differs from false and its text
            // is left alone.
            if (asked[slot_index(slot)] != on_[slot_index(slot)]) continue;
            (slot == HotkeySlot::Hide ? app->hotkey_error : app->capture_hotkey_error).set(errors[slot_index(slot)]);
        }
    }
    events::emit_run_state_changed(shell_, *app);
}

void PortalRoad::on_activated(const std::string& id) {
    for (HotkeySlot slot : kSlots) {
        if (portal_shortcut(slot).id != id) continue;
        {
            std::lock_guard lock(mutex_);
            // A press may arrive after the slot was switched off; it is dropped.
            if (!on_[slot_index(slot)]) return;
        }
        // Captures the shell and the slot but not the road, so the queued call doesn't depend on
        // the road still existing.
        shell_.run_on_main([&shell = shell_, slot] { on_global_shortcut(shell, default_hotkey(slot), 0); });
    }
}

}  // namespace hotkey
