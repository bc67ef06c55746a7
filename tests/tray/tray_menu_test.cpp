/*
 * Checks the tray menu as plain data: the input is filled by hand, the menu is built from it and
 * the resulting items are compared, with no icon involved. describe() and lines() flatten a whole
 * menu to text, so order, nesting and ids are compared in one go. What that text leaves out, such
 * as accelerators and check marks, is read from single items looked up with find(). The last test
 * is about time rather than menus: it changes the time zone of the whole process and has to put
 * the old one back.
 */
#include "tray/tray_menu.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "buddy/clock.h"

namespace tray {
namespace {

using shell::MenuItem;
using Kind = MenuItem::Kind;

// Only the key and the display name are filled in; a test that depends on another field of the
// view has to set it itself.
library::PetView pet(const std::string& key, const std::string& name) {
    library::PetView v;
    v.key = key;
    v.display_name = name;
    return v;
}

// The name doubles as the id, so collections in one case need different names to have different
// ids. The order of the keys matters, because the expected submenus list pets in that order.
settings::Collection collection(const std::string& name, std::vector<std::string> keys) {
    settings::Collection c;
    c.id = name;
    c.name = name;
    c.pets = std::move(keys);
    return c;
}

// One line per entry: "text [id]" for items, "-" for separators, "name>" and
// its entries indented for submenus, "(off)" for disabled items.
void describe(const std::vector<MenuItem>& items, std::vector<std::string>& out, const std::string& indent = "") {
    // Depth first: a submenu's line is followed at once by its children, then by its next sibling,
    // so the output reads like the open menu.
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case Kind::Separator: out.push_back(indent + "-"); break;
            // A submenu's own id and enabled flag are not printed; a test that cares about them
            // has to read the item.
            case Kind::Submenu:
                out.push_back(indent + item.text + ">");
                describe(item.children, out, indent + "  ");
                break;
            // Plain and check items print alike. A check mark doesn't show in the text, so tests
            // look at kind and checked directly.
            default:
                out.push_back(indent + item.text + " [" + item.id + "]" + (item.enabled ? "" : " (off)"));
        }
    }
}

// describe() appends to the vector it is given, so each call here starts with an empty one.
std::vector<std::string> lines(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    describe(items, out);
    return out;
}

// Returns the first item whose text matches exactly, searching depth first through submenus, or
// null. The pointer leads into the given items, so it is good only while that menu lives and isn't
// changed.
const MenuItem* find(const std::vector<MenuItem>& items, const std::string& text) {
    for (const MenuItem& item : items) {
        if (item.text == text) return &item;
        if (const MenuItem* inner = find(item.children, text)) return inner;
    }
    return nullptr;
}

// Pets inside a collection keep the collection's order (Owl before Cat in "Home"), loose pets keep
// the library's. In the "Mixed" case l_ghost has no pet and is skipped, Dog goes under the
// submenu, and Cat and Owl follow the separator because no collection holds them. "Gone" would be
// left with no pets, so its submenu is dropped.
TEST(SummonMenu, FollowsTheCollectionsAndTheLibrary) {
    const std::vector<library::PetView> cat_dog_owl = {pet("l_cat", "Cat"), pet("l_dog", "Dog"), pet("l_owl", "Owl")};
    struct Case {
        const char* name;
        std::vector<settings::Collection> collections;
        std::vector<library::PetView> pets;
        std::vector<std::string> want;
    } cases[] = {
        {"empty library", {}, {}, {"No pets yet [none] (off)"}},
        {"no collections", {}, cat_dog_owl, {"Cat [summon:l_cat]", "Dog [summon:l_dog]", "Owl [summon:l_owl]"}},
        {"every pet in a collection: no separator",
         {collection("Home", {"l_owl", "l_cat"}), collection("Away", {"l_dog"})},
         cat_dog_owl,
         {"Home>", "  Owl [summon:l_owl]", "  Cat [summon:l_cat]", "Away>", "  Dog [summon:l_dog]"}},
        {"missing keys are left out, an empty collection adds nothing",
         {collection("Gone", {"l_ghost"}), collection("Mixed", {"l_ghost", "l_dog"})},
         cat_dog_owl,
         {"Mixed>", "  Dog [summon:l_dog]", "-", "Cat [summon:l_cat]", "Owl [summon:l_owl]"}},
        {"a pet in two collections is in both and not loose",
         {collection("A", {"l_cat"}), collection("B", {"l_cat", "l_dog"})},
         cat_dog_owl,
         {"A>", "  Cat [summon:l_cat]", "B>", "  Cat [summon:l_cat]", "  Dog [summon:l_dog]", "-", "Owl [summon:l_owl]"}},
        {"collections over an empty library", {collection("A", {"l_cat"})}, {}, {"No pets yet [none] (off)"}},
    };
    for (const Case& c : cases) {
        settings::Settings s;
        s.collections = c.collections;
        // The case name is added to the message because every case fails on this same line.
        EXPECT_EQ(lines(summon_menu(s, c.pets)), c.want) << c.name;
    }
}

