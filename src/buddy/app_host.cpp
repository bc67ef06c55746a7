#include "buddy/app_host.h"

#include "base/log.h"
#include "buddy/loop.h"
#include "buddy/view.h"
#include "events/manager_events.h"
#include "events/services.h"
#include "locale/locale.h"
#include "persist/files.h"
#include "persist/run_book.h"
#include "platform/abilities.h"
#include "platform/microphone.h"
#include "platform/presence.h"
#include "platform/session.h"
#include "power/power_saver.h"
#include "state/broadcast.h"
#include "state/pet_windows.h"
#include "windows/card.h"
#include "windows/manager.h"

namespace buddy {

namespace {

class AppBuddyHost final : public BuddyHost {
public:
    AppBuddyHost(shell::Shell& shell, state::AppState& app, AppHostHooks hooks)
        : shell_(shell), app_(app), hooks_(std::move(hooks)) {
        const auto* can = shell_.try_state<platform::Abilities>();
        watch_calls_ = can && can->calls;
    }

    BuddyClock clock() override { return read_buddy_clock(); }
    Mono mono() override { return std::chrono::steady_clock::now(); }
    Units units() override {
        const locale::LocaleInfo& info = locale::system_locale();
        return Units{info.decimal, info.metric};
    }

    std::optional<std::uint64_t> idle_seconds() override {
        const auto idle = idle_.idle_seconds();
        see_idle(idle_.source());
        return idle;
    }
    // Where the start found no way to see calls, no switch for them shows,
    // and none is watched for.
    bool microphone_in_use() override {
        if (!watch_calls_) return false;
        const bool in_use = microphone_.in_use();
        see_calls(microphone_.sight());
        return in_use;
    }
    void check_power_saver() override { power::check_power_saver(shell_, app_); }

    void save_book(const state::BuddyBook& book) override { persist::save_buddy_book(app_.paths.buddy, book); }
    void save_run_book() override { persist::save_run_book(app_.paths.run, persist::run_book_of(app_)); }
    void emit_run_state_changed() override { events::emit_run_state_changed(shell_, app_); }
    void emit_buddy_changed(const BuddyView& view) override { buddy::emit_buddy_changed(shell_, view); }
    void refresh_tray_menu() override { events::refresh_tray_menu(shell_); }
    void set_tray_status(const std::optional<std::string>& status) override {
        if (hooks_.set_tray_status) hooks_.set_tray_status(status);
    }
    void play_timer_sound() override {
        auto beep = [this] { shell_.beep(); };
        if (!hooks_.sounds) {
            beep();
            return;
        }
        platform::SoundTheme theme;
        if (auto desktop = shell_.sound_settings_sync()) theme = {desktop->theme, desktop->enabled};
        platform::ring_alarm(*hooks_.sounds, theme, beep);
    }

    void broadcast(const protocol::PetMessage& message) override { state::broadcast_pet_message(app_, message); }
    void send_to_pet(const std::string& label, const protocol::PetMessage& message) override {
        state::send_to_pet_window(app_, label, message);
    }
    void set_pets_visible(bool visible) override { state::set_pet_windows_visible(shell_, app_, visible); }
    std::vector<VisiblePet> visible_pets() override {
        std::vector<VisiblePet> pets;
        if (app_.pets_hidden()) return pets;
        auto table = app_.instances.lock();
        for (const auto& [label, window] : *table)
            if (window.ready) pets.push_back({label, window.frame, window.instance.lane});
        return pets;
    }
    std::optional<shell::Point> cursor() override { return shell_.cursor_position_sync(); }

    bool has_card() override { return true; }
    CardView card() override {
        auto card = app_.card_state.lock();
        return CardView{card->owner, card->delivery, card->shown_at};
    }
    bool open_card(const std::string& label, const Delivery& delivery, settings::Theme theme, bool restart) override {
        return windows::open_card_with_delivery(shell_, label, delivery_to_value(delivery), delivery.key, theme, restart);
    }
    void hide_card() override { windows::hide_card(shell_, app_); }
    void follow_card() override { windows::follow_card_pet(shell_); }

    base::Status notify(const std::string& title, const std::string& body, bool sound) override {
        return events::notify(shell_, title, body, sound);
    }
    bool show_today() override {
        if (shell_.exiting()) return false;
        // The tab first: a manager still being built takes it with its first snapshot.
        events::emit_open_tab(shell_, app_, "today");
        windows::open_manager_window(shell_);
        return true;
    }

private:
    // Whose input the idle time hears, for the pages where they speak of
    // time away. In a Wayland session the X display is XWayland's: typing
    // in other apps doesn't reach it. Once an answer came, a missing one is
    // a passing failure.
    void see_idle(platform::IdleClock::Source source) {
        using Source = platform::IdleClock::Source;
        if (source == Source::NoAnswer && idle_answered_) return;
        idle_answered_ = idle_answered_ || source != Source::NoAnswer;
        const state::IdleSight sight = source == Source::NoAnswer ? state::IdleSight::Nothing
                                       : source == Source::Display && platform::desktop_session().wayland()
                                           ? state::IdleSight::XWaylandApps
                                           : state::IdleSight::AllApps;
        if (app_.idle_sight.exchange(sight) == sight) return;
        LOG_INFO("purrlocke_lib::buddy", "idle time: {}",
                 sight == state::IdleSight::Nothing        ? "no idle monitor and no screen saver extension: time away isn't seen"
                 : sight == state::IdleSight::XWaylandApps ? "XWayland's, which hears input to its own apps only"
                                                           : "the session's, input to every app counts");
        events::emit_run_state_changed(shell_, app_);
    }

    // Says in the log when the calls' source changes: the sound server gone
    // (ALSA takes over, or nothing can tell until it is back) and back.
    void see_calls(platform::MicrophoneWatch::Sight sight) {
        using Sight = platform::MicrophoneWatch::Sight;
        if (sight == calls_sight_) return;
        const bool first = !calls_sight_;
        calls_sight_ = sight;
        if (sight == Sight::Nothing)
            LOG_WARN("purrlocke_lib::buddy", "calls: no sound server answers and ALSA isn't there: calls aren't seen until one is back");
        else if (!first)
            LOG_INFO("purrlocke_lib::buddy", "calls: now seen through {}", platform::sight_name(sight));
    }

    shell::Shell& shell_;
    state::AppState& app_;
    AppHostHooks hooks_;
    bool watch_calls_ = false;
    std::optional<platform::MicrophoneWatch::Sight> calls_sight_;
    bool idle_answered_ = false;
    platform::IdleClock idle_;
    platform::MicrophoneWatch microphone_;
};

}  // namespace

std::unique_ptr<BuddyHost> make_app_buddy_host(shell::Shell& shell, state::AppState& app, AppHostHooks hooks) {
    return std::make_unique<AppBuddyHost>(shell, app, std::move(hooks));
}

void run_buddy_loop(shell::Shell& shell, AppHostHooks hooks) {
    state::AppState& app = state::get_app_state(shell);
    auto host = make_app_buddy_host(shell, app, std::move(hooks));
    run_buddy_loop(app, *host);
}

}  // namespace buddy
