/*
 * Keeps a whole shell in memory: windows, channels, trays, menus, dialogs and exits are plain
 * data, and what is done to them is recorded for a test to read back. Work for the main thread
 * goes through run_on_main, which runs it on the spot or queues it for run, drain_main or
 * call_and_wait. Each area of state has its own mutex, and handlers are copied out under their
 * lock and called with none held, so they may call back into the shell. An exit request goes
 * through do_request_exit, waits there for guarded windows, and ends in do_exit, which lets the
 * loop finish.
 */
#include "shell/memory_shell.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdint>

namespace shell {

// --- temporary folders ---------------------------------------------------------

namespace {

// mkdtemp overwrites the six X's inside the string's own buffer and creates the folder, so
// `pattern` then holds its real name. Each call gets a folder of its own, which keeps tests that
// run side by side apart.
std::filesystem::path make_temp_root() {
    std::string pattern = (std::filesystem::temp_directory_path() / "purrlocke-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

}  // namespace

TempFolders::TempFolders() : root_(make_temp_root()) {
    folders_.data = root_ / "data";
    folders_.local_data = root_ / "local";
    folders_.logs = folders_.local_data / "logs";
    folders_.resources = root_ / "resources";
    folders_.runtime = root_ / "runtime";
    // local_data is not in this list because logs lies inside it: create_directories makes the
    // missing parents too.
    for (const auto& dir : {folders_.data, folders_.logs, folders_.resources, folders_.runtime})
        std::filesystem::create_directories(dir);
}

// The error_code overload reports a failed removal instead of throwing, which in a destructor
// would end the process. What could not be removed stays on disk.
TempFolders::~TempFolders() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

// --- responders ------------------------------------------------------------------

namespace {

// Turns the answer to a command into a future. Whichever comes first of resolve, reject and
// destruction flips answered_ and wins; the others then do nothing, on whatever thread they come.
// That keeps finish to one run, as a second set_value on the promise would throw.
class PromiseResponder final : public Responder {
public:
    using Record = std::function<void(const Reply&)>;
    explicit PromiseResponder(Record record) : record_(std::move(record)) {}
    // When the last reference goes without an answer, the future still gets a failed Reply.
    // Otherwise whoever waits on it would get a broken_promise exception.
    ~PromiseResponder() override {
        if (!answered_.exchange(true)) finish(Reply{false, nullptr, "The command was dropped."});
    }
    // Call once per responder: a second get_future on the same promise throws.
    std::future<Reply> future() { return promise_.get_future(); }

    void resolve(json::Value result) override {
        if (!answered_.exchange(true)) finish(Reply{true, std::move(result), {}});
    }
    void reject(std::string sentence) override {
        if (!answered_.exchange(true)) finish(Reply{false, nullptr, std::move(sentence)});
    }

private:
    // Records before it fulfils the promise, so whoever wakes up from the future already finds the
    // reply in replies(). The other order would also record a reply that had been moved away.
    void finish(Reply reply) {
        record_(reply);
        promise_.set_value(std::move(reply));
    }
    Record record_;
    std::promise<Reply> promise_;
    std::atomic<bool> answered_{false};
};

// The same first-answer-wins rule for scheme requests; one dropped without an answer ends as
// status 500.
class PromiseSchemeResponder final : public SchemeResponder {
public:
    using Record = std::function<void(const SchemeResponse&)>;
    explicit PromiseSchemeResponder(Record record) : record_(std::move(record)) {}
    ~PromiseSchemeResponder() override {
        if (!answered_.exchange(true)) finish(SchemeResponse{500, "text/plain", {}, "The request was dropped."});
    }
    std::future<SchemeResponse> future() { return promise_.get_future(); }

    void respond(SchemeResponse response) override {
        if (!answered_.exchange(true)) finish(std::move(response));
    }

private:
    // As with commands, the record is in place before the waiter can wake.
    void finish(SchemeResponse response) {
        record_(response);
        promise_.set_value(std::move(response));
    }
    Record record_;
    std::promise<SchemeResponse> promise_;
    std::atomic<bool> answered_{false};
};

json::Value rect_json(const Rect& r) { return {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}}; }

}  // namespace

// --- channels ----------------------------------------------------------------------

class MemoryShell::MemoryChannel final : public Channel {
public:
    MemoryChannel(std::string window, std::uint32_t id) : window_(std::move(window)), id_(id) {}

    // False once the channel is closed, and the text is then not kept. Texts sent before that stay
    // readable through texts().
    bool send(std::string json_text) override {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        texts_.push_back(std::move(json_text));
        return true;
    }
    const std::string& window() const override { return window_; }
    std::uint32_t id() const override { return id_; }

