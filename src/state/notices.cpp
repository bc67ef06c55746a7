#include "state/notices.h"

namespace state {

NoticeList& notices() {
    static NoticeList list;
    return list;
}

NoticeList::Locked lock_notices() { return NoticeList::Locked(notices()); }

void push_notice(std::string text) { lock_notices()->push_back(std::move(text)); }

std::vector<std::string> copy_notices() { return *lock_notices(); }

void NoticeList::set_crash(std::string text) {
    std::lock_guard lock(mutex_);
    crash_ = std::move(text);
}

std::optional<std::string> NoticeList::crash() {
    std::lock_guard lock(mutex_);
    return crash_;
}

void NoticeList::clear() {
    std::lock_guard lock(mutex_);
    texts_.clear();
    crash_.reset();
}

void set_crash_notice(std::string text) { notices().set_crash(std::move(text)); }

std::optional<std::string> copy_crash_notice() { return notices().crash(); }

void clear_notices() { notices().clear(); }

}  // namespace state
