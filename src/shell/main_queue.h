// A first-in, first-out queue of tasks for the main loop. Any thread may
// post; the tasks run on the thread that runs the default GLib main context,
// strictly in the order they were posted. Once closed, posting fails and
// the task is dropped (destroyed unrun on the posting thread).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace shell::detail {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
public:
    static std::shared_ptr<MainQueue> create();

    bool post(std::function<void()> task);
    // Drops every queued task and refuses new ones. Call on the main thread.
    void close();

    // Runs `task` on the main thread and waits for it. false when the queue
    // was closed before the task ran (then it never runs).
    bool post_and_wait(std::function<void()> task);

private:
    MainQueue() = default;
    static int drain(void* self);

    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool scheduled_ = false;
    bool closed_ = false;
};

}  // namespace shell::detail
