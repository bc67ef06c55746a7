#include "buddy/route.h"

#include <gtest/gtest.h>

#include "fake_host.h"
#include "persist/test_support.h"

namespace buddy {
namespace {

using testing::FakeHost;
using testing::pet;

const std::string kWave = R"({"type":"command","command":"wave"})";
const std::string kBell = R"({"type":"nudge","icon":"bell"})";
const std::string kNoNudge = R"({"type":"nudge","icon":null})";

Delivery reminder(std::uint32_t id, const char* text = "Stretch") {
    Delivery d;
    d.key = {"reminder", id};
    d.icon = NudgeIcon::Bell;
    d.title = "Reminder";
    d.text = text;
    return d;
}

struct Router {
    FakeHost host;
    DeliveryRouter router;
    std::vector<Delivery> waiting;
    Mono started = Mono{};  // long before the host's clock: past the start-up delay

    void pass(state::BuddyMailbox::Requests mail = {}, bool quiet = false, bool was_quiet = false) {
        RouteInput in;
        in.deliveries = &waiting;
        in.mail = std::move(mail);
        in.quiet = quiet;
        in.was_quiet = was_quiet;
        in.started = started;
        router.route(host, in);
    }
};

TEST(PickCardPet, NearestBottomLaneThenLabel) {
    using settings::Lane;
    EXPECT_FALSE(pick_card_pet({}, shell::Point{0, 0}));
    struct Case {
        std::vector<VisiblePet> pets;
        std::optional<shell::Point> cursor;
        const char* want;
    } cases[] = {
        {{pet("pet-b", 0), pet("pet-a", 500)}, shell::Point{50, 950}, "pet-b"},        // cursor inside b
        {{pet("pet-b", 0), pet("pet-a", 500)}, shell::Point{560, 800}, "pet-a"},       // above a
        {{pet("pet-b", 0), pet("pet-a", 200)}, shell::Point{150, 950}, "pet-a"},       // equal distance: label
        {{pet("pet-a", 0, Lane::Top), pet("pet-b", 900)}, shell::Point{0, 950}, "pet-b"},  // bottom lane first
        {{pet("pet-c", 0), pet("pet-b", 900)}, std::nullopt, "pet-b"},                 // no cursor: label decides
        {{pet("pet-z", 0, Lane::Top)}, shell::Point{5000, 0}, "pet-z"},
    };
    for (const Case& c : cases) EXPECT_EQ(pick_card_pet(c.pets, c.cursor), c.want);
}

TEST(Announcements, BodyForOneOrMany) {
    Delivery routine;
    routine.title = "Good morning!";
    routine.text = "Your morning routine:";
    routine.steps = {{"Water", true}, {"Stretch", false}, {"Plan", false}};
    EXPECT_EQ(announcement_for({routine}).body, "Your morning routine: Stretch · Plan");
    const Announcement three = announcement_for({reminder(1, "Call"), reminder(2), reminder(3)});
    EXPECT_EQ(three.title, "Reminder");
    EXPECT_EQ(three.body, "Call\n…and 2 more");
}

TEST(DeliveryRouting, NewDeliveryOpensTheCardAtTheNearestPetAndTimesOut) {
    Router r;
    r.host.pets = {pet("pet-1", 0), pet("pet-2", 800)};
    r.host.cursor_at = shell::Point{820, 950};
    r.pass();  // nothing waiting
    EXPECT_TRUE(r.host.log.empty());

    r.waiting = {reminder(1)};
    r.pass();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"card pet-2 reminder restart", "pet-2 " + kWave}));
    r.host.log.clear();
    r.host.advance(1);
    r.pass();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"follow card"}));

    r.host.log.clear();
    r.host.advance(120);
    r.pass();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"hide card", "pet-2 " + kBell}));
    r.host.log.clear();
    r.host.advance(5);
    r.pass();  // shown already: no new card, the nudge is not resent yet
    EXPECT_TRUE(r.host.log.empty());
    r.host.advance(20);
    r.pass();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"pet-2 " + kBell}));

    // Clicking the pet brings the card back without a wave.
    r.host.log.clear();
    state::BuddyMailbox::Requests click;
    click.target = "pet-2";
    r.pass(click);
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"card pet-2 reminder restart", "pet-2 " + kNoNudge}));
}

