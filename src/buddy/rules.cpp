#include "buddy/rules.h"

#include "buddy/book.h"
#include "buddy/focus.h"

namespace buddy {

std::uint32_t next_identifier(std::uint32_t counter) { return counter == UINT32_MAX ? 1 : counter + 1; }

void count_and_credit(RuleContext& ctx) {
    count_focus_time(ctx.book.focus, ctx.clock.secs);
    credit_focus_to_task(ctx.book);
}

base::Status apply_rule(RuleContext& ctx, const BuddyAction& action) {
    return std::visit([&](const auto& a) { return rule(ctx, a); }, action);
}

base::Status change_buddy_book(state::BuddyBook& book, const settings::Settings& settings, const BuddyClock& clock,
                               const BuddyAction& action, Reactions& reactions) {
    roll_buddy_day(book, settings, clock);
    RuleContext ctx{book, settings, clock, reactions};
    TRY_STATUS(apply_rule(ctx, action));
    count_focus_time(book.focus, clock.secs);
    credit_focus_to_task(book);
    return {};
}

// Closing the card changes nothing in the book; the frame tells the buddy
// thread to take the card down.
base::Status rule(RuleContext&, const act::Close&) { return {}; }

}  // namespace buddy
