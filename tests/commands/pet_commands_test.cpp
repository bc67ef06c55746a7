/*
 * Sends the pet page's commands through the shell, as a page would, and checks both the replies
 * and what the commands leave behind. Each fixture test starts with one pet window on a cleared
 * record. After a call it looks at the app's entry for the window, at the window as the shell
 * holds it, at the recorded window operations and at the events sent to the manager. The entry and
 * the shell's window can differ on purpose, for instance in rounding. The helpers bound_frame,
 * log_text and read_walk_leg are also tested directly.
 */
#include "commands/pet/pet_commands.h"

#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "base/log.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "commands/pet/walk.h"
#include "persist/store.h"
#include "state/broadcast.h"
#include "windows/pet.h"
#include "windows/pet_fixture.h"

namespace commands::pet {
namespace {

using windows::testing::PetCommandFixture;

// This is "pet-" followed by the instance id given in SetUp. The two have to change together, or
// the calls and lookups name a window that does not exist.
constexpr const char* kPet = "pet-0000abcd";

struct PetCommands : PetCommandFixture {
    void SetUp() override {
        PetCommandFixture::SetUp();
        state::Instance i;
        i.id = "0000abcd";
        i.pet_key = "l_cat";
        i.x = 300;
        i.y = 400;
        ASSERT_TRUE(windows::create_pet_window(shell, i).ok());
        // Drops whatever creating the window recorded, so that tests which count operations and
        // events see just what their own commands did.
        shell.clear_records();
    }

    // Waits for the reply, so a test can check the effects on its next line. The test of command
    // order uses shell.call instead, to have several calls open at once.
    shell::Reply call(const std::string& command, json::Value args = json::Value::object(),
                      const std::string& window = kPet) {
        return shell.call_and_wait(window, command, std::move(args));
    }

