// Notices: short sentences for the user (load problems and the like), kept
// in one process-wide list from program start, shown by the manager until
// the user dismisses them. Never written to disk. The sentence about the
// last run's crash is kept apart: it is no data problem, and the manager
// words it under a title of its own.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace state {

class NoticeList {
public:
    class Locked {
    public:
        explicit Locked(NoticeList& list) : lock_(list.mutex_), texts_(&list.texts_) {}
        std::vector<std::string>& operator*() const { return *texts_; }
        std::vector<std::string>* operator->() const { return texts_; }

    private:
        std::unique_lock<std::mutex> lock_;
        std::vector<std::string>* texts_;
    };
    friend class Locked;

    void set_crash(std::string text);
    std::optional<std::string> crash();
    // Every notice, the crash's too.
    void clear();

private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
    std::optional<std::string> crash_;
};

// The process-wide list.
NoticeList& notices();
[[nodiscard]] NoticeList::Locked lock_notices();
void push_notice(std::string text);
std::vector<std::string> copy_notices();
// The last run's crash, until dismissed.
void set_crash_notice(std::string text);
std::optional<std::string> copy_crash_notice();
// Forgets every notice, the crash's too.
void clear_notices();

}  // namespace state