    // Takes the lock that send holds, so no text is added after close has returned, even with
    // senders on other threads.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    // Returns a copy, so the caller can walk it while other threads go on sending.
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    // window_ and id_ never change after construction, which is why window() and id() read them
    // without the lock.
    const std::string window_;
    const std::uint32_t id_;
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    bool closed_ = false;
};

// --- construction --------------------------------------------------------------------

MemoryShell::MemoryShell(Folders folders) : folders_(std::move(folders)), main_thread_(std::this_thread::get_id()) {
    // One primary monitor, its work area 40 shorter than its bounds at the bottom (1080 against
    // 1040). Centring in one or the other therefore gives different results.
    Monitor primary;
    primary.name = "MEMORY-1";
    primary.bounds = {0, 0, 1920, 1080};
    primary.work_area = {0, 0, 1920, 1040};
    primary.primary = true;
    monitors_.push_back(primary);
    cursor_ = Point{0, 0};
}

// The folders must exist before the shell that is given their paths. Afterwards the shell owns the
// TempFolders, so they stay on disk until the shell lets go of them.
std::unique_ptr<MemoryShell> MemoryShell::with_temp_folders() {
    auto temp = std::make_unique<TempFolders>();
    auto shell = std::make_unique<MemoryShell>(temp->folders());
    shell->temp_ = std::move(temp);
    return shell;
}

// Others may still hold a ChannelPtr after the shell is gone; closing the channels makes their
// later sends return false.
MemoryShell::~MemoryShell() {
    std::lock_guard lock(channels_mutex_);
    for (auto& [id, channel] : channels_) channel->close();
}

// --- registration ----------------------------------------------------------------------

void MemoryShell::set_command_handler(CommandHandler handler) {
    std::lock_guard lock(handlers_mutex_);
    command_handler_ = std::move(handler);
}

// A command takes its copy of the check when it runs, not when it is called. A check set while
// commands are still queued therefore applies to those too.
void MemoryShell::set_permission_check(PermissionCheck check) {
    std::lock_guard lock(handlers_mutex_);
    permission_check_ = std::move(check);
}

// Registering a scheme again replaces its handler.
void MemoryShell::register_scheme(const std::string& scheme, SchemeHandler handler) {
    std::lock_guard lock(handlers_mutex_);
    schemes_[scheme] = std::move(handler);
}

void MemoryShell::set_window_event_handler(std::function<void(WindowEvent&)> handler) {
    std::lock_guard lock(handlers_mutex_);
    window_event_handler_ = std::move(handler);
}

void MemoryShell::set_menu_event_handler(std::function<void(const std::string& id)> handler) {
    std::lock_guard lock(handlers_mutex_);
    menu_event_handler_ = std::move(handler);
}

// --- main thread and event loop ------------------------------------------------------------

bool MemoryShell::is_main_thread() const {
    // run changes main_thread_ to the thread it is called on, so reading it needs the lock.
    std::lock_guard lock(queue_mutex_);
    return std::this_thread::get_id() == main_thread_;
}

// In Immediate mode the task runs here, on the caller's thread, as long as no loop runs; while one
// runs, only the main thread gets this and a worker's task is queued. In any other mode every task
// is queued. A task run at once goes ahead of those still waiting in the queue.
void MemoryShell::run_on_main(std::function<void()> task) {
    {
        std::lock_guard lock(queue_mutex_);
        bool at_once = mode_ == MainThread::Immediate &&
                       (!running_ || std::this_thread::get_id() == main_thread_);
        if (!at_once) {
            queue_.push_back(std::move(task));
            queue_cv_.notify_all();
            return;
        }
    }
    // Runs after the lock is released: a task that posts another one would otherwise lock
    // queue_mutex_ twice on the same thread.
    task();
}

// Returns when the task has run. The main thread runs it directly in every mode, since waiting for
// its own queue would never end. Any other caller that has to queue it depends on the main thread
// running the loop or draining the queue.
void MemoryShell::run_on_main_sync(std::function<void()> task) {
    bool at_once;
    {
        std::lock_guard lock(queue_mutex_);
        at_once = std::this_thread::get_id() == main_thread_ || (mode_ == MainThread::Immediate && !running_);
    }
    if (at_once) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(queue_mutex_);
        // Capturing the caller's locals by reference works because the caller stays in
        // finished.wait() until the task is done.
        queue_.push_back([&task, &done] {
            task();
            done.set_value();
        });
        queue_cv_.notify_all();
    }
    finished.wait();
}

// Moves the oldest task out under the lock and leaves running it to the caller, so that tasks can
// post more. Returns false on an empty queue and leaves `task` as it was.
bool MemoryShell::pop_task(std::function<void()>& task) {
    std::lock_guard lock(queue_mutex_);
    if (queue_.empty()) return false;
    task = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

// Runs the queue on the calling thread until it is empty, including what the tasks add meanwhile.
// With two tasks queued, the first of which queues a third, it returns 3.
std::size_t MemoryShell::drain_main() {
    std::size_t ran = 0;
    std::function<void()> task;
    while (pop_task(task)) {
        task();
        ++ran;
    }
    return ran;
}

std::size_t MemoryShell::pending_main() const {
    std::lock_guard lock(queue_mutex_);
    return queue_.size();
}

// Affects later posts only: tasks already queued stay there until the loop or drain_main takes
// them, also after a change to Immediate.
void MemoryShell::set_main_thread_mode(MainThread mode) {
    std::lock_guard lock(queue_mutex_);
    mode_ = mode;
}

// Makes the calling thread the main one, raises Ready, and works through the queue until an exit.
// The result is the exit code.
int MemoryShell::run(std::function<void(RunEvent&)> on_run_event) {
    {
        std::lock_guard lock(handlers_mutex_);
        run_event_handler_ = std::move(on_run_event);
    }
    {
        std::lock_guard lock(queue_mutex_);
        main_thread_ = std::this_thread::get_id();
        running_ = true;
        // Reset before Ready is raised: an exit made from the Ready handler sets loop_done_ again,
        // and a reset after it would lose that exit.
        loop_done_ = false;
    }
    RunEvent ready{RunEventKind::Ready};
    raise_run_event(ready);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(queue_mutex_);
            queue_cv_.wait(lock, [&] { return loop_done_ || !queue_.empty(); });
            // The wait ends with an empty queue only when loop_done_ is set. With tasks left, the
            // loop goes on, so what was queued before the exit still runs.
            if (queue_.empty()) break;  // done and nothing left to run
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
    {
        std::lock_guard lock(queue_mutex_);
        // From here Immediate mode runs tasks on the caller's thread again, as before the loop.
        running_ = false;
    }
    std::lock_guard lock(records_mutex_);
    return exit_code_.value_or(0);
}

// Calls the handler synchronously, so a flag it sets through the event, such as the one for
// ExitRequested, can be read as soon as this returns.
void MemoryShell::raise_run_event(RunEvent& event) {
    std::function<void(RunEvent&)> handler;
    {
        std::lock_guard lock(handlers_mutex_);
        handler = run_event_handler_;
    }
    if (handler) handler(event);
}

// The code is recorded at once on the caller's thread, even if the request is later prevented or
// ignored; exit_requests() thus lists requests, not exits. The request do_close makes for the last
// window goes straight to do_request_exit and is not in that list.
void MemoryShell::request_exit(int code, std::string reason) {
    {
        std::lock_guard lock(records_mutex_);
        exit_requests_.push_back(code);
    }
    run_on_main([this, code, reason = std::move(reason)]() mutable { do_request_exit(code, false, std::move(reason)); });
}

// Skips both the ExitRequested question and the wait for guarded windows.
void MemoryShell::exit(int code) {
    run_on_main([this, code] { do_exit(code); });
}

// Already true inside the handler of the Exit event, as the code is set before that event is
// raised. Still false while an exit waits for guarded windows.
bool MemoryShell::exiting() const {
    std::lock_guard lock(records_mutex_);
    return exit_code_.has_value();
}

void MemoryShell::set_display_lost_handler(std::function<void(int)> handler) {
    std::lock_guard lock(handlers_mutex_);
    display_lost_handler_ = std::move(handler);
}

// Asks the handler, then makes guarded windows answer, then exits. A request that comes when an
// exit is done or is waiting for windows is ignored.
void MemoryShell::do_request_exit(int code, bool from_last_window, std::string reason) {
    {
        std::lock_guard lock(records_mutex_);
        if (exit_code_ || exit_wait_) return;
        // Only the latest nested request is kept: codes 3 and then 5 asked for inside the handler
        // leave 5.
        if (asking_exit_) {
            // From inside the handler: it follows once this request is decided.
            deferred_exit_.emplace(code, std::move(reason));
            return;
        }
        asking_exit_ = true;
    }
    bool prevented = false;
    // The event points at the local `prevented`, so the handler has to set it before it returns.
    RunEvent event{RunEventKind::ExitRequested, code, from_last_window, &prevented, reason};
    raise_run_event(event);
    std::optional<std::pair<int, std::string>> deferred;
    {
        std::lock_guard lock(records_mutex_);
        // Ending the question and taking the nested request happen under one lock. Otherwise a
        // request from another thread could be put aside in between and find nobody left to pick
        // it up.
        asking_exit_ = false;
        deferred.swap(deferred_exit_);
    }
    // A prevented request gives the nested one its turn, with a question of its own. If this
    // request goes ahead, the nested one is dropped, since an exit is under way already.
    if (prevented) {
        if (deferred) do_request_exit(deferred->first, false, std::move(deferred->second));
        return;
    }
    std::vector<std::string> guarded;
    {
        std::lock_guard lock(records_mutex_);
        guarded = close_guards_;
    }
    // A guard on a window that does not exist would never be answered and would hold up the exit
    // for good. The check works on a copy because has_window takes windows_mutex_, which is thus
    // not locked while records_mutex_ is held.
    std::erase_if(guarded, [this](const std::string& label) { return !has_window(label); });
    {
        std::lock_guard lock(records_mutex_);
        // Once exit_wait_ is set, answer_close, end_exit_wait and do_close can complete this exit.
        // close_requests_ keeps growing as a record, while close_waiting_ shrinks with each
        // answer.
        exit_wait_.emplace(code, std::move(reason));
        close_requests_.insert(close_requests_.end(), guarded.begin(), guarded.end());
        close_waiting_ = std::move(guarded);
    }
    // With no guarded windows the list is empty and the exit happens right here.
    exit_when_pages_answered();
}

// Called after each change to close_waiting_. It does nothing unless an exit is waiting and the
// last window has answered. Should two callers get past the check, do_exit lets only the first
// through.
void MemoryShell::exit_when_pages_answered() {
    std::pair<int, std::string> wait;
    {
        std::lock_guard lock(records_mutex_);
        if (!exit_wait_ || !close_waiting_.empty()) return;
        wait = *exit_wait_;
    }
    do_exit(wait.first, wait.second);
}

// The guard stays until the window closes. Guarding a window twice lists it twice in
// close_requests(), but one answer settles both entries.
void MemoryShell::guard_close(const std::string& window) {
    std::lock_guard lock(records_mutex_);
    close_guards_.push_back(window);
}

std::vector<std::string> MemoryShell::close_requests() const {
    std::lock_guard lock(records_mutex_);
    return close_requests_;
}

// An answer while no exit is waiting has no effect and is not remembered for a later one.
void MemoryShell::answer_close(const std::string& window) {
    run_on_main([this, window] {
        {
            std::lock_guard lock(records_mutex_);
            std::erase(close_waiting_, window);
        }
        exit_when_pages_answered();
    });
}

// Gives up on the windows that have not answered, so a waiting exit goes ahead with its own code
// and reason. Without a waiting exit nothing happens.
void MemoryShell::end_exit_wait() {
    run_on_main([this] {
        {
            std::lock_guard lock(records_mutex_);
            close_waiting_.clear();
        }
        exit_when_pages_answered();
    });
}

// Runs on the calling thread, not through run_on_main, and asks nobody: no ExitRequested, no wait
// for guarded windows. The Exit event comes first, then the display-lost handler, both with code
// 0. After an earlier exit it does nothing.
void MemoryShell::lose_display(std::string reason) {
    {
        std::lock_guard lock(records_mutex_);
        if (exit_code_) return;
        exit_code_ = 0;
    }
    RunEvent event{RunEventKind::Exit, 0, false, nullptr, std::move(reason)};
    raise_run_event(event);
    std::function<void(int)> handler;
    {
        std::lock_guard lock(handlers_mutex_);
        handler = display_lost_handler_;
    }
    if (handler) handler(0);
    // A test's handler returns: the loop ends as after any exit.
    std::lock_guard lock(queue_mutex_);
    loop_done_ = true;
    queue_cv_.notify_all();
}

// The first exit wins: do_exit(2) followed by do_exit(3) leaves code 2 and raises one Exit event.
// The code is set before the event, so an exit made from the Exit handler returns at once instead
// of recursing.
void MemoryShell::do_exit(int code, std::string reason) {
    {
        std::lock_guard lock(records_mutex_);
        if (exit_code_) return;  // already exiting
        exit_code_ = code;
        exit_wait_.reset();
    }
    RunEvent event{RunEventKind::Exit, code, false, nullptr, std::move(reason)};
    raise_run_event(event);
    std::lock_guard lock(queue_mutex_);
    // Set under queue_mutex_, the lock under which run tests its wait condition. Without it the
    // change could fall between that test and the sleep, and the loop would miss the wake-up.
    loop_done_ = true;
    queue_cv_.notify_all();
}

// --- windows --------------------------------------------------------------------------

void MemoryShell::record_op(const std::string& window, std::string op, json::Value detail) {
    std::lock_guard lock(windows_mutex_);
    // Recorded whether or not a window has this label, so calls on unknown or closed windows show
    // up too.
    ops_.push_back({window, std::move(op), std::move(detail)});
}

// Runs `f` with windows_mutex_ held, so `f` must not call has_window, record_op or anything else
// that takes that lock. An unknown label is skipped silently.
template <typename F>
void MemoryShell::with_window(const std::string& label, F&& f) {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it != windows_.end()) f(it->second);
}

// Fails on an empty label or one in use, and a failed call leaves no record. A label is free again
// once its window has closed.
base::Status MemoryShell::create_window(const WindowOptions& options) {
    if (options.label.empty()) return base::fail("A window needs a label.");
    Rect work;
    {
        std::lock_guard lock(desktop_mutex_);
        // The first monitor's work area serves until a primary one replaces it, so a list without
        // a primary monitor still gives a place to centre in.
        for (const auto& m : monitors_)
            if (m.primary || work.w == 0) work = m.work_area;
    }
    RecordedWindow window;
    window.options = options;
    window.visible = options.visible;
    window.always_on_top = options.always_on_top;
    window.frame.w = options.width;
    window.frame.h = options.height;
    // Without a position the window is centred in the work area. On the default monitor 800 x 600
    // lands at x = (1920 - 800) / 2 = 560 and y = (1040 - 600) / 2 = 220. A window wider than the
    // area starts left of it: width 2000 gives x = -40.
    window.frame.x = options.x.value_or(work.x + (work.w - options.width) / 2);
    window.frame.y = options.y.value_or(work.y + (work.h - options.height) / 2);

    std::lock_guard lock(windows_mutex_);
    // Checked under the same lock as the insertion, so two threads cannot both create the same
    // label.
    if (windows_.count(options.label)) return base::fail("A window labelled " + options.label + " already exists.");
    windows_.emplace(options.label, std::move(window));
    window_order_.push_back(options.label);
    created_.push_back(options);
    // Written to ops_ directly because record_op would lock windows_mutex_ a second time.
    ops_.push_back({options.label, "create_window", nullptr});
    return {};
}

bool MemoryShell::has_window(const std::string& label) const {
    std::lock_guard lock(windows_mutex_);
    return windows_.count(label) > 0;
}

std::vector<std::string> MemoryShell::window_labels() const {
    std::lock_guard lock(windows_mutex_);
    return window_order_;
}

void MemoryShell::dispatch_window_event(WindowEvent& event) {
    std::function<void(WindowEvent&)> handler;
    {
        std::lock_guard lock(handlers_mutex_);
        handler = window_event_handler_;
    }
    if (handler) handler(event);
}

// Closes without asking. A label that is unknown or already closed ends at the first step, so
// Destroyed is raised once per window. The locks are taken one after another and are all released
// before the handler is called.
void MemoryShell::do_close(const std::string& label) {
    bool last = false;
    {
        std::lock_guard lock(windows_mutex_);
        if (!windows_.erase(label)) return;
        std::erase(window_order_, label);
        if (focused_ == label) focused_.reset();
        last = windows_.empty();
    }
    {
        std::lock_guard lock(channels_mutex_);
        // Closed before Destroyed is raised, so the handler can no longer send to the window. The
        // channels stay in the map and their texts stay readable.
        for (auto& [id, channel] : channels_)
            if (channel->window() == label) channel->close();
    }
    bool waiting = false;
    {
        std::lock_guard lock(records_mutex_);
        std::erase(close_guards_, label);
        std::erase(close_waiting_, label);  // a page gone answers no close request
        waiting = exit_wait_.has_value();
    }
    WindowEvent destroyed{label, WindowEventKind::Destroyed};
    dispatch_window_event(destroyed);
    // During an exit wait the closing itself counts as the window's answer. Returning here keeps
    // the last window from raising a second exit request.
    if (waiting) {
        exit_when_pages_answered();
        return;
    }
    bool looping;
    {
        std::lock_guard lock(queue_mutex_);
        looping = running_;
    }
    // Outside run, closing the last window asks for no exit.
    if (last && looping) do_request_exit(0, true, "the last window closed");
}

// The operation is recorded at once, while the closing may wait in the queue. No CloseRequested is
// raised, so a handler cannot prevent it.
void MemoryShell::close_window(const std::string& label) {
    record_op(label, "close_window");
    run_on_main([this, label] { do_close(label); });
}

// Plays an event to the handler on the calling thread. Only CloseRequested carries a flag to
// prevent it; for other kinds the pointer is null and the result is false. A close nobody
// prevented happens before this returns, and true means the window stayed open.
bool MemoryShell::raise_window_event(const std::string& window, WindowEventKind kind) {
    bool prevented = false;
    WindowEvent event{window, kind, kind == WindowEventKind::CloseRequested ? &prevented : nullptr};
    dispatch_window_event(event);
    if (kind == WindowEventKind::CloseRequested && !prevented) do_close(window);
    return prevented;
}

void MemoryShell::show_window(const std::string& label) {
    record_op(label, "show_window");
    with_window(label, [](RecordedWindow& w) { w.visible = true; });
}

void MemoryShell::hide_window(const std::string& label) {
    record_op(label, "hide_window");
    with_window(label, [](RecordedWindow& w) { w.visible = false; });
}

// Focus moves only to a window that exists; for an unknown label the call is recorded and the old
// focus stays.
void MemoryShell::focus_window(const std::string& label, std::uint32_t event_time) {
    record_op(label, "focus_window", {{"time", event_time}});
    std::lock_guard lock(windows_mutex_);
    if (windows_.count(label)) focused_ = label;
}

// Only the call is recorded; no state of the window changes.
void MemoryShell::unminimize_window(const std::string& label) { record_op(label, "unminimize_window"); }

void MemoryShell::set_window_position(const std::string& label, double x, double y) {
    record_op(label, "set_window_position", {{"x", x}, {"y", y}});
    with_window(label, [&](RecordedWindow& w) {
        w.frame.x = x;
        w.frame.y = y;
    });
}

void MemoryShell::set_window_size(const std::string& label, double w, double h) {
    record_op(label, "set_window_size", {{"w", w}, {"h", h}});
    with_window(label, [&](RecordedWindow& win) {
        win.frame.w = w;
        win.frame.h = h;
    });
}

void MemoryShell::set_window_frame(const std::string& label, Rect frame) {
    record_op(label, "set_window_frame", rect_json(frame));
    with_window(label, [&](RecordedWindow& w) { w.frame = frame; });
}

void MemoryShell::set_always_on_top(const std::string& label, bool on) {
    record_op(label, "set_always_on_top", {{"on", on}});
    with_window(label, [&](RecordedWindow& w) { w.always_on_top = on; });
}

// Turning click-through off also drops the input region, so a caller that turns it on again has to
// set the region anew.
void MemoryShell::set_click_through(const std::string& label, bool through) {
    record_op(label, "set_click_through", {{"through", through}});
    with_window(label, [&](RecordedWindow& w) {
        w.click_through = through;
        if (!through) w.input_region.reset();
    });
}

// An empty list is stored as a region with no rectangles, which differs from the unset region that
// set_click_through(false) leaves.
void MemoryShell::set_input_region(const std::string& label, const std::vector<Rect>& rects) {
    json::Value list = json::Value::array();
    for (const auto& r : rects) list.push_back(rect_json(r));
    record_op(label, "set_input_region", std::move(list));
    with_window(label, [&](RecordedWindow& w) { w.input_region = rects; });
}

std::optional<Rect> MemoryShell::window_frame_sync(const std::string& label) {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second.frame;
}

std::optional<bool> MemoryShell::window_visible_sync(const std::string& label) {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second.visible;
}

void MemoryShell::reload_window(const std::string& label) {
    record_op(label, "reload_window");
    with_window(label, [](RecordedWindow& w) { ++w.reloads; });
    // A reloaded page starts afresh: its old channels are gone.
    std::lock_guard lock(channels_mutex_);
    // Closed but not removed: channel_texts still returns what the page got before the reload.
    for (auto& [id, channel] : channels_)
        if (channel->window() == label) channel->close();
}

// Recorded under the empty label, which no window can have because create_window refuses it.
// window_ops_for("") finds these entries; an unset value is recorded as null.
void MemoryShell::set_app_theme(std::optional<bool> dark) {
    record_op("", "app_theme", dark ? json::Value(*dark) : json::Value(nullptr));
}

void MemoryShell::set_desktop_dark(std::optional<bool> dark) {
    record_op("", "desktop_dark", dark ? json::Value(*dark) : json::Value(nullptr));
}

// --- pages --------------------------------------------------------------------------------

void MemoryShell::emit(const std::string& window, const std::string& event, const json::Value& payload) {
    if (!has_window(window)) return;  // events are fire-and-forget
    std::lock_guard lock(records_mutex_);
    events_.push_back({window, event, payload});
}

// Accepts the object that channel_arg builds. Anything malformed, an unknown id, a closed channel
// or one that belongs to another window gives null, so one window cannot use another's channel.
ChannelPtr MemoryShell::channel_from_arg(const std::string& window, const json::Value& arg) {
    if (!arg.is_object()) return nullptr;
    auto it = arg.find("__channel__");
    if (it == arg.end() || !it->is_number_unsigned()) return nullptr;
    std::uint64_t id = it->get<std::uint64_t>();
    // Checked before the cast to 32 bits, which would wrap: 4294967297 would turn into 1 and find
    // the wrong channel.
    if (id > UINT32_MAX) return nullptr;
    std::lock_guard lock(channels_mutex_);
    auto found = channels_.find(static_cast<std::uint32_t>(id));
    if (found == channels_.end()) return nullptr;
    const auto& channel = found->second;
    if (channel->window() != window || channel->closed()) return nullptr;
    return channel;
}

// Ids come from a counter, and closing a channel does not free its id.
std::uint32_t MemoryShell::open_channel(const std::string& window) {
    std::lock_guard lock(channels_mutex_);
    std::uint32_t id = next_channel_++;
    channels_.emplace(id, std::make_shared<MemoryChannel>(window, id));
    return id;
}

json::Value MemoryShell::channel_arg(std::uint32_t id) { return {{"__channel__", id}}; }

std::vector<std::string> MemoryShell::channel_texts(std::uint32_t id) const {
    std::lock_guard lock(channels_mutex_);
    auto it = channels_.find(id);
    return it == channels_.end() ? std::vector<std::string>{} : it->second->texts();
}

// Texts of one channel stay together in the order they were sent; those of different channels are
// not merged by time. Closed channels are included.
std::vector<std::string> MemoryShell::channel_texts_for(const std::string& window) const {
    std::vector<std::string> all;
    std::lock_guard lock(channels_mutex_);
    for (const auto& [id, channel] : channels_) {
        if (channel->window() != window) continue;
        auto texts = channel->texts();
        all.insert(all.end(), texts.begin(), texts.end());
    }
    return all;
}

// Runs the command as a main-thread task and returns the future at once. In Immediate mode the
// answer may already be in it; in a queued mode it waits until the queue is drained. The
// responder's record writes to this shell, so the shell must outlive responders that handlers
// keep.
std::future<Reply> MemoryShell::call(const std::string& window, const std::string& command, json::Value args) {
    auto responder = std::make_shared<PromiseResponder>([this, window, command](const Reply& reply) {
        std::lock_guard lock(records_mutex_);
        replies_.push_back({window, command, reply});
    });
    auto future = responder->future();
    run_on_main([this, window, command, args = std::move(args), responder]() mutable {
        PermissionCheck check;
        CommandHandler handler;
        {
            std::lock_guard lock(handlers_mutex_);
            check = permission_check_;
            handler = command_handler_;
        }
        // As the desktop shell does: arguments must be an object (none
        // counts as {}), the check comes first, a throwing handler answers
        // a plain sentence.
        if (args.is_null()) args = json::Value::object();
        if (!args.is_object()) {
            responder->reject("The arguments of command " + command + " must be an object.");
            return;
        }
        try {
            // With no check set, every command is allowed.
            if (check) {
                auto allowed = check(window, command);
                if (!allowed.ok()) {
                    responder->reject(allowed.error().message);
                    return;
                }
            }
            if (!handler) {
                responder->reject("Command " + command + " not found");
                return;
            }
            // The handler may keep the responder and answer later from any thread. If it lets go
            // of it unanswered, the responder's destructor supplies the failed reply.
            handler(Invocation{window, command, std::move(args), responder});
        } catch (const std::exception&) {
            // Without effect if the handler answered before it threw: the first answer stands.
            responder->reject("Something went wrong.");
        }
    });
    return future;
}

// On the main thread it drains the queue between waits of 1 ms, because the command, or later
// steps of it, may be waiting in the queue that only this thread serves. Other threads just block
// on the future.
Reply MemoryShell::call_and_wait(const std::string& window, const std::string& command, json::Value args) {
    auto future = call(window, command, std::move(args));
    if (is_main_thread()) {
        while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) drain_main();
    }
    return future.get();
}