TEST(DeliveryRouting, AnsweredDeliveryMovesTheCardOnOrCloses) {
    Router r;
    r.host.pets = {pet("pet-1", 0)};
    r.waiting = {reminder(1), reminder(2)};
    r.pass();
    EXPECT_TRUE(r.host.saw("card pet-1 reminder restart"));
    EXPECT_EQ(r.host.card_view.delivery, (DeliveryKey{"reminder", 1}));
    r.host.log.clear();
    r.waiting = {reminder(2)};  // the first was answered
    r.pass();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"card pet-1 reminder restart"}));
    EXPECT_EQ(r.host.card_view.delivery, (DeliveryKey{"reminder", 2}));
    r.host.log.clear();
    r.waiting.clear();
    r.pass();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"hide card"}));
}

TEST(DeliveryRouting, ChangedTextRedrawsInPlace) {
    Router r;
    r.host.pets = {pet("pet-1", 0)};
    r.waiting = {reminder(1, "a")};
    r.pass();
    r.host.log.clear();
    r.waiting = {reminder(1, "b")};
    r.pass();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"card pet-1 reminder keep"}));
}

TEST(DeliveryRouting, NoPetMeansOneNotificationAndAMissedEntry) {
    Router r;
    r.waiting = {reminder(1, "Call"), reminder(2), reminder(3)};
    r.pass();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"notify Reminder | Call\n…and 2 more"}));
    EXPECT_EQ(r.router.missed(r.waiting).size(), 3u);
    r.host.log.clear();
    r.pass();
    EXPECT_TRUE(r.host.log.empty());
    // A delivery that stops waiting and comes back is new again.
    r.waiting = {reminder(2)};
    r.pass();
    r.waiting = {reminder(1, "Call"), reminder(2)};
    r.pass();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"notify Reminder | Call"}));
    // A failed notification is not tried again at later passes.
    Router failing;
    failing.host.notify_fails = true;
    failing.host.manager = false;
    failing.waiting = {reminder(5)};
    failing.pass();
    failing.pass();
    EXPECT_EQ(failing.host.log, (std::vector<std::string>{"notify Reminder | Stretch", "no manager"}));
}

Delivery timer(std::uint32_t id, const char* label = "Tea") {
    Delivery d;
    d.key = {"timer", id};
    d.icon = NudgeIcon::Bell;
    d.title = "Timer";
    d.text = label;
    return d;
}

// With no pet out, what falls due ends on the screen one way or another: a
// notification, else the manager on Today; and so does "Show what's waiting"
// after it. Quiet time posts nothing, but the tray's request still shows it.
TEST(DeliveryRouting, WithNoPetOutWhatFallsDueReachesTheScreen) {
    struct Case {
        const char* name;
        bool notify_fails, manager, quiet;
        std::vector<std::string> due;   // the effects of the pass it falls due in, after {} for the text
        std::vector<std::string> show;  // and of "Show what's waiting" after it
        bool missed, unposted;          // after both
    } cases[] = {
        {"a notification server", false, true, false, {"notify {}"}, {"notify {}"}, true, false},
        {"no server: the manager", true, true, false, {"notify {}", "today"}, {"notify {}", "today"}, false, false},
        {"no server, no manager", true, false, false, {"notify {}", "no manager"}, {"notify {}", "no manager"}, true, true},
        {"quiet time", false, true, true, {}, {"today"}, false, false},
        {"quiet time, no manager", false, false, true, {}, {"no manager"}, false, false},
    };
    const Delivery items[] = {reminder(1, "Call"), timer(2)};
    for (const Case& c : cases) {
        for (const Delivery& item : items) {
            SCOPED_TRACE(std::string(c.name) + ", " + item.key.kind);
            const std::string text = item.title + " | " + item.text;
            auto filled = [&](const std::vector<std::string>& lines) {
                std::vector<std::string> out;
                for (const std::string& l : lines) out.push_back(l == "notify {}" ? "notify " + text : l);
                return out;
            };
            Router r;
            r.host.notify_fails = c.notify_fails;
            r.host.manager = c.manager;
            r.pass({}, c.quiet, c.quiet);
            EXPECT_TRUE(r.host.log.empty());
            r.waiting = {item};
            r.pass({}, c.quiet, c.quiet);
            EXPECT_EQ(r.host.log, filled(c.due));
            // Told once: later passes leave it be.
            r.host.log.clear();
            r.pass({}, c.quiet, c.quiet);
            EXPECT_TRUE(r.host.log.empty());
            state::BuddyMailbox::Requests show;
            show.show = true;
            r.pass(show, c.quiet, c.quiet);
            EXPECT_EQ(r.host.log, filled(c.show));
            EXPECT_EQ(r.router.missed(r.waiting).size(), c.missed ? 1u : 0u);
            EXPECT_EQ(r.router.unposted(r.waiting).size(), c.unposted ? 1u : 0u);
        }
    }
}

