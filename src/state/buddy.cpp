#include "state/buddy.h"

namespace state {

base::Result<BuddyBook> read_buddy_book(std::string_view text) {
    json::ReadOptions options;
    options.duplicates = json::DuplicateKeys::Reject;
    options.allow_duplicate = [](const std::vector<std::string>& path, std::string_view) { return !path.empty(); };
    auto parsed = json::read(text, options);
    if (!parsed.ok()) return base::fail(parsed.error().message);
    if (!parsed->is_object()) return base::fail("expected an object for the buddy book");
    return BuddyBook{std::move(parsed).value()};
}

std::string buddy_book_pretty(const BuddyBook& book) { return json::write_pretty(book.document); }

}  // namespace state
