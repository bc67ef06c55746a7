// Deliveries: what the buddy has to tell the user now, derived afresh from
// the book, the settings and the clock, with the texts and the answer
// buttons of each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buddy/clock.h"
#include "json/json.h"
#include "protocol/pet_message.h"
#include "settings/settings.h"
#include "state/buddy.h"

namespace buddy {

using state::DeliveryKey;
using NudgeIcon = protocol::DeliveryIcon;

struct DeliveryButton {
    std::string label;
    json::Value action;  // the buddy action the card sends back
    bool primary = false;
    bool operator==(const DeliveryButton&) const = default;
};

struct DeliveryStep {
    std::string label;
    bool done = false;
    bool operator==(const DeliveryStep&) const = default;
};

struct Delivery {
    DeliveryKey key;
    NudgeIcon icon = NudgeIcon::Bell;
    std::string title;
    std::string text;
    std::optional<std::uint64_t> since;
    std::vector<DeliveryStep> steps;
    std::vector<DeliveryButton> buttons;
    bool operator==(const Delivery&) const = default;
};

// The locale's number facts the texts use.
struct Units {
    std::string decimal = ".";
    bool metric = true;
};

DeliveryButton make_delivery_button(std::string_view label, json::Value action, bool primary);

// Everything waiting now, in order: finished timers, the focus prompt, due
// reminders, then (not while away or focusing) the routines, water and the
// break from the screen.
std::vector<Delivery> collect_deliveries(const state::BuddyBook& book, const settings::Settings& settings,
                                         const BuddyClock& clock, const Units& units, bool away);

// "Tea", or "Your 5-minute timer" for a timer without a label.
std::string timer_name(const state::Timer& timer);

// "45 min", "1 h", "1 h 35 min".
std::string break_duration_text(std::uint64_t secs);

// The compact JSON form the card message carries.
json::Value delivery_to_value(const Delivery& delivery);

}  // namespace buddy
