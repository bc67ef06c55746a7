// A buddy host that records every effect and serves readings set by the test.
#pragma once

#include <string>
#include <vector>

#include "buddy/host.h"
#include "buddy/view.h"

namespace buddy::testing {

// Readings are public fields a test changes between calls, and the overrides hand them back as
// they stand. Effects go to three places: card, pet, notification and manager calls become text in
// log, books, views and statuses are copied into vectors, and the rest only raise counters. Of the
// overrides, only open_card and hide_card change a reading, card_view, so the next card() reports
// what was last opened.
class FakeHost : public BuddyHost {
public:
    // Readings.
    BuddyClock now{"2026-03-07", 1772884800, 1772884800000, 720};
    // An hour past Mono{}, so a test can take Mono{} as the start time and be far beyond the
    // start-up delay.
    Mono mono_now = Mono{} + std::chrono::hours(1);
    std::optional<std::uint64_t> idle = 0;
    bool mic = false;
    std::vector<VisiblePet> pets;
    std::optional<shell::Point> cursor_at;
    bool card_window = true;
    CardView card_view;
    // When false, open_card still logs the attempt but leaves card_view as it was.
    bool card_opens = true;
    bool notify_fails = false;
    bool manager = true;  // show_today can bring one up

    // Effects.
    std::vector<std::string> log;  // one line per effect, in order
    // Kept apart from log, so saving a book or sending a view does not disturb a test that
    // compares log as a whole.
    std::vector<state::BuddyBook> saved;
    std::vector<BuddyView> views;
    int run_state_events = 0, tray_rebuilds = 0, sounds = 0, run_saves = 0, power_checks = 0, mic_checks = 0;
    std::vector<std::optional<std::string>> statuses;

    // Moves both clocks on.
    void advance(std::uint64_t secs) {
        now.secs += secs;
        now.ms = now.secs * 1000;
        // Only whole minutes are added, wrapping at 1440, and the day string stays as set:
        // advance(90) adds 90 to secs and 1 to minute.
        now.minute = static_cast<std::uint16_t>((now.minute + secs / 60) % 1440);
        mono_now += std::chrono::seconds(secs);
    }
    // Compares whole lines, so the caller passes the full text, with its prefix and JSON.
    bool saw(const std::string& line) const {
        for (const std::string& l : log)
            if (l == line) return true;
        return false;
    }

    BuddyClock clock() override { return now; }
    Mono mono() override { return mono_now; }
    Units units() override { return {}; }
    std::optional<std::uint64_t> idle_seconds() override { return idle; }
    bool microphone_in_use() override {
        ++mic_checks;
        return mic;
    }
    void check_power_saver() override { ++power_checks; }
    void save_book(const state::BuddyBook& book) override { saved.push_back(book); }
    void save_run_book() override { ++run_saves; }
    void emit_run_state_changed() override { ++run_state_events; }
    void emit_buddy_changed(const BuddyView& view) override { views.push_back(view); }
    void refresh_tray_menu() override { ++tray_rebuilds; }
    void set_tray_status(const std::optional<std::string>& status) override { statuses.push_back(status); }
    void play_timer_sound() override { ++sounds; }
    void broadcast(const protocol::PetMessage& m) override { log.push_back("all " + protocol::write_pet_message_text(m)); }
    void send_to_pet(const std::string& label, const protocol::PetMessage& m) override {
        log.push_back(label + " " + protocol::write_pet_message_text(m));
    }
    void set_pets_visible(bool visible) override { log.push_back(visible ? "show pets" : "hide pets"); }
    std::vector<VisiblePet> visible_pets() override { return pets; }
    std::optional<shell::Point> cursor() override { return cursor_at; }
    bool has_card() override { return card_window; }
    CardView card() override { return card_view; }
    bool open_card(const std::string& label, const Delivery& d, settings::Theme, bool restart) override {
        log.push_back("card " + label + " " + d.key.kind + (restart ? " restart" : " keep"));
        if (!card_opens) return false;
        // A redraw with keep at the same pet leaves shown_at alone, so the card's age still counts
        // from when it opened there.
        if (restart || card_view.owner != label) card_view.shown_at = mono_now;
        card_view.owner = label;
        card_view.delivery = d.key;
        return true;
    }
    void hide_card() override {
        log.push_back("hide card");
        card_view = {};
    }
    void follow_card() override { log.push_back("follow card"); }
    base::Status notify(const std::string& title, const std::string& body, bool sound) override {
        // Logged before the failure check, so a test sees the attempt even when notify_fails is
        // set.
        log.push_back("notify " + title + " | " + body + (sound ? "" : " (silent)"));
        if (notify_fails) return base::fail("no notification service");
        return {};
    }
    bool show_today() override {
        log.push_back(manager ? "today" : "no manager");
        return manager;
    }
};

// Each pet covers 900 to 1000 in y, so a cursor at y 950 is level with it and only x sets the
// distance.
inline VisiblePet pet(const char* label, double x, settings::Lane lane = settings::Lane::Bottom) {
    return VisiblePet{label, shell::Rect{x, 900, 100, 100}, lane};
}

}  // namespace buddy::testing
