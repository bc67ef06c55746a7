/*
 * Runs submitted jobs on worker threads that share one queue. submit starts the workers if there
 * are none, adds the job and wakes one; each worker loops in work, taking the oldest job under
 * mutex_ and running it unlocked. shutdown sets stopping_, which is never reset, and takes threads
 * and queue out before joining. The queue, thread lists and flag are touched only with mutex_
 * held.
 */
#include "base/thread_pool.h"

#include <algorithm>
#include <exception>

#include <pthread.h>

#include "base/log.h"

namespace base {

// At least one worker, or queued jobs would never run.
ThreadPool::ThreadPool(std::string name, std::size_t workers)
    : name_(std::move(name)), workers_wanted_(std::max<std::size_t>(workers, 1)) {}

ThreadPool::~ThreadPool() { shutdown(); }

bool ThreadPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        if (workers_.empty()) start_locked();
        queue_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
}

void ThreadPool::start_locked() {
    workers_.reserve(workers_wanted_);
    for (std::size_t i = 0; i < workers_wanted_; ++i) {
        workers_.emplace_back([this] { work(); });
        // Linux allows 15 bytes plus the terminating zero and refuses longer names.
        std::string thread_name = name_.substr(0, 15);
        pthread_setname_np(workers_.back().native_handle(), thread_name.c_str());
        worker_ids_.push_back(workers_.back().get_id());
    }
}

void ThreadPool::shutdown() {
    std::vector<std::thread> joining;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Swapping leaves a second call nothing to join, so the destructor may follow an explicit
        // shutdown. The joins happen unlocked because workers need mutex_ to see stopping_.
        joining.swap(workers_);
        dropped.swap(queue_);
    }
    ready_.notify_all();
    // Queued jobs are destroyed here, outside the lock: their captures (for
    // instance an unanswered responder) may run code of their own.
    dropped.clear();
    for (auto& t : joining) {
        if (t.get_id() == std::this_thread::get_id()) {
            t.detach();  // a job shutting down its own pool
        } else {
            t.join();
        }
    }
}

bool ThreadPool::on_worker() const {
    std::lock_guard lock(mutex_);
    // The ids stay after shutdown, so a worker finishing its last job is still recognised.
    return std::find(worker_ids_.begin(), worker_ids_.end(), std::this_thread::get_id()) != worker_ids_.end();
}

void ThreadPool::work() {
    for (;;) {
        // Declared inside the loop, so a job's captures are destroyed before the worker waits
        // again.
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            job();
        } catch (const std::exception& e) {
            LOG_ERROR("purrlocke_lib", "a job on {} failed: {}", name_, e.what());
        } catch (...) {
            LOG_ERROR("purrlocke_lib", "a job on {} failed", name_);
        }
    }
}

}  // namespace base