std::future<SchemeResponse> MemoryShell::request_scheme(const std::string& scheme, const std::string& path,
                                                        const std::string& window, const std::string& method) {
    SchemeRequest request{scheme_url(scheme, path), path, method, window};
    // This closure keeps its own copy of the request for the record, since the original is moved
    // into the task below.
    auto responder = std::make_shared<PromiseSchemeResponder>([this, scheme, request](const SchemeResponse& r) {
        std::lock_guard lock(records_mutex_);
        scheme_answers_.push_back({scheme, request, r});
    });
    auto future = responder->future();
    run_on_main([this, scheme, request = std::move(request), responder]() mutable {
        SchemeHandler handler;
        {
            std::lock_guard lock(handlers_mutex_);
            auto it = schemes_.find(scheme);
            if (it != schemes_.end()) handler = it->second;
        }
        // An unregistered scheme is answered with 404, and that answer is recorded like any other.
        if (!handler) {
            responder->respond(SchemeResponse{404, "text/plain", {}, "Not found"});
            return;
        }
        // The task gives up its reference here. If the handler drops the responder unanswered, the
        // 500 therefore comes as soon as request_scheme has returned as well, not when the task
        // object dies.
        handler(std::move(request), std::move(responder));
    });
    return future;
}

// Returns without waiting for a choice: the callback stays in menu_waiting_ until choose_menu
// reaches it, oldest first. menus_ is the lasting record and is separate from that queue.
void MemoryShell::popup_menu(const std::string& window, std::vector<MenuItem> items,
                             std::function<void(std::optional<std::string>)> chosen) {
    std::lock_guard lock(records_mutex_);
    menus_.push_back({window, std::move(items)});
    menu_waiting_.push_back(std::move(chosen));
}