// The smallest input that gives a full menu: one pet to summon, and one pet out so that "Send all
// home" is enabled. Tests change single fields from here.
TrayMenuInput base_input() {
    TrayMenuInput in;
    in.pets = {pet("l_cat", "Cat")};
    in.pets_out = 1;
    in.gallery_name = "Pet Park";
    return in;
}

TEST(TrayMenu, TheWholeMenuInOrder) {
    TrayMenuInput in = base_input();
    in.settings.water.unit = settings::WaterUnit::Liters;
    // The list is compared as a whole, so a new, moved or renamed row has to be entered here too.
    // The timer ids carry seconds: "10 minutes" is timer-600. Two rows share the id app:today, so
    // an id alone does not identify a row.
    const std::vector<std::string> want = {
        "Open Purrlocke\u2026 [app:open]",
        "Summon>",
        "  Cat [summon:l_cat]",
        "Send all home [app:dismiss-all]",
        "-",
        "Quick capture\u2026 [app:capture]",
        "Start focus (25 min) [buddy:focus-start]",
        "Start a timer>",
        "  1 minute [buddy:timer-60]",
        "  3 minutes [buddy:timer-180]",
        "  5 minutes [buddy:timer-300]",
        "  10 minutes [buddy:timer-600]",
        "  15 minutes [buddy:timer-900]",
        "  30 minutes [buddy:timer-1800]",
        "Water: 0 of 2 L>",
        "  Drank a glass (250 ml) [buddy:glass]",
        "  Drank a bottle (500 ml) [buddy:bottle]",
        "  -",
        "  Another amount\u2026 [app:today]",
        "New reminder\u2026 [app:today]",
        "New note\u2026 [app:new-note]",
        "-",
        "Pause wandering [app:pause]",
        "Hide pets [app:hide]",
        "Do Not Disturb>",
        "  For 1 hour [dnd:1h]",
        "  Until tomorrow [dnd:tomorrow]",
        "  Off [dnd:off]",
        "-",
        "Get pets on Pet Park\u2026 [app:get-pets]",
        "Launch at login [app:login]",
        "-",
        "Quit Purrlocke [app:quit]",
    };
    const auto menu = tray_menu_items(in);
    EXPECT_EQ(lines(menu), want);
    // Accelerators aren't part of the text compared above, so they are checked on the items
    // themselves.
    EXPECT_EQ(find(menu, "Quick capture\u2026")->accelerator, "Control+Alt+Shift+N");
    EXPECT_EQ(find(menu, "Hide pets")->accelerator, "Control+Alt+Shift+P");
    EXPECT_EQ(find(menu, "Hide pets")->kind, Kind::Check);
}

