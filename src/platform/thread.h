// Runs work on a named thread with a stack of a given size and waits for it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

enum class ThreadOutcome {
    Finished,       // the work ran to its end
    Failed,         // the work threw
    NotCreated,     // no thread could be made with that stack
};

// `name` is cut to the 15 bytes a thread name may have.
ThreadOutcome run_on_thread_with_stack(const std::string& name, std::size_t stack_bytes, std::function<void()> work);

}  // namespace platform