// Fails for an unknown window first, then for a refusal set by refuse_menus, then for an empty
// menu. A refused menu is neither recorded nor left waiting.
base::Status MemoryShell::popup_context_menu(const std::string& window, std::vector<MenuItem> items,
                                             std::function<void()> closed) {
    if (!has_window(window)) return base::fail("There is no window " + window + ".");
    std::lock_guard lock(records_mutex_);
    if (menu_refusal_) return base::fail(*menu_refusal_);
    if (items.empty()) return base::fail("The menu has no items.");
    menus_.push_back({window, std::move(items)});
    // Wraps the callback in the form choose_menu expects. `closed` runs whether or not something
    // was picked, and before the menu event for the picked id.
    menu_waiting_.push_back([this, closed = std::move(closed)](std::optional<std::string> id) {
        if (closed) closed();
        if (id) menu_event(*id);
    });
    return {};
}

// Stays in force until called with an empty optional. popup_menu does not look at it.
void MemoryShell::refuse_menus(std::optional<std::string> sentence) {
    std::lock_guard lock(records_mutex_);
    menu_refusal_ = std::move(sentence);
}

base::Status MemoryShell::create_tray(const TrayIcon& tray) {
    std::lock_guard lock(tray_mutex_);
    if (tray_refusal_) return base::fail(*tray_refusal_);
    // A tray with the same id is replaced, its menu included, while the host and label stored for
    // that id stay.
    trays_[tray.id] = tray;
    return {};
}

