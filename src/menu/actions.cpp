/*
 * Carries out menu choices in two steps. parse_action turns the id into an Action without touching
 * any state, and dispatch_app_action then runs it, on the calling thread or, for work that may
 * take a while, on a detached one. The toggles share one order: change the state, tell the pet
 * windows where they are concerned, save, and then announce the change, so listeners are told
 * after the new value is in place.
 */
#include "menu/actions.h"

#include "base/log.h"
#include "base/threads.h"
#include "base/time.h"
#include "buddy/actions.h"
#include "buddy/clock.h"
#include "commands/manager/settings_commands.h"
#include "config/build_settings.h"
#include "events/manager_events.h"
#include "events/services.h"
#include "menu/pet_menu.h"
#include "persist/instances_file.h"
#include "persist/run_book.h"
#include "protocol/pet_message.h"
#include "state/app_state.h"
#include "state/broadcast.h"
#include "state/pet_windows.h"
#include "update/install.h"
#include "windows/capture.h"
#include "windows/manager.h"
#include "windows/pet.h"

namespace menu {
namespace {

constexpr const char* kActionsLog = "purrlocke_lib::menu";
using Kind = Action::Kind;

// Starts `body` on an unnamed one-shot thread.
void spawn(const char* what, std::function<void()> body) { base::start_detached("", what, std::move(body)); }

std::optional<Action> simple(Kind kind) { return Action{kind, {}, {}, 0}; }

std::optional<Action> parse_buddy(std::string_view word) {
    if (word == "show") return simple(Kind::BuddyShow);
    if (word == "glass") return simple(Kind::BuddyGlass);
    if (word == "bottle") return simple(Kind::BuddyBottle);
    if (word == "focus-start") return simple(Kind::BuddyFocusStart);
    if (word == "focus-pause") return simple(Kind::BuddyFocusPause);
    if (word == "focus-resume") return simple(Kind::BuddyFocusResume);
    if (word == "focus-stop") return simple(Kind::BuddyFocusStop);
    // The 6 is the length of "timer-". "timer-300" becomes a timer of 300 seconds, while "timer-"
    // and "timer-5m" name nothing.
    if (word.starts_with("timer-")) {
        auto secs = parse_timer_secs(word.substr(6));
        if (!secs) return std::nullopt;
        return Action{Kind::BuddyTimer, {}, {}, *secs};
    }
    return std::nullopt;
}

std::optional<Action> parse_app(std::string_view word) {
    // Words that need no argument. A new one needs a row here and a case in dispatch_app_action; a
    // word without a row is dropped silently.
    static const std::pair<std::string_view, Kind> words[] = {
        {"open", Kind::Open},       {"today", Kind::Today},         {"system", Kind::System},
        {"new-note", Kind::NewNote}, {"capture", Kind::Capture},     {"pause", Kind::Pause},
        {"hide", Kind::Hide},       {"login", Kind::Login},         {"dismiss-all", Kind::DismissAll},
        {"get-pets", Kind::GetPets}, {"update", Kind::Update},       {"quit", Kind::Quit},
    };
    for (auto [name, kind] : words) {
        if (word == name) return simple(kind);
    }
    return std::nullopt;
}

// A buddy action through the buddy; a refusal is logged with the id's word.
void run_buddy(shell::Shell& shell, std::string_view word, const buddy::BuddyAction& action) {
    if (auto done = buddy::apply_buddy_action(shell, action); !done.ok())
        LOG_WARN("purrlocke_lib::buddy", "buddy {}: {}", word, done.error().message);
}

// `until` is a Unix time in seconds, and 0 switches do-not-disturb off. The function posted at the
// end leaves the requests as they are, so only the post itself matters; it comes after the new
// time has been stored.
void set_dnd(shell::Shell& shell, state::AppState& app, std::uint64_t until) {
    app.dnd_until.store(until);
    persist::save_run_state(app);
    events::emit_run_state_changed(shell, app);
    app.buddy_mailbox.post([](state::BuddyMailbox::Requests&) {});
}

void toggle_pause(shell::Shell& shell, state::AppState& app) {
    // Worked out once, so the stored flag and the message to the pets carry the same value.
    const bool paused = !app.paused.load();
    app.paused.store(paused);
    state::broadcast_pet_message(app, protocol::msg::Paused{paused});
    persist::save_run_state(app);
    events::emit_run_state_changed(shell, app);
}

void toggle_hide(shell::Shell& shell, state::AppState& app) {
    app.hidden.store(!app.hidden.load());
    // Asked again after the store instead of reusing the flag, so that the message and the
    // windows' visibility both follow pets_hidden(), the app's own answer to whether pets are
    // hidden.
    const bool on = app.pets_hidden();
    state::broadcast_pet_message(app, protocol::msg::Hidden{on});
    state::set_pet_windows_visible(shell, app, !on);
    persist::save_run_state(app);
    events::emit_run_state_changed(shell, app);
}

void toggle_login(shell::Shell& shell, state::AppState& app) {
    settings::Settings before, after;
    {
        // Both copies are taken under one lock, so they differ in launch_at_login and nothing
        // else. The block ends before apply_settings and the event, which therefore run without
        // this lock held.
        auto live = app.settings.lock();
        before = *live;
        live->launch_at_login = !live->launch_at_login;
        after = *live;
    }
    commands::manager::apply_settings(shell, app, &before, after);
    events::emit_settings_changed(shell, app);
}

void open_tab(shell::Shell& shell, state::AppState& app, const std::string& tab) {
    // The window comes first, so the tab is announced only once the manager has been asked to
    // open.
    windows::open_manager_window(shell);
    events::emit_open_tab(shell, app, tab);
}

}  // namespace

std::optional<std::uint32_t> parse_timer_secs(std::string_view text) {
    // Only one plus is taken off: "+" alone is then empty and refused, and "++5" fails at its
    // second plus in the digit check.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
        // Checked after each digit, so `value` is at most 4294967295 before the next step, and ten
        // times that plus 9 is far from overflowing 64 bits. "4294967295" passes and "4294967296"
        // is refused, however many leading zeros come before.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<Action> parse_action(std::string_view id) {
    // Everything after the prefix is the key, further colons included.
    if (id.starts_with("summon:")) return Action{Kind::Summon, std::string(id.substr(7)), {}, 0};
    if (id.starts_with("buddy:")) return parse_buddy(id.substr(6));
    if (id == "dnd:1h") return simple(Kind::DndHour);
    if (id == "dnd:tomorrow") return simple(Kind::DndTomorrow);
    if (id == "dnd:off") return simple(Kind::DndOff);
    if (id.starts_with("pet:")) {
        std::string_view rest = id.substr(4);
        // The first colon ends the instance id, and later ones stay in the command: "pet:7:wave"
        // gives "7" and "wave". "pet:7" names nothing. Neither part is checked here;
        // run_pet_menu_command ignores what it does not know.
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        return Action{Kind::Pet, std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1)), 0};
    }
    if (id.starts_with("app:")) return parse_app(id.substr(4));
    return std::nullopt;
}

