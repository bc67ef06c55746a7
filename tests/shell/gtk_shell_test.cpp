// The real shell on a display (Xvfb under `make test-gui`): pages of ours
// under a security policy, commands, events, channels, schemes, windows and
// the run loop.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/gtk_menu.h"
#include "shell/gui_harness.h"
#include "support/desktop.h"

namespace shell {
namespace {

using namespace std::chrono_literals;
using testing::GuiHarness;
using testing::PageReport;

// Served as the body of /sheet/cat. The bytes contain zeros, so the length has to come from sizeof
// and not from a C string function.
const unsigned char kSheetPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x0c, 0x81, 0x34, 0x18, 0x00, 0x00, 0x49, 0xc8,
    0x09, 0xf7, 0xf9, 0xab, 0xb6, 0x0d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A page that reports ends the run; its verdict is the test's.
void expect_one_good_report(GuiHarness& harness) {
    // A fatal assertion leaves just this helper: it keeps the index below in range, but the
    // calling test goes on.
    auto reports = harness.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].ok) << reports[0].detail;
}

// WebKit starts its console message with these words when a page's policy blocks something.
// PagePolicyIsEnforcedAndRefusalsShowInTheConsole searches for the same words to prove that a
// refusal did happen.
void expect_no_refusals(GuiHarness& harness) {
    EXPECT_EQ(harness.console().find("Refused to"), std::string::npos) << harness.console();
}

TEST(GtkShell, PageCallsCommandsAndGetsRepliesAndErrorSentences) {
    GuiHarness harness;
    // Each branch is one way a command can end: a value echoed back, null, a late answer, a
    // rejection, the caller's window label, or no answer at all. The page judges what it receives,
    // and the test sees just its report.
    harness.on_command([](Invocation& call) {
        if (call.command == "echo") {
            call.reply->resolve(call.args);
        } else if (call.command == "echo_null") {
            call.reply->resolve(nullptr);
        } else if (call.command == "late") {
            // The thread captures its own copy of the reply handle, because the handler and its
            // call are over by the time the answer is given, 30 ms later and from another thread.
            std::thread([reply = call.reply] {
                std::this_thread::sleep_for(30ms);
                reply->resolve("later");
            }).detach();
        } else if (call.command == "fail") {
            call.reply->reject("Not enough gold.");
        } else if (call.command == "who") {
            call.reply->resolve(call.window);
        } else if (call.command == "drop") {
            // The responder goes unanswered.
        } else {
            // The name is put into the sentence, so a command "x" is rejected with "Command x not
            // found".
            call.reply->reject("Command " + call.command + " not found");
        }
    });
    harness.on_report([&](const PageReport&) { harness.finish(); });
    int code = harness.run(20s, [&] { harness.open("main", "commands"); });
    EXPECT_EQ(code, 0);
    expect_one_good_report(harness);
    expect_no_refusals(harness);
}

TEST(GtkShell, EventFromAWorkerThreadReachesOnlyItsWindow) {
    GuiHarness harness;
    std::atomic<bool> bystander_ready = false;
    harness.on_command([&](Invocation& call) {
        if (call.command == "listening") {
            bystander_ready = true;
            call.reply->resolve(nullptr);
        } else if (call.command == "start_pings") {
            call.reply->resolve(nullptr);
            // The command is answered first and the events follow from a thread of their own, so
            // emit is tested away from the loop's thread.
            std::thread([&harness] {
                // Pings 1 to 3 are addressed to main. The one after them goes to a label no window
                // here has, which must do no harm and reach nobody.
                for (int n = 1; n <= 3; ++n) harness.shell().emit("main", "ping", json::Value{{"n", n}});
                harness.shell().emit("nobody", "ping", json::Value{{"n", 0}});
            }).detach();
        }
    });
    harness.on_report([&](const PageReport&) {
        // Give a stray event time to reach the bystander.
        std::thread([&harness] {
            // The run stays open for 400 ms after main's report. A report from the bystander in
            // that time would raise the count to two and fail expect_one_good_report.
            std::this_thread::sleep_for(400ms);
            harness.finish();
        }).detach();
    });
    int code = harness.run(20s, [&] {
        harness.open("bystander", "bystander");
        harness.open("main", "events");
    });
    EXPECT_EQ(code, 0);
    // The bystander's silence proves something only if its page was up and listening, so that is
    // checked too.
    EXPECT_TRUE(bystander_ready);
    expect_one_good_report(harness);
    EXPECT_EQ(harness.reports()[0].window, "main");
}

TEST(GtkShell, ChannelSendsFromFourThreadsArriveInPerThreadOrder) {
    GuiHarness harness;
    // Declared outside the handler so that the threads can be joined after the run; destroying a
    // joinable std::thread would end the program.
    std::vector<std::thread> senders;
    harness.on_command([&](Invocation& call) {
        if (call.command != "open_channel") return;
        // The handle is looked up from the window label and the argument the page sent, and both
        // have to fit.
        ChannelPtr channel = harness.shell().channel_from_arg(call.window, call.args["channel"]);
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->window(), "main");
        // The same argument under another window's label gives null, and so does an object that is
        // no channel argument although the window is right.
        EXPECT_EQ(harness.shell().channel_from_arg("elsewhere", call.args["channel"]), nullptr);
        EXPECT_EQ(harness.shell().channel_from_arg(call.window, json::Value{{"id", 1}}), nullptr);
        call.reply->resolve(nullptr);
        for (int t = 0; t < 4; ++t) {
            // Each sender holds its own copy of the channel handle and of t, since both the
            // handler's local and the loop variable are gone or changed while it runs.
            senders.emplace_back([channel, t] {
                for (int i = 0; i < 500; ++i) {
                    // A message carries its thread and its step, for example t 2 and i 17, so
                    // order can be judged per thread while the four threads interleave freely.
                    // Together they send 4 * 500 = 2000 messages.
                    std::string text = json::write_compact(json::Value{{"t", t}, {"i", i}});
                    EXPECT_TRUE(channel->send(std::move(text)));
                }
            });
        }
    });
    harness.on_report([&](const PageReport&) { harness.finish(); });
    int code = harness.run(30s, [&] { harness.open("main", "channel"); });
    // Joining comes before the verdict, so that each send's own check has been made, and before
    // the harness goes out of scope.
    for (auto& sender : senders) sender.join();
    EXPECT_EQ(code, 0);
    expect_one_good_report(harness);
}

