#include "shell/main_queue.h"

#include <condition_variable>

#include <glib.h>

namespace shell::detail {

std::shared_ptr<MainQueue> MainQueue::create() { return std::shared_ptr<MainQueue>(new MainQueue()); }

bool MainQueue::post(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    if (closed_) {
        lock.unlock();
        task = nullptr;  // its captures die here, outside the lock
        return false;
    }
    tasks_.push_back(std::move(task));
    if (!scheduled_) {
        scheduled_ = true;
        // One source drains everything posted until the queue runs dry; it
        // keeps a reference so the queue outlives any pending drain.
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source, reinterpret_cast<GSourceFunc>(&MainQueue::drain),
            new std::shared_ptr<MainQueue>(shared_from_this()),
            [](gpointer p) { delete static_cast<std::shared_ptr<MainQueue>*>(p); });
        g_source_attach(source, nullptr);
        g_source_unref(source);
    }
    return true;
}

int MainQueue::drain(void* data) {
    auto& self = **static_cast<std::shared_ptr<MainQueue>*>(data);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(self.mutex_);
        batch.swap(self.tasks_);
    }
    // Tasks posted while this batch runs wait for the next round, so window
    // events get a turn between rounds.
    for (auto& task : batch) {
        if (task) task();
        task = nullptr;
    }
    std::lock_guard lock(self.mutex_);
    if (self.tasks_.empty() || self.closed_) {
        self.scheduled_ = false;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void MainQueue::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(tasks_);
    }
    dropped.clear();
}

bool MainQueue::post_and_wait(std::function<void()> task) {
    struct Waiter {
        std::mutex mutex;
        std::condition_variable cv;
        bool finished = false;
        bool ran = false;
    };
    // The guard signals when the posted closure is destroyed: after it ran,
    // or unrun when the queue was closed.
    struct Guard {
        std::shared_ptr<Waiter> waiter;
        ~Guard() {
            if (!waiter) return;
            std::lock_guard lock(waiter->mutex);
            waiter->finished = true;
            waiter->cv.notify_all();
        }
    };
    auto waiter = std::make_shared<Waiter>();
    auto guard = std::make_shared<Guard>();
    guard->waiter = waiter;
    post([task = std::move(task), guard = std::move(guard)]() mutable {
        task();
        std::lock_guard lock(guard->waiter->mutex);
        guard->waiter->ran = true;
    });
    std::unique_lock lock(waiter->mutex);
    waiter->cv.wait(lock, [&] { return waiter->finished; });
    return waiter->ran;
}

}  // namespace shell::detail
