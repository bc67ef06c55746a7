// Starting the program's own threads. Without the threads it starts the
// program cannot go on: when no thread can be made, the failure is logged
// and the program stops.
#pragma once

#include <functional>
#include <string_view>
#include <thread>

namespace base {

// Runs `body` on a new thread named `name` (cut to the 15 bytes a thread
// name may have; empty: unnamed). `what` names the thread in the log line
// of a failure ("the saver").
std::thread start_thread(std::string_view name, std::string_view what, std::function<void()> body);

// The same, for a thread nobody joins.
void start_detached(std::string_view name, std::string_view what, std::function<void()> body);

}  // namespace base
