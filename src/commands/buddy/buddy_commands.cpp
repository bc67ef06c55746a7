/*
 * Answers the buddy's view, its day statistics and its actions as JSON. The two readers copy the
 * settings first, then hold the book's lock while they read the clock and build their result. An
 * action arrives already decoded, and comes back as a new view or as the error that stopped it.
 */
#include "commands/buddy/buddy_commands.h"

#include "buddy/actions.h"
#include "buddy/book.h"
#include "buddy/view.h"
#include "state/app_state.h"

namespace commands::buddy {

Answer buddy_view(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    const settings::Settings settings = app.settings.copy();
    ::buddy::BuddyView view;
    {
        // The clock is read once the book is ours, so the view is of one moment.
        auto book = app.buddy.lock();
        view = ::buddy::current_buddy_view(app, *book, settings, ::buddy::read_buddy_clock());
    }
    return ::buddy::buddy_view_to_value(view);
}

Answer buddy_stats(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    const settings::Settings settings = app.settings.copy();
    json::Value out = json::Value::array();
    auto book = app.buddy.lock();
    const ::buddy::BuddyClock clock = ::buddy::read_buddy_clock();
    // The history goes in first, in the book's own order, so today's record, when there is one, is
    // the last element.
    for (const state::DayRecord& r : book->history) out.push_back(state::day_record_to_value(r));
    // Today only once the buddy thread has started a day.
    if (!book->day.empty())
        out.push_back(state::day_record_to_value(::buddy::make_day_record(*book, settings, clock.secs)));
    return out;
}

base::Result<std::any> decode_buddy_action(const json::Value& value) {
    auto action = ::buddy::parse_buddy_action(value);
    if (!action.ok()) return base::unexpected(std::move(action).error());
    // The std::any has to hold exactly a BuddyAction, since buddy_action reads it back with
    // record<BuddyAction>.
    return std::any(std::move(action).value());
}

Answer buddy_action(CommandContext& context) {
    const auto& action = context.args.record<::buddy::BuddyAction>("action");
    auto view = ::buddy::apply_buddy_action(context.shell, action);
    if (!view.ok()) return base::unexpected(std::move(view).error());
    return ::buddy::buddy_view_to_value(*view);
}

}  // namespace commands::buddy
