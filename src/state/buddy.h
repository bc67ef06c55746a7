// The buddy's parts of the application state. The buddy subsystem owns the
// book's content and rules; until it fills `BuddyBook` in, the book keeps
// the whole document of buddy.json so that nothing in it is lost.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/json.h"

namespace state {

struct BuddyBook {
    json::Value document = json::Value::object();
    bool operator==(const BuddyBook&) const = default;
};

// buddy.json: one JSON object; a repeated top-level key rejects it.
base::Result<BuddyBook> read_buddy_book(std::string_view text);
std::string buddy_book_pretty(const BuddyBook& book);

// Identifies one delivery (a reminder, timer, water or routine prompt...).
// Two keys are the same delivery when their kinds match and, for timers and
// reminders, their ids too.
struct DeliveryKey {
    std::string kind;
    std::optional<std::uint32_t> id;
    bool operator==(const DeliveryKey&) const = default;
};

// Requests for the buddy thread, with the condition variable it waits on.
struct BuddyMailbox {
    struct Requests {
        std::optional<std::string> target;  // pet window that asked for a nudge
        bool signal = false;                // run a pass now
        bool after_action = false;
        bool close = false;
        bool show = false;
    };
    std::mutex mutex;
    std::condition_variable cv;
    Requests requests;

    // Applies `change` to the requests under the lock, sets `signal` and
    // wakes the thread.
    template <typename F>
    void post(F&& change) {
        {
            std::lock_guard lock(mutex);
            change(requests);
            requests.signal = true;
        }
        cv.notify_all();
    }
};

}  // namespace state