bool MemoryShell::has_tray(const std::string& id) const {
    std::lock_guard lock(tray_mutex_);
    return trays_.contains(id);
}

TrayHost MemoryShell::tray_host(const std::string& id) const {
    std::lock_guard lock(tray_mutex_);
    auto it = tray_hosts_.find(id);
    return it == tray_hosts_.end() ? TrayHost::None : it->second;
}

// Reporting the host that is already on record does nothing, so host_changed is called on changes
// only. An unknown tray is ignored.
void MemoryShell::set_tray_host(TrayHost host, const std::string& id) {
    std::function<void(TrayHost)> changed;
    {
        std::lock_guard lock(tray_mutex_);
        auto it = trays_.find(id);
        if (it == trays_.end()) return;
        TrayHost& now = tray_hosts_[id];
        if (now == host) return;
        now = host;
        changed = it->second.host_changed;
    }
    // Called from a task with tray_mutex_ released, so the callback may use the tray functions,
    // such as set_tray_menu.
    if (changed) run_on_main([changed, host] { changed(host); });
}

// The refusal is copied out first because do_exit runs the Exit handler, and a handler that used
// the tray would lock tray_mutex_ twice.
base::Status MemoryShell::set_tray_menu(const std::string& id, std::vector<MenuItem> menu) {
    std::optional<std::string> refusal;
    MenuRefusal how = MenuRefusal::WhileRunning;
    {
        std::lock_guard lock(tray_mutex_);
        refusal = tray_menu_refusal_;
        how = tray_menu_refusal_how_;
    }
    if (refusal) {
        // The exit comes before the failure is returned, so the caller finds exiting() true when
        // it sees the error.
        if (how == MenuRefusal::ExitOnTheWay) do_exit(0);
        return base::fail(*refusal);
    }
    std::lock_guard lock(tray_mutex_);
    auto it = trays_.find(id);
    if (it == trays_.end()) return base::fail("there is no tray icon " + id);
    it->second.menu = std::move(menu);
    // Counts successful calls only: refusals and unknown ids leave it alone.
    ++tray_menu_sets_;
    return {};
}

