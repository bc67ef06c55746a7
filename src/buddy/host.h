// What the buddy thread needs of the rest of the program: the clocks, the
// presence readings and every effect outside the book. The program's own
// host is made by make_app_buddy_host (buddy/app_host.h); tests use a
// recording one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "buddy/clock.h"
#include "buddy/deliver.h"
#include "protocol/pet_message.h"
#include "settings/lane.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "state/buddy.h"

namespace buddy {

struct BuddyView;

using Mono = std::chrono::steady_clock::time_point;

// A pet window whose page is ready, as the routing sees it.
struct VisiblePet {
    std::string label;
    shell::Rect frame;
    settings::Lane lane = settings::Lane::Bottom;
};

// The card as the routing reads it: its owner (none when hidden), the
// delivery it shows (none for the hover card) and when it began showing.
struct CardView {
    std::optional<std::string> owner;
    std::optional<DeliveryKey> delivery;
    Mono shown_at{};
};

class BuddyHost {
public:
    virtual ~BuddyHost() = default;

    virtual BuddyClock clock() = 0;
    virtual Mono mono() = 0;
    virtual Units units() = 0;

    virtual std::optional<std::uint64_t> idle_seconds() = 0;
    virtual bool microphone_in_use() = 0;
    virtual void check_power_saver() = 0;

    virtual void save_book(const state::BuddyBook& book) = 0;
    virtual void save_run_book() = 0;
    virtual void emit_run_state_changed() = 0;
    virtual void emit_buddy_changed(const BuddyView& view) = 0;
    virtual void refresh_tray_menu() = 0;
    virtual void set_tray_status(const std::optional<std::string>& status) = 0;
    virtual void play_timer_sound() = 0;

    virtual void broadcast(const protocol::PetMessage& message) = 0;
    virtual void send_to_pet(const std::string& label, const protocol::PetMessage& message) = 0;
    virtual void set_pets_visible(bool visible) = 0;
    virtual std::vector<VisiblePet> visible_pets() = 0;
    virtual std::optional<shell::Point> cursor() = 0;

    // The card beside a pet. Without a card window every delivery goes to a
    // pet's nudge icon or to a desktop notification.
    virtual bool has_card() = 0;
    virtual CardView card() = 0;
    virtual bool open_card(const std::string& label, const Delivery& delivery, settings::Theme theme, bool restart) = 0;
    virtual void hide_card() = 0;
    virtual void follow_card() = 0;

    // `sound` false: the notification asks for no sound of its own.
    virtual base::Status notify(const std::string& title, const std::string& body, bool sound) = 0;
    // Brings the manager window up on its Today tab, where every waiting
    // delivery is listed: opened when closed, else unminimised and raised.
    // False when there is no manager to bring up.
    virtual bool show_today() = 0;
};

}  // namespace buddy
