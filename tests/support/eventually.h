// Waiting for a state that another thread or process brings about.
#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// Polls `done` every 20 ms until it holds or `limit` has passed. The limit
// is wall time and generous: a loaded machine with the sanitizers on is
// many times slower than an idle one, and a passing run never waits for it.
template <typename F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

}  // namespace testing_support
