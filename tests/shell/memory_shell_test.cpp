/*
 * Drives a MemoryShell as pages, windows and worker threads would, then reads back what it
 * recorded. A command passes the permission check and reaches the installed handler, and its
 * answer comes back through a future and is kept in replies(); events, channel texts, window
 * operations, scheme answers and menus have records of their own. Nearly every test builds its
 * shell afresh, since the checks count entries from zero. The run tests block in run() and act
 * from a second thread, which they join before reading what was seen. The last tests check two
 * plain size functions and the temporary folders.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "shell/memory_shell.h"

namespace {

using shell::MemoryShell;

// A dispatcher in miniature: "echo" answers its arguments, "fail" its own
// sentence, "forget" drops the responder, anything else is unknown.
void install_dispatcher(MemoryShell& s, std::atomic<int>* handled = nullptr) {
    // The count goes up before the command is looked at, so a dropped or throwing call counts as
    // handled too. The lambda keeps the bare pointer: the counter must exist for as long as
    // commands are called.
    s.set_command_handler([handled](shell::Invocation call) {
        if (handled) ++*handled;
        if (call.command == "echo") return call.reply->resolve(call.args);
        if (call.command == "fail") return call.reply->reject("Not enough gold.");
        // The invocation came by value, so returning lets go of the responder with no answer
        // given. The caller then gets "The command was dropped." instead of waiting on.
        if (call.command == "forget") return;
        // The exception's own text stays inside: the caller is told "Something went wrong.", not
        // "boom".
        if (call.command == "throw") throw std::runtime_error("boom");
        call.reply->reject("Unknown command " + call.command + ".");
    });
    // An empty Status means allowed. A pet window may call "echo" alone, so "fail" from
    // pet-1a2b3c4d falls through to the refusal, which names both the command and the window.
    s.set_permission_check([](const std::string& window, const std::string& command) -> base::Status {
        if (window == "manager") return {};
        if (window.starts_with("pet-") && command == "echo") return {};
        return base::fail(command + " not allowed for window " + window + ".");
    });
}

TEST(MemoryShellCommands, AnswersAsThePermissionCheckAndHandlerDecide) {
    struct Case {
        const char* window;
        const char* command;
        bool ok;
        const char* error;
        // Tells a refusal by the permission check (0) from a rejection by the handler (1), which
        // look alike in `ok`.
        int handled;
    };
    const Case cases[] = {
        {"manager", "echo", true, "", 1},
        {"manager", "fail", false, "Not enough gold.", 1},
        {"manager", "nope", false, "Unknown command nope.", 1},
        {"manager", "forget", false, "The command was dropped.", 1},
        {"manager", "throw", false, "Something went wrong.", 1},
        {"pet-1a2b3c4d", "echo", true, "", 1},
        // Refused calls never reach the handler.
        {"pet-1a2b3c4d", "fail", false, "fail not allowed for window pet-1a2b3c4d.", 0},
        {"stranger", "echo", false, "echo not allowed for window stranger.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.command);
        // A shell for each row, so that replies() holds this row's answer alone.
        auto s = MemoryShell::with_temp_folders();
        std::atomic<int> handled = 0;
        install_dispatcher(*s, &handled);
        auto reply = s->call_and_wait(c.window, c.command, {{"n", 1}});
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_EQ(reply.error, c.error);
        if (c.ok) {
            // "echo" resolves with its arguments, so this also shows that they reached the handler
            // unchanged.
            EXPECT_EQ(json::write_compact(reply.value), R"({"n":1})");
        }
        EXPECT_EQ(handled, c.handled);
        // Refused, dropped and throwing calls are recorded as well, once each. The assertion stops
        // the test before an empty record would be indexed.
        ASSERT_EQ(s->replies().size(), 1u);
        EXPECT_EQ(s->replies()[0].command, c.command);
    }
}

TEST(MemoryShellCommands, ArgumentsMustBeAnObjectAndAHandlerMustExist) {
    MemoryShell s;
    std::atomic<int> handled = 0;
    install_dispatcher(s, &handled);
    // Null stands for no arguments and arrives as an empty object. An empty array is refused
    // although it holds nothing either: the type decides, not the content.
    EXPECT_EQ(s.call_and_wait("manager", "echo", nullptr).value, json::Value::object());
    EXPECT_EQ(s.call_and_wait("manager", "echo", json::Value::array()).error,
              "The arguments of command echo must be an object.");
    // Only the null call was handled; the array was turned away before the handler.
    EXPECT_EQ(handled, 1);

    // With no handler installed the shell answers by itself, in other words than the dispatcher's
    // "Unknown command".
    MemoryShell bare;
    EXPECT_EQ(bare.call_and_wait("manager", "echo").error, "Command echo not found");
}

TEST(MemoryShellCommands, HandlerMayAnswerLaterFromAnotherThread) {
    MemoryShell s;
    std::vector<std::thread> workers;
    s.set_command_handler([&](shell::Invocation call) {
        // The thread takes its own copy of the shared responder, because `call` ends with the
        // handler. That copy is what keeps the command from counting as dropped in the meantime.
        workers.emplace_back([reply = call.reply] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            reply->resolve(42);
        });
    });
    auto future = s.call("manager", "slow");
    EXPECT_EQ(future.get().value, 42);
    // The answer can arrive before its thread has ended, and destroying a thread that was not
    // joined would terminate the process.
    for (auto& w : workers) w.join();
}

TEST(MemoryShellCommands, QueuedModeWaitsForTheMainThread) {
    MemoryShell s;
    install_dispatcher(s);
    s.set_main_thread_mode(shell::MainThread::Queued);
    // Taken with call() and not call_and_wait(), since this very thread has to drain the queue
    // before there is an answer.
    auto future = s.call("manager", "echo");
    // A wait of zero only looks: the command is still queued, and the handler has not run.
    // drain_main() then runs it and returns how many jobs it ran, here 1.
    EXPECT_EQ(future.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(s.pending_main(), 1u);
    EXPECT_EQ(s.drain_main(), 1u);
    EXPECT_TRUE(future.get().ok);
}

TEST(MemoryShellEvents, ReachOnlyTheirLabel) {
    MemoryShell s;
    ASSERT_TRUE(s.create_window({.label = "manager", .page = "index.html"}).ok());
    ASSERT_TRUE(s.create_window({.label = "pet-00000001", .page = "pet.html"}).ok());
    s.emit("manager", "settings-changed", {{"theme", "dark"}});
    s.emit("pet-00000001", "hello", nullptr);
    s.emit("card", "care-changed", 1);  // no such window: dropped
    auto manager = s.events_for("manager");
    ASSERT_EQ(manager.size(), 1u);
    EXPECT_EQ(manager[0].event, "settings-changed");
    EXPECT_EQ(manager[0].payload["theme"], "dark");
    ASSERT_EQ(s.events_for("pet-00000001").size(), 1u);
    EXPECT_EQ(s.events_for("pet-00000001")[0].event, "hello");
    EXPECT_TRUE(s.events_for("card").empty());
    // Of three emits one was dropped, and it is missing from the overall record too, not just from
    // its label's.
    EXPECT_EQ(s.events().size(), 2u);
}

// The order promised is that within one sending thread; texts of different threads may interleave
// in any way.
TEST(MemoryShellChannels, KeepPerThreadOrderUnderConcurrentSends) {
    MemoryShell s;
    ASSERT_TRUE(s.create_window({.label = "pet-00000001"}).ok());
    auto id = s.open_channel("pet-00000001");
    auto channel = s.channel_from_arg("pet-00000001", MemoryShell::channel_arg(id));
    ASSERT_TRUE(channel);

    constexpr int threads = 4, sends = 500;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&, t] {
            // Each text carries its thread and its place in that thread's order, such as "2:17"
            // for the eighteenth send of thread 2.
            for (int i = 0; i < sends; ++i) EXPECT_TRUE(channel->send(std::to_string(t) + ":" + std::to_string(i)));
        });
    for (auto& th : senders) th.join();

    auto texts = s.channel_texts(id);
    ASSERT_EQ(texts.size(), std::size_t(threads * sends));
    // next[t] is the number expected next from thread t. After "2:0" it is 1, so a following "2:2"
    // fails as a gap and a second "2:0" as a repeat.
    std::vector<int> next(threads, 0);
    for (const auto& text : texts) {
        auto colon = text.find(':');
        int t = std::stoi(text.substr(0, colon));
        int i = std::stoi(text.substr(colon + 1));
        EXPECT_EQ(i, next[t]) << "thread " << t;
        // Set from the text that came, not counted up, so that one lost text is reported once and
        // not for all that follow it.
        next[t] = i + 1;
    }
    EXPECT_EQ(next, std::vector<int>(threads, sends));
}

TEST(MemoryShellChannels, ArgumentMustNameAChannelOfTheCallingWindow) {
    MemoryShell s;
    ASSERT_TRUE(s.create_window({.label = "pet-00000001"}).ok());
    ASSERT_TRUE(s.create_window({.label = "card"}).ok());
    auto id = s.open_channel("pet-00000001");
    EXPECT_TRUE(s.channel_from_arg("pet-00000001", MemoryShell::channel_arg(id)));
    // The id is right but belongs to another window: one page can't send into another's channel by
    // naming its number.
    EXPECT_FALSE(s.channel_from_arg("card", MemoryShell::channel_arg(id)));
    EXPECT_FALSE(s.channel_from_arg("pet-00000001", MemoryShell::channel_arg(id + 1)));
    // The id must come wrapped in the object that channel_arg builds, and as a number that isn't
    // negative; the bare id, a string and -1 all give no channel.
    EXPECT_FALSE(s.channel_from_arg("pet-00000001", id));
    EXPECT_FALSE(s.channel_from_arg("pet-00000001", {{"__channel__", "1"}}));
    EXPECT_FALSE(s.channel_from_arg("pet-00000001", {{"__channel__", -1}}));
    // 4294967296 is 2 to the power of 32, so cut down to 32 bits this number would equal the valid
    // id. It has to be refused by its full value.
    EXPECT_FALSE(s.channel_from_arg("pet-00000001", {{"__channel__", 4294967296ULL + id}}));
}

TEST(MemoryShellChannels, SendFailsOnceThePageIsGone) {
    MemoryShell s;
    ASSERT_TRUE(s.create_window({.label = "pet-00000001"}).ok());
    ASSERT_TRUE(s.create_window({.label = "pet-00000002"}).ok());
    // Both channel objects are held past the end of their pages, as a worker still sending would
    // hold them; send() must then return false.
    auto a = s.channel_from_arg("pet-00000001", MemoryShell::channel_arg(s.open_channel("pet-00000001")));
    auto b = s.channel_from_arg("pet-00000002", MemoryShell::channel_arg(s.open_channel("pet-00000002")));
    // A reload keeps the window but ends the page that opened the channel. The other window's
    // channel goes on working until that window closes.
    s.reload_window("pet-00000001");
    EXPECT_FALSE(a->send("{}"));
    EXPECT_TRUE(b->send("{}"));
    s.close_window("pet-00000002");
    EXPECT_FALSE(b->send("{}"));
}

TEST(MemoryShellWindows, RecordsOptionsFramesAndOperations) {
    MemoryShell s;
    shell::WindowOptions options{.label = "manager", .page = "index.html", .title = "Purrlocke",
                                 .width = 940, .height = 620, .min_width = 820, .min_height = 520};
    ASSERT_TRUE(s.create_window(options).ok());
    // A label names one window at a time, so the second creation fails; options without a label
    // fail as well.
    EXPECT_FALSE(s.create_window(options).ok());
    EXPECT_FALSE(s.create_window({}).ok());
    // Centred in the primary monitor's work area.
    EXPECT_EQ(*s.window_frame_sync("manager"), (shell::Rect{490, 210, 940, 620}));
    s.set_window_position("manager", 10, 20);
    s.hide_window("manager");
    // Moving changes the position and keeps the size, and a hidden window still has its frame.
    EXPECT_EQ(*s.window_frame_sync("manager"), (shell::Rect{10, 20, 940, 620}));
    EXPECT_EQ(s.window_visible_sync("manager"), false);
    // No value means there is no such window, as opposed to false for one that is hidden.
    EXPECT_EQ(s.window_visible_sync("card"), std::nullopt);
    auto ops = s.window_ops_for("manager");
    // One entry stands before the move and the hiding, though create_window was called twice with
    // this label: the refused call leaves none, nor do the reads of frame and visibility.
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].op, "set_window_position");
    EXPECT_EQ(json::write_compact(ops[1].detail), R"({"x":10.0,"y":20.0})");
    EXPECT_EQ(ops[2].op, "hide_window");
}

TEST(MemoryShellRun, ClosingTheLastWindowAsksToExitAndMayBePrevented) {
    MemoryShell s;
    ASSERT_TRUE(s.create_window({.label = "manager"}).ok());
    std::vector<std::string> seen;
    bool keep_running = true;
    std::thread worker;
    int code = s.run([&](shell::RunEvent& e) {
        switch (e.kind) {
        case shell::RunEventKind::Ready:
            seen.push_back("ready");
            // Window operations and exit requests may come from any thread.
            worker = std::thread([&] {
                // Blocks the worker until the loop has run the function. So "sync" comes before
                // the close, and `seen` is touched on the loop's thread alone and needs no lock.
                s.run_on_main_sync([&] { seen.push_back("sync"); });
                s.close_window("manager");
            });
            break;
        case shell::RunEventKind::ExitRequested:
            seen.push_back(e.from_last_window ? "exit-requested:last" : "exit-requested:" + std::to_string(e.code));
            // Holds the program open once. The request made here comes back as a second
            // ExitRequested, with code 3 and not from the last window, and that one goes through;
            // otherwise the loop would never end.
            if (e.from_last_window && keep_running) {
                *e.prevent_exit = true;
                keep_running = false;
                s.request_exit(3, "a test");
            }
            break;
        case shell::RunEventKind::Exit:
            seen.push_back("exit:" + std::to_string(e.code));
            break;
        }
    });
    worker.join();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"ready", "sync", "exit-requested:last", "exit-requested:3", "exit:3"}));
}

// As the real shell does: an exit waits for the pages that guard their
// window's close, until each has answered or its window has gone, or until
// the wait runs out; a second request meanwhile changes nothing.
TEST(MemoryShellRun, AnExitWaitsForThePagesThatGuardTheirClose) {
    for (const std::string how : {"answered", "window gone", "wait over"}) {
        SCOPED_TRACE(how);
        MemoryShell s;
        for (const char* label : {"manager", "capture", "pet-00000001"})
            ASSERT_TRUE(s.create_window({.label = label}).ok());
        // Two of the three windows guard their close. The pet window doesn't, so it is neither
        // asked nor waited for.
        s.guard_close("manager");
        s.guard_close("capture");
        std::vector<std::string> seen;
        std::thread page;
        int code = s.run([&](shell::RunEvent& e) {
            if (e.kind == shell::RunEventKind::Ready) {
                page = std::thread([&] {
                    // The first request fixes both the code and the reason: the run ends with 2
                    // and "SIGTERM", and the 3 and "Quit" that follow are ignored.
                    s.request_exit(2, "SIGTERM");
                    s.request_exit(3, "Quit");
                    // Running on the main thread shows that the loop still works while the exit
                    // waits. The same step after the first answer shows that one page of two is
                    // not enough.
                    s.run_on_main_sync([&] { seen.push_back("asked"); });
                    s.answer_close("capture");
                    s.run_on_main_sync([&] { seen.push_back("one answered"); });
                    // Each way removes the last hold, that of "manager". end_exit_wait() stands
                    // for the time running out, so the test needn't sit through it.
                    if (how == "answered") s.answer_close("manager");
                    if (how == "window gone") s.close_window("manager");
                    if (how == "wait over") s.end_exit_wait();
                });
            }
            if (e.kind == shell::RunEventKind::Exit) seen.push_back("exit " + e.reason);
        });
        page.join();
        EXPECT_EQ(code, 2);
        // Each guarding page was asked once, despite two exit requests.
        EXPECT_EQ(s.close_requests(), (std::vector<std::string>{"manager", "capture"}));
        EXPECT_EQ(seen, (std::vector<std::string>{"asked", "one answered", "exit SIGTERM"}));
    }
}

TEST(MemoryShellSchemes, UnknownSchemeIs404AndHandlersMayAnswerLater) {
    MemoryShell s;
    std::thread worker;
    s.register_scheme("purrlocke", [&](shell::SchemeRequest request, shell::SchemeResponderPtr responder) {
        // Request and responder are copied into the thread, as the handler's parameters are gone
        // once it returns.
        worker = std::thread([request, responder] {
            responder->respond({200, "text/plain", {}, request.uri});
        });
    });
    auto answer = s.request_scheme("purrlocke", "/sheet/l_cat", "pet-00000001").get();
    worker.join();
    EXPECT_EQ(answer.status, 200);
    // The handler sees a full address: the path given to request_scheme is put behind the scheme
    // and the host "localhost".
    EXPECT_EQ(answer.body, "purrlocke://localhost/sheet/l_cat");
    EXPECT_EQ(s.request_scheme("other", "/x").get().status, 404);
    // The 404 that the shell gave by itself is recorded next to the handler's answer.
    ASSERT_EQ(s.scheme_answers().size(), 2u);
    EXPECT_EQ(s.scheme_answers()[0].request.window, "pet-00000001");
}

TEST(MemoryShellMenus, ChosenItemReachesTheCaller) {
    MemoryShell s;
    // Starts with a text no item has, so that a callback that never ran differs from one that ran
    // with no choice.
    std::optional<std::string> picked = "unset";
    s.popup_menu("pet-00000001", {{.id = "feed", .text = "Feed"}}, [&](std::optional<std::string> id) { picked = id; });
    ASSERT_EQ(s.menus().size(), 1u);
    EXPECT_EQ(s.menus()[0].items[0].id, "feed");
    EXPECT_TRUE(s.choose_menu("feed"));
    EXPECT_EQ(picked, "feed");
    // The menu has been answered already, so a second choice is turned down.
    EXPECT_FALSE(s.choose_menu(std::nullopt));
}

// A page's length at the desktop's text size is whole logical pixels, never
// fewer than the page needs, and never one more for a rounding error alone.
TEST(TextSized, RoundsUpToWholeLogicalPixels) {
    // The length is page times scale, rounded up: 158 at 1.25 is 197.5 and gives 198. In floating
    // point 100 times 1.1 comes out a hair above 110 and must still give 110, not 111. A scale of
    // zero, below zero or NaN leaves the page's length as it is.
    struct Case {
        double page, scale, logical;
    } cases[] = {
        {236, 1, 236},    {236, 1.25, 295},  {272, 1.5, 408},  {158, 1.25, 198}, {100, 1.1, 110},
        {620, 2, 1240},   {80, 0.5, 40},     {236, 0, 236},    {236, -1, 236},   {236, NAN, 236},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::text_sized(c.page, c.scale), c.logical) << c.page << " at " << c.scale;
}

// Pages are drawn at the largest half step at or below the desktop's text
// size, so that a pixel of the theme (two CSS pixels) covers whole device
// pixels: 125 % and 133 % draw as 100 %, 175 % as 150 %; a smaller text than
// the design keeps the design's size.
TEST(PageScale, TakesTheTextSizeDownToAHalfStep) {
    // Twice the text size is cut to a whole number and halved: 2.6 gives 5.2, then 5, then 2.5.
    // 1.4999999 counts as 1.5, since so small a shortfall is rounding. Zero, negative, NaN and
    // infinite sizes give 1.
    struct Case {
        double text, page;
    } cases[] = {
        {1, 1},         {1.1, 1},   {1.25, 1},  {128.0 / 96, 1}, {1.5, 1.5}, {1.75, 1.5}, {2, 2},
        {1.4999999, 1.5}, {2.6, 2.5}, {3, 3},   {0.875, 1},      {0, 1},     {-2, 1},     {NAN, 1},
        {INFINITY, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::page_scale(c.text), c.page) << "at " << c.text;
}

TEST(MemoryShellFolders, TemporaryTreeExistsAndIsRemoved) {
    std::filesystem::path root;
    {
        auto s = MemoryShell::with_temp_folders();
        // Copied out because the shell, and with it the folders it names, is gone after the block.
        root = s->folders().data.parent_path();
        EXPECT_TRUE(std::filesystem::is_directory(s->folders().data));
        EXPECT_TRUE(std::filesystem::is_directory(s->folders().logs));
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