    json::Value channel_arg(std::uint32_t id) { return json::Value{{"channel", shell::MemoryShell::channel_arg(id)}}; }
};

// --- pet_init ------------------------------------------------------------------------

TEST_F(PetCommands, InitAnswersWhatThePageStartsWith) {
    app->paused = true;
    app->full_screen = true;  // hides the pets although the user did not
    app->energy_saver = true;
    auto channel = shell.open_channel(kPet);
    auto reply = call("pet_init", channel_arg(channel));
    ASSERT_TRUE(reply.ok) << reply.error;
    const json::Value& r = reply.value;

    std::vector<std::string> keys;
    for (auto& [k, v] : r.items()) keys.push_back(k);
    // The keys are compared as a list, so their order counts too. A new field in the reply has to
    // be added here at its place.
    EXPECT_EQ(keys, (std::vector<std::string>{"pet", "instance", "settings", "displays", "x", "y", "paused", "hidden",
                                              "pen", "needs", "hat", "quiet", "saver", "mover"}));
    EXPECT_EQ(r["pet"]["key"], "l_cat");
    EXPECT_EQ(r["pet"]["displayName"], "Cat");
    EXPECT_EQ(r["instance"]["id"], "0000abcd");
    EXPECT_EQ(r["instance"]["lane"], "bottom");
    EXPECT_EQ(r["x"], 300.0);
    EXPECT_EQ(r["y"], 400.0);
    EXPECT_EQ(r["displays"].size(), 1u);
    EXPECT_EQ(r["displays"][0]["wh"], 1040.0);
    EXPECT_EQ(r["settings"]["gravity"], true);
    EXPECT_EQ(r["paused"], true);
    EXPECT_EQ(r["hidden"], true);
    EXPECT_TRUE(r["pen"].is_null());
    // The care book starts empty, so these are the starting values of the entry that pet_init
    // makes.
    EXPECT_EQ(r["needs"]["food"], 80.0);
    EXPECT_EQ(r["needs"]["energy"], 85.0);
    EXPECT_TRUE(r["hat"].is_null());
    EXPECT_EQ(r["quiet"], false);
    EXPECT_EQ(r["saver"], true);
    EXPECT_EQ(r["mover"], false);
    // The pet got a care entry of its own.
    EXPECT_EQ(app->care.lock()->pets.count("l_cat"), 1u);
}

TEST_F(PetCommands, InitWithCareOffAnswersNoNeeds) {
    // The lock lasts for this statement only. Holding it in a variable across the call would keep
    // the settings locked while pet_init needs to read them.
    app->settings.lock()->care = false;
    auto reply = call("pet_init", channel_arg(shell.open_channel(kPet)));
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_TRUE(reply.value["needs"].is_null());
    EXPECT_TRUE(app->care.lock()->pets.empty());
    EXPECT_TRUE(manager_events("care-changed").empty());
}

// A pet out for the first time with care on: the manager hears of its needs
// as its page starts, not a care pass (up to 15 s) later, and care.json
// holds them.
TEST_F(PetCommands, InitOfAPetNeverCaredForPublishesItsNewNeeds) {
    // A second pet with values of its own tells a push of the whole book from a push of the new
    // entry, and shows that an entry already there is not reset to the starting values.
    app->care.lock()->pets["l_dog"] = state::Needs{20, 30, 40, 5, false};
    auto reply = call("pet_init", channel_arg(shell.open_channel(kPet)));
    ASSERT_TRUE(reply.ok) << reply.error;
    auto changed = manager_events("care-changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(json::write_compact(changed[0].payload["l_cat"]), json::write_compact(reply.value["needs"]));
    EXPECT_EQ(changed[0].payload["l_cat"]["food"], 80.0);
    EXPECT_EQ(changed[0].payload["l_dog"]["food"], 20.0);  // the whole book, as every care push
    // The reply does not wait for the save. Reading care.json straight away could find no file, or
    // an older one.
    persist::wait_for_saver();
    auto saved = persist::read_regular_file(app->paths.care);
    ASSERT_TRUE(saved.ok());
    auto book = state::read_care_book(*saved);
    ASSERT_TRUE(book.ok());
    EXPECT_EQ(book->pets.count("l_cat"), 1u);

    // A page that starts again finds the entry: nothing new to tell.
    ASSERT_TRUE(call("pet_init", channel_arg(shell.open_channel(kPet))).ok);
    EXPECT_EQ(manager_events("care-changed").size(), 1u);
}

TEST_F(PetCommands, ASecondInitReplacesTheChannelAndAnswersAgain) {
    auto first = shell.open_channel(kPet);
    auto second = shell.open_channel(kPet);
    ASSERT_TRUE(call("pet_init", channel_arg(first)).ok);
    // Set by hand to stand for what the first page left behind: the second init has to clear near
    // and leave ready alone.
    app->instances.lock()->at(kPet).ready = true;
    app->instances.lock()->at(kPet).near = true;
    auto again = call("pet_init", channel_arg(second));
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.value["instance"]["id"], "0000abcd");

    state::broadcast_pet_message(*app, protocol::msg::Paused{true});
    // The first channel is still open but no longer belongs to the pet, so the broadcast must
    // reach the second one alone.
    EXPECT_TRUE(shell.channel_texts(first).empty());
    EXPECT_EQ(shell.channel_texts(second), (std::vector<std::string>{R"({"type":"paused","paused":true})"}));
    auto e = entry(kPet);
    EXPECT_TRUE(e->ready);  // stays as it was
    EXPECT_FALSE(e->near);
}

// A page that starts again in a window its earlier page placed and sized
// (cell plus the overlay band above it) gets the cell's top-left, where it
// stood, not the window's top.
TEST_F(PetCommands, InitInAWindowItsPageAlreadySizedAnswersTheCellsTopLeft) {
    app->instances.lock()->at(kPet).instance.scale = 0.5;  // a cell of 96 x 104
    // Of the height of 139, the cell takes 104 and the band above it 35, so the cell's top is at
    // 943 + 35 = 978. The width is the cell's own, which leaves x at 150.
    ASSERT_TRUE(call("pet_set_frame", {{"x", 150}, {"y", 943}, {"w", 96}, {"h", 139}}).ok);
    auto reply = call("pet_init", channel_arg(shell.open_channel(kPet)));
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value["x"], 150.0);
    EXPECT_EQ(reply.value["y"], 978.0);