void dispatch_app_action(shell::Shell& shell, std::string_view id) {
    const std::optional<Action> action = parse_action(id);
    if (!action) return;
    state::AppState& app = state::get_app_state(shell);
    switch (action->kind) {
        case Kind::Summon:
            // The key is copied into the thread's function because `action` is gone when this call
            // returns. The shell is held by reference, so it has to outlive the thread.
            spawn("a summon", [&shell, key = action->text] { summon_from_menu(shell, key); });
            return;
        case Kind::BuddyShow:
            app.buddy_mailbox.post([](state::BuddyMailbox::Requests& r) { r.show = true; });
            return;
        case Kind::BuddyGlass: {
            // The amount is read at the moment of the click, so a changed glass size counts from
            // the next choice. It is copied out first, and the buddy action runs after the access
            // to the settings has ended.
            const std::uint32_t ml = app.settings.with([](const settings::Settings& s) { return s.water.glass_ml; });
            run_buddy(shell, "glass", buddy::act::Drink{ml});
            return;
        }
        case Kind::BuddyBottle: {
            const std::uint32_t ml = app.settings.with([](const settings::Settings& s) { return s.water.bottle_ml; });
            run_buddy(shell, "bottle", buddy::act::Drink{ml});
            return;
        }
        case Kind::BuddyFocusStart: return run_buddy(shell, "focus-start", buddy::act::FocusStart{});
        case Kind::BuddyFocusPause: return run_buddy(shell, "focus-pause", buddy::act::FocusPause{});
        case Kind::BuddyFocusResume: return run_buddy(shell, "focus-resume", buddy::act::FocusResume{});
        case Kind::BuddyFocusStop: return run_buddy(shell, "focus-stop", buddy::act::FocusStop{});
        case Kind::BuddyTimer:
            // The word for the log is rebuilt from the parsed number, so an id of "timer-+300" is
            // logged as "timer-300".
            return run_buddy(shell, "timer-" + std::to_string(action->secs),
                             buddy::act::TimerStart{action->secs, ""});
        case Kind::DndHour: return set_dnd(shell, app, base::unix_time_now_secs() + 3600);
        // Ends where the buddy's next day starts, which need not be a fixed number of hours away.
        case Kind::DndTomorrow: return set_dnd(shell, app, buddy::next_buddy_day_start(base::unix_time_now_secs()));
        case Kind::DndOff: return set_dnd(shell, app, 0);
        case Kind::Pet: return run_pet_menu_command(shell, action->text, action->command);
        case Kind::Open: return windows::open_manager_window(shell);
        case Kind::Today: return open_tab(shell, app, "today");
        case Kind::System: return open_tab(shell, app, "system");
        case Kind::NewNote: return open_tab(shell, app, "notes:new");
        case Kind::Capture: return windows::show_capture_window(shell);
        case Kind::Pause: return toggle_pause(shell, app);
        case Kind::Hide: return toggle_hide(shell, app);
        case Kind::Login: return toggle_login(shell, app);
        case Kind::DismissAll: return dismiss_all_pets(shell);
        case Kind::GetPets:
            // The opener's verdict takes a moment: wait for it off the main thread.
            spawn("the gallery's opener", [&shell] {
                auto opened = events::open_with_system(shell, std::string(PURRLOCKE_GALLERY_ORIGIN) + "/");
                if (!opened.ok()) events::emit_warning(shell, opened.error().message);
            });
            return;
        case Kind::Update:
            spawn("the update", [&shell] { update::install_update_and_report(shell); });
            return;
        case Kind::Quit: return shell.request_exit(0, "Quit");
    }
}

void dismiss_all_pets(shell::Shell& shell) {
    state::AppState& app = state::get_app_state(shell);
    const std::vector<state::Instance> out = state::snapshot_instances(app);
    if (out.empty()) return;
    // Runs over a snapshot, so closing a window can change the live table without disturbing the
    // loop.
    for (const state::Instance& instance : out) windows::close_pet_window(shell, instance.id);
    persist::emit_instances_changed(shell, app);
    events::refresh_tray_menu(shell);
}

void summon_from_menu(shell::Shell& shell, const std::string& key) {
    // The error stops here, because on the summon's own thread there is no caller to hand it to.
    if (auto out = windows::bring_pet_out(shell, key); !out.ok())
        LOG_ERROR(kActionsLog, "summon failed: {}", out.error().message);
}

}  // namespace menu