TEST(DeliveryRouting, WhatTheManagerShowedStaysShownAndANewOneBringsItBack) {
    testing_support::LogCapture logs("purrlocke_lib::buddy::deliver");
    Router r;
    r.host.notify_fails = true;
    r.waiting = {timer(1)};
    r.pass();
    EXPECT_TRUE(logs.has("the manager opens on Today to show it (1 waiting)"));
    r.host.log.clear();
    // Something new: announced alone, and the manager comes up again.
    r.waiting.push_back(reminder(2, "Call"));
    r.pass();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"notify Reminder | Call", "today"}));
    EXPECT_TRUE(r.router.missed(r.waiting).empty());
    // A server that turns up later is not sent what the manager showed.
    r.host.notify_fails = false;
    r.host.log.clear();
    r.pass();
    EXPECT_TRUE(r.host.log.empty());
    // A pet that comes out does not wave it onto a card again.
    r.host.pets = {pet("pet-1", 0)};
    r.pass();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"pet-1 " + kBell}));
}

TEST(DeliveryRouting, WithoutAManagerOnlyDeliveriesWhoseNotificationWasPostedCountAsSeen) {
    Router r;
    r.host.notify_fails = true;
    r.host.manager = false;
    r.waiting = {reminder(1)};
    r.pass();
    // Still missed (not announced again), but nobody saw it.
    EXPECT_EQ(r.router.missed(r.waiting), (std::vector<DeliveryKey>{{"reminder", 1}}));
    EXPECT_EQ(r.router.unposted(r.waiting), (std::vector<DeliveryKey>{{"reminder", 1}}));
    // A later post that goes through covers only what it announced.
    r.host.notify_fails = false;
    r.waiting.push_back(reminder(2));
    r.pass();
    EXPECT_EQ(r.router.missed(r.waiting).size(), 2u);
    EXPECT_EQ(r.router.unposted(r.waiting), (std::vector<DeliveryKey>{{"reminder", 1}}));
    // Shown on a card: neither missed nor unposted.
    r.host.pets = {pet("pet-1", 0)};
    r.pass();
    EXPECT_EQ(r.router.unposted(r.waiting), (std::vector<DeliveryKey>{}));
    // Gone and back: new again, and a working post clears it.
    Router again;
    again.host.notify_fails = true;
    again.host.manager = false;
    again.waiting = {reminder(3)};
    again.pass();
    again.waiting.clear();
    again.pass();
    again.host.notify_fails = false;
    again.waiting = {reminder(3)};
    again.pass();
    EXPECT_EQ(again.router.missed(again.waiting).size(), 1u);
    EXPECT_TRUE(again.router.unposted(again.waiting).empty());
}

TEST(DeliveryRouting, ATimerNotificationIsSilentWhereTheProgramRingsItself) {
    Delivery timer;
    timer.key = {"timer", 7};
    timer.icon = NudgeIcon::Bell;
    timer.title = "Timer";
    timer.text = "Tea";
    struct Case {
        std::vector<Delivery> waiting;
        bool own_sound;
        const char* want;
    } cases[] = {
        {{timer}, true, "notify Timer | Tea (silent)"},
        {{timer}, false, "notify Timer | Tea"},
        {{reminder(1, "Call")}, true, "notify Reminder | Call"},
        {{reminder(1, "Call"), timer}, true, "notify Reminder | Call\n…and 1 more (silent)"},
    };
    for (const Case& c : cases) {
        FakeHost host;
        DeliveryRouter router;
        RouteInput in;
        in.deliveries = &c.waiting;
        in.own_timer_sound = c.own_sound;
        router.route(host, in);
        EXPECT_EQ(host.log, (std::vector<std::string>{c.want}));
    }
}