void MemoryShell::set_tray_title(const std::string& id, const std::string& title) {
    std::lock_guard lock(tray_mutex_);
    if (auto it = trays_.find(id); it != trays_.end()) it->second.title = title;
}

namespace {
// Searches depth first and changes only the first match. Separators and submenus never match by
// their own id, but a submenu's children are searched. The result true stops the search in the
// levels above.
bool set_item_text(std::vector<MenuItem>& items, const std::string& item_id, const std::string& text) {
    for (MenuItem& item : items) {
        if (item.kind != MenuItem::Kind::Separator && item.kind != MenuItem::Kind::Submenu && item.id == item_id) {
            item.text = text;
            return true;
        }
        if (set_item_text(item.children, item_id, text)) return true;
    }
    return false;
}
}  // namespace

void MemoryShell::set_tray_label(const std::string& id, const std::string& label) {
    std::lock_guard lock(tray_mutex_);
    if (trays_.contains(id)) tray_labels_[id] = label;
}

std::string MemoryShell::tray_label(const std::string& id) const {
    std::lock_guard lock(tray_mutex_);
    auto it = tray_labels_.find(id);
    return it == tray_labels_.end() ? std::string() : it->second;
}

// Edits the stored menu in place, so tray_menu_sets() does not go up. An unknown tray or item is
// ignored.
void MemoryShell::set_tray_item_text(const std::string& id, const std::string& item_id, const std::string& text) {
    std::lock_guard lock(tray_mutex_);
    if (auto it = trays_.find(id); it != trays_.end()) set_item_text(it->second.menu, item_id, text);
}