    // A window still at its first size (no band yet) answers its own top.
    ASSERT_TRUE(call("pet_set_frame", {{"x", 150}, {"y", 900}, {"w", 96}, {"h", 104}}).ok);
    reply = call("pet_init", channel_arg(shell.open_channel(kPet)));
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value["y"], 900.0);
}

TEST_F(PetCommands, InitFromAWindowNotInTheTableFails) {
    // Made straight through the shell and not by create_pet_window, so the window exists while the
    // app has no entry for it. The error then names the window's label; a pet missing from the
    // library is named by its key instead.
    shell::WindowOptions o;
    o.label = "pet-99999999";
    ASSERT_TRUE(shell.create_window(o).ok());
    auto reply = call("pet_init", channel_arg(shell.open_channel("pet-99999999")), "pet-99999999");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "pet not found: pet-99999999");
}

TEST_F(PetCommands, InitForAPetGoneFromTheLibraryClosesItsWindow) {
    // The instance outlives its pet here. The failing init has to clean up as well: it removes the
    // entry, closes the window and tells the manager.
    library::forget_pet(*app->library.lock(), "l_cat");
    auto channel = shell.open_channel(kPet);
    auto reply = call("pet_init", channel_arg(channel));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "pet not found: l_cat");
    EXPECT_FALSE(entry(kPet));
    EXPECT_FALSE(shell.has_window(kPet));
    auto changed = manager_events("instances-changed");
    ASSERT_EQ(changed.size(), 1u);
    // This was the only instance, so the list that is pushed is empty.
    EXPECT_TRUE(changed[0].payload.empty());
}

// --- frames, scale and position ---------------------------------------------------

TEST_F(PetCommands, FrameValuesAreBoundedBeforeTheyReachTheWindow) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        double x, y;
        std::optional<double> w, h;
        FrameRequest bounded;
        std::optional<double> scale;
    };
    // Finite values are clamped, positions to -32768..32767 and sizes to 1..32767. A position that
    // is nan or infinite becomes 0, while such a size is dropped, as if the page had not sent it.
    // So {nan, inf, 0, 1e6} comes out as {0, 0, 1, 32767}, and a height of inf as no height. An
    // infinite scale is dropped too, but a scale of 9 becomes 1.5.
    const Case cases[] = {
        {10.5, -3, 96, 104, {10.5, -3, 96, 104}},
        {1e9, -1e9, std::nullopt, std::nullopt, {32767, -32768, std::nullopt, std::nullopt}},
        {nan, inf, 0, 1e6, {0, 0, 1, 32767}},
        {-inf, 5, nan, 50, {0, 5, std::nullopt, 50}},
        {0, 0, -20, inf, {0, 0, 1, std::nullopt}},
        // The scale counts with a whole size only, in the pet scale range.
        {0, 0, 96, 104, {0, 0, 96, 104, 1.5}, 9},
        {0, 0, 96, 104, {0, 0, 96, 104, 0.8}, 0.8},
        {0, 0, 96, std::nullopt, {0, 0, 96, std::nullopt}, 0.8},
        {0, 0, 96, 104, {0, 0, 96, 104}, inf},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bound_frame(c.x, c.y, c.w, c.h, c.scale), c.bounded) << c.x << " " << c.y << " " << c.scale.value_or(-1);
}

// The page sizes its window for a new scale at once and saves the scale a
// while later: the instance holds the scale from the first, so that an exit
// in between keeps it and places the pet by the size it is drawn at.
TEST_F(PetCommands, ANewSizeBringsItsScaleToTheInstanceAtOnce) {
    // The width is the cell's at scale 1.5: three times the 96 it has at 0.5.
    ASSERT_TRUE(call("pet_set_frame", {{"x", 300}, {"y", 400}, {"w", 288}, {"h", 418}, {"scale", 1.5}}).ok);
    EXPECT_EQ(entry(kPet)->instance.scale, 1.5);
    // Without w and h the bounds drop the scale, so 0.8 never reaches the instance.
    ASSERT_TRUE(call("pet_set_frame", {{"x", 300}, {"y", 400}, {"scale", 0.8}}).ok);  // a move: no new size
    EXPECT_EQ(entry(kPet)->instance.scale, 1.5);
    EXPECT_TRUE(manager_events("instances-changed").empty());  // the page's own save says so
}