TEST(DeliveryRouting, AFailingNotificationServiceIsLoggedOncePerReason) {
    testing_support::LogCapture logs("purrlocke_lib::buddy::deliver");
    auto failures = [&] {
        int n = 0;
        for (const std::string& line : logs.lines())
            if (line.find("could not post a notification") != std::string::npos) ++n;
        return n;
    };
    Router r;
    r.host.notify_fails = true;
    r.host.manager = false;
    r.waiting = {reminder(1)};
    r.pass();
    r.waiting = {reminder(1), reminder(2)};
    r.pass();
    EXPECT_EQ(r.host.log.size(), 4u) << "each new delivery is still announced";
    EXPECT_EQ(failures(), 1);
    EXPECT_EQ(r.router.missed(r.waiting).size(), 2u) << "and kept as missed";
    // Once a post went through, a new failure is told again.
    r.host.notify_fails = false;
    r.waiting.push_back(reminder(3));
    r.pass();
    r.host.notify_fails = true;
    r.waiting.push_back(reminder(4));
    r.pass();
    EXPECT_EQ(failures(), 2);
}

TEST(DeliveryRouting, QuietTimeNudgesAndReturnsTheCardAfter) {
    Router r;
    r.host.pets = {pet("pet-1", 0), pet("pet-top", 500, settings::Lane::Top)};
    r.waiting = {reminder(1)};
    r.pass();
    r.host.log.clear();
    r.pass({}, true, false);  // do-not-disturb began
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"hide card", "pet-1 " + kBell}));
    r.host.log.clear();
    r.host.advance(30);
    r.pass({}, true, true);
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"pet-1 " + kBell}));
    // "Show what's waiting" still opens the card in quiet time.
    r.host.log.clear();
    state::BuddyMailbox::Requests show;
    show.show = true;
    r.pass(show, true, true);
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"card pet-1 reminder restart", "pet-1 " + kWave, "pet-1 " + kNoNudge}));
    r.host.hide_card();
    r.host.log.clear();
    // When the quiet time ends, the delivery taken off the card earlier... was shown again above.
    // A new one arriving in quiet time waits for the end of it.
    r.waiting.push_back(reminder(2));
    r.pass({}, true, true);
    EXPECT_FALSE(r.host.saw("card pet-1 reminder restart"));
    r.host.log.clear();
    r.pass({}, false, true);
    EXPECT_TRUE(r.host.saw("card pet-1 reminder restart"));
}

TEST(DeliveryRouting, TopLanePetNeverWearsTheNudge) {
    Router r;
    r.host.pets = {pet("pet-top", 0, settings::Lane::Top)};
    r.waiting = {reminder(1)};
    r.pass({}, true, false);
    EXPECT_TRUE(r.host.log.empty());
}

TEST(DeliveryRouting, HoverCardAndStartUpHoldBack) {
    Router r;
    r.host.pets = {pet("pet-1", 0)};
    r.host.card_view.owner = "pet-1";  // the hover card
    r.waiting = {reminder(1)};
    state::BuddyMailbox::Requests show;
    show.show = true;
    r.pass(show);
    EXPECT_TRUE(r.host.log.empty());
    state::BuddyMailbox::Requests click;
    click.target = "pet-1";
    r.pass(click);
    EXPECT_TRUE(r.host.saw("card pet-1 reminder restart"));

    Router early;
    early.started = early.host.mono_now - std::chrono::seconds(7);
    early.waiting = {reminder(1)};
    early.pass();
    EXPECT_TRUE(early.host.log.empty());
    early.host.advance(1);
    early.pass();
    EXPECT_EQ(early.host.log.size(), 1u);  // the notification
}

TEST(DeliveryRouting, WithoutACardWindowPetsWearTheNudgeAndClicksNotify) {
    Router r;
    r.host.card_window = false;
    r.host.pets = {pet("pet-1", 0)};
    r.waiting = {reminder(1, "Call")};
    r.pass();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"notify Reminder | Call", "pet-1 " + kBell}));
    r.host.log.clear();
    state::BuddyMailbox::Requests click;
    click.target = "pet-1";
    r.pass(click);
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"notify Reminder | Call"}));
}

}  // namespace
}  // namespace buddy
