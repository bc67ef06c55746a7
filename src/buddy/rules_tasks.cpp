// Today's tasks: open ones first in the user's order, then the done ones in
// the order they were ticked.
#include <algorithm>

#include "buddy/focus.h"
#include "buddy/rules.h"
#include "library/text.h"

namespace buddy {

namespace {

// The boundary between open and done tasks. Inserting here puts a task last among the open ones;
// with nothing done it is end(), so the insert appends.
std::vector<state::Todo>::iterator first_done(std::vector<state::Todo>& todos) {
    return std::find_if(todos.begin(), todos.end(), [](const state::Todo& t) { return t.done; });
}

bool linked_to(const state::BuddyBook& book, std::uint32_t id) { return book.focus.todo && *book.focus.todo == id; }

// Cleans the text and puts it on the first task of `list` with the id.
base::Status edit_todo_text(std::vector<state::Todo>& list, std::uint32_t id, const std::string& text) {
    // An empty result is refused before the search. An unknown id is no error: the list just stays
    // as it is.
    std::string clean = library::clean_text(text, kTodoTextLimit);
    if (clean.empty()) return base::fail("Write what to do.");
    auto it = std::find_if(list.begin(), list.end(), [&](const state::Todo& t) { return t.id == id; });
    if (it != list.end()) it->text = std::move(clean);
    return {};
}

}  // namespace

// Keeps the open-before-done order by taking the task out and putting it back in its new place.
// With A and B open and C done, ticking A gives B, C, A; reopening C then gives B, C, A with just
// A done. A missing task or one already in the wanted state reports Unchanged, which lets callers
// skip their counting.
TodoChange set_todo_done(std::vector<state::Todo>& todos, std::uint32_t id, bool done, std::uint64_t now) {
    auto it = std::find_if(todos.begin(), todos.end(), [&](const state::Todo& t) { return t.id == id; });
    if (it == todos.end() || it->done == done) return TodoChange::Unchanged;
    state::Todo task = std::move(*it);
    todos.erase(it);
    task.done = done;
    if (done) {
        task.done_at = now;
        todos.push_back(std::move(task));
        return TodoChange::BecameDone;
    }
    task.done_at = 0;
    // The boundary is looked up after the erase, since the erase invalidates earlier iterators and
    // shifts the done tasks.
    todos.insert(first_done(todos), std::move(task));
    return TodoChange::BecameOpen;
}

// Call this after set_todo_done: the entry in finished is a copy, and it must already carry the
// done mark and the time. The counter stops at its maximum instead of wrapping to 0.
void finish_task(state::BuddyBook& book, std::uint32_t id) {
    if (book.tasks_done < UINT32_MAX) ++book.tasks_done;
    auto it = std::find_if(book.todos.begin(), book.todos.end(), [&](const state::Todo& t) { return t.id == id; });
    if (it != book.todos.end()) book.finished.push_back(*it);
}

// Takes back one finish. tasks_done can be higher than the number of entries in finished, so a
// task without an entry lowers the count only while such a surplus exists: 5 done with 3 entries
// becomes 4, but 3 with 3 stays 3.
void unfinish_task(state::BuddyBook& book, std::uint32_t id) {
    auto it = std::find_if(book.finished.begin(), book.finished.end(), [&](const state::Todo& t) { return t.id == id; });
    if (it != book.finished.end()) {
        book.finished.erase(it);
        if (book.tasks_done > 0) --book.tasks_done;
    } else if (book.tasks_done > book.finished.size()) {
        --book.tasks_done;
    }
}

// Works on any day's count and list. With an id, the entry and its count go together, and an
// unknown id changes nothing. Without one, a finish that has no entry is dropped, so the count
// never falls below the list's size this way.
void forget_finished_task(std::uint32_t& count, std::vector<state::Todo>& list, std::optional<std::uint32_t> id) {
    if (id) {
        auto it = std::find_if(list.begin(), list.end(), [&](const state::Todo& t) { return t.id == *id; });
        if (it == list.end()) return;
        list.erase(it);
        if (count > 0) --count;
    } else if (count > list.size()) {
        --count;
    }
}

base::Status rule(RuleContext& ctx, const act::TodoAdd& a) {
    std::string text = library::clean_text(a.text, kTodoTextLimit);
    if (text.empty()) return base::fail("Write what to do.");
    auto& todos = ctx.book.todos;
    // Done tasks count toward the limit too, as they stay in the same list. Both refusals come
    // before the identifier advances, so a failed add uses up no id.
    if (todos.size() >= kMaxTodos) return base::fail("That's a lot of tasks. Finish a few first.");
    ctx.book.next_todo = next_identifier(ctx.book.next_todo);
    state::Todo task;
    task.id = ctx.book.next_todo;
    task.text = std::move(text);
    todos.insert(first_done(todos), std::move(task));
    return {};
}

// The finished list holds its own copy of a ticked task, so the new text has to be written to both
// lists.
base::Status rule(RuleContext& ctx, const act::TodoEdit& a) {
    // The text is checked before anything changes; the second edit cannot fail.
    TRY_STATUS(edit_todo_text(ctx.book.todos, a.id, a.text));
    return edit_todo_text(ctx.book.finished, a.id, a.text);
}

base::Status rule(RuleContext& ctx, const act::TodoCheck& a) {
    // Focus time is credited while the task is still open and linked, so that the copy made by
    // finish_task includes it.
    if (a.done && linked_to(ctx.book, a.id)) count_and_credit(ctx);
    switch (set_todo_done(ctx.book.todos, a.id, a.done, ctx.clock.secs)) {
        case TodoChange::BecameDone:
            finish_task(ctx.book, a.id);
            if (linked_to(ctx.book, a.id)) ctx.book.focus.todo.reset();
            ctx.reactions.push_back(protocol::msg::Command{protocol::PetCommand::Jump});
            break;
        // Reopening does not restore the focus link that ticking removed.
        case TodoChange::BecameOpen: unfinish_task(ctx.book, a.id); break;
        case TodoChange::Unchanged: break;
    }
    return {};
}

// Removes the task from today's list but leaves its entry in finished and the day's count alone;
// ForgetTask is the action that drops those. The link is cleared afterwards so that it does not
// point to a removed id.
base::Status rule(RuleContext& ctx, const act::TodoRemove& a) {
    if (linked_to(ctx.book, a.id)) count_and_credit(ctx);
    std::erase_if(ctx.book.todos, [&](const state::Todo& t) { return t.id == a.id; });
    if (linked_to(ctx.book, a.id)) ctx.book.focus.todo.reset();
    return {};
}

base::Status rule(RuleContext& ctx, const act::TodoMove& a) {
    auto& todos = ctx.book.todos;
    auto it = std::find_if(todos.begin(), todos.end(), [&](const state::Todo& t) { return t.id == a.id && !t.done; });
    if (it == todos.end()) return {};
    const std::size_t from = static_cast<std::size_t>(it - todos.begin());
    const std::size_t open = static_cast<std::size_t>(std::count_if(todos.begin(), todos.end(), [](const state::Todo& t) { return !t.done; }));
    // The index is a position among the open tasks. At least one was found above, so open - 1
    // cannot wrap, and the cap keeps the task ahead of the done ones.
    const std::size_t to = std::min<std::size_t>(a.index, open - 1);
    if (to == from) return {};
    state::Todo task = std::move(*it);
    todos.erase(it);
    // The target is the position after removal: moving A to 2 in A, B, C first leaves B, C and
    // then gives B, C, A.
    todos.insert(todos.begin() + static_cast<std::ptrdiff_t>(to), std::move(task));
    return {};
}

base::Status rule(RuleContext& ctx, const act::ForgetTask& a) {
    state::BuddyBook& book = ctx.book;
    if (a.day == book.day) {
        forget_finished_task(book.tasks_done, book.finished, a.id);
        return {};
    }
    auto it = std::find_if(book.history.begin(), book.history.end(), [&](const state::DayRecord& r) { return r.day == a.day; });
    if (it != book.history.end()) forget_finished_task(it->tasks_done, it->tasks, a.id);
    return {};
}

}  // namespace buddy
