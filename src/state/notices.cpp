/*
 * Keeps one process-wide store of notices: plain texts, a single crash text and notices tied to
 * pets. The free functions forward to that store, and its methods hold the mutex for one call,
 * handing out copies rather than references.
 */
#include "state/notices.h"

namespace state {

NoticeList& notices() {
    // Built on the first call; the language makes that safe even when threads race to it.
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
    // The copy is made before the guard releases the mutex.
    return crash_;
}

void NoticeList::push_pet(PetNotice notice) {
    std::lock_guard lock(mutex_);
    pets_.push_back(std::move(notice));
}

std::vector<PetNotice> NoticeList::pets() {
    std::lock_guard lock(mutex_);
    return pets_;
}

void NoticeList::drop_pet(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Removes every notice with this key; an unknown key changes nothing.
    std::erase_if(pets_, [&](const PetNotice& n) { return n.key == key; });
}

void NoticeList::clear() {
    std::lock_guard lock(mutex_);
    texts_.clear();
    crash_.reset();
    pets_.clear();
}

void set_crash_notice(std::string text) { notices().set_crash(std::move(text)); }

std::optional<std::string> copy_crash_notice() { return notices().crash(); }

void push_pet_notice(PetNotice notice) { notices().push_pet(std::move(notice)); }

std::vector<PetNotice> copy_pet_notices() { return notices().pets(); }

void drop_pet_notice(const std::string& key) { notices().drop_pet(key); }

void clear_notices() { notices().clear(); }

}  // namespace state
