#include "state/notices.h"

namespace state {

NoticeList& notices() {
    static NoticeList list;
    return list;
}

NoticeList::Locked lock_notices() { return NoticeList::Locked(notices()); }

void push_notice(std::string text) { lock_notices()->push_back(std::move(text)); }

std::vector<std::string> copy_notices() { return *lock_notices(); }

void clear_notices() { lock_notices()->clear(); }

}  // namespace state