// Each case changes one part of the base input and looks only at the rows that depend on it, so a
// change elsewhere in the menu doesn't disturb it.
TEST(TrayMenu, RowsThatFollowTheState) {
    struct Case {
        const char* name;
        // Plain function pointers, so the lambdas in the table can't capture anything; all they
        // need comes in through the argument.
        void (*change)(TrayMenuInput&);
        void (*check)(const std::vector<MenuItem>&);
    } cases[] = {
        {"no pet out: send all home shown but off", [](TrayMenuInput& in) { in.pets_out = 0; },
         [](const std::vector<MenuItem>& m) { EXPECT_FALSE(find(m, "Send all home")->enabled); }},
        {"hotkey errors drop the accelerators",
         [](TrayMenuInput& in) {
             in.hide_hotkey_error = true;
             in.capture_hotkey_error = true;
         },
         [](const std::vector<MenuItem>& m) {
             EXPECT_EQ(find(m, "Hide pets")->accelerator, "");
             EXPECT_EQ(find(m, "Quick capture\u2026")->accelerator, "");
         }},
        {"hotkeys switched off drop the accelerators",
         [](TrayMenuInput& in) {
             in.settings.hide_hotkey = false;
             in.settings.capture_hotkey = false;
         },
         [](const std::vector<MenuItem>& m) {
             EXPECT_EQ(find(m, "Hide pets")->accelerator, "");
             EXPECT_EQ(find(m, "Quick capture\u2026")->accelerator, "");
         }},
        {"paused and hidden are checked",
         [](TrayMenuInput& in) {
             in.paused = true;
             in.hidden = true;
         },
         [](const std::vector<MenuItem>& m) {
             EXPECT_TRUE(find(m, "Pause wandering")->checked);
             EXPECT_TRUE(find(m, "Hide pets")->checked);
             EXPECT_TRUE(find(m, "Launch at login")->kind == Kind::Check && !find(m, "Launch at login")->checked);
         }},
        {"an update waits right above quit", [](TrayMenuInput& in) { in.update_version = "1.2.3"; },
         [](const std::vector<MenuItem>& m) {
             // The size is unsigned, so with fewer than two rows the subtraction below would wrap
             // to a huge index. The assertion leaves the lambda before that.
             ASSERT_GE(m.size(), 2u);
             EXPECT_EQ(m[m.size() - 2].text, "Restart to Update (1.2.3)");
             EXPECT_EQ(m[m.size() - 2].id, "app:update");
         }},
        {"no update: a separator above quit", [](TrayMenuInput&) {},
         [](const std::vector<MenuItem>& m) { EXPECT_EQ(m[m.size() - 2].kind, Kind::Separator); }},
        {"one delivery waiting", [](TrayMenuInput& in) { in.buddy.waiting = 1; },
         [](const std::vector<MenuItem>& m) { EXPECT_NE(find(m, "Show what's waiting"), nullptr); }},
        {"three deliveries waiting", [](TrayMenuInput& in) { in.buddy.waiting = 3; },
         [](const std::vector<MenuItem>& m) { EXPECT_EQ(find(m, "Show 3 things waiting")->id, "buddy:show"); }},
        {"nothing waiting", [](TrayMenuInput&) {},
         [](const std::vector<MenuItem>& m) {
             // The flattened lines contain the ids of nested items too, so this search covers the
             // submenus as well as the top level.
             for (const auto& line : lines(m)) EXPECT_EQ(line.find("buddy:show"), std::string::npos);
         }},
        {"the system line on top with its separator", [](TrayMenuInput& in) { in.system_line = "CPU 3%"; },
         [](const std::vector<MenuItem>& m) {
             EXPECT_EQ(m[0].id, "app:system");
             EXPECT_EQ(m[0].text, "CPU 3%");
             EXPECT_EQ(m[1].kind, Kind::Separator);
         }},
        {"water in glasses: the glass without an amount",
         [](TrayMenuInput& in) {
             // A glass is 250 ml, so 750 ml reads as 3 glasses, the 2 L goal as 8, and the 500 ml
             // bottle as 2.
             in.settings.water.unit = settings::WaterUnit::Glasses;
             in.buddy.water_ml = 750;
         },
         [](const std::vector<MenuItem>& m) {
             EXPECT_NE(find(m, "Water: 3 of 8 glasses"), nullptr);
             // find() compares the whole text, so this fails if the glass still carries "(250 ml)"
             // or any other amount.
             EXPECT_NE(find(m, "Drank a glass"), nullptr);
             EXPECT_NE(find(m, "Drank a bottle (2 glasses)"), nullptr);
         }},
        {"focus running", [](TrayMenuInput& in) { in.buddy.focus = BuddyTraySummary::Focus::Focus; },
         [](const std::vector<MenuItem>& m) {
             EXPECT_EQ(find(m, "Pause focus")->id, "buddy:focus-pause");
             EXPECT_EQ(find(m, "Stop focus")->id, "buddy:focus-stop");
         }},
        {"a break running", [](TrayMenuInput& in) { in.buddy.focus = BuddyTraySummary::Focus::Break; },
         [](const std::vector<MenuItem>& m) { EXPECT_EQ(find(m, "Back to focus")->id, "buddy:focus-start"); }},
        {"focus paused",
         [](TrayMenuInput& in) {
             // The phase is a break on purpose: being paused wins over the phase, so the row
             // offers to resume instead of "Back to focus".
             in.buddy.focus = BuddyTraySummary::Focus::Break;
             in.buddy.focus_paused = true;
         },
         [](const std::vector<MenuItem>& m) { EXPECT_EQ(find(m, "Resume focus")->id, "buddy:focus-resume"); }},
    };
    for (const Case& c : cases) {
        // The checks run inside lambdas, where a failure would report only its own line; the trace
        // adds which case was running.
        SCOPED_TRACE(c.name);
        TrayMenuInput in = base_input();
        c.change(in);
        // The menu is a temporary that lives until check() returns, so pointers from find() hold
        // throughout the check.
        c.check(tray_menu_items(in));
    }
}