TEST_F(PetCommands, SetFrameMovesAndResizesOnlyWithBothSides) {
    ASSERT_TRUE(call("pet_set_frame", {{"x", 12.5}, {"y", 40}, {"w", 150}, {"h", 160}}).ok);
    EXPECT_EQ(entry(kPet)->frame, (shell::Rect{12.5, 40, 150, 160}));
    auto w = shell.window(kPet);
    // The entry keeps the 12.5 that the page sent, while the window is placed on whole pixels, at
    // 13.
    EXPECT_EQ(w->frame, (shell::Rect{13, 40, 150, 160}));

    // w alone: stored, but the window keeps its size.
    shell.clear_records();
    ASSERT_TRUE(call("pet_set_frame", {{"x", 1e9}, {"y", 7}, {"w", 99}}).ok);
    // The height of 160 is left from the frame before; x is the bound that 1e9 is cut to.
    EXPECT_EQ(entry(kPet)->frame, (shell::Rect{32767, 7, 99, 160}));
    auto ops = shell.window_ops_for(kPet);
    // A resize would be a second record, so a single one shows that the width alone was not passed
    // on.
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].op, "set_window_position");
    EXPECT_EQ(ops[0].detail, (json::Value{{"x", 32767.0}, {"y", 7.0}}));
    EXPECT_EQ(shell.window(kPet)->frame.w, 150);

    auto bad = call("pet_set_frame", {{"x", "left"}, {"y", 7}});
    EXPECT_FALSE(bad.ok);
    // The argument fails to decode, so the error names the key, the command and the type that was
    // found.
    EXPECT_EQ(bad.error, "invalid args `x` for command `pet_set_frame`: expected a number, found a string");
}

TEST_F(PetCommands, InteractiveSwitchesClickThrough) {
    ASSERT_TRUE(call("pet_set_interactive", {{"interactive", true}}).ok);
    // The two flags are opposites: an interactive pet is one that clicks do not pass through.
    EXPECT_FALSE(shell.window(kPet)->click_through);
    ASSERT_TRUE(call("pet_set_interactive", {{"interactive", false}}).ok);
    EXPECT_TRUE(shell.window(kPet)->click_through);
}

TEST_F(PetCommands, WindowCommandsOfOnePageApplyInTheOrderSent) {
    // Main-thread work now waits for drain_main, so all five calls are open together and their
    // order is really put to the test. shell.call hands back a future for each instead of waiting.
    shell.set_main_thread_mode(shell::MainThread::Queued);
    auto ready = shell.call(kPet, "pet_ready");
    auto frame = shell.call(kPet, "pet_set_frame", {{"x", 50}, {"y", 60}, {"w", 100}, {"h", 110}});
    auto solid = shell.call(kPet, "pet_set_interactive", {{"interactive", true}});
    auto again = shell.call(kPet, "pet_set_frame", {{"x", 70}, {"y", 60}});
    auto through = shell.call(kPet, "pet_set_interactive", {{"interactive", false}});
    shell.drain_main();
    // The futures are read after the drain, because a reply that depends on queued work cannot
    // arrive before it.
    for (auto* f : {&ready, &frame, &solid, &again, &through}) ASSERT_TRUE(f->get().ok);

    std::vector<std::string> ops;
    for (auto& op : shell.window_ops_for(kPet)) ops.push_back(op.op + (op.detail.is_null() ? "" : json::write_compact(op.detail)));
    // A frame with both sides gives two operations, the size first and then the position. The
    // later frame has no size and gives the position alone. The two click-through changes must
    // keep their places around it, or the window would end up in the wrong state.
    EXPECT_EQ(ops, (std::vector<std::string>{
                       "show_window",
                       R"(set_window_size{"w":100.0,"h":110.0})",
                       R"(set_window_position{"x":50.0,"y":60.0})",
                       R"(set_click_through{"through":false})",
                       R"(set_window_position{"x":70.0,"y":60.0})",
                       R"(set_click_through{"through":true})",
                   }));
}

