// Care actions, the care book's publication, the hover card and the card's
// commands, through the command table as the pages call them.
#include <gtest/gtest.h>

#include "care/care.h"
#include "commands/command_table.h"
#include "cursor/watcher.h"
#include "commands/dispatcher.h"
#include "persist/store.h"
#include "windows/card.h"
#include "windows/pet.h"
#include "windows/pet_fixture.h"

namespace {

using windows::testing::add_library_pet;
using windows::testing::PetCommandFixture;

// A delivery object as the buddy hands it to the card.
json::Value water_delivery(const std::string& text) {
    // One short line with no steps or buttons is estimated at 108 px high, the height that tests
    // further down expect before any fitting.
    return {{"key", {{"kind", "water"}, {"id", nullptr}}}, {"icon", "drop"}, {"title", "Water"}, {"text", text},
            {"since", nullptr}, {"steps", json::Value::array()}, {"buttons", json::Value::array()}};
}

// Puts out two windows of the pet l_cat and one of l_dog. A window's label is "pet-" and its id,
// so 0000000a and 0000000b share one set of needs but have separate channels, which lets a test
// tell what goes to a pet from what goes to a window.
struct CareCommands : PetCommandFixture {
    std::uint32_t cat_channel = 0, cat2_channel = 0, dog_channel = 0;

    void SetUp() override {
        PetCommandFixture::SetUp();
        cat_channel = put_out("l_cat", "0000000a", 300);
        cat2_channel = put_out("l_cat", "0000000b", 600);
        dog_channel = put_out("l_dog", "0000000c", 900);
        // Drops what putting the pets out has recorded, so a test counts only the events it causes
        // itself.
        shell.clear_records();
    }

