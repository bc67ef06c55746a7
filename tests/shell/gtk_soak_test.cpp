// The real shell under load: thousands of page commands answered on the
// main thread and from worker threads (at once, later, with an error, or
// dropped unanswered), while windows that keep asking are opened and
// closed and workers push events and channel texts at every window.
//
// PURRLOCKE_SOAK_COMMANDS (commands per steady page) and
// PURRLOCKE_SOAK_CHURN (windows opened and closed) make it longer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shell/gui_harness.h"

namespace shell {
namespace {

using namespace std::chrono_literals;
using testing::GuiHarness;
using testing::PageReport;

// Unset, empty, non-numeric, zero and negative values all give the fallback, since atoi yields 0
// for text such as "abc". A leading number counts, so "12x" gives 12.
int env_count(const char* name, int fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    const int n = std::atoi(value);
    return n > 0 ? n : fallback;
}

// A few threads that run posted work in order of posting.
class Workers {
public:
    // Each thread enters serve() at once and blocks there until work is posted or the destructor
    // runs.
    explicit Workers(int count) {
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { serve(); });
    }
    // Work already queued is still run: a thread leaves serve() only once the queue is empty, and
    // the joins wait for that. Queued work may refer to the harness, so in the test this object is
    // declared after the harness and destroyed before it.
    ~Workers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_) thread.join();
    }
    void post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
        }
        wake_.notify_one();
    }

private:
    void serve() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                // The predicate is checked under the lock, so a post or a stop made before the
                // wait begins is not missed.
                wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
                if (work_.empty()) return;
                work = std::move(work_.front());
                work_.pop_front();
            }
            // Run without the lock, so other threads can take work meanwhile and the work itself
            // may post more. With several threads, items start in order but may finish in any
            // order.
            work();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Echoes the index and token and adds i % 7 words, so answers differ in size: i = 9 gives "word
// 9.0" and "word 9.1", i = 14 gives an empty array. A missing index is -1, whose remainder is
// negative, and also gives no words.
json::Value soak_answer(const json::Value& args) {
    const int i = args.value("i", -1);
    json::Value words = json::Value::array();
    for (int w = 0; w < i % 7; ++w) words.push_back("word " + std::to_string(i) + "." + std::to_string(w));
    return json::Value{{"i", i}, {"token", args.value("token", std::string())}, {"words", std::move(words)}};
}

