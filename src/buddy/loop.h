// One pass of the buddy thread at a time: presence and quiet, the day roll,
// focus phases, routines and timers moved on by the clock, the book saved
// when it changed, the tray kept current, the deliveries routed and the view
// sent when it changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "buddy/focus.h"
#include "buddy/host.h"
#include "buddy/route.h"
#include "buddy/view.h"
#include "state/app_state.h"

namespace buddy {

enum class DndMode : std::uint8_t { Off, UntilTomorrow, UntilTime };

// The buddy's part of the tray menu.
struct TraySummary {
    std::uint32_t waiting = 0;
    std::uint32_t water_ml = 0;
    std::optional<state::FocusPhase> focus_phase;
    bool focus_paused = false;
    DndMode dnd = DndMode::Off;
    bool operator==(const TraySummary&) const = default;
};

DndMode dnd_mode(std::uint64_t dnd_until, std::uint64_t now);

TraySummary buddy_tray_summary(const state::BuddyBook& book, const settings::Settings& settings,
                               const BuddyClock& clock, const Units& units, bool away, std::uint64_t dnd_until);

// The tray's hover status: "25m", "Break 5m", "Paused", "Tea 3m"; none.
std::optional<std::string> buddy_status_text(const state::BuddyBook& book, std::uint64_t now);

class BuddyLoop {
public:
    BuddyLoop(state::AppState& app, BuddyHost& host);

    // One pass with the requests taken from the mailbox.
    void pass(const state::BuddyMailbox::Requests& mail);

    const std::optional<BuddyView>& last_view() const { return last_view_; }

private:
    void presence(std::uint64_t now);
    void advance(state::BuddyBook& book, const settings::Settings& settings, const BuddyClock& clock,
                 std::uint64_t gap, std::vector<protocol::PetMessage>& queued, bool& rang);

    state::AppState& app_;
    BuddyHost& host_;
    Mono started_;
    bool first_ = true;
    std::uint64_t prev_now_ = 0;
    bool prev_away_ = false;
    bool prev_in_call_ = false;
    bool prev_quiet_ = false;
    std::optional<Mono> power_checked_;
    std::optional<Mono> mic_checked_;
    std::optional<std::uint64_t> mic_seen_;
    bool away_ = false;
    bool in_call_ = false;
    std::optional<TraySummary> tray_summary_;
    std::optional<std::string> status_;
    std::optional<BuddyView> last_view_;
    DeliveryRouter router_;
};

// The thread's body: passes until the process ends.
[[noreturn]] void run_buddy_loop(state::AppState& app, BuddyHost& host);

}  // namespace buddy
