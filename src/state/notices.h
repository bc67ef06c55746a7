// Notices: short sentences for the user (load problems and the like), kept
// in one process-wide list from program start, shown by the manager until
// the user dismisses them. Never written to disk. The sentence about the
// last run's crash is kept apart: it is no data problem, and the manager
// words it under a title of its own. So are the pet folders that did not
// load: the manager offers to remove each of those pets.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace state {

// A pet folder the start-up scan could not load, as the manager shows it.
struct PetNotice {
    std::string key;     // the pet key the folder has once it reads
    std::string folder;  // the folder's own name
    bool outside = false;  // in the outside app's pets folder (removing hides it)
    std::string text;
    bool operator==(const PetNotice&) const = default;
};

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
    void push_pet(PetNotice notice);
    std::vector<PetNotice> pets();
    // The pet's notice, once it is removed.
    void drop_pet(const std::string& key);
    // Every notice, the crash's and the pets' too.
    void clear();

private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
    std::optional<std::string> crash_;
    std::vector<PetNotice> pets_;
};

// The process-wide list.
NoticeList& notices();
[[nodiscard]] NoticeList::Locked lock_notices();
void push_notice(std::string text);
std::vector<std::string> copy_notices();
// The last run's crash, until dismissed.
void set_crash_notice(std::string text);
std::optional<std::string> copy_crash_notice();
// The pet folders that did not load, until dismissed or removed.
void push_pet_notice(PetNotice notice);
std::vector<PetNotice> copy_pet_notices();
void drop_pet_notice(const std::string& key);
// Forgets every notice, the crash's and the pets' too.
void clear_notices();

}  // namespace state