// Two goals must both be met: a report from each steady page and enough destroyed churn windows.
// The report handler and the window event handler each raise their own count and then look at the
// other's, so whichever goal is met last ends the run.
TEST(GtkShellSoak, CommandsFromEveryThreadWhileWindowsComeAndGo) {
    const int per_page = env_count("PURRLOCKE_SOAK_COMMANDS", 1500);
    const int churn_target = env_count("PURRLOCKE_SOAK_CHURN", 30);
    constexpr int kSteadyPages = 3;
    constexpr int kChurnPages = 2;

    GuiHarness harness;
    Workers workers(4);
    std::mutex mutex;
    std::map<std::string, ChannelPtr> channels;  // by window, guarded by mutex
    std::atomic<int> reports_in{0};
    std::atomic<int> churned{0};
    std::atomic<int> commands{0};
    std::atomic<bool> done{false};
    int next_churn = 0;  // main thread

    // The windows cycle through four places in a row: numbers 0 to 3 open at x = 50, 270, 490 and
    // 710, and number 4 is back at 50.
    auto open_churn = [&] {
        WindowOptions options;
        options.page = "test.html?case=soak&churn=1";
        options.x = 50 + 220 * (next_churn % 4);
        options.y = 400;
        harness.open("churn-" + std::to_string(next_churn++), "", options);
    };

    // The invocation comes by reference so that the branches below can move its reply to another
    // thread.
    harness.on_command([&](Invocation& call) {
        if (call.command == "soak_up") {
            ChannelPtr channel = harness.shell().channel_from_arg(call.window, call.args["channel"]);
            EXPECT_TRUE(channel) << call.window;
            {
                std::lock_guard lock(mutex);
                // From here on the pusher threads find this window and send to it, until its
                // Destroyed event removes the entry.
                channels[call.window] = channel;
            }
            call.reply->resolve(nullptr);
            if (call.window.rfind("churn-", 0) == 0) {
                // Closed from a worker while its commands are on their way.
                workers.post([&harness, label = call.window, pause = 5 + commands.load() % 150] {
                    // The pause runs from 5 to 154 ms and follows the command count, so windows
                    // close at varying stages of their work: at 320 commands it is 5 + 20 = 25 ms.
                    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                    harness.shell().close_window(label);
                });
            }
            return;
        }
        if (call.command != "soak") {
            call.reply->reject("Command " + call.command + " not found");
            return;
        }
        // The running number over all windows. It varies the thread or the delay for the same way
        // of answering.
        const int n = ++commands;
        const int i = call.args.value("i", -1);
        const std::string how = call.args.value("how", std::string());
        if (how == "main") {
            call.reply->resolve(soak_answer(call.args));
        } else if (how == "worker") {
            // The answer is built here, before the post, so the worker needs nothing from the
            // invocation but the reply it now owns.
            workers.post([reply = std::move(call.reply), answer = soak_answer(call.args)]() mutable {
                reply->resolve(std::move(answer));
            });
        } else if (how == "late") {
            // Nobody joins this thread, so it holds its reply, answer and number by value and
            // touches no local of the test. The delay runs from 0 to 3800 microseconds; n = 27
            // waits 1400.
            std::thread([reply = std::move(call.reply), answer = soak_answer(call.args), n] {
                std::this_thread::sleep_for(std::chrono::microseconds(200 * (n % 20)));
                reply->resolve(answer);
            }).detach();
        } else if (how == "fail") {
            std::string sentence = "Command " + std::to_string(i) + " failed.";
            // Odd numbers are rejected on the spot, even ones from a worker.
            if (n % 2) {
                call.reply->reject(std::move(sentence));
            } else {
                workers.post([reply = std::move(call.reply), sentence = std::move(sentence)] { reply->reject(sentence); });
            }
        } else if (how == "drop") {
            // The last reference goes on a worker, or on the main thread.
            if (n % 2) workers.post([reply = std::move(call.reply)] {});
        } else {
            call.reply->reject("Unknown way " + how);
        }
    });
    harness.on_report([&](const PageReport& report) {
        EXPECT_TRUE(report.ok) << report.window << ": " << report.detail;
        // Equality makes this fire for one report only. If windows are still to be churned then,
        // the window event handler finishes the run instead.
        if (++reports_in == kSteadyPages && churned.load() >= churn_target) harness.finish();
    });
    harness.shell().set_window_event_handler([&](WindowEvent& event) {
        // A web process that had to be restarted counts as a failure, even if the pages go on to
        // report success.
        EXPECT_NE(event.kind, WindowEventKind::WebProcessRestarted) << event.window;
        if (event.kind != WindowEventKind::Destroyed) return;
        {
            std::lock_guard lock(mutex);
            channels.erase(event.window);
        }
        // Steady windows are not replaced. Once done is set, the windows destroyed with the
        // harness open no new ones.
        if (event.window.rfind("churn-", 0) != 0 || done) return;
        // Each destroyed window short of the target is replaced by one more. With a target of 30,
        // two windows at the start and 29 replacements make 31, so the count can pass the target
        // and the final check is for at least that many.
        if (++churned >= churn_target) {
            if (reports_in.load() == kSteadyPages) harness.finish();
            return;
        }
        // Not from inside the window's own destruction.
        harness.shell().run_on_main(open_churn);
    });

    // Events and channel texts for every window, from two threads.
    std::vector<std::thread> pushers;
    for (int p = 0; p < 2; ++p) {
        pushers.emplace_back([&, p] {
            // Seeded with 0 and 1, so each thread draws the same numbers in every run.
            std::mt19937 random(p);
            while (!done) {
                // A copy is taken so that the lock is not held while sending, as the command and
                // window event handlers need it too. A window may therefore be destroyed between
                // the copy and the send, which is part of the load.
                std::vector<std::pair<std::string, ChannelPtr>> now;
                {
                    std::lock_guard lock(mutex);
                    now.assign(channels.begin(), channels.end());
                }
                for (auto& [label, channel] : now) {
                    const std::string text = "{\"n\":" + std::to_string(random()) + "}";
                    channel->send(text);
                    harness.shell().emit(label, "tick", json::Value{{"n", int(random() % 1000)}});
                }
                // Labels that may be gone by now.
                harness.shell().emit("churn-" + std::to_string(random() % 64), "tick", json::Value::object());
                std::this_thread::sleep_for(2ms);
            }
        });
    }

    // With the defaults this is 60 + 75 + 30 = 165 seconds, which the harness stretches further
    // for busy machines.
    const auto limit = std::chrono::seconds(60 + per_page / 20 + churn_target);
    int code = harness.run(limit, [&] {
        for (int i = 0; i < kSteadyPages; ++i) {
            WindowOptions options;
            options.page = "test.html?case=soak&n=" + std::to_string(per_page);
            options.x = 50 + 220 * i;
            options.y = 100;
            harness.open("steady-" + std::to_string(i), "", options);
        }
        for (int i = 0; i < kChurnPages; ++i) open_churn();
    });
    // Set before the joins, or the pushers would never leave their loops. They use the shell, so
    // they must end before the harness is destroyed.
    done = true;
    for (auto& pusher : pushers) pusher.join();
    EXPECT_EQ(code, 0) << "timed out: " << reports_in.load() << " reports, " << churned.load() << " windows churned";
    EXPECT_EQ(reports_in.load(), kSteadyPages);
    EXPECT_GE(churned.load(), churn_target);
    // Churn windows' commands are counted as well, so the steady pages' share, 4500 by default, is
    // only the lower bound.
    EXPECT_GE(commands.load(), kSteadyPages * per_page);
}

}  // namespace
}  // namespace shell