void MemoryShell::refuse_tray(std::optional<std::string> sentence) {
    std::lock_guard lock(tray_mutex_);
    tray_refusal_ = std::move(sentence);
}

void MemoryShell::refuse_tray_menus(std::optional<std::string> sentence, MenuRefusal how) {
    std::lock_guard lock(tray_mutex_);
    tray_menu_refusal_ = std::move(sentence);
    tray_menu_refusal_how_ = how;
}

std::optional<TrayIcon> MemoryShell::tray(const std::string& id) const {
    std::lock_guard lock(tray_mutex_);
    auto it = trays_.find(id);
    if (it == trays_.end()) return std::nullopt;
    return it->second;
}

std::size_t MemoryShell::tray_menu_sets() const {
    std::lock_guard lock(tray_mutex_);
    return tray_menu_sets_;
}

void MemoryShell::set_shortcut_handler(ShortcutHandler handler) {
    std::lock_guard lock(tray_mutex_);
    shortcut_handler_ = std::move(handler);
}

// A set refusal comes before the check for duplicates. Accelerators are compared as plain strings,
// so two spellings of the same keys count as two shortcuts.
base::Status MemoryShell::register_shortcut(const std::string& accelerator) {
    std::lock_guard lock(tray_mutex_);
    if (auto it = shortcut_refusals_.find(accelerator); it != shortcut_refusals_.end()) return base::fail(it->second);
    if (std::find(shortcuts_.begin(), shortcuts_.end(), accelerator) != shortcuts_.end())
        return base::fail(accelerator + " is already registered");
    shortcuts_.push_back(accelerator);
    return {};
}

base::Status MemoryShell::unregister_shortcut(const std::string& accelerator) {
    std::lock_guard lock(tray_mutex_);
    auto it = std::find(shortcuts_.begin(), shortcuts_.end(), accelerator);
    if (it == shortcuts_.end()) return base::fail(accelerator + " is not registered");
    shortcuts_.erase(it);
    return {};
}

bool MemoryShell::shortcut_registered(const std::string& accelerator) const {
    std::lock_guard lock(tray_mutex_);
    return std::find(shortcuts_.begin(), shortcuts_.end(), accelerator) != shortcuts_.end();
}

// Concerns later registrations only; a shortcut already registered stays and can still be pressed.
void MemoryShell::refuse_shortcut(const std::string& accelerator, std::string sentence) {
    std::lock_guard lock(tray_mutex_);
    shortcut_refusals_[accelerator] = std::move(sentence);
}

