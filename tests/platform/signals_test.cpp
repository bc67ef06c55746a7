/*
 * Raises each exit signal in the test process and checks that SignalWatcher hands it to the
 * callback on a thread other than the one that raised it. A promise carries the signal number and
 * thread id back to the test.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <future>

#include "platform/signals.h"

namespace {

TEST(SignalWatcher, ExitSignalsReachTheCallbackOnItsThread) {
    for (int sig : platform::SignalWatcher::exit_signals()) {
        SCOPED_TRACE(sig);
        // A promise can be fulfilled once, so each signal gets its own, along with its own
        // watcher.
        std::promise<std::pair<int, std::thread::id>> got;
        auto future = got.get_future();
        {
            platform::SignalWatcher watcher(platform::SignalWatcher::exit_signals(),
                                            [&](int s) { got.set_value({s, std::this_thread::get_id()}); });
            ASSERT_EQ(::raise(sig), 0);  // the default action would end the test
            // The wait is bounded so that a lost signal fails the test instead of hanging it.
            ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        }
        auto [received, thread] = future.get();
        EXPECT_EQ(received, sig);
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

}  // namespace
