// A fixed pool of worker threads fed by one FIFO queue.
//
// Workers start on the first submit, so a pool that is never used costs
// nothing. A job that throws is logged and the worker goes on. Destroying
// the pool (or `shutdown`) lets running jobs finish, drops the jobs still
// queued and joins the workers; later submits are refused.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace base {

class ThreadPool {
public:
    // `name` becomes the workers' thread name (at most 15 bytes are kept).
    ThreadPool(std::string name, std::size_t workers);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues `job`; false when the pool has been shut down (the job is dropped).
    bool submit(std::function<void()> job);
    void shutdown();

    std::size_t size() const { return workers_wanted_; }
    // True on one of this pool's worker threads.
    bool on_worker() const;

private:
    void start_locked();
    void work();

    std::string name_;
    std::size_t workers_wanted_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    std::vector<std::thread::id> worker_ids_;
    bool stopping_ = false;
};

}  // namespace base