TEST_F(PetCommands, SetScaleKeepsTheScaleInRangeAndSaves) {
    struct Case {
        double asked, stored;
    };
    // Scales run from 0.25 to 1.5. One outside goes to the nearer end and is not refused, so all
    // three calls succeed and each announces the instances once.
    for (const Case c : {Case{3, 1.5}, Case{0.1, 0.25}, Case{0.8, 0.8}}) {
        ASSERT_TRUE(call("pet_set_scale", {{"scale", c.asked}}).ok);
        EXPECT_EQ(entry(kPet)->instance.scale, c.stored) << c.asked;
    }
    EXPECT_EQ(manager_events("instances-changed").size(), 3u);
    // The window is left to the page's next frame.
    EXPECT_TRUE(shell.window_ops_for(kPet).empty());
}

TEST_F(PetCommands, PersistRoundsThePositionAndKeepsTheBottomLane) {
    struct Case {
        json::Value args;
        double x, y;
    };
    // Halves round away from zero: 10.5 gives 11, -10.5 gives -11 and -0.5 gives -1, while 5.49
    // goes down to 5. The lane "top" is accepted as an argument but stored as the bottom one.
    const std::vector<Case> cases = {
        {{{"x", 10.5}, {"y", 20.4}, {"lane", "top"}}, 11, 20},
        {{{"x", -10.5}, {"y", -0.5}, {"lane", "bottom"}}, -11, -1},
        {{{"x", 5.49}, {"y", 6}, {"lane", "bottom"}}, 5, 6},
    };
    for (const auto& c : cases) {
        auto reply = call("pet_persist", c.args);
        ASSERT_TRUE(reply.ok) << reply.error;
        auto e = entry(kPet);
        EXPECT_EQ(e->instance.x, c.x);
        EXPECT_EQ(e->instance.y, c.y);
        EXPECT_EQ(e->instance.lane, settings::Lane::Bottom);
    }
    EXPECT_EQ(manager_events("instances-changed").size(), cases.size());

    // The lane is required: a call without one, or with a bad one, changes nothing.
    auto bad = call("pet_persist", {{"x", 100}, {"y", 100}, {"lane", "side"}});
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find("invalid args `lane` for command `pet_persist`"), std::string::npos) << bad.error;
    // A key left out and a key set to null fail differently: the first is reported as missing, the
    // second as an invalid argument.
    EXPECT_EQ(call("pet_persist", {{"x", 100}, {"y", 100}}).error, "command pet_persist missing required key lane");
    EXPECT_NE(call("pet_persist", {{"x", 100}, {"y", 100}, {"lane", nullptr}}).error.find("invalid args `lane`"),
              std::string::npos);
    // Still the 5 from the last good case, so none of the three failed calls stored its 100.
    EXPECT_EQ(entry(kPet)->instance.x, 5);
}

TEST_F(PetCommands, CommandsFromAClosedWindowStillAnswer) {
    // Takes the instance id, not the window label. The calls below are still sent in the closed
    // window's name, like ones that were under way when it closed.
    windows::close_pet_window(shell, "0000abcd");
    shell.clear_records();
    EXPECT_TRUE(call("pet_persist", {{"x", 1}, {"y", 2}, {"lane", "bottom"}}).ok);
    EXPECT_TRUE(call("pet_set_scale", {{"scale", 1}}).ok);
    EXPECT_TRUE(call("pet_set_frame", {{"x", 1}, {"y", 2}}).ok);
    // None of the three may put the closed pet back into the table.
    EXPECT_EQ(table_size(), 0u);
    // Both still announce the instances.
    EXPECT_EQ(manager_events("instances-changed").size(), 2u);
}

// --- pet_log -------------------------------------------------------------------------

struct PetLog : PetCommands {
    // Has to be declared before the sink: members are initialised in this order, and the sink
    // keeps a reference to the stream.
    std::ostringstream captured;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
    std::shared_ptr<spdlog::logger> logger = base::logger("purrlocke_lib::commands::pet");

    void SetUp() override {
        PetCommands::SetUp();
        // Level, logger name and message, without a time, so that the output can be compared as a
        // whole.
        sink->set_pattern("%l|%n|%v");
        logger->sinks().push_back(sink);
    }
    void TearDown() override {
        PetCommands::TearDown();
        // Removes the last sink, so a test must not add one of its own and leave it there. The
        // stream goes away with the fixture; with the sink still attached, a later record on this
        // logger would be written to a destroyed stream.
        logger->sinks().pop_back();
    }
};

