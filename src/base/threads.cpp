/*
 * Starts named threads and aborts the process when one cannot be started, so callers have no
 * failure to handle.
 */
#include "base/threads.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/log.h"

namespace base {

std::thread start_thread(std::string_view name, std::string_view what, std::function<void()> body) {
    // Covers only the start: an exception leaving body on the new thread ends the process through
    // std::terminate.
    try {
        // Copies the name, since the view may be gone before the thread reads it.
        return std::thread([name = std::string(name.substr(0, 15)), body = std::move(body)] {
            if (!name.empty()) pthread_setname_np(pthread_self(), name.c_str());
            body();
        });
    } catch (const std::system_error& e) {
        LOG_ERROR("purrlocke_lib", "could not start a thread for {}: {}", what, e.what());
        std::fprintf(stderr, "could not start a thread for %.*s: %s\n", static_cast<int>(what.size()), what.data(),
                     e.what());
        std::abort();
    }
}

void start_detached(std::string_view name, std::string_view what, std::function<void()> body) {
    start_thread(name, what, std::move(body)).detach();
}

}  // namespace base