    // Writes straight into the care book without publishing or saving, so it adds no messages to
    // the counts that follow.
    void set_needs(const std::string& key, state::Needs n) { app->care.lock()->pets[key] = n; }
    // Returns a copy, and throws through at() if the pet has no entry yet.
    state::Needs needs_of(const std::string& key) { return app->care.lock()->pets.at(key); }

};

// --- care_action -------------------------------------------------------------------

TEST_F(CareCommands, FeedingPublishesToEveryWindowOfThePetThenReactsInTheFirst) {
    auto reply = call("manager", "care_action", {{"key", "l_cat"}, {"action", {{"type", "feed"}, {"food", "snack"}}}});
    ASSERT_TRUE(reply.ok) << reply.error;
    // Null means the pet accepted; a refusal is also ok but carries its text as the value.
    EXPECT_TRUE(reply.value.is_null());
    // A first action starts from the default needs.
    EXPECT_EQ(needs_of("l_cat"), (state::Needs{95, 85, 73, 1, false}));

    // Needs belong to the pet, so each of its windows gets them, while the eating reaction below
    // goes to the first window alone.
    ASSERT_EQ(messages(cat_channel, "needs").size(), 1u);
    ASSERT_EQ(messages(cat2_channel, "needs").size(), 1u);
    EXPECT_EQ(messages(cat2_channel, "needs")[0]["needs"]["food"], 95.0);
    EXPECT_TRUE(messages(dog_channel, "needs").empty());
    auto reactions = messages(cat_channel, "care");
    ASSERT_EQ(reactions.size(), 1u);
    EXPECT_EQ(json::write_compact(reactions[0]["event"]), R"({"kind":"eat","food":"snack"})");
    EXPECT_TRUE(messages(cat2_channel, "care").empty());

    // The payload is keyed by pet, not by window.
    auto changed = manager_events("care-changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].payload["l_cat"]["bond"], 1.0);

    // The book is written in the background; reading the file before the saver has finished could
    // find it absent or old.
    persist::wait_for_saver();
    auto saved = persist::read_regular_file(app->paths.care);
    ASSERT_TRUE(saved.ok());
    auto book = state::read_care_book(*saved);
    ASSERT_TRUE(book.ok());
    EXPECT_EQ(book->pets.at("l_cat"), needs_of("l_cat"));
    EXPECT_GT(book->saved_at, 0u);
}

TEST_F(CareCommands, RefusalsAreAnswersAndStillSave) {
    struct Case {
        const char* name;
        // Each start leaves one reason to refuse: the sleeping pet offered food is hungry at 20,
        // and the one asked to play has energy 90, so only sleep can explain those answers.
        state::Needs start;
        json::Value action;
        const char* answer;
    } cases[] = {
        {"full", {95, 50, 50, 0, false}, {{"type", "feed"}, {"food", "meal"}}, "Not hungry right now."},
        {"tired", {50, 14.99, 50, 0, false}, {{"type", "play"}}, "Too tired to play."},
        {"asleep_feed", {20, 50, 50, 0, true}, {{"type", "feed"}, {"food", "treat"}}, "Shh\u2026 it's asleep."},
        {"asleep_play", {20, 90, 50, 0, true}, {{"type", "play"}}, "Shh\u2026 it's asleep."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.clear_records();
        // Clearing the records empties the manager's events but not the channels, so reactions are
        // counted from here while events start again at none.
        const std::size_t reactions_before = messages(cat_channel, "care").size();
        set_needs("l_cat", c.start);
        auto reply = call("manager", "care_action", {{"key", "l_cat"}, {"action", c.action}});
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(reply.value, c.answer);
        EXPECT_EQ(needs_of("l_cat"), c.start);
        // A refusal changes no needs, yet the book is still published once.
        EXPECT_EQ(manager_events("care-changed").size(), 1u);
        auto reactions = messages(cat_channel, "care");
        ASSERT_EQ(reactions.size(), reactions_before + 1);
        EXPECT_EQ(reactions.back()["event"]["kind"], "refuse");
    }
}

TEST_F(CareCommands, CareActionErrors) {
    // Both the pet and the action are wrong here; the answer names the action, so that is checked
    // first.
    auto wave = call("manager", "care_action", {{"key", "l_nobody"}, {"action", {{"type", "wave"}}}});
    EXPECT_FALSE(wave.ok);
    EXPECT_EQ(wave.error, "not a care action");

    // In the library but without a window: being known is not enough to be cared for.
    add_library_pet(*app, "l_fox", "Fox");
    auto absent = call("manager", "care_action", {{"key", "l_fox"}, {"action", {{"type", "play"}}}});
    EXPECT_FALSE(absent.ok);
    EXPECT_EQ(absent.error, "That pet isn't on the desktop.");
    EXPECT_TRUE(manager_events("care-changed").empty());

    // A feed must name its food; without one the call fails instead of falling back to some
    // default.
    EXPECT_FALSE(call("manager", "care_action", {{"key", "l_cat"}, {"action", {{"type", "feed"}}}}).ok);
}

TEST_F(CareCommands, SleepAndWake) {
    set_needs("l_cat", {50, 49, 3, 0, false});
    ASSERT_TRUE(call("manager", "care_action", {{"key", "l_cat"}, {"action", {{"type", "sleep"}}}}).ok);
    EXPECT_TRUE(needs_of("l_cat").asleep);
    ASSERT_TRUE(call("manager", "care_action", {{"key", "l_cat"}, {"action", {{"type", "wake"}}}}).ok);
    // Waking at energy 49 costs 5 of the third value, and 3 - 5 stops at 0 instead of going
    // negative.
    EXPECT_EQ(needs_of("l_cat"), (state::Needs{50, 49, 0, 0, false}));
    EXPECT_TRUE(messages(cat_channel, "care").empty());  // no reaction: the needs tell the page
    EXPECT_EQ(messages(cat_channel, "needs").size(), 2u);
}

TEST_F(CareCommands, WithCareOffFeedingRefusesAndNothingIsSaved) {
    // Set directly, not through update_settings, so no publication of the change is mixed into the
    // counts.
    app->settings.lock()->care = false;
    set_needs("l_cat", {50, 50, 50, 0, false});
    auto reply = call("manager", "care_action", {{"key", "l_cat"}, {"action", {{"type", "feed"}, {"food", "snack"}}}});
    ASSERT_TRUE(reply.ok);
    // Food is only 50, so the answer comes from care being off and not from a full pet.
    EXPECT_EQ(reply.value, "Not hungry right now.");
    EXPECT_TRUE(manager_events("care-changed").empty());
    EXPECT_EQ(messages(cat_channel, "care").size(), 1u);
    ASSERT_TRUE(call("manager", "care_action", {{"key", "l_cat"}, {"action", {{"type", "sleep"}}}}).ok);
    // The sleep command is answered as ok but has no effect while care is off.
    EXPECT_FALSE(needs_of("l_cat").asleep);
}

// --- pet_care and save_care_book with care off ------------------------------------

TEST_F(CareCommands, PettingAndWakingFromThePetPage) {
    set_needs("l_cat", {50, 40, 97, 150, true});
    // The page sends no key: the pet is found from the label of the calling window.
    ASSERT_TRUE(call("pet-0000000a", "pet_care", {{"action", "petted"}}).ok);
    // Petting stops at 100, not 103 or so, and does not wake the pet.
    EXPECT_EQ(needs_of("l_cat"), (state::Needs{50, 40, 100, 150, true}));
    ASSERT_TRUE(call("pet-0000000a", "pet_care", {{"action", "wake"}}).ok);
    // Waking takes the third value from 100 to 95 and leaves bond alone.
    EXPECT_EQ(needs_of("l_cat"), (state::Needs{50, 40, 95, 150, false}));
    EXPECT_FALSE(call("pet-0000000a", "pet_care", {{"action", "tickle"}}).ok);

    // A pet without an entry starts from the defaults.
    ASSERT_TRUE(call("pet-0000000c", "pet_care", {{"action", "petted"}}).ok);
    // Petting leaves food and energy as they are, so 80 and 85 are the defaults; a snack in the
    // first test raises that 80 to 95.
    EXPECT_EQ(needs_of("l_dog"), (state::Needs{80, 85, 76, 1, false}));
}

TEST_F(CareCommands, TurningCareOffSendsNullNeedsButTheWholeBookToTheManager) {
    set_needs("l_cat", {50, 40, 60, 10, false});
    // An entry for a pet with no window, which shows below whether the manager gets the whole book
    // or just the pets that are out.
    set_needs("l_home", {70, 70, 70, 0, false});
    settings::Settings next = app->settings.copy();
    next.care = false;
    ASSERT_TRUE(call("manager", "update_settings", {{"settings", settings::settings_to_value(next)}}).ok);
    auto cat = messages(cat_channel, "needs");
    ASSERT_EQ(cat.size(), 1u);
    // Null, not an absent message, is how a page learns that there are no needs to show.
    EXPECT_TRUE(cat[0]["needs"].is_null());
    EXPECT_EQ(messages(cat2_channel, "needs").size(), 1u);
    auto changed = manager_events("care-changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(changed[0].payload.contains("l_home"));
}

// --- the hover card and the card commands ---------------------------------------------

struct HoverCard : CareCommands {
    // Stays 0 until init_card runs; a test that reads the card's messages has to call that first.
    std::uint32_t card_channel = 0;

    void SetUp() override {
        CareCommands::SetUp();
        set_needs("l_cat", {50, 40, 60, 10, false});
    }

    // Stands in for the card's page registering itself. Calling it before or after a hover decides
    // whether the show is sent at once or has to be kept for it. A failed ASSERT here leaves only
    // this helper, not the test that called it.
    void init_card() {
        card_channel = shell.open_channel("card");
        ASSERT_TRUE(call("card", "card_init", {{"channel", shell::MemoryShell::channel_arg(card_channel)}}).ok);
    }

    // The label of the pet window the card belongs to, or empty while the card is hidden.
    std::optional<std::string> owner() { return app->card_state.lock()->owner; }
};

TEST_F(HoverCard, HoverOpensTheCardBesideThePetAndTheKeptShowReachesALatePage) {
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    EXPECT_EQ(owner(), "pet-0000000a");
    ASSERT_TRUE(shell.has_window("card"));
    const auto created = shell.created_windows();
    EXPECT_EQ(created.back().label, "card");
    EXPECT_EQ(created.back().height, 272);
    // The card must not take the keyboard focus when it appears under a passing pointer.
    EXPECT_FALSE(created.back().focusable);
    EXPECT_EQ(messages(cat_channel, "attention").size(), 1u);

    // The page registers its channel after the show went out.
    init_card();
    auto texts = shell.channel_texts(card_channel);
    // The kept show comes first and an update follows it, so a late page ends up in the same state
    // as one that was there from the start.
    ASSERT_EQ(texts.size(), 2u);
    auto show = *json::read(texts[0]);
    std::vector<std::string> keys;
    for (auto& [k, v] : show.items()) keys.push_back(k);
    // A vector is compared, so the order of the fields is checked as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "pet", "instance", "needs", "care", "theme", "level", "tier"}));
    EXPECT_EQ(show["pet"]["key"], "l_cat");
    EXPECT_EQ(show["needs"]["energy"], 40.0);
    EXPECT_EQ(show["level"], 1);
    EXPECT_EQ(show["tier"], 0);
    EXPECT_EQ((*json::read(texts[1]))["type"], "update");
}

TEST_F(HoverCard, CareOffMakesASmallerCardWithoutNeedsAndQuestOffNoLevel) {
    {
        // The inner block ends the lock before the hover command below has to read the same
        // settings.
        auto s = app->settings.lock();
        s->care = false;
        s->quest = false;
    }
    init_card();
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    // Without needs the card is 158 high instead of 272, and the rectangle kept in the card state
    // has to agree with the window.
    EXPECT_EQ(shell.created_windows().back().height, 158);
    auto show = messages(card_channel, "show");
    ASSERT_EQ(show.size(), 1u);
    EXPECT_TRUE(show[0]["needs"].is_null());
    EXPECT_EQ(show[0]["care"], false);
    EXPECT_TRUE(show[0]["level"].is_null());
    EXPECT_EQ(app->card_state.lock()->rect.h, 158);
}

TEST_F(HoverCard, MovingToAnotherPetHandsAttentionOverAndOffFromAnotherPetDoesNothing) {
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    ASSERT_TRUE(call("pet-0000000c", "pet_hover", {{"on", true}}).ok);
    EXPECT_EQ(owner(), "pet-0000000c");
    auto cat = messages(cat_channel, "attention");
    // The first message gave the cat attention and the second takes it away when the dog becomes
    // the owner.
    ASSERT_EQ(cat.size(), 2u);
    EXPECT_EQ(cat[1]["on"], false);
    // A hover-off can arrive after another pet has taken the card; only the owner's own hover-off
    // may close it.
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", false}}).ok);
    EXPECT_EQ(owner(), "pet-0000000c");
    ASSERT_TRUE(call("pet-0000000c", "pet_hover", {{"on", false}}).ok);
    EXPECT_FALSE(owner().has_value());
    EXPECT_EQ(messages(dog_channel, "attention").back()["on"], false);
}

TEST_F(HoverCard, APetsMenuTakesTheHoverCardDownAndNoneOpensUntilTheMenuCloses) {
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    ASSERT_EQ(owner(), "pet-0000000a");
    // The card goes before any choice is made: its owner is already empty while the menu is still
    // open.
    ASSERT_TRUE(call("pet-0000000a", "pet_context_menu", json::Value::object()).ok);
    ASSERT_EQ(shell.menus().size(), 1u);
    EXPECT_FALSE(owner().has_value());
    EXPECT_EQ(messages(cat_channel, "attention").back()["on"], false);

    // A hover that arrives while the menu is up, from that pet or another, opens nothing.
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    // Calls turned down are still ok and no message goes back, so a page learns of it only when
    // the menu closes.
    ASSERT_TRUE(call("pet-0000000c", "pet_hover", {{"on", true}}).ok);
    EXPECT_FALSE(owner().has_value());

    // Closing the menu tells the pet it has no card, so its page asks again;
    // so does the other pet that asked meanwhile (its page waits for an
    // answer before it asks again), and only once.
    const std::size_t told = messages(cat_channel, "attention").size();
    ASSERT_TRUE(messages(dog_channel, "attention").empty());
    // An empty choice closes the menu without picking an item.
    ASSERT_TRUE(shell.choose_menu(std::nullopt));
    ASSERT_EQ(messages(cat_channel, "attention").size(), told + 1);
    EXPECT_EQ(messages(cat_channel, "attention").back()["on"], false);
    ASSERT_EQ(messages(dog_channel, "attention").size(), 1u);
    EXPECT_EQ(messages(dog_channel, "attention").back()["on"], false);
    // The second cat window shows the same pet but did not ask for a card, so it is told nothing:
    // waiting is kept by window, not by pet.
    EXPECT_TRUE(messages(cat2_channel, "attention").empty());
    ASSERT_TRUE(call("pet-0000000c", "pet_hover", {{"on", true}}).ok);
    EXPECT_EQ(owner(), "pet-0000000c");
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    EXPECT_EQ(owner(), "pet-0000000a");
    EXPECT_EQ(messages(dog_channel, "attention").size(), 3u);  // on, then handed over
}

TEST_F(HoverCard, APetTurnedDownWhileADeliveryShowsHearsSoOnceTheDeliveryGoes) {
    const json::Value delivery = water_delivery("Time for a glass");
    ASSERT_TRUE(windows::open_card_with_delivery(shell, "pet-0000000c", delivery, {"water", std::nullopt},
                                                 settings::Theme::Light, true));
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    EXPECT_EQ(owner(), "pet-0000000c");
    // The cat is neither shown a card nor told off yet; it waits for the delivery to go.
    EXPECT_TRUE(messages(cat_channel, "attention").empty());

    // A menu that opens and closes over the delivery leaves the pet waiting.
    ASSERT_TRUE(call("pet-0000000b", "pet_context_menu", json::Value::object()).ok);
    ASSERT_TRUE(shell.choose_menu(std::nullopt));
    // Closing a menu must not release the waiting pet while the delivery still holds the card, or
    // its page would ask again only to be turned down again.
    EXPECT_TRUE(messages(cat_channel, "attention").empty());

    // Hiding the card is what answers the waiting pet, with an "off" although it was never given
    // an "on".
    windows::hide_card(shell, *app);
    ASSERT_EQ(messages(cat_channel, "attention").size(), 1u);
    EXPECT_EQ(messages(cat_channel, "attention").back()["on"], false);
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    EXPECT_EQ(owner(), "pet-0000000a");
}

TEST_F(HoverCard, ADeliveryStaysUpThroughAPetsMenu) {
    const json::Value delivery = water_delivery("Time for a glass");
    ASSERT_TRUE(windows::open_card_with_delivery(shell, "pet-0000000a", delivery, {"water", std::nullopt},
                                                 settings::Theme::Light, true));
    ASSERT_TRUE(call("pet-0000000a", "pet_context_menu", json::Value::object()).ok);
    EXPECT_EQ(owner(), "pet-0000000a");
    // Counted with the menu open, so the check below sees only what closing it sends.
    const std::size_t told = messages(cat_channel, "attention").size();
    ASSERT_TRUE(shell.choose_menu(std::nullopt));
    // The pet still owns the card: it keeps its attention.
    EXPECT_EQ(messages(cat_channel, "attention").size(), told);
    EXPECT_EQ(owner(), "pet-0000000a");
}

TEST_F(HoverCard, ADeliveryIsNeverReplacedByTheHoverCard) {
    const json::Value delivery = water_delivery("Time for a glass");
    ASSERT_TRUE(windows::open_card_with_delivery(shell, "pet-0000000c", delivery, {"water", std::nullopt},
                                                 settings::Theme::Dark, true));
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    EXPECT_EQ(owner(), "pet-0000000c");
    // Registering late also works for a delivery: it was kept and arrives as one nudge.
    init_card();
    auto nudge = messages(card_channel, "nudge");
    ASSERT_EQ(nudge.size(), 1u);
    EXPECT_EQ(nudge[0]["theme"], "dark");
    EXPECT_EQ(app->card_state.lock()->rect.h, 108);

    // card_fit resizes a delivery card; within 1 px nothing moves.
    ASSERT_TRUE(call("card", "card_fit", {{"height", 200.2}}).ok);
    // Heights are rounded up to whole pixels, so 200.2 becomes 201, and the change from 108 sends
    // the nudge again.
    EXPECT_EQ(app->card_state.lock()->rect.h, 201);
    EXPECT_EQ(messages(card_channel, "nudge").size(), 2u);
    ASSERT_TRUE(call("card", "card_fit", {{"height", 200.5}}).ok);
    // 200.5 also rounds up to 201, which is the height the card already has.
    EXPECT_EQ(messages(card_channel, "nudge").size(), 2u);

    // The same delivery shown again without restart keeps the fitted height.
    ASSERT_TRUE(windows::open_card_with_delivery(shell, "pet-0000000c", delivery, {"water", 5},
                                                 settings::Theme::Dark, false));
    // Water keys are matched by kind alone, so id 5 and no id are the same delivery. Had they
    // counted as different, the height would have gone back to the estimate of 108.
    EXPECT_EQ(app->card_state.lock()->rect.h, 201);
}

TEST_F(HoverCard, CardButtonsActOnTheCardsPet) {
    init_card();
    // Hidden card: nothing happens.
    ASSERT_TRUE(call("card", "card_action", {{"action", {{"type", "play"}}}}).ok);
    // With no owner there is no pet to act on; the call is still answered as ok.
    EXPECT_EQ(needs_of("l_cat"), (state::Needs{50, 40, 60, 10, false}));

    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    // The pet falls asleep behind the open card, so the feed is judged by the care book and not by
    // the needs the card was shown.
    set_needs("l_cat", {50, 40, 60, 10, true});
    ASSERT_TRUE(call("card", "card_action", {{"action", {{"type", "feed"}, {"food", "treat"}}}}).ok);
    auto notice = messages(card_channel, "notice");
    ASSERT_EQ(notice.size(), 1u);
    // The refusal reaches the card as a notice of its own, besides anything the pet does.
    EXPECT_EQ(notice[0]["text"], "Shh\u2026 it's asleep.");
    EXPECT_EQ(needs_of("l_cat").food, 50);

    // Stay flips twice back to where it was, telling the pet and the manager.
    for (bool want : {true, false}) {
        ASSERT_TRUE(call("card", "card_action", {{"action", {{"type", "stay"}}}}).ok);
        EXPECT_EQ(entry("pet-0000000a")->instance.stay, want);
        EXPECT_EQ(messages(cat_channel, "stay").back()["stay"], want);
    }
    // One event for each flip; the refused feed before them adds none.
    EXPECT_EQ(manager_events("instances-changed").size(), 2u);

    ASSERT_TRUE(call("card", "card_action", {{"action", {{"type", "wave"}}}}).ok);
    // care_action rejects "wave", but from the card it is passed on to the pet's page as a
    // command.
    EXPECT_EQ(messages(cat_channel, "command").back()["command"], "wave");

    ASSERT_TRUE(call("card", "card_action", {{"action", {{"type", "home"}}}}).ok);
    EXPECT_FALSE(owner().has_value());
    EXPECT_FALSE(entry("pet-0000000a").has_value());
    // Going home removes only the window that owns the card; the same pet's other window stays.
    EXPECT_TRUE(entry("pet-0000000b").has_value());
}

// An id read from instances.json may itself begin with "pet-": the card of
// its window is its own, not that of the pet whose id follows, and the
// card's buttons act on it.
TEST_F(HoverCard, APetWhoseIdBeginsWithPetHasACardOfItsOwn) {
    // The label becomes "pet-pet-0000000a" while the id equals the first cat window's label, so
    // taking one for the other would pick the cat.
    const std::uint32_t twin = put_out("l_dog", "pet-0000000a", 1200);
    init_card();
    ASSERT_TRUE(call("pet-pet-0000000a", "pet_hover", {{"on", true}}).ok);
    EXPECT_EQ(owner(), "pet-pet-0000000a");
    EXPECT_EQ(messages(twin, "attention").size(), 1u);
    EXPECT_TRUE(messages(cat_channel, "attention").empty());
    ASSERT_TRUE(call("card", "card_action", {{"action", {{"type", "stay"}}}}).ok);
    EXPECT_TRUE(entry("pet-pet-0000000a")->instance.stay);
    // Finding this flag set would mean the card's button had reached the cat through the
    // look-alike id.
    EXPECT_FALSE(entry("pet-0000000a")->instance.stay);
}

TEST_F(HoverCard, ARefreshForAPetThatIsGoneHidesTheCard) {
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    // Removes the entry behind the card's back, so the refresh is the first to find its owner
    // missing.
    app->instances.lock()->erase("pet-0000000a");
    windows::refresh_card_needs(shell);
    EXPECT_FALSE(owner().has_value());
}

TEST_F(CareCommands, NudgeTargetsTheCallingPet) {
    ASSERT_TRUE(call("pet-0000000a", "pet_nudge").ok);
    ASSERT_TRUE(call("pet-0000000c", "pet_nudge").ok);
    std::lock_guard lock(app->buddy_mailbox.mutex);
    // The mailbox holds a single target, so the later nudge replaces the first.
    EXPECT_EQ(app->buddy_mailbox.requests.target, "pet-0000000c");
    EXPECT_TRUE(app->buddy_mailbox.requests.signal);
}

}  // namespace

namespace {

// --- the care thread's pass --------------------------------------------------------

TEST_F(CareCommands, APassAgesEveryPetAndPublishesTheWholeBook) {
    // Has an entry but no window, so it ages as a resting pet, next to the ones that are out.
    set_needs("l_home", {50, 50, 50, 0, true});
    care::run_care_pass(shell, {3600, 0});
    // Pets out are active for the hour, the one at home rests and wakes.
    EXPECT_EQ(needs_of("l_cat"), (state::Needs{68, 75, 61, 0, false}));
    // Food drops by 3 where an active pet loses 12 (80 to 68), and an hour asleep adds 25 energy.
    EXPECT_EQ(needs_of("l_home"), (state::Needs{47, 75, 48, 0, false}));
    // The cat has two windows but ages once: its food is 68, not 56, and each window gets one
    // message.
    EXPECT_EQ(messages(cat_channel, "needs").size(), 1u);
    EXPECT_EQ(messages(cat2_channel, "needs").size(), 1u);
    EXPECT_EQ(messages(dog_channel, "needs").size(), 1u);
    auto changed = manager_events("care-changed");
    ASSERT_EQ(changed.size(), 1u);
    // The cat and the dog had no entries before the pass; it creates them, and l_home makes three.
    EXPECT_EQ(changed[0].payload.size(), 3u);
}

TEST_F(CareCommands, APassWithCareOffChangesAndSendsNothing) {
    app->settings.lock()->care = false;
    set_needs("l_cat", {50, 50, 50, 0, false});
    care::run_care_pass(shell, {3600, 0});
    EXPECT_EQ(needs_of("l_cat"), (state::Needs{50, 50, 50, 0, false}));
    EXPECT_TRUE(manager_events("care-changed").empty());
    EXPECT_TRUE(messages(cat_channel, "needs").empty());
}

// --- the cursor watcher's part -------------------------------------------------------

TEST_F(HoverCard, TheWatcherHidesTheHoverCardOnce400msOutside) {
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    const state::CardRect card = app->card_state.lock()->rect;
    cursor::Clock::time_point now{};
    cursor::WatcherHooks hooks;
    // The clock is the local variable, captured by reference, so adding to it moves time for the
    // watcher without any waiting.
    hooks.now = [&] { return now; };
    hooks.hide_card = [&] { windows::hide_card(shell, *app); };

    // 14 px past the card's right edge still counts as inside.
    EXPECT_TRUE(cursor::hover_card_step(*app, shell::Point{card.x + card.w + 14, card.y + 5}, hooks));
    // The time of leaving is recorded only once the pointer is beyond the 14 px margin.
    EXPECT_FALSE(app->card_state.lock()->left_at.has_value());

    const shell::Point outside{card.x + card.w + 15, card.y + 5};
    // The first step outside starts the count. True means that the hover card is still up and has
    // to be watched further.
    EXPECT_TRUE(cursor::hover_card_step(*app, outside, hooks));
    now += std::chrono::milliseconds(399);
    EXPECT_TRUE(cursor::hover_card_step(*app, outside, hooks));
    // Coming back clears the time.
    EXPECT_TRUE(cursor::hover_card_step(*app, shell::Point{card.x + 5, card.y + 5}, hooks));
    // Counts from zero again. Had the earlier 399 ms been kept, the step after the next 399 would
    // already hide the card.
    EXPECT_TRUE(cursor::hover_card_step(*app, outside, hooks));
    now += std::chrono::milliseconds(399);
    EXPECT_TRUE(cursor::hover_card_step(*app, outside, hooks));
    now += std::chrono::milliseconds(1);
    // 399 + 1 reaches the limit of 400 exactly, which is enough to hide the card and to return
    // false.
    EXPECT_FALSE(cursor::hover_card_step(*app, outside, hooks));
    EXPECT_FALSE(owner().has_value());
}

TEST_F(HoverCard, TheWatcherLeavesADeliveryAlone) {
    ASSERT_TRUE(windows::open_card_with_delivery(shell, "pet-0000000a", json::Value::object(), {"water", std::nullopt},
                                                 settings::Theme::System, true));
    cursor::WatcherHooks hooks;
    int hidden = 0;
    // Only counts calls, so a wrong hide shows up here even if the card state were left unchanged.
    hooks.hide_card = [&] { ++hidden; };
    // False is also the answer when there is no hover card to watch, however far away the pointer
    // is.
    EXPECT_FALSE(cursor::hover_card_step(*app, shell::Point{-5000, -5000}, hooks));
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(owner(), "pet-0000000a");
}

TEST_F(HoverCard, ADeliveryCardFollowsItsPetOnce2pxAwayOrAnyChangeOfHeight) {
    init_card();
    ASSERT_TRUE(windows::open_card_with_delivery(shell, "pet-0000000a", water_delivery("Drink"), {"water", std::nullopt},
                                                 settings::Theme::System, true));
    // Changes the stored frame only. Its lock ends with the lambda, so follow_card_pet can then
    // read the table.
    auto move_pet = [&](double dx, double dh) {
        auto table = app->instances.lock();
        auto& frame = table->at("pet-0000000a").frame;
        frame.x += dx;
        frame.h += dh;
    };
    move_pet(1.5, 0);
    windows::follow_card_pet(shell);
    // Still the one nudge from opening: 1.5 px is under the limit of 2.
    EXPECT_EQ(messages(card_channel, "nudge").size(), 1u);
    move_pet(0, 0.5);
    windows::follow_card_pet(shell);
    // Half a pixel of height is enough, since the card's place is measured from the pet's top and
    // bottom edges.
    EXPECT_EQ(messages(card_channel, "nudge").size(), 2u);
    move_pet(2, 0);
    windows::follow_card_pet(shell);
    auto nudges = messages(card_channel, "nudge");
    ASSERT_EQ(nudges.size(), 3u);
    const state::CardRect rect = app->card_state.lock()->rect;
    // The moves add up to 3.5, which puts the pet's middle at 351.5 and the card at 233.5, rounded
    // to 234. The tail of 117.5 rounds to 118, the same as 300 + 4 gives: 352 - 234.
    EXPECT_EQ(nudges.back()["tailX"], windows::card_tail_x(300 + 4, 96, rect.x, rect.w));
}

// At a larger desktop text size the card's page lays out the same page
// pixels, each covering more of the screen: its window grows with them, the
// height the page measures becomes the window's at that size, and the tail
// the card is told of, in the page's pixels, still lands on the pet.
TEST_F(HoverCard, AtALargerTextSizeTheCardGrowsAndPointsAtItsPetInThePagesPixels) {
    shell.set_text_scale(1.5);
    init_card();
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    // 236 x 1.5 is 354, and the height below is 272 x 1.5 = 408.
    EXPECT_EQ(shell.created_windows().back().width, 354);
    EXPECT_EQ(shell.created_windows().back().height, 408);
    EXPECT_EQ(app->card_state.lock()->rect.w, 354);
    EXPECT_EQ(app->card_state.lock()->rect.h, 408);
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", false}}).ok);

    ASSERT_TRUE(windows::open_card_with_delivery(shell, "pet-0000000a", water_delivery("Drink"), {"water", std::nullopt},
                                                 settings::Theme::System, true));
    EXPECT_EQ(app->card_state.lock()->rect.h, 162);  // the estimate of 108 page pixels
    ASSERT_TRUE(call("card", "card_fit", {{"height", 148}}).ok);
    const state::CardRect rect = app->card_state.lock()->rect;
    EXPECT_EQ(rect.w, 354);
    // The page reports 148 of its own pixels, which the window needs 148 x 1.5 = 222 layout pixels
    // to hold.
    EXPECT_EQ(rect.h, 222);
    const shell::Rect pet = app->instances.lock()->at("pet-0000000a").frame;
    auto nudges = messages(card_channel, "nudge");
    ASSERT_FALSE(nudges.empty());
    const double tail = nudges.back()["tailX"].get<double>();
    EXPECT_LE(tail, windows::kCardWidth - windows::kTailMargin);
    // Multiplying by 1.5 turns the tail back into layout pixels. It is a whole number of page
    // pixels, so rounding can move it by half of one, 0.75 here, which the tolerance of 1 covers.
    EXPECT_NEAR(rect.x + tail * 1.5, pet.x + pet.w / 2, 1);
}

TEST_F(HoverCard, ANewDeliveryAtTheSamePetKeepsItsShowingButNotItsHeight) {
    ASSERT_TRUE(windows::open_card_with_delivery(shell, "pet-0000000a", water_delivery("Drink"), {"water", std::nullopt},
                                                 settings::Theme::System, true));
    const auto shown_at = app->card_state.lock()->shown_at;
    // A fitted height unlike the estimate, so the next check can tell whether it was kept or
    // dropped.
    ASSERT_TRUE(call("card", "card_fit", {{"height", 300}}).ok);
    EXPECT_EQ(app->card_state.lock()->rect.h, 300);
    ASSERT_TRUE(windows::open_card_with_delivery(shell, "pet-0000000a", water_delivery("Stretch"), {"break", std::nullopt},
                                                 settings::Theme::System, false));
    // The kind differs from water, so this is another delivery, and the height fitted to the old
    // text gives way to a new estimate.
    EXPECT_EQ(app->card_state.lock()->rect.h, 108);
    EXPECT_EQ(app->card_state.lock()->shown_at, shown_at);
    // A restart begins a new showing.
    ASSERT_TRUE(windows::open_card_with_delivery(shell, "pet-0000000a", water_delivery("Stretch"), {"break", std::nullopt},
                                                 settings::Theme::System, true));
    EXPECT_NE(app->card_state.lock()->shown_at, shown_at);
}

}  // namespace

namespace {

TEST_F(HoverCard, TheCardShowsTheHerosLevelAndTier) {
    // Heroes are kept by pet key, so each window of the cat would show this level.
    app->game.lock()->state.heroes["l_cat"] = state::Hero{.level = 7, .tier = 2};
    init_card();
    ASSERT_TRUE(call("pet-0000000a", "pet_hover", {{"on", true}}).ok);
    ASSERT_TRUE(call("pet-0000000c", "pet_hover", {{"on", true}}).ok);
    auto shows = messages(card_channel, "show");
    // Registering first means each hover sends its own show; a page that came late would get only
    // the kept one.
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0]["level"], 7);
    EXPECT_EQ(shows[0]["tier"], 2);
    // A pet without a hero is a new one.
    EXPECT_EQ(shows[1]["level"], 1);
    EXPECT_EQ(shows[1]["tier"], 0);
}

}  // namespace
