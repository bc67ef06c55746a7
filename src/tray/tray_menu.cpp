/*
 * Turns a reading of the program's state into the rows of the tray menu. The buddy's figures are
 * gathered first, under the book's lock, into a plain summary; the caller puts that summary into a
 * TrayMenuInput with settings, pets and flags. The menu is then made from that input, with small
 * builders for action, check, separator and submenu rows. Rows carry string ids such as
 * "buddy:glass", and two rows with the same id ask for the same thing whatever their text says.
 */
#include "tray/tray_menu.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "buddy/clock.h"
#include "buddy/loop.h"
#include "locale/locale.h"
#include "buddy/water.h"
#include "update/status.h"

namespace tray {

using shell::MenuItem;

namespace {

MenuItem plain(std::string id, std::string text, bool enabled = true, std::string accelerator = {}) {
    MenuItem item;
    item.kind = MenuItem::Kind::Action;
    item.id = std::move(id);
    item.text = std::move(text);
    item.enabled = enabled;
    item.accelerator = std::move(accelerator);
    return item;
}

// Leaves `enabled` untouched, so a check row keeps MenuItem's own default there.
MenuItem check(std::string id, std::string text, bool checked, std::string accelerator = {}) {
    MenuItem item;
    item.kind = MenuItem::Kind::Check;
    item.id = std::move(id);
    item.text = std::move(text);
    item.checked = checked;
    item.accelerator = std::move(accelerator);
    return item;
}

MenuItem separator() {
    MenuItem item;
    item.kind = MenuItem::Kind::Separator;
    return item;
}

MenuItem submenu(std::string text, std::vector<MenuItem> children) {
    MenuItem item;
    item.kind = MenuItem::Kind::Submenu;
    item.text = std::move(text);
    item.children = std::move(children);
    return item;
}

// The id is made from the key and the display name is only the label, so renaming a pet does not
// change what its row summons.
MenuItem summon_item(const library::PetView& pet) { return plain("summon:" + pet.key, pet.display_name); }

// The order of the tests matters: a paused round is caught before the break test, so a paused
// break offers "Resume focus" and not "Back to focus". With work_min at 25 and no round, the
// single row reads "Start focus (25 min)".
std::vector<MenuItem> focus_items(const TrayMenuInput& in) {
    using Focus = BuddyTraySummary::Focus;
    if (in.buddy.focus == Focus::None)
        return {plain("buddy:focus-start", fmt::format("Start focus ({} min)", in.settings.focus.work_min))};
    if (in.buddy.focus_paused)
        return {plain("buddy:focus-resume", "Resume focus"), plain("buddy:focus-stop", "Stop focus")};
    // Leaving a break uses the same id as starting a first round; only the label differs.
    if (in.buddy.focus == Focus::Break)
        return {plain("buddy:focus-start", "Back to focus"), plain("buddy:focus-stop", "Stop focus")};
    return {plain("buddy:focus-pause", "Pause focus"), plain("buddy:focus-stop", "Stop focus")};
}

// When the unit is glasses, the glass row leaves its amount out, since it would only say one glass
// again. The bottle row shows its amount in every unit, and glass_ml is passed along there as the
// size of a glass.
MenuItem water_menu(const TrayMenuInput& in) {
    const settings::WaterConfig& water = in.settings.water;
    const std::string glass =
        water.unit == settings::WaterUnit::Glasses
            ? std::string("Drank a glass")
            : fmt::format("Drank a glass ({})",
                          buddy::format_water_amount(water.glass_ml, water.glass_ml, water.unit, in.decimal, in.metric));
    const std::string bottle = fmt::format(
        "Drank a bottle ({})", buddy::format_water_amount(water.bottle_ml, water.glass_ml, water.unit, in.decimal, in.metric));
    return submenu(fmt::format("Water: {}", buddy::format_water_progress(in.buddy.water_ml, water, in.decimal, in.metric)),
                   {plain("buddy:glass", glass), plain("buddy:bottle", bottle), separator(),
                    plain("app:today", "Another amount\u2026")});
}

// Dnd has three values and each ticks one row, so exactly one row is checked. "For 1 hour" is
// ticked for every end time that is not the next day start, however long it still runs.
MenuItem dnd_menu(BuddyTraySummary::Dnd dnd) {
    using Dnd = BuddyTraySummary::Dnd;
    return submenu(dnd == Dnd::Off ? "Do Not Disturb" : "Do Not Disturb (on)",
                   {check("dnd:1h", "For 1 hour", dnd == Dnd::UntilTime),
                    check("dnd:tomorrow", "Until tomorrow", dnd == Dnd::UntilTomorrow),
                    check("dnd:off", "Off", dnd == Dnd::Off)});
}

}  // namespace

// An end equal to `now` already counts as off, and so does 0. With now = 1000, an end of 1000
// gives Off and 4600 gives UntilTime, unless 4600 is exactly the next buddy-day start. The mode is
// worked out from the time alone, so an hour that happens to end on that start shows as "Until
// tomorrow".
BuddyTraySummary::Dnd dnd_mode(std::uint64_t dnd_until, std::uint64_t now) {
    if (dnd_until <= now) return BuddyTraySummary::Dnd::Off;
    return dnd_until == buddy::next_buddy_day_start(now) ? BuddyTraySummary::Dnd::UntilTomorrow
                                                         : BuddyTraySummary::Dnd::UntilTime;
}

// The buddy's own summary (deliveries waiting now, today's water, the focus
// phase) read from the book at the current buddy clock.
BuddyTraySummary buddy_tray_summary(state::AppState& app, std::uint64_t now) {
    // Settings, clock and away flag are read before the book is locked, so the lock below covers
    // only the counting.
    const settings::Settings settings = app.settings.copy();
    const locale::LocaleInfo& info = locale::system_locale();
    // `now` is in seconds; the clock takes milliseconds.
    const buddy::BuddyClock clock = buddy::buddy_clock_at(static_cast<std::int64_t>(now) * 1000);
    const bool away = app.away.load();
    buddy::TraySummary own;
    {
        auto book = app.buddy.lock();
        own = buddy::buddy_tray_summary(*book, settings, clock, buddy::Units{info.decimal, info.metric}, away, 0);
    }
    BuddyTraySummary summary;
    summary.waiting = own.waiting;
    summary.water_ml = own.water_ml;
    // Without a phase the summary keeps its default None; a phase other than Focus is shown as a
    // break.
    if (own.focus_phase)
        summary.focus = *own.focus_phase == state::FocusPhase::Focus ? BuddyTraySummary::Focus::Focus
                                                                      : BuddyTraySummary::Focus::Break;
    summary.focus_paused = own.focus_paused;
    summary.dnd = dnd_mode(app.dnd_until.load(), now);
    return summary;
}

// Collections come first as submenus in settings order, then the pets that belong to no collection
// in library order. With pets a, b, c and one collection holding b and x, the result is a submenu
// with b, a separator, a and c. A pet in two collections appears in both submenus.
std::vector<MenuItem> summon_menu(const settings::Settings& settings, const std::vector<library::PetView>& pets) {
    std::vector<MenuItem> collections;
    std::set<std::string, std::less<>> sorted;
    for (const settings::Collection& collection : settings.collections) {
        std::vector<MenuItem> items;
        for (const std::string& key : collection.pets) {
            // Keys are noted even when no such pet exists; that changes nothing, because the set
            // is only asked about pets in the library.
            sorted.insert(key);
            auto pet = std::find_if(pets.begin(), pets.end(), [&](const library::PetView& p) { return p.key == key; });
            if (pet != pets.end()) items.push_back(summon_item(*pet));
        }
        // A collection whose pets are all gone from the library gets no submenu, so no empty one
        // opens.
        if (!items.empty()) collections.push_back(submenu(collection.name, std::move(items)));
    }
    std::vector<MenuItem> loose;
    for (const library::PetView& pet : pets) {
        if (!sorted.contains(pet.key)) loose.push_back(summon_item(pet));
    }
    // Without pets no collection could get a submenu either, so this disabled row stands alone and
    // "Summon" is never empty.
    if (pets.empty()) loose.push_back(plain("none", "No pets yet", false));

    std::vector<MenuItem> out = std::move(collections);
    // The separator is added only between two filled parts, never at an edge.
    if (!out.empty() && !loose.empty()) out.push_back(separator());
    for (MenuItem& item : loose) out.push_back(std::move(item));
    return out;
}

std::vector<MenuItem> tray_menu_items(const TrayMenuInput& in) {
    const settings::Settings& s = in.settings;
    std::vector<MenuItem> menu;
    if (in.system_line) {
        // This id equals kSystemItemId in tray.h, under which the line's text is changed in place;
        // keep the two the same.
        menu.push_back(plain("app:system", *in.system_line));
        menu.push_back(separator());
    }
    menu.push_back(plain("app:open", "Open Purrlocke\u2026"));
    menu.push_back(submenu("Summon", summon_menu(s, in.pets)));
    menu.push_back(plain("app:dismiss-all", "Send all home", in.pets_out > 0));
    menu.push_back(separator());
    // The shortcut is shown only when it is switched on and has no error, so the menu does not
    // promise keys that do nothing. "Hide pets" follows the same rule.
    menu.push_back(plain("app:capture", "Quick capture\u2026", true,
                         s.capture_hotkey && !in.capture_hotkey_error ? kCaptureAccelerator : ""));
    for (MenuItem& item : focus_items(in)) menu.push_back(std::move(item));
    std::vector<MenuItem> timers;
    // The id carries the length in seconds: the 180 preset becomes "buddy:timer-180", labelled "3
    // minutes".
    for (const TimerPreset& preset : kTimerPresets) timers.push_back(plain(fmt::format("buddy:timer-{}", preset.secs), preset.label));
    menu.push_back(submenu("Start a timer", std::move(timers)));
    menu.push_back(water_menu(in));
    menu.push_back(plain("app:today", "New reminder\u2026"));
    menu.push_back(plain("app:new-note", "New note\u2026"));
    // Nothing waiting gives no row; one and several share an id and differ only in wording.
    if (in.buddy.waiting == 1) menu.push_back(plain("buddy:show", "Show what's waiting"));
    if (in.buddy.waiting > 1) menu.push_back(plain("buddy:show", fmt::format("Show {} things waiting", in.buddy.waiting)));
    menu.push_back(separator());
    menu.push_back(check("app:pause", "Pause wandering", in.paused));
    menu.push_back(check("app:hide", "Hide pets", in.hidden, s.hide_hotkey && !in.hide_hotkey_error ? kHideAccelerator : ""));
    menu.push_back(dnd_menu(in.buddy.dnd));
    menu.push_back(separator());
    menu.push_back(plain("app:get-pets", fmt::format("Get pets on {}\u2026", in.gallery_name)));
    menu.push_back(check("app:login", "Launch at login", s.launch_at_login));
    menu.push_back(separator());
    if (auto update = update::update_menu_item(in.update_version)) menu.push_back(std::move(*update));
    menu.push_back(plain("app:quit", "Quit Purrlocke"));
    return menu;
}

}  // namespace tray
