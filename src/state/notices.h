// Notices: short sentences for the user (load problems and the like), kept
// in one process-wide list from program start, shown by the manager until
// the user dismisses them. Never written to disk.
#pragma once

#include <mutex>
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

private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
};

// The process-wide list.
NoticeList& notices();
[[nodiscard]] NoticeList::Locked lock_notices();
void push_notice(std::string text);
std::vector<std::string> copy_notices();
void clear_notices();

}  // namespace state
