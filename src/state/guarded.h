// A value behind its own mutex: each part of the application state that
// threads share is one of these, taken alone and held briefly.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace state {

template <typename T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Access while the lock is held.
    class Locked {
    public:
        explicit Locked(Guarded& g) : lock_(g.mutex_), value_(&g.value_) {}
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }
        T& get() const { return *value_; }

    private:
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    [[nodiscard]] Locked lock() { return Locked(*this); }

    T copy() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

    // Runs `f(value)` under the lock and returns what it returns.
    template <typename F>
    decltype(auto) with(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }

    // For helpers that take the lock themselves (mutex + value).
    std::mutex& mutex() const { return mutex_; }
    T& unguarded() { return value_; }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// A wake-up for a background thread: a pending flag behind its own mutex and
// a condition variable.
class Wake {
public:
    // Sets the flag and wakes every waiter.
    void wake() {
        {
            std::lock_guard lock(mutex_);
            pending_ = true;
        }
        cv_.notify_all();
    }

    // Waits at most `timeout` unless the flag is already set; clears the flag
    // and returns whether it was set.
    template <typename Rep, typename Period>
    bool wait_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, timeout, [this] { return pending_; });
        bool was = pending_;
        pending_ = false;
        return was;
    }

    bool pending() const {
        std::lock_guard lock(mutex_);
        return pending_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool pending_ = false;
};

}  // namespace state