TEST(GtkShell, ChannelOfAClosedOrReloadedPageRefusesSends) {
    GuiHarness harness;
    // Keeps the handle from the first load across the reload and the close. It is tried three
    // times after its first good send path: the sends must fail once the page is reloaded and once
    // the window is destroyed.
    ChannelPtr channel;
    int reopened = 0;
    harness.on_command([&](Invocation& call) {
        if (call.command == "open_channel") {
            call.reply->resolve(nullptr);
            // The first open_channel finds no handle, stores one, sends through it and reloads.
            // The reload makes the page ask again, and that second call takes the other branch,
            // which closes the window.
            if (!channel) {
                channel = harness.shell().channel_from_arg(call.window, call.args["channel"]);
                EXPECT_TRUE(channel->send("{}"));
                harness.shell().reload_window("main");
            } else {
                // The reloaded page asked again: the old handle is dead.
                EXPECT_FALSE(channel->send("{}"));
                harness.shell().close_window("main");
                ++reopened;
            }
        }
    });
    harness.shell().set_window_event_handler([&](WindowEvent& event) {
        if (event.kind == WindowEventKind::Destroyed) {
            // The window is gone by now, and the handle the test still holds must report failure
            // instead of sending. The run ends here, so a missing Destroyed event would show as a
            // failed run.
            EXPECT_FALSE(channel->send("{}"));
            harness.finish();
        }
    });
    int code = harness.run(20s, [&] { harness.open("main", "channel"); });
    EXPECT_EQ(code, 0);
    // Exactly one reload was asked for, so the second branch must have run once.
    EXPECT_EQ(reopened, 1);
}

TEST(GtkShell, SheetSchemeAnswersLaterAndItsImagesCanBeRead) {
    GuiHarness harness;
    std::atomic<int> asked = 0;
    std::string asking_window;
    harness.shell().register_scheme("purrlocke", [&](SchemeRequest request, SchemeResponderPtr responder) {
        ++asked;
        // The label is copied before the request is moved into the thread; after the move its
        // fields can no longer be relied on.
        asking_window = request.window;
        // The answer is given from another thread 20 ms after the handler has returned, so the
        // scheme has to work with a responder that is used later.
        std::thread([request = std::move(request), responder] {
            std::this_thread::sleep_for(20ms);
            SchemeResponse response;
            // The header lets a page from another origin read the response. Without it an image
            // could still be shown, but a canvas it is drawn on could not be read back.
            response.headers = {{"access-control-allow-origin", "*"}};
            if (request.path == "/sheet/cat") {
                response.content_type = "image/png";
                // The cast and the explicit length copy the bytes as they are, zeros included.
                response.body.assign(reinterpret_cast<const char*>(kSheetPng), sizeof kSheetPng);
            } else {
                // Any path other than /sheet/cat gets an empty 404, which gives the page a failure
                // to look at as well.
                response.status = 404;
            }
            responder->respond(std::move(response));
        }).detach();
    });
    harness.on_report([&](const PageReport&) { harness.finish(); });
    int code = harness.run(20s, [&] { harness.open("main", "scheme"); });
    EXPECT_EQ(code, 0);
    expect_one_good_report(harness);
    // A lower bound, because the page may ask for more than the two requests the test depends on.
    EXPECT_GE(asked.load(), 2);
    EXPECT_EQ(asking_window, "main");
    expect_no_refusals(harness);
}

TEST(GtkShell, PagesCannotNavigateAwayOrOpenWindows) {
    GuiHarness harness;
    harness.shell().register_scheme("purrlocke", [](SchemeRequest, SchemeResponderPtr responder) {
        // This responder is used at once, inside the handler, in contrast to the delayed one in
        // the sheet test.
        responder->respond(SchemeResponse{404, "text/plain", {}, {}});
    });
    harness.on_report([&](const PageReport&) { harness.finish(); });
    int code = harness.run(20s, [&] { harness.open("main", "navigate"); });
    EXPECT_EQ(code, 0);
    expect_one_good_report(harness);
    // After the run the shell must list no window, neither main nor one the page tried to open.
    EXPECT_EQ(harness.shell().window_labels(), std::vector<std::string>{});
}

TEST(GtkShell, PagePolicyIsEnforcedAndRefusalsShowInTheConsole) {
    GuiHarness harness;
    harness.on_report([&](const PageReport&) {
        std::thread([&harness] {
            // Console text can arrive after the page's report, so the run is held open for another
            // 300 ms before the search for the refusal.
            std::this_thread::sleep_for(300ms);
            harness.finish();
        }).detach();
    });
    int code = harness.run(20s, [&] {
        WindowOptions options;
        // The page and its query are given through the options here, in place of the case name
        // that other tests pass as the second argument.
        options.page = "inline.html?case=inline";
        harness.open("main", "", options);
    });
    EXPECT_EQ(code, 0);
    expect_one_good_report(harness);
    // The reverse of expect_no_refusals: a missing refusal is the failure.
    EXPECT_NE(harness.console().find("Refused to"), std::string::npos) << harness.console();
}