// True means the handler was handed to run_on_main, not that it has run. Once handed over, it runs
// even if the shortcut is unregistered before the queue is drained.
bool MemoryShell::press_shortcut(const std::string& accelerator, std::uint32_t event_time) {
    ShortcutHandler handler;
    {
        std::lock_guard lock(tray_mutex_);
        if (std::find(shortcuts_.begin(), shortcuts_.end(), accelerator) == shortcuts_.end()) return false;
        handler = shortcut_handler_;
    }
    if (!handler) return false;
    run_on_main([handler, accelerator, event_time] { handler(accelerator, event_time); });
    return true;
}

std::vector<std::string> MemoryShell::registered_shortcuts() const {
    std::lock_guard lock(tray_mutex_);
    return shortcuts_;
}

// Answers the oldest menu still waiting; an empty id means it closed without a choice. False when
// no menu waits.
bool MemoryShell::choose_menu(std::optional<std::string> id) {
    std::function<void(std::optional<std::string>)> chosen;
    {
        std::lock_guard lock(records_mutex_);
        if (menu_waiting_.empty()) return false;
        chosen = std::move(menu_waiting_.front());
        // Removed before the callback runs, so a callback that opens another menu adds it behind
        // those still waiting.
        menu_waiting_.pop_front();
    }
    run_on_main([chosen = std::move(chosen), id = std::move(id)] {
        if (chosen) chosen(id);
    });
    return true;
}

void MemoryShell::menu_event(const std::string& id) {
    run_on_main([this, id] {
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard lock(handlers_mutex_);
            handler = menu_event_handler_;
        }
        if (handler) handler(id);
    });
}

// --- desktop ----------------------------------------------------------------------------------

std::vector<std::filesystem::path> MemoryShell::open_dialog_sync(const OpenDialog& dialog) {
    std::lock_guard lock(desktop_mutex_);
    // Recorded even when no answer is ready. An empty answer list gives an empty result at once
    // instead of waiting for answer_dialog.
    dialogs_.push_back(dialog);
    if (dialog_answers_.empty()) return {};
    std::vector<std::filesystem::path> picked = std::move(dialog_answers_.front());
    dialog_answers_.pop_front();
    return picked;
}

// Answers are used up in order, one per dialog, so they have to be queued before the dialogs open.
void MemoryShell::answer_dialog(std::vector<std::filesystem::path> picked) {
    std::lock_guard lock(desktop_mutex_);
    dialog_answers_.push_back(std::move(picked));
}

std::vector<OpenDialog> MemoryShell::dialogs() const {
    std::lock_guard lock(desktop_mutex_);
    return dialogs_;
}

std::vector<Monitor> MemoryShell::monitors_sync() {
    std::lock_guard lock(desktop_mutex_);
    return monitors_;
}

std::optional<Point> MemoryShell::cursor_position_sync() {
    std::lock_guard lock(desktop_mutex_);
    return cursor_;
}

double MemoryShell::text_scale() const {
    std::lock_guard lock(desktop_mutex_);
    return text_scale_;
}

void MemoryShell::set_text_scale(double scale) {
    std::lock_guard lock(desktop_mutex_);
    text_scale_ = scale;
}

// Windows that exist keep their frames; only those created later are centred on the new monitors.
void MemoryShell::set_monitors(std::vector<Monitor> monitors) {
    std::lock_guard lock(desktop_mutex_);
    monitors_ = std::move(monitors);
}

void MemoryShell::set_cursor(std::optional<Point> cursor) {
    std::lock_guard lock(desktop_mutex_);
    cursor_ = cursor;
}

// --- records --------------------------------------------------------------------------------------

std::optional<RecordedWindow> MemoryShell::window(const std::string& label) const {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

std::vector<WindowOptions> MemoryShell::created_windows() const {
    std::lock_guard lock(windows_mutex_);
    return created_;
}

// A copy made under the lock: events emitted later do not show up in it, and other threads may go
// on emitting.
std::vector<EmittedEvent> MemoryShell::events() const {
    std::lock_guard lock(records_mutex_);
    return events_;
}

std::vector<EmittedEvent> MemoryShell::events_for(const std::string& window) const {
    std::vector<EmittedEvent> mine;
    std::lock_guard lock(records_mutex_);
    for (const auto& e : events_)
        if (e.window == window) mine.push_back(e);
    return mine;
}

std::vector<RecordedReply> MemoryShell::replies() const {
    std::lock_guard lock(records_mutex_);
    return replies_;
}

std::vector<RecordedScheme> MemoryShell::scheme_answers() const {
    std::lock_guard lock(records_mutex_);
    return scheme_answers_;
}

std::vector<PoppedMenu> MemoryShell::menus() const {
    std::lock_guard lock(records_mutex_);
    return menus_;
}

std::vector<WindowOp> MemoryShell::window_ops() const {
    std::lock_guard lock(windows_mutex_);
    return ops_;
}

std::vector<WindowOp> MemoryShell::window_ops_for(const std::string& window) const {
    std::vector<WindowOp> mine;
    std::lock_guard lock(windows_mutex_);
    for (const auto& op : ops_)
        if (op.window == window) mine.push_back(op);
    return mine;
}

std::optional<std::string> MemoryShell::focused_window() const {
    std::lock_guard lock(windows_mutex_);
    return focused_;
}

std::vector<int> MemoryShell::exit_requests() const {
    std::lock_guard lock(records_mutex_);
    return exit_requests_;
}

// Empty until an exit or a lost display, which tells "not exited" apart from an exit with code 0.
std::optional<int> MemoryShell::exit_code() const {
    std::lock_guard lock(records_mutex_);
    return exit_code_;
}

// Clears what was recorded but not the state: windows, channels with their texts, the exit code
// and menus waiting for choose_menu stay. The records of created windows, dialogs and close
// requests stay as well.
void MemoryShell::clear_records() {
    {
        std::lock_guard lock(windows_mutex_);
        ops_.clear();
    }
    std::lock_guard lock(records_mutex_);
    events_.clear();
    replies_.clear();
    scheme_answers_.clear();
    menus_.clear();
    exit_requests_.clear();
}

}  // namespace shell
