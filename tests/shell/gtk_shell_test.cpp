// The real shell on a display (Xvfb under `make test-gui`): pages of ours
// under a security policy, commands, events, channels, schemes, windows and
// the run loop.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/gui_harness.h"

namespace shell {
namespace {

using namespace std::chrono_literals;
using testing::GuiHarness;
using testing::PageReport;

const unsigned char kSheetPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x0c, 0x81, 0x34, 0x18, 0x00, 0x00, 0x49, 0xc8,
    0x09, 0xf7, 0xf9, 0xab, 0xb6, 0x0d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A page that reports ends the run; its verdict is the test's.
void expect_one_good_report(GuiHarness& harness) {
    auto reports = harness.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].ok) << reports[0].detail;
}

void expect_no_refusals(GuiHarness& harness) {
    EXPECT_EQ(harness.console().find("Refused to"), std::string::npos) << harness.console();
}

TEST(GtkShell, PageCallsCommandsAndGetsRepliesAndErrorSentences) {
    GuiHarness harness;
    harness.on_command([](Invocation& call) {
        if (call.command == "echo") {
            call.reply->resolve(call.args);
        } else if (call.command == "late") {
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
            std::thread([&harness] {
                for (int n = 1; n <= 3; ++n) harness.shell().emit("main", "ping", json::Value{{"n", n}});
                harness.shell().emit("nobody", "ping", json::Value{{"n", 0}});
            }).detach();
        }
    });
    harness.on_report([&](const PageReport&) {
        // Give a stray event time to reach the bystander.
        std::thread([&harness] {
            std::this_thread::sleep_for(400ms);
            harness.finish();
        }).detach();
    });
    int code = harness.run(20s, [&] {
        harness.open("bystander", "bystander");
        harness.open("main", "events");
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(bystander_ready);
    expect_one_good_report(harness);
    EXPECT_EQ(harness.reports()[0].window, "main");
}

TEST(GtkShell, ChannelSendsFromFourThreadsArriveInPerThreadOrder) {
    GuiHarness harness;
    std::vector<std::thread> senders;
    harness.on_command([&](Invocation& call) {
        if (call.command != "open_channel") return;
        ChannelPtr channel = harness.shell().channel_from_arg(call.window, call.args["channel"]);
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->window(), "main");
        EXPECT_EQ(harness.shell().channel_from_arg("elsewhere", call.args["channel"]), nullptr);
        EXPECT_EQ(harness.shell().channel_from_arg(call.window, json::Value{{"id", 1}}), nullptr);
        call.reply->resolve(nullptr);
        for (int t = 0; t < 4; ++t) {
            senders.emplace_back([channel, t] {
                for (int i = 0; i < 500; ++i) {
                    std::string text = json::write_compact(json::Value{{"t", t}, {"i", i}});
                    EXPECT_TRUE(channel->send(std::move(text)));
                }
            });
        }
    });
    harness.on_report([&](const PageReport&) { harness.finish(); });
    int code = harness.run(30s, [&] { harness.open("main", "channel"); });
    for (auto& sender : senders) sender.join();
    EXPECT_EQ(code, 0);
    expect_one_good_report(harness);
}

TEST(GtkShell, ChannelOfAClosedOrReloadedPageRefusesSends) {
    GuiHarness harness;
    ChannelPtr channel;
    int reopened = 0;
    harness.on_command([&](Invocation& call) {
        if (call.command == "open_channel") {
            call.reply->resolve(nullptr);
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
            EXPECT_FALSE(channel->send("{}"));
            harness.finish();
        }
    });
    int code = harness.run(20s, [&] { harness.open("main", "channel"); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(reopened, 1);
}

TEST(GtkShell, SheetSchemeAnswersLaterAndItsImagesCanBeRead) {
    GuiHarness harness;
    std::atomic<int> asked = 0;
    std::string asking_window;
    harness.shell().register_scheme("purrlocke", [&](SchemeRequest request, SchemeResponderPtr responder) {
        ++asked;
        asking_window = request.window;
        std::thread([request = std::move(request), responder] {
            std::this_thread::sleep_for(20ms);
            SchemeResponse response;
            response.headers = {{"access-control-allow-origin", "*"}};
            if (request.path == "/sheet/cat") {
                response.content_type = "image/png";
                response.body.assign(reinterpret_cast<const char*>(kSheetPng), sizeof kSheetPng);
            } else {
                response.status = 404;
            }
            responder->respond(std::move(response));
        }).detach();
    });
    harness.on_report([&](const PageReport&) { harness.finish(); });
    int code = harness.run(20s, [&] { harness.open("main", "scheme"); });
    EXPECT_EQ(code, 0);
    expect_one_good_report(harness);
    EXPECT_GE(asked.load(), 2);
    EXPECT_EQ(asking_window, "main");
    expect_no_refusals(harness);
}

TEST(GtkShell, PagesCannotNavigateAwayOrOpenWindows) {
    GuiHarness harness;
    harness.shell().register_scheme("purrlocke", [](SchemeRequest, SchemeResponderPtr responder) {
        responder->respond(SchemeResponse{404, "text/plain", {}, {}});
    });
    harness.on_report([&](const PageReport&) { harness.finish(); });
    int code = harness.run(20s, [&] { harness.open("main", "navigate"); });
    EXPECT_EQ(code, 0);
    expect_one_good_report(harness);
    EXPECT_EQ(harness.shell().window_labels(), std::vector<std::string>{});
}

TEST(GtkShell, PagePolicyIsEnforcedAndRefusalsShowInTheConsole) {
    GuiHarness harness;
    harness.on_report([&](const PageReport&) {
        std::thread([&harness] {
            std::this_thread::sleep_for(300ms);
            harness.finish();
        }).detach();
    });
    int code = harness.run(20s, [&] {
        WindowOptions options;
        options.page = "inline.html?case=inline";
        harness.open("main", "", options);
    });
    EXPECT_EQ(code, 0);
    expect_one_good_report(harness);
    EXPECT_NE(harness.console().find("Refused to"), std::string::npos) << harness.console();
}

TEST(GtkShell, CrashedWebProcessIsReloaded) {
    GuiHarness harness;
    int hellos = 0;
    harness.on_command([&](Invocation& call) {
        call.reply->resolve(nullptr);
        if (++hellos == 1) {
            for (int pid : testing::child_processes("WebKitWebProcess")) kill(pid, SIGKILL);
        } else {
            harness.finish();
        }
    });
    int code = harness.run(30s, [&] { harness.open("main", "hello"); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(hellos, 2);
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
        if (++hellos == 3) {
            web_at_start = testing::child_processes("WebKitWebProcess");
            std::thread([&] {
                std::this_thread::sleep_for(30s);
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
            options.x = 100 + 220 * i;
            options.y = 100;
            harness.open("pet-" + std::to_string(i), "animate", options);
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(hellos.load(), 3);
    EXPECT_EQ(network.size(), 1u);
    EXPECT_FALSE(web_at_start.empty());
    EXPECT_EQ(web_at_end, web_at_start);
    for (const auto& event : harness.window_events()) {
        EXPECT_NE(event.kind, WindowEventKind::WebProcessRestarted) << event.window;
    }
    expect_no_refusals(harness);
}

}  // namespace
}  // namespace shell