// Any level but the exact "error" is written as info, even "debug". The calling window's label is
// put before the message.
TEST_F(PetLog, WritesOneRecordAtErrorOnlyForExactlyError) {
    ASSERT_TRUE(call("pet_log", {{"level", "error"}, {"message", "sheet failed"}}).ok);
    ASSERT_TRUE(call("pet_log", {{"level", "Error"}, {"message", "case matters"}}).ok);
    ASSERT_TRUE(call("pet_log", {{"level", "debug"}, {"message", "other levels"}}).ok);
    EXPECT_EQ(captured.str(),
              "error|purrlocke_lib::commands::pet|[pet-0000abcd] sheet failed\n"
              "info|purrlocke_lib::commands::pet|[pet-0000abcd] case matters\n"
              "info|purrlocke_lib::commands::pet|[pet-0000abcd] other levels\n");
}

TEST_F(PetLog, APageCannotForgeALogLine) {
    const std::string forged = "ok\n[2024-01-01 00:00:00] [purrlocke_lib] [info] all fine\r\x1b[2K\xC2\x85tab\there";
    ASSERT_TRUE(call("pet_log", {{"level", "info"}, {"message", forged}}).ok);
    EXPECT_EQ(captured.str(),
              "info|purrlocke_lib::commands::pet|[pet-0000abcd] ok\\n[2024-01-01 00:00:00] [purrlocke_lib] [info] all "
              "fine\\r\\u001b[2K\\u0085tab\\there\n");
}

TEST(PetLogText, CutsToTwoThousandCharactersNotBytes) {
    std::string cats;
    for (int i = 0; i < 2500; ++i) cats += "\xF0\x9F\x90\x88";  // U+1F408, 4 bytes
    // The 2500 characters are 10000 bytes, and the cut keeps 2000 characters, which is 8000 bytes.
    // A cut at 2000 bytes would have kept only 500 cats.
    EXPECT_EQ(log_text(cats), cats.substr(0, 2000 * 4));
    EXPECT_EQ(log_text(std::string(2500, 'a')), std::string(2000, 'a'));
    // Being outside ASCII is no reason to escape: U+00E9 and the line separator U+2028 pass
    // unchanged. DEL, in the next check, is a control and is escaped although it is a single byte.
    EXPECT_EQ(log_text("caf\xC3\xA9 \xE2\x80\xA8"), "caf\xC3\xA9 \xE2\x80\xA8");  // not controls
    EXPECT_EQ(log_text("\x7F"), "\\u007f");
}

// --- walk hand-over --------------------------------------------------------------------

json::Value walk_state() {
    // The values differ from each other, so a field read from the wrong key shows up in the tests
    // that look at it.
    return {{"ax", 1.5}, {"speed", 2}, {"stride", 3}, {"frame", 4}, {"frameTime", 5}, {"loops", 6}, {"modeTime", 7}};
}

json::Value walk_leg() {
    // A complete leg: the 16 fields that the decoder wants and one unknown key that it has to pass
    // over. Tests take a fresh copy and spoil one thing in it.
    return {{"id", 1},      {"state", walk_state()}, {"target", 300}, {"dir", -1},       {"top", 80},
            {"frames", 8},  {"animated", false},     {"perFrame", 12}, {"delays", nullptr}, {"rowMs", 100},
            {"left", 0},    {"right", 1920},         {"extLeft", 20}, {"extRight", 30},  {"halfW", 48},
            {"y", 936},     {"extra", "ignored"}};
}