TEST(GtkShell, CrashedWebProcessIsReloaded) {
    GuiHarness harness;
    int hellos = 0;
    harness.on_command([&](Invocation& call) {
        call.reply->resolve(nullptr);
        // The first hello kills the web processes, and the second can come only from a page that
        // was loaded again. If no reload happens, finish is not called and the run cannot end with
        // code 0 here.
        if (++hellos == 1) {
            // SIGKILL cannot be caught, so the process gets no chance to shut down in order, much
            // as in a real crash.
            for (int pid : testing::child_processes("WebKitWebProcess")) kill(pid, SIGKILL);
        } else {
            harness.finish();
        }
    });
    int code = harness.run(30s, [&] { harness.open("main", "hello"); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(hellos, 2);
    // The second hello shows that the page came back; this count shows that the shell reported it,
    // and did so just once for main.
    int restarts = 0;
    for (const auto& event : harness.window_events()) {
        if (event.kind == WindowEventKind::WebProcessRestarted && event.window == "main") ++restarts;
    }
    EXPECT_EQ(restarts, 1);
}

TEST(GtkShell, ThreeAnimatedWindowsShareOneNetworkProcessForThirtySeconds) {
    GuiHarness harness;
    std::atomic<int> hellos = 0;
    std::set<int> web_at_start;
    std::set<int> network;
    std::set<int> web_at_end;
    harness.on_command([&](Invocation& call) {
        call.reply->resolve(nullptr);
        // The third hello means that the three pages are up, so the first snapshot is taken with
        // every window's process in place.
        if (++hellos == 3) {
            web_at_start = testing::child_processes("WebKitWebProcess");
            // The wait needs its own thread, because sleeping for 30 seconds in the handler would
            // stall the windows being observed.
            std::thread([&] {
                std::this_thread::sleep_for(30s);
                // Both snapshots and finish share one task on the main thread, so the sets are
                // filled before the run can end and the test reads them.
                harness.shell().run_on_main([&] {
                    network = testing::child_processes("WebKitNetworkProcess");
                    web_at_end = testing::child_processes("WebKitWebProcess");
                    harness.finish();
                });
            }).detach();
        }
    });
    int code = harness.run(60s, [&] {
        for (int i = 0; i < 3; ++i) {
            WindowOptions options;
            options.transparent = true;
            options.decorated = false;
            // The windows stand side by side at x = 100, 320 and 540.
            options.x = 100 + 220 * i;
            options.y = 100;
            harness.open("pet-" + std::to_string(i), "animate", options);
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(hellos.load(), 3);
    EXPECT_EQ(network.size(), 1u);
    // How many web processes there are is left open here; the shared-model test below pins that
    // number.
    EXPECT_FALSE(web_at_start.empty());
    // The sets hold process ids. A process that died and was replaced would bring a new id, so
    // equal sets mean that the same processes lasted the whole time.
    EXPECT_EQ(web_at_end, web_at_start);
    for (const auto& event : harness.window_events()) {
        EXPECT_NE(event.kind, WindowEventKind::WebProcessRestarted) << event.window;
    }
    expect_no_refusals(harness);
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

TEST(GtkShell, SharedModelPutsAnimatedPetsIntoOneWebProcess) {
    GtkShellOptions options;
    // The one setting that differs from the test above: the windows are to share a web process,
    // which is why the size checked at the end is 1 and not merely above zero.
    options.process_model = ProcessModel::Shared;
    GuiHarness harness(std::move(options));
    constexpr int kPets = 8;
    std::atomic<int> hellos = 0;
    std::set<int> web_at_start, web_at_end;
    harness.on_command([&](Invocation& call) {
        call.reply->resolve(nullptr);
        // Hellos are counted over all pets, so the first snapshot waits for the eighth page.
        if (++hellos == kPets) {
            web_at_start = testing::child_processes("WebKitWebProcess");
            std::thread([&] {
                std::this_thread::sleep_for(std::chrono::seconds(20));
                harness.shell().run_on_main([&] {
                    web_at_end = testing::child_processes("WebKitWebProcess");
                    harness.finish();
                });
            }).detach();
        }
    });
    int code = harness.run(std::chrono::seconds(60), [&] {
        for (int i = 0; i < kPets; ++i) {
            WindowOptions pet;
            pet.transparent = true;
            pet.decorated = false;
            // X window managers leave such windows alone, so they are neither moved nor framed.
            pet.override_redirect = true;
            // Four pets to a row: pet 5 has i % 4 = 1 and i / 4 = 1, which puts it at x = 250 and
            // y = 320.
            pet.x = 50 + 200 * (i % 4);
            pet.y = 100 + 220 * (i / 4);
            harness.open("pet-" + std::to_string(i), "animate", pet);
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(hellos.load(), kPets);
    EXPECT_EQ(web_at_start.size(), 1u);
    // Equal ids rule out a crash with a quiet replacement, which a comparison of sizes alone would
    // miss.
    EXPECT_EQ(web_at_end, web_at_start);
    for (const auto& event : harness.window_events()) {
        EXPECT_NE(event.kind, WindowEventKind::WebProcessRestarted) << event.window;
    }
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

using namespace std::chrono_literals;

// Blocks until the command has ended. std::system gives back a wait status, which is 0 only if the
// command ran and exited with 0. A failure is recorded with the command, but the caller goes on.
void run_tool(const std::string& command) {
    int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
}

// Collects what the command writes to standard output. Lines longer than the buffer arrive in
// pieces and are joined again. The exit status is dropped, and a pipe that cannot be opened gives
// an empty string, so a failing tool shows up as missing text in the caller's checks.
std::string tool_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

TEST(GtkShell, LastWindowClosingAsksToExitAndTheAnswerCanBeNo) {
    GuiHarness harness;
    std::vector<std::string> seen;
    harness.on_command([&](Invocation& call) {
        call.reply->resolve(nullptr);
        // Closing the one window sets off the first exit request, the one marked as coming from
        // the last window.
        harness.shell().close_window("main");
    });
    auto on_event = [&](RunEvent& event) {
        switch (event.kind) {
            case RunEventKind::Ready:
                seen.push_back("ready");
                break;
            case RunEventKind::ExitRequested:
                // The entry keeps both code and origin: code 0 from the last window becomes "exit
                // requested 0 by last window", while the later request gives just "exit requested
                // 3".
                seen.push_back("exit requested " + std::to_string(event.code) +
                               (event.from_last_window ? " by last window" : ""));
                // Only the request from the last window is refused. The later one has the flag
                // unset, passes through here untouched and leads to the Exit event.
                if (event.from_last_window) {
                    *event.prevent_exit = true;
                    // With the exit refused, the shell runs on without a window, so something else
                    // has to end it. The request comes from a worker thread, which also shows that
                    // request_exit works from there.
                    std::thread([&harness] { harness.shell().request_exit(3, "a test"); }).detach();
                }
                break;
            case RunEventKind::Exit:
                seen.push_back("exit " + std::to_string(event.code));
                break;
        }
    };
    int code = harness.run(20s, [&] { harness.open("main", "hello"); }, on_event);
    EXPECT_EQ(code, 3);
    // The full list also fails on extra events, such as a second Ready or an Exit after the
    // refused request.
    EXPECT_EQ(seen, (std::vector<std::string>{"ready", "exit requested 0 by last window", "exit requested 3", "exit 3"}));
    auto events = harness.window_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, WindowEventKind::Destroyed);
}

// The title bar's close button: a page that asked to hear of it finishes
// its work before the window goes; a page that never answers loses its
// window all the same.
TEST(GtkShell, CloseButtonWaitsForThePageThatAskedAndNoLonger) {
    for (const std::string test_case : {"closing", "hung", "hello"}) {
        SCOPED_TRACE(test_case);
        // A fresh harness for each case keeps windows, events and reports of one case out of the
        // next.
        GuiHarness harness;
        std::atomic<bool> saved_while_open{false};
        harness.on_command([&](Invocation& call) {
            call.reply->resolve(nullptr);
            // request_close goes the way of the title bar's button and lets the page have its say,
            // whereas close_window in the test above is the program's own order.
            if (call.command == "hello") harness.shell().request_close("main");
            // Records whether the window still existed when the page's "saved" arrived. The flag
            // starts as false, so it stays false in the cases where no such command comes.
            if (call.command == "saved") saved_while_open = harness.shell().has_window("main");
        });
        int code = harness.run(20s, [&] { harness.open("main", test_case); });
        EXPECT_EQ(code, 0);  // the last window went, and with it the run
        EXPECT_EQ(saved_while_open.load(), test_case == "closing");
        // The message is built only when the check fails, which means there is a report, so the
        // index is in range.
        EXPECT_TRUE(harness.reports().empty()) << harness.reports()[0].detail;
        auto events = harness.window_events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, WindowEventKind::Destroyed);
    }
}

// An exit gives every page that asked to hear of its window's close that
// request first, and the final exit follows once the page has finished
// (what it does meanwhile still reaches the program), or once the wait has
// run out for a page that never answers; pages that did not ask hold
// nothing up.
TEST(GtkShell, ExitWaitsForThePagesThatAskedAndNoLonger) {
    for (const std::string test_case : {"closing", "hung", "hello"}) {
        SCOPED_TRACE(test_case);
        GuiHarness harness;
        // Guards the list because note may be called while other threads are at work; the final
        // comparison takes the lock as well.
        std::mutex mutex;
        std::vector<std::string> seen;
        auto note = [&](std::string what) {
            std::lock_guard lock(mutex);
            seen.push_back(std::move(what));
        };
        harness.on_command([&](Invocation& call) {
            call.reply->resolve(nullptr);
            note(call.command);
            // This first request must win: its code 4 and its reason are what the run, the Exit
            // event and the expected list show at the end.
            if (call.command == "hello") harness.shell().request_exit(4, "a test");
        });
        int code = harness.run(20s, [&] { harness.open("main", test_case); }, [&](RunEvent& event) {
            if (event.kind == RunEventKind::ExitRequested) {
                // Further requests, from the handler or while the pages finish, change nothing.
                harness.shell().request_exit(5, "again");
                // Joined on the spot, so the request from the other thread has been made before
                // the handler returns. This works only because request_exit does not wait for the
                // main thread, which is busy in this handler.
                std::thread([&harness] { harness.shell().request_exit(6, "later"); }).join();
                note("exit requested: " + event.reason);
            }
            if (event.kind == RunEventKind::Exit) note("exit: " + event.reason);
        });
        EXPECT_EQ(code, 4);
        // For "closing" the list is hello, the request, saved, the exit. The saved entry between
        // the last two proves that a page's commands still arrive while the exit waits. The other
        // two cases lack it.
        std::vector<std::string> want = {"hello", "exit requested: a test"};
        if (test_case == "closing") want.push_back("saved");
        want.push_back("exit: a test");
        std::lock_guard lock(mutex);
        EXPECT_EQ(seen, want);
        // The console must name a page that ran out the wait, and must stay silent about one that
        // answered or did not ask.
        EXPECT_EQ(harness.console().find("did not answer before the exit") != std::string::npos, test_case == "hung");
    }
}

TEST(GtkShell, MainThreadWorkRunsInOrderAndWaitersAreReleasedAtExit) {
    GuiHarness harness;
    std::vector<std::pair<int, int>> ran;  // (thread, step), touched on the main thread only
    std::atomic<bool> workers_off_main = true;
    std::atomic<bool> tasks_on_main = true;
    std::vector<std::thread> workers;
    int code = harness.run(20s, [&] {
        for (int t = 0; t < 4; ++t) {
            workers.emplace_back([&, t] {
                if (harness.shell().is_main_thread()) workers_off_main = false;
                for (int i = 0; i < 200; ++i) {
                    // The step numbers are captured by value, because a queued copy may run after
                    // the loop has moved on. The rest is captured by reference and outlives the
                    // run.
                    auto task = [&, t, i] {
                        if (!harness.shell().is_main_thread()) tasks_on_main = false;
                        ran.emplace_back(t, i);
                    };
                    // Steps 49, 99, 149 and 199 of each thread go through the waiting call and the
                    // others are just queued. Both kinds must share one order, which the check on
                    // ran proves further down.
                    if (i % 50 == 49) {
                        // The task writes to this local by reference, which is sound only because
                        // run_on_main_sync does not return before the task has run.
                        bool done = false;
                        harness.shell().run_on_main_sync([&] {
                            task();
                            done = true;
                        });
                        EXPECT_TRUE(done) << "run_on_main_sync returned before its task ran";
                    } else {
                        harness.shell().run_on_main(task);
                    }
                }
            });
        }
        // The workers are joined on a thread of their own. Joining them in this callback would
        // hold up the loop that their run_on_main_sync calls are waiting for, and neither side
        // could go on.
        std::thread([&] {
            for (auto& worker : workers) worker.join();
            // Queued after the last worker has ended, so finish comes behind the 800 tasks.
            harness.shell().run_on_main([&] { harness.finish(); });
        }).detach();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(workers_off_main);
    EXPECT_TRUE(tasks_on_main);
    // Four threads with 200 steps each; a lost or doubled task changes the sum.
    ASSERT_EQ(ran.size(), 800u);
    std::vector<int> next(4, 0);
    // next[t] is the step expected from thread t. After (2,0), (0,0), (2,1) it holds 1, 0, 2, 0,
    // so the next entry of thread 2 must be step 2. Mixing between threads is allowed, but a swap
    // within one fails.
    for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++) << "thread " << t;

    // Once the loop has ended, waiting callers return instead of hanging.
    bool ran_late = false;
    std::thread late([&] {
        // Nothing runs tasks any more, so the call has to return with its task dropped, and
        // ran_late stays false.
        harness.shell().run_on_main_sync([&] { ran_late = true; });
        WindowOptions options;
        options.label = "late";
        auto created = harness.shell().create_window(options);
        // create_window needs the main thread's answer too, and must give an error instead of
        // waiting for it.
        EXPECT_FALSE(created.ok());
    });
    // If either call above still waited, this join would hang the test.
    late.join();
    EXPECT_FALSE(ran_late);
}

TEST(GtkShell, PetWindowIsPlacedExactlyAndClickThroughPassesClicks) {
    GuiHarness harness;
    std::atomic<int> clicks = 0;
    std::vector<std::string> steps;
    harness.on_command([&](Invocation& call) {
        call.reply->resolve(nullptr);
        // Clicks are counted and handled here; the other command, hello, starts the script below.
        if (call.command == "clicked") {
            ++clicks;
            return;
        }
        // hello: the page is up, the window still hidden.
        EXPECT_EQ(harness.shell().window_visible_sync("pet-1"), false);
        // The script sleeps, runs tools and makes waiting calls, none of which may happen on the
        // thread that has to serve the window.
        std::thread([&] {
            Shell& shell = harness.shell();
            shell.show_window("pet-1");
            EXPECT_EQ(shell.window_visible_sync("pet-1"), true);
            EXPECT_EQ(shell.window_frame_sync("pet-1"), (Rect{123, 45, 150, 170}));
            // xwininfo asks the X server itself, so the position is confirmed by a source other
            // than the toolkit's own figures.
            std::string info = tool_output("xwininfo -name 'shell test pet-1'");
            EXPECT_NE(info.find("Absolute upper-left X:  123"), std::string::npos) << info;
            EXPECT_NE(info.find("Absolute upper-left Y:  45"), std::string::npos) << info;
            EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;

            auto applied = [&shell] { shell.run_on_main_sync([] {}); };  // the queue keeps order
            shell.set_click_through("pet-1", true);
            applied();
            // Screen point 190,120 is 67,75 within the window, whose corner is at 123,45. It lies
            // well inside the 150 by 170 area, so only click-through can keep the click away.
            run_tool("xdotool mousemove 190 120 click 1");
            // The absence of a click cannot be waited for, so a fixed time is allowed for a stray
            // one to arrive.
            std::this_thread::sleep_for(600ms);
            EXPECT_EQ(clicks.load(), 0) << "a click-through window took a click";

            // The region is relative to the window: 50 to 89 across and down, which on the screen
            // is x 173 to 212 and y 95 to 134.
            shell.set_input_region("pet-1", {Rect{50, 50, 40, 40}});
            applied();
            // This point is 12,15 within the window. It is clicked before the inside one, so if it
            // were taken, the count would come to 2 instead of 1.
            run_tool("xdotool mousemove 135 60 click 1");  // outside the region
            run_tool("xdotool mousemove 190 120 click 1");  // inside
            testing_support::wait_until([&] { return clicks.load() > 0; }, 20s);
            std::this_thread::sleep_for(300ms);  // a second click would have come by now
            EXPECT_EQ(clicks.load(), 1);

            shell.set_click_through("pet-1", false);
            applied();
            // The same point that the region kept out. Now it must count, so turning click-through
            // off has to give the window its full area back, with no region left over.
            run_tool("xdotool mousemove 135 60 click 1");
            testing_support::wait_until([&] { return clicks.load() >= 2; }, 20s);
            EXPECT_EQ(clicks.load(), 2);

            // The toolkit may answer with the size it asked for before the
            // server's answers to earlier requests arrive: the frame counts
            // once it reads the same a few times over.
            shell.set_window_frame("pet-1", Rect{300, 200, 100, 120});
            int same = 0;
            testing_support::wait_until(
                [&] {
                    // One differing read sets the count back to 0, so the wait ends only after
                    // five matching reads in a row.
                    same = shell.window_frame_sync("pet-1") == Rect{300, 200, 100, 120} ? same + 1 : 0;
                    return same >= 5;
                },
                20s);
            EXPECT_EQ(shell.window_frame_sync("pet-1"), (Rect{300, 200, 100, 120}));
            std::string moved = tool_output("xwininfo -name 'shell test pet-1'");
            EXPECT_NE(moved.find("Width: 100"), std::string::npos) << moved;
            EXPECT_NE(moved.find("Height: 120"), std::string::npos) << moved;
            shell.run_on_main([&] { harness.finish(); });
        }).detach();
    });
    int code = harness.run(30s, [&] {
        WindowOptions pet;
        pet.x = 123;
        pet.y = 45;
        pet.width = 150;
        pet.height = 170;
        // Opened hidden so that the script can check the hidden state first and then show the
        // window itself.
        pet.visible = false;
        pet.decorated = false;
        pet.transparent = true;
        pet.always_on_top = true;
        pet.skip_taskbar = true;
        pet.focusable = false;
        pet.resizable = false;
        pet.all_workspaces = true;
        pet.override_redirect = true;
        pet.file_drops = false;
        harness.open("pet-1", "clicks", pet);
    });
    EXPECT_EQ(code, 0);
    // The frame change in the script altered both position and size, so both kinds of event must
    // have been reported.
    bool moved = false, resized = false;
    for (const auto& event : harness.window_events()) {
        moved |= event.kind == WindowEventKind::Moved;
        resized |= event.kind == WindowEventKind::Resized;
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(resized);
}

// Keys typed at a menu reach it once the X server has mapped it: the crossing
// events of its mapping then come before the keys. Each menu here opens
// after the one before it is gone, so any menu window is the new one.
bool menu_is_up(Shell& shell) {
    bool up = false;
    // GTK may be used on its main thread only, so the search is run there while the caller waits
    // for the result.
    shell.run_on_main_sync([&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* l = windows; l; l = l->next) {
            // GTK puts a menu into a toplevel window of its own, as that window's single child, so
            // this is how a menu is told from the other toplevels.
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
            if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) up = true;
        }
        // Frees the list cells alone; the windows in it belong to GTK.
        g_list_free(windows);
        // A full round trip to the X server, so that the requests made so far have been handled
        // before the caller starts to type.
        gdk_display_sync(gdk_display_get_default());
    });
    return up;
}

void type_at_menu(Shell& shell, std::string keys) {
    // The wait needs its own thread: callers are on the main thread, and the menu can appear only
    // after they return to the loop. If none shows within 20 seconds, no keys are sent and the
    // calling test fails on its missing answer.
    std::thread([&shell, keys = std::move(keys)] {
        if (testing_support::wait_until([&] { return menu_is_up(shell); }, 20s)) run_tool(keys);
    }).detach();
}

TEST(GtkShell, PopupMenuAnswersTheChosenItemOrNothing) {
    GuiHarness harness;
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> menu_events;
    // Hears of choices from menus that were opened without a callback, which here is the third
    // one.
    harness.shell().set_menu_event_handler([&](const std::string& id) { menu_events.push_back(id); });
    // The disabled label and the separator cannot be chosen with the keyboard. One Down therefore
    // lands on "feed", and a second one skips the separator to "stay".
    std::vector<MenuItem> items = {
        MenuItem{MenuItem::Kind::Label, "", "Pet", false},
        MenuItem{MenuItem::Kind::Action, "feed", "Feed", true, false, "Ctrl+F"},
        MenuItem{MenuItem::Kind::Separator},
        MenuItem{MenuItem::Kind::Check, "stay", "Stay here", true, true},
        MenuItem{MenuItem::Kind::Submenu, "", "More", true, false, "",
                 {MenuItem{MenuItem::Kind::Action, "wave", "Wave"}}},
    };
    std::atomic<bool> page_up = false;
    harness.on_command([&](Invocation& call) {
        call.reply->resolve(nullptr);
        if (call.command == "hello") page_up = true;
        if (call.command != "clicked") return;
        // The press that reached the page is the menu's trigger.
        Shell& shell = harness.shell();
        // Three menus in a chain, each opened from the answer to the one before: the first gives
        // "feed", the second is dismissed with Escape and gives no value, and the third has no
        // callback.
        shell.popup_menu("main", items, [&](std::optional<std::string> id) {
            answers.push_back(id);
            if (answers.size() == 1) {
                shell.popup_menu("main", items, [&](std::optional<std::string> id) {
                    answers.push_back(id);
                    shell.popup_menu("main", items, nullptr);  // the chosen id goes to the menu handler
                    type_at_menu(shell, "xdotool key --delay 100 Down Down Return");
                });
                type_at_menu(shell, "xdotool key Escape");
            }
        });
        // Started after popup_menu was called. The thread polls for the menu, so the keys are not
        // sent too early.
        type_at_menu(shell, "xdotool key --delay 100 Down Return");
    });
    std::thread finisher;
    harness.shell().set_window_event_handler([](WindowEvent&) {});
    int code = harness.run(
        30s,
        [&] {
            WindowOptions options;
            options.x = 100;
            options.y = 100;
            options.decorated = false;
            harness.open("main", "clicks", options);
            finisher = std::thread([&] {
                // Waits up to 400 * 50 ms = 20 seconds for the page, because a click before it is
                // up would not be reported and no menu would open.
                for (int i = 0; i < 400 && !page_up; ++i) std::this_thread::sleep_for(50ms);
                // A right click at 200,200, inside the window placed at 100,100.
                run_tool("xdotool mousemove 200 200 click 3");
                for (int i = 0; i < 300 && menu_events.empty(); ++i) std::this_thread::sleep_for(50ms);
                harness.shell().run_on_main([&] { harness.finish(); });
            });
        });
    // The thread uses locals of this test by reference, so it has to end before they do.
    finisher.join();
    EXPECT_EQ(code, 0);
    // The third menu adds nothing here, since its choice went to the menu handler.
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"feed", std::nullopt}));
    EXPECT_EQ(menu_events, std::vector<std::string>{"stay"});
}

// A context menu either shows or says why not.
TEST(GtkShell, ContextMenuFailsWhenNoMenuShows) {
    GuiHarness harness;
    std::vector<std::string> chosen;  // main thread
    harness.shell().set_menu_event_handler([&](const std::string& id) { chosen.push_back(id); });
    const std::vector<MenuItem> items = {MenuItem{MenuItem::Kind::Action, "feed", "Feed"}};
    std::atomic<int> hellos = 0;
    std::atomic<bool> clicked = false;
    std::thread script;
    harness.on_command([&](Invocation& call) {
        call.reply->resolve(nullptr);
        if (call.command == "clicked") clicked = true;
        // The script starts with the second hello, when the pages of both windows are up.
        if (call.command != "hello" || ++hellos < 2) return;
        script = std::thread([&] {
            Shell& shell = harness.shell();
            // A label without a window is refused by name.
            auto nowhere = shell.popup_context_menu("nowhere", items);
            EXPECT_FALSE(nowhere.ok());
            if (!nowhere.ok()) {
                EXPECT_EQ(nowhere.error().message, "There is no window nowhere.");
            }
            // This window exists but is not visible, which is a different failure with its own
            // message.
            auto hidden = shell.popup_context_menu("hidden", items);
            EXPECT_FALSE(hidden.ok());
            if (!hidden.ok()) {
                EXPECT_EQ(hidden.error().message, "The menu could not be shown.");
            }
            // A menu without items has nothing to show and counts as a failure as well.
            EXPECT_FALSE(shell.popup_context_menu("shown", {}).ok());

            // The press that reached the page is the menu's trigger.
            run_tool("xdotool mousemove 200 200 click 3");
            // Gives the press up to 5 seconds to arrive at the page before the menu is asked for.
            for (int i = 0; i < 100 && !clicked; ++i) std::this_thread::sleep_for(50ms);
            auto shown = shell.popup_context_menu("shown", items);
            EXPECT_TRUE(shown.ok()) << shown.error().message;
            if (shown.ok() && testing_support::wait_until([&] { return menu_is_up(shell); }, 20s))
                run_tool("xdotool key Down Return");
            bool got = false;
            for (int i = 0; i < 100 && shown.ok() && !got; ++i) {
                std::this_thread::sleep_for(50ms);
                // The menu handler fills the list on the main thread, so it is read there too, in
                // a task that the script waits for.
                shell.run_on_main_sync([&] { got = !chosen.empty(); });
            }
            shell.run_on_main([&] { harness.finish(); });
        });
    });
    int code = harness.run(30s, [&] {
        WindowOptions shown;
        shown.x = 100;
        shown.y = 100;
        shown.decorated = false;
        harness.open("shown", "clicks", shown);
        WindowOptions hidden;
        hidden.visible = false;
        harness.open("hidden", "hello", hidden);
    });
    // If the run ended before both pages said hello, the script was not started, and joining an
    // empty std::thread would throw.
    if (script.joinable()) script.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(chosen, std::vector<std::string>{"feed"});
}

// The texts of a menu item's labels, its words first.
std::vector<std::string> item_label_texts(GtkWidget* item) {
    std::vector<std::string> texts;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    // An item holds either a container with several labels or one label directly. The single child
    // is put into a list of one so that the loop serves both. Without a child the list holds a
    // null, which is no label, and the result is empty.
    GList* parts = GTK_IS_CONTAINER(child) ? gtk_container_get_children(GTK_CONTAINER(child)) : g_list_append(nullptr, child);
    for (GList* p = parts; p; p = p->next)
        if (GTK_IS_LABEL(p->data)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(p->data)));
    // The list was made for us in both cases, while the widgets in it stay with the item.
    g_list_free(parts);
    return texts;
}

TEST(GtkShell, PageMenusWriteKeyCombinationsAsGivenTheTrayLeavesThemToGtk) {
    GuiHarness harness;
    const std::vector<MenuItem> items = {
        MenuItem{MenuItem::Kind::Check, "hide", "Hide pets", true, false, "Ctrl+Alt+Shift+P"},
        MenuItem{MenuItem::Kind::Action, "quit", "Quit Purrlocke", true, false, "Ctrl+Q"},
        MenuItem{MenuItem::Kind::Action, "home", "Send all home"},
    };
    std::vector<std::vector<std::string>> page_rows;
    guint tray_key = 0;
    GdkModifierType tray_mods{};
    int code = harness.run(10s, [&] {
        // Takes a reference of the test's own, which the unref below gives back once the rows are
        // read.
        GtkWidget* page_menu = g_object_ref_sink(detail::build_gtk_menu(items, {}, nullptr, detail::AcceleratorLook::AsWritten));
        GList* rows = gtk_container_get_children(GTK_CONTAINER(page_menu));
        for (GList* r = rows; r; r = r->next) page_rows.push_back(item_label_texts(GTK_WIDGET(r->data)));
        g_list_free(rows);
        g_object_unref(page_menu);

        // The same items built without naming a look, to compare the default with AsWritten.
        GtkWidget* tray_menu = g_object_ref_sink(detail::build_gtk_menu(items, {}, nullptr));
        GList* tray_rows = gtk_container_get_children(GTK_CONTAINER(tray_menu));
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(tray_rows->data));
        // Reads the accelerator of the first row, "hide". If its label is of another kind,
        // tray_key stays 0 and the comparison at the end fails.
        if (GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &tray_key, &tray_mods);
        g_list_free(tray_rows);
        g_object_unref(tray_menu);
        harness.finish();
    });
    EXPECT_EQ(code, 0);
    // Rows with a shortcut give two texts, the second exactly as the item spelled it; the row
    // without one gives its words alone.
    EXPECT_EQ(page_rows, (std::vector<std::vector<std::string>>{
                             {"Hide pets", "Ctrl+Alt+Shift+P"}, {"Quit Purrlocke", "Ctrl+Q"}, {"Send all home"}}));
    // A tray's panel draws the combination from the parsed accelerator.
    EXPECT_EQ(tray_key, static_cast<guint>(GDK_KEY_p));
    // Alt is the Mod1 modifier in GDK.
    EXPECT_EQ(tray_mods, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK));
}

TEST(GtkShell, MonitorsAndCursorComeFromTheDisplay) {
    GuiHarness harness;
    std::vector<Monitor> monitors;
    std::optional<Point> cursor;
    int code = harness.run(10s, [&] {
        std::thread([&] {
            // Run from a thread because the tool and the waiting calls would block the loop. The
            // pointer is moved first so that its position is known.
            run_tool("xdotool mousemove 300 400");
            monitors = harness.shell().monitors_sync();
            cursor = harness.shell().cursor_position_sync();
            harness.finish();
        }).detach();
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(monitors.size(), 1u);
    // This and the scale below hold only on a display with one 1920 by 1080 monitor, which the
    // test needs to be run on.
    EXPECT_EQ(monitors[0].bounds, (Rect{0, 0, 1920, 1080}));
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_EQ(monitors[0].scale, 1);
    EXPECT_EQ(cursor, (Point{300, 400}));
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

using namespace std::chrono_literals;

// The colour of one screen pixel as "#RRGGBB".
std::string screen_pixel(int x, int y) {
    // ImageMagick's import cuts one pixel out of the root window, which is the screen as the user
    // sees it with its windows, and writes it as text.
    std::string out = tool_output("import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                                  " -depth 8 txt:- 2>/dev/null");
    // "# ImageMagick pixel enumeration: ...\n0,0: (255,0,0)  #FF0000  red"
    auto hash = out.find("  #");
    // The header line starts with its # and has no two spaces before it, so only the pixel's line
    // matches. Skipping the spaces and taking 7 characters gives "#FF0000". If nothing matches,
    // the raw output is returned and appears in the failure message.
    return hash == std::string::npos ? out : out.substr(hash + 2, 7);
}

TEST(GtkShell, TransparentWindowShowsTheDesktopAroundItsDrawing) {
    GuiHarness harness;
    std::atomic<int> hellos = 0;
    std::string around, inside;
    harness.on_command([&](Invocation& call) {
        call.reply->resolve(nullptr);
        // Both pages have to be up before the screen is read.
        if (++hellos < 2) return;
        std::thread([&] {
            // Until both windows have painted.
            testing_support::wait_until([&] { return screen_pixel(200, 200) == "#0000FF"; }, 30s);
            // Point 110,110 lies in the pet's window, near its corner but outside its drawing, and
            // 200,200 is the window's centre. The backdrop covers 0 to 399 both ways and so lies
            // behind both points.
            around = screen_pixel(110, 110);
            inside = screen_pixel(200, 200);
            harness.shell().run_on_main([&] { harness.finish(); });
        }).detach();
    });
    int code = harness.run(30s, [&] {
        WindowOptions backdrop;
        backdrop.x = 0;
        backdrop.y = 0;
        backdrop.width = 400;
        backdrop.height = 400;
        backdrop.decorated = false;
        harness.open("backdrop", "backdrop", backdrop);
        WindowOptions pet;
        pet.x = 100;
        pet.y = 100;
        pet.width = 200;
        pet.height = 200;
        pet.decorated = false;
        pet.transparent = true;
        pet.override_redirect = true;
        harness.open("pet", "square", pet);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(around, "#FF0000") << "the window below should show through";
    EXPECT_EQ(inside, "#0000FF");
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

using namespace std::chrono_literals;

// Kills every web process of the harness each time `kill_at` loads have
// been counted; the loads come from "hello" pages.
struct CrashScene {
    GuiHarness harness;
    int loads = 0;
    // play() leaves rounds + 2 entries: one for each kill, one after the last recovery and one
    // with the late window.
    std::vector<std::set<int>> processes;  // the web processes at each kill, then at the end

    explicit CrashScene(ProcessModel model) : harness(GtkShellOptions{.process_model = model}) {}

    // Opens `windows` pages, kills the web processes after each round of
    // loads `rounds` times, then opens one more window and ends once it
    // loaded.
    int play(int windows, int rounds) {
        harness.on_command([this, windows, rounds](Invocation& call) {
            call.reply->resolve(nullptr);
            ++loads;
            // Most loads are just counted. With play(3, 1), loads 3 and 6 go on below: 3 records
            // and kills, 6 records and opens the late window. Load 7 is that window's, is recorded
            // and ends the run. The second condition keeps it out even when windows is 1.
            if (loads % windows != 0 || loads > windows * (rounds + 1)) {
                if (loads == windows * (rounds + 1) + 1) {
                    processes.push_back(testing::child_processes("WebKitWebProcess"));
                    harness.finish();
                }
                return;
            }
            auto web = testing::child_processes("WebKitWebProcess");
            // Recorded before the kill, so that an entry shows the processes which served the
            // round just completed.
            processes.push_back(web);
            if (loads == windows * (rounds + 1)) {
                harness.open("late", "hello");
                return;
            }
            for (int pid : web) kill(pid, SIGKILL);
        });
        // More rounds get more time: 45 seconds for one and 75 for three.
        return harness.run(std::chrono::seconds(30 + 15 * rounds), [&] {
            for (int i = 0; i < windows; ++i) harness.open("pet-" + std::to_string(i), "hello");
        });
    }

    int restarts(const std::string& window) {
        int n = 0;
        for (const auto& event : harness.window_events())
            n += event.kind == WindowEventKind::WebProcessRestarted && event.window == window;
        return n;
    }
};

TEST(GtkShell, SharedModelRebuildsEveryWindowIntoOneNewProcessAfterACrash) {
    CrashScene scene(ProcessModel::Shared);
    EXPECT_EQ(scene.play(3, 1), 0);
    ASSERT_EQ(scene.processes.size(), 3u);
    EXPECT_EQ(scene.processes[0].size(), 1u);
    EXPECT_EQ(scene.processes[1].size(), 1u);
    // A different id shows that the process was replaced and did not survive the kill.
    EXPECT_NE(scene.processes[1], scene.processes[0]);
    // A window opened after the crash joins the new process.
    EXPECT_EQ(scene.processes[2], scene.processes[1]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(scene.restarts("pet-" + std::to_string(i)), 1);
}

TEST(GtkShell, SharedModelGivesEveryWindowItsOwnProcessOnceTheSharedOneKeepsFailing) {
    CrashScene scene(ProcessModel::Shared);
    EXPECT_EQ(scene.play(2, 3), 0);
    // Three kills at loads 2, 4 and 6, then load 8, then the late window as load 9.
    ASSERT_EQ(scene.processes.size(), 5u);
    // Shared after the first and second crash, ...
    for (int i = 0; i < 3; ++i) EXPECT_EQ(scene.processes[i].size(), 1u) << "round " << i;
    // ... one process per window after the third.
    EXPECT_EQ(scene.processes[3].size(), 2u);
    // The window opened last gets a process of its own as well: the shell does not go back to
    // sharing.
    EXPECT_EQ(scene.processes[4].size(), 3u);
    EXPECT_EQ(scene.restarts("pet-0"), 3);
    EXPECT_EQ(scene.restarts("pet-1"), 3);
}

TEST(GtkShell, PerViewModelGivesEveryWindowItsOwnProcess) {
    CrashScene scene(ProcessModel::PerView);
    EXPECT_EQ(scene.play(2, 1), 0);
    ASSERT_EQ(scene.processes.size(), 3u);
    // Two windows and two processes, before the crash and after it, and the late window adds a
    // third.
    EXPECT_EQ(scene.processes[0].size(), 2u);
    EXPECT_EQ(scene.processes[1].size(), 2u);
    EXPECT_EQ(scene.processes[2].size(), 3u);
}

}  // namespace
}  // namespace shell