// The submenu's title tells whether the mode is on, and the mark inside tells which mode it is;
// both have to agree with the state.
TEST(TrayMenu, DoNotDisturbShowsOneCheckedMode) {
    using Dnd = BuddyTraySummary::Dnd;
    struct Case {
        Dnd dnd;
        const char* title;
        const char* checked;
    } cases[] = {
        {Dnd::Off, "Do Not Disturb", "Off"},
        {Dnd::UntilTime, "Do Not Disturb (on)", "For 1 hour"},
        {Dnd::UntilTomorrow, "Do Not Disturb (on)", "Until tomorrow"},
    };
    for (const Case& c : cases) {
        TrayMenuInput in = base_input();
        in.buddy.dnd = c.dnd;
        const auto menu = tray_menu_items(in);
        // This points into the menu, which is why the menu is kept in a local for the whole
        // iteration.
        const MenuItem* sub = find(menu, c.title);
        ASSERT_NE(sub, nullptr) << c.title;
        // The text comparison below runs only for checked items, so with none checked it would
        // pass unnoticed. The count closes that gap and also catches a second mark.
        int checked = 0;
        for (const MenuItem& item : sub->children) {
            if (item.checked) {
                ++checked;
                EXPECT_EQ(item.text, c.checked);
            }
        }
        EXPECT_EQ(checked, 1) << c.title;
    }
}

// The buddy day starts at 04:00 local time; a Do Not Disturb set "until
// tomorrow" is recognised by that instant.
TEST(DndMode, TellsTomorrowFromAnHour) {
    // The day start depends on local time, so the zone is pinned to UTC to make the fixed
    // timestamps below hold on every machine.
    const char* old = std::getenv("TZ");
    // Copied before setenv(), which may invalidate the string that getenv() returned. Afterwards
    // the old pointer is only tested for null.
    std::string saved = old ? old : "";
    setenv("TZ", "UTC0", 1);
    // Makes the C library take up the changed TZ for local time conversions.
    tzset();
    const std::uint64_t at_2300 = 1767222000;  // 2025-12-31 23:00 UTC
    const std::uint64_t next_0400 = 1767240000;  // 2026-01-01 04:00 UTC
    // 23:00 to 04:00 is five hours, 18000 seconds, which is the difference between the two
    // constants.
    EXPECT_EQ(buddy::next_buddy_day_start(at_2300), next_0400);
    EXPECT_EQ(buddy::next_buddy_day_start(next_0400), next_0400 + 86400);  // 04:00 itself belongs to its day
    EXPECT_EQ(buddy::next_buddy_day_start(next_0400 - 1800), next_0400);  // 03:30
    EXPECT_EQ(dnd_mode(next_0400, at_2300), BuddyTraySummary::Dnd::UntilTomorrow);
    // One hour after 23:00 is midnight, which is not the 04:00 day start, so it counts as a plain
    // end time.
    EXPECT_EQ(dnd_mode(at_2300 + 3600, at_2300), BuddyTraySummary::Dnd::UntilTime);
    EXPECT_EQ(dnd_mode(at_2300 + 3600, at_2300 + 3600), BuddyTraySummary::Dnd::Off);  // the hour is over
    EXPECT_EQ(dnd_mode(0, at_2300), BuddyTraySummary::Dnd::Off);
    // An unset TZ and an empty one are different settings, so the variable is removed if it wasn't
    // there before. The checks above are EXPECTs, which don't return early, so this restoring is
    // reached even when one fails.
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
}  // namespace tray