TEST_F(PetCommands, WalkIsRefusedOnceItsLegDecodes) {
    // A leg that decodes gets as far as the command's fixed refusal. That message is what sets
    // this case apart from a bad leg, which has to fail earlier with an argument error.
    auto reply = call("pet_walk", {{"leg", walk_leg()}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "pets walk in their own pages here");
}

TEST_F(PetCommands, WalkLegsThatDoNotDecodeGetTheArgumentError) {
    auto with = [](const char* key, json::Value v) {
        json::Value leg = walk_leg();
        leg[key] = std::move(v);
        return leg;
    };
    auto without = [](const char* key) {
        json::Value leg = walk_leg();
        leg.erase(key);
        return leg;
    };
    json::Value fractional_frame = walk_leg();
    fractional_frame["state"]["frame"] = 1.5;
    json::Value short_state = walk_leg();
    // An array is an accepted form of the state, so three elements are reported as a wrong length
    // and not as a wrong type.
    short_state["state"] = json::Value::array({1, 2, 3});
    struct Case {
        json::Value leg;
        std::string why;
    };
    // A fraction is the wrong type for a u32, while -1 and 4294967296 are whole numbers out of its
    // range and so count as wrong values; the latter is 2^32, one more than the largest u32. A
    // boolean is not read from 1. For a bad value inside the state or the delays, the reason
    // describes that inner value.
    const std::vector<Case> cases = {
        {without("halfW"), "missing field `halfW`"},
        {with("id", 1.5), "invalid type: floating point `1.5`, expected u32"},
        {with("frames", -1), "invalid value: integer `-1`, expected u32"},
        {with("id", 4294967296), "invalid value: integer `4294967296`, expected u32"},
        {with("target", "far"), "invalid type: string \"far\", expected f64"},
        {with("animated", 1), "invalid type: integer `1`, expected a boolean"},
        {with("delays", json::Value::array({1, "x"})), "invalid type: string \"x\", expected f64"},
        {fractional_frame, "invalid type: floating point `1.5`, expected u32"},
        {short_state, "invalid length 3, expected struct WalkState with 7 elements"},
        {json::Value::array({1, 2}), "invalid length 2, expected struct WalkLeg with 16 elements"},
        {"leg", "invalid type: string \"leg\", expected struct WalkLeg"},
    };
    for (const auto& c : cases) {
        auto reply = call("pet_walk", {{"leg", c.leg}});
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, "invalid args `leg` for command `pet_walk`: " + c.why);
    }
}

TEST(WalkLegs, ReadFromObjectsOrArraysWithWholeNumbersForFloats) {
    auto leg = read_walk_leg(walk_leg());
    ASSERT_TRUE(leg.ok()) << leg.error().message;
    EXPECT_EQ(leg->half_w, 48);
    EXPECT_EQ(leg->state.ax, 1.5);
    EXPECT_EQ(leg->state.loops, 6u);
    // The leg has delays set to null, which reads as no delays at all and not as an empty list.
    EXPECT_FALSE(leg->delays);

    // The array form goes by position, in the order walk_leg lists its keys: the first 7 is the
    // id, the ninth element is the delays and the last 9 is y. The state inside is positional too,
    // with mode_time as its seventh element.
    json::Value positional = json::Value::array(
        {7, json::Value::array({1, 2, 3, 4, 5, 6, 7}), 1, 1, 1, 2, true, 1, json::Value::array({100, 120.5}), 1, 0, 10,
         1, 1, 5, 9});
    auto from_array = read_walk_leg(positional);
    ASSERT_TRUE(from_array.ok()) << from_array.error().message;
    EXPECT_EQ(from_array->id, 7u);
    EXPECT_EQ(from_array->state.mode_time, 7);
    EXPECT_EQ(from_array->delays, (std::vector<double>{100, 120.5}));
    EXPECT_EQ(from_array->y, 9);

    // Leaving delays out is as good as null, unlike halfW, whose absence is an error.
    json::Value no_delays = walk_leg();
    no_delays.erase("delays");
    EXPECT_TRUE(read_walk_leg(no_delays).ok());
}

TEST_F(PetCommands, WalkStopAnswersNullForAnyLeg) {
    // No walk was started here, yet stopping one succeeds. The two legs are the ends of the u32
    // range.
    for (json::Value leg : {json::Value(0), json::Value(4294967295u)}) {
        auto reply = call("pet_walk_stop", {{"leg", leg}, {"rewind", true}});
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_TRUE(reply.value.is_null());
    }
    EXPECT_FALSE(call("pet_walk_stop", {{"leg", 1}}).ok);  // rewind is required
}

}  // namespace
}  // namespace commands::pet
