/*
 * Checks how messages reach the pages of pet windows, by broadcast, by window label and by pet
 * key, and how the cursor watcher is woken. A window must be in the app's table before a channel
 * can be attached to it, and until then it receives nothing. The in-memory shell keeps the texts
 * each channel received, so the tests compare exact JSON or counts.
 */
#include "state/broadcast.h"

#include <thread>

#include <gtest/gtest.h>

#include "shell/memory_shell.h"

namespace state {
namespace {

using protocol::msg::Cursor;
using protocol::msg::CursorLeave;
using protocol::msg::Paused;

// The app is declared after the shell and so is destroyed first, releasing the channel handles in
// its window table while the shell still exists.
struct Channels : ::testing::Test {
    shell::MemoryShell shell;
    AppState app{DataPaths::in("/nonexistent")};

    // Adds a pet window; with `with_channel` its page has handed a channel over.
    std::uint32_t add_window(const std::string& id, const std::string& pet_key, bool with_channel = true) {
        std::string label = pet_window_label(id);
        // The entry must exist before the channel is attached, because set_pet_channel refuses a
        // label that is not in the table.
        app.instances.lock()->emplace(label, PetWindow{.instance = {.id = id, .pet_key = pet_key}});
        if (!with_channel) return 0;
        std::uint32_t channel = shell.open_channel(label);
        EXPECT_TRUE(set_pet_channel(app, label, shell.channel_from_arg(label, shell::MemoryShell::channel_arg(channel))));
        return channel;
    }
};

TEST_F(Channels, BroadcastsFromSeveralThreadsArriveInOneOrderEverywhere) {
    std::vector<std::uint32_t> channels;
    for (int i = 0; i < 5; ++i) channels.push_back(add_window("0000000" + std::to_string(i), "l_cat"));
    // A window without a channel sits in the same table, and the broadcasts must pass over it.
    add_window("0000000a", "l_cat", /*with_channel=*/false);

    constexpr int kEach = 300;
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
        senders.emplace_back([this, t] {
            // x carries the sender's number and y its counter, so the receiving side can tell
            // whose message it is and which one.
            for (int i = 0; i < kEach; ++i) broadcast_pet_message(app, Cursor{double(t), double(i)});
        });
    }
    for (auto& s : senders) s.join();

    auto first = shell.channel_texts(channels[0]);
    // Three senders with 300 messages each give 900 texts. Comparing the other channels with this
    // one shows that all windows saw the same interleaving.
    ASSERT_EQ(first.size(), 3u * kEach);
    for (auto id : channels) EXPECT_EQ(shell.channel_texts(id), first) << "channel " << id;
    // Each sender's own messages keep their order.
    std::vector<int> next(3, 0);
    for (const auto& text : first) {
        auto v = json::read(text).value();
        int t = int(v["x"].get<double>());
        // The senders may interleave freely, but the y values of one sender must run 0, 1, 2 and
        // so on without gaps.
        EXPECT_EQ(int(v["y"].get<double>()), next[t]++);
    }
}

TEST_F(Channels, SendToAWindowMatchesItsLabelExactly) {
    send_to_pet_window(app, "pet-0a1b2c3d", Paused{true});  // empty table: nothing happens
    auto channel = add_window("0a1b2c3d", "l_cat");
    auto other = add_window("0a1b2c3e", "l_cat");
    // Near misses: other case in the prefix or the id, a trailing space, a missing last character,
    // no prefix, and an empty label. None may reach the window.
    for (const char* label : {"PET-0a1b2c3d", "pet-0A1B2C3D", "pet-0a1b2c3d ", "pet-0a1b2c3", "0a1b2c3d", ""}) {
        send_to_pet_window(app, label, Paused{true});
    }
    EXPECT_TRUE(shell.channel_texts(channel).empty());
    send_to_pet_window(app, "pet-0a1b2c3d", Paused{true});
    EXPECT_EQ(shell.channel_texts(channel), std::vector<std::string>{R"({"type":"paused","paused":true})"});
    EXPECT_TRUE(shell.channel_texts(other).empty());
}

TEST_F(Channels, AWindowGetsNothingUntilItsPageHandsOverAChannel) {
    add_window("0a1b2c3d", "l_cat", /*with_channel=*/false);
    broadcast_pet_message(app, Paused{true});
    send_to_pet_window(app, "pet-0a1b2c3d", Paused{true});

    std::uint32_t channel = shell.open_channel("pet-0a1b2c3d");
    ASSERT_TRUE(set_pet_channel(app, "pet-0a1b2c3d", shell.channel_from_arg("pet-0a1b2c3d", shell::MemoryShell::channel_arg(channel))));
    broadcast_pet_message(app, CursorLeave{});
    // Only the message sent after the handover arrives. The two earlier ones were dropped, not
    // queued for the page.
    EXPECT_EQ(shell.channel_texts(channel), std::vector<std::string>{R"({"type":"cursorLeave"})"});
}

TEST_F(Channels, ASecondChannelReplacesTheFirstAndClearsNear) {
    std::uint32_t old_channel = add_window("0a1b2c3d", "l_cat");
    // Raised by hand, so the check below can show that attaching a new channel resets it.
    app.instances.lock()->at("pet-0a1b2c3d").near = true;

    std::uint32_t new_channel = shell.open_channel("pet-0a1b2c3d");
    ASSERT_TRUE(set_pet_channel(app, "pet-0a1b2c3d", shell.channel_from_arg("pet-0a1b2c3d", shell::MemoryShell::channel_arg(new_channel))));
    EXPECT_FALSE(app.instances.lock()->at("pet-0a1b2c3d").near);
    broadcast_pet_message(app, Paused{false});
    EXPECT_TRUE(shell.channel_texts(old_channel).empty());
    EXPECT_EQ(shell.channel_texts(new_channel).size(), 1u);

    // A channel for a window that is not in the table is released, not kept.
    std::uint32_t stray_channel = shell.open_channel("pet-ffffffff");
    auto handle = shell.channel_from_arg("pet-ffffffff", shell::MemoryShell::channel_arg(stray_channel));
    // The count is compared across the call: an unchanged value means that the refused handle was
    // not copied and stored anywhere.
    long before = handle.use_count();
    EXPECT_FALSE(set_pet_channel(app, "pet-ffffffff", handle));
    EXPECT_EQ(handle.use_count(), before);
}

TEST_F(Channels, APageThatIsGoneDoesNotStopTheOthers) {
    auto gone = add_window("0a1b2c3d", "l_cat");
    auto alive = add_window("0a1b2c3e", "l_cat");
    // add_window only fills the table and opens a channel, so the shell needs a window of its own
    // before it can close one.
    ASSERT_TRUE(shell.create_window({.label = "pet-0a1b2c3d"}).ok());
    shell.close_window("pet-0a1b2c3d");  // its page's channel now refuses texts
    broadcast_pet_message(app, Paused{true});
    send_to_pet_window(app, "pet-0a1b2c3d", Paused{false});
    broadcast_pet_message(app, Paused{false});
    EXPECT_TRUE(shell.channel_texts(gone).empty());
    // The living page gets both broadcasts. The text between them was addressed to the closed
    // window alone, whose entry is still in the table.
    EXPECT_EQ(shell.channel_texts(alive).size(), 2u);
}

// Addresses by pet key instead of label, so both l_cat windows get the same text and the l_dog
// window gets none.
TEST_F(Channels, SendToAPetReachesEveryWindowOfThatPetOnly) {
    auto a1 = add_window("00000001", "l_cat");
    auto a2 = add_window("00000002", "l_cat");
    auto b = add_window("00000003", "l_dog");
    send_to_pet(app, "l_cat", protocol::msg::SetScale{0.5});
    EXPECT_EQ(shell.channel_texts(a1), std::vector<std::string>{R"({"type":"setScale","scale":0.5})"});
    EXPECT_EQ(shell.channel_texts(a2), shell.channel_texts(a1));
    EXPECT_TRUE(shell.channel_texts(b).empty());
}

TEST(CursorWatcherWake, WakesLatchIntoOneAndEndAWaitAtOnce) {
    using namespace std::chrono_literals;
    AppState app{DataPaths::in("/nonexistent")};
    // Three wakes while the watcher is busy count as one: the next idle check
    // returns at once and clears the flag, the one after that waits again.
    for (int i = 0; i < 3; ++i) wake_cursor_watcher(app);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(app.cursor_wake.wait_for(2s));
    // Returning within 500 ms of a 2 s limit shows that the wake was already latched. The 20 ms
    // wait after it times out, so three wakes left only one behind.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_FALSE(app.cursor_wake.wait_for(20ms));

    // A wake while the watcher waits ends the wait long before its time-out.
    std::thread waker([&] {
        // The delay gives the main thread time to start waiting. If the wake still came first, the
        // latch would end the wait at once and the test would pass just the same.
        std::this_thread::sleep_for(50ms);
        wake_cursor_watcher(app);
    });
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(app.cursor_wake.wait_for(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    waker.join();
}

}  // namespace
}  // namespace state
