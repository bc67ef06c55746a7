/*
 * Replaces data files atomically and recovers when a load finds one it can't read or parse. Saves
 * arrive as queued jobs or as held entries keyed by path; one thread moves due entries into the
 * queue and passes each write to write_atomic. Loads and saves share the table of protected paths:
 * a load that leaves a bad file in place records it there, and write_atomic has to clear that
 * entry before it touches the target. The saver's mutex guards its queue, held map and closed
 * flag, and run() releases it before doing file work. Publish locks are separate and are taken
 * before it.
 */
#include "persist/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <system_error>

#include "base/errno_text.h"
#include "base/files.h"
#include "base/log.h"
#include "base/threads.h"
#include "base/time.h"
#include "persist/paths.h"
#include "state/notices.h"

namespace persist {

namespace {

constexpr const char* kStoreLog = "purrlocke_lib::persist";

using base::errno_text;

// --- write hook ---

std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}
std::function<bool(WriteStep, const fs::path&)>& hook_slot() {
    static std::function<bool(WriteStep, const fs::path&)> hook;
    return hook;
}
// Copies the hook under the lock and calls the copy after releasing it, so a hook may itself call
// set_write_step_hook without deadlocking on the non-recursive mutex. With no hook set, every step
// continues.
bool continue_after(WriteStep step, const fs::path& path) {
    std::function<bool(WriteStep, const fs::path&)> hook;
    {
        std::lock_guard lock(hook_mutex());
        hook = hook_slot();
    }
    return !hook || hook(step, path);
}

// --- files that must be moved aside before they are written over ---

struct Protected {
    std::mutex mutex;
    std::map<std::string, std::uint64_t> paths;  // path -> time stamp of the load
};
Protected& protected_paths() {
    static Protected p;
    return p;
}

// Keys are normalised lexically, so "a/./b.json" and "a/b.json" share one entry. emplace keeps an
// existing entry, so a second failed load does not change the first time stamp.
void protect(const fs::path& path, std::uint64_t secs) {
    auto& p = protected_paths();
    std::lock_guard lock(p.mutex);
    p.paths.emplace(path.lexically_normal().string(), secs);
}

// A set-aside name not yet taken, so an earlier kept file is never replaced.
fs::path free_set_aside_path(const fs::path& path, std::uint64_t secs) {
    fs::path candidate = set_aside_path(path, secs);
    std::error_code ec;
    // With the time stamp 1700 and the plain name taken, this tries the stem plus
    // ".unreadable-1700-2.json", then "-3", and so on. An error from exists() reads as "not there"
    // and ends the search.
    for (int n = 2; fs::exists(candidate, ec) && n < 1000; ++n)
        candidate = sibling_path(path, file_stem_text(path) + ".unreadable-" + std::to_string(secs) + "-" +
                                           std::to_string(n) + ".json");
    return candidate;
}

// Makes a rename in this folder durable: syncing a file alone does not cover its directory entry.
// A bare file name has no parent, so "." is synced. Best effort, with no failure reported.
void sync_folder(const fs::path& path) {
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // some file systems refuse; the rename itself has happened
    ::close(fd);
}

// Moves a file that an earlier load could not read out of the way before it
// is first written over. Fails (and the write must not happen) only when the
// file is still there and could not be moved.
base::Status move_protected_aside(const fs::path& path) {
    auto& p = protected_paths();
    // Held through both the rename and the erase, so two writers of the same path cannot both act
    // on one entry.
    std::lock_guard lock(p.mutex);
    auto it = p.paths.find(path.lexically_normal().string());
    if (it == p.paths.end()) return {};
    const fs::path aside = free_set_aside_path(path, it->second);
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        int err = errno;
        // ENOENT means there is nothing left to preserve, so the entry is dropped below and the
        // write goes ahead. Any other error keeps the entry, and the next save tries the move
        // again.
        if (err != ENOENT) {
            LOG_ERROR(kStoreLog, "could not set aside {}: {}", path.string(), errno_text(err));
            LOG_ERROR(kStoreLog, "could not save {}: {}", path.string(), "the unreadable file is still in the way");
            return base::fail(errno_text(err));
        }
    } else {
        sync_folder(path);
        LOG_WARN(kStoreLog, "set aside {} as {}", path.string(), aside.filename().string());
    }
    p.paths.erase(it);
    return {};
}

// Writes `bytes` to `temp`, syncs it and renames it over `target`.
base::Status replace_file(const fs::path& temp, const fs::path& target, std::string_view bytes, bool hooked) {
    // O_TRUNC lets a temporary file left by an interrupted write be reused. Mode 0600 gives a
    // newly created file to its owner alone, and the rename carries that mode over to the target.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return base::fail(errno_text(errno));
    if (const int err = base::write_all(fd, bytes)) {
        ::close(fd);
        return base::fail(errno_text(err));
    }
    // Stopping here leaves the temporary file behind and the target untouched, the state an
    // interrupted process would leave.
    if (hooked && !continue_after(WriteStep::TempWritten, target)) {
        ::close(fd);
        return base::fail("stopped");
    }
    // The data must reach the disk before the rename. In the other order, a power cut could leave
    // the target's name on a file whose contents were never stored.
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return base::fail(errno_text(err));
    }
    if (::close(fd) != 0) return base::fail(errno_text(errno));
    if (hooked && !continue_after(WriteStep::TempSynced, target)) return base::fail("stopped");
    if (::rename(temp.c_str(), target.c_str()) != 0) return base::fail(errno_text(errno));
    if (hooked && !continue_after(WriteStep::Renamed, target)) return base::fail("stopped");
    sync_folder(target);
    return {};
}

struct ReadFailure {
    int err = 0;  // errno, or 0 for our own reasons
    std::string text;
};

base::Result<std::string, ReadFailure> read_file(const fs::path& path) {
    // O_NONBLOCK keeps open() from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one. Both are rejected by the type check
    // below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int err = errno;
        return base::unexpected(ReadFailure{err, errno_text(err)});
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return base::unexpected(ReadFailure{err, errno_text(err)});
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return base::unexpected(ReadFailure{EISDIR, errno_text(EISDIR)});
        return base::unexpected(ReadFailure{0, "not a regular file"});
    }
    // Checked before the reserve, so an oversized file costs no memory. A file of exactly
    // 67,108,864 bytes still passes.
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxDataFileBytes) {
        ::close(fd);
        return base::unexpected(ReadFailure{EFBIG, errno_text(EFBIG)});
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return base::unexpected(ReadFailure{err, errno_text(err)});
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // The size is checked again while reading, because the file can grow after fstat.
        if (out.size() > kMaxDataFileBytes) {
            ::close(fd);
            return base::unexpected(ReadFailure{EFBIG, errno_text(EFBIG)});
        }
    }
    ::close(fd);
    return out;
}

// ENOENT alone counts as missing. ENOTDIR or EACCES, for example, take the unreadable path, which
// protects the file and notifies the user.
bool is_missing_error(int err) { return err == ENOENT; }

}  // namespace

// --- writing --------------------------------------------------------------------

void set_write_step_hook(std::function<bool(WriteStep, const fs::path&)> hook) {
    std::lock_guard lock(hook_mutex());
    hook_slot() = std::move(hook);
}

base::Status write_atomic(const fs::path& path, std::string_view bytes) {
    auto failed = [&](const std::string& why) -> base::Status {
        // "stopped" is the text replace_file returns when the hook ends a write, so it is passed
        // on without an error in the log.
        if (why != "stopped") LOG_ERROR(kStoreLog, "could not save {}: {}", path.string(), why);
        return base::fail(why);
    };
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return failed(ec.message());
    }
    // Must come before replace_file, whose rename would destroy the unreadable file. The failure
    // is returned directly because move_protected_aside has already logged it.
    if (auto moved = move_protected_aside(path); !moved.ok()) return moved;
    auto written = replace_file(temp_path(path), path, bytes, true);
    if (!written.ok()) return failed(written.error().message);
    return {};
}

Saver::Saver() = default;

// stop() has to come first, since run() returns only once closed_ is set. The thread is not
// joinable if no job ever started it.
Saver::~Saver() {
    stop();
    if (thread_.joinable()) thread_.join();
}

// Allocated and never deleted, so no destructor joins the thread during process exit. Writes still
// queued or held need wait() or stop() beforehand.
Saver& Saver::global() {
    static Saver* saver = new Saver;  // lives until the process ends
    return *saver;
}

// The thread is created at most once. If stop() came before the first job, the once flag is used
// up without a thread, and later jobs are refused by the closed_ check in their own call.
void Saver::start() {
    std::call_once(started_, [this] {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
        }
        thread_ = base::start_thread("saver", "the saver", [this] { run(); });
    });
}

bool Saver::push(Job job) {
    start();
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        // A flush first moves every held write into the queue, so its own job lands behind them. A
        // plain write instead drops the held one for its path, which would otherwise run later.
        if (job.flush) {
            release_held(true);
        } else {
            held_.erase(job.path.lexically_normal().string());
        }
        queue_.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
}

// Moves entries in path order, not in order of due time. The caller must hold mutex_, as both maps
// of pending work change here.
void Saver::release_held(bool all) {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = held_.begin(); it != held_.end();) {
        if (all || it->second.due <= now) {
            queue_.push_back(std::move(it->second.job));
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
}

bool Saver::queue_write(fs::path path, std::string bytes) {
    return push(Job{std::move(path), std::move(bytes), nullptr, nullptr});
}

bool Saver::queue_write_later(fs::path path, Produce produce, std::chrono::milliseconds delay,
                              std::chrono::milliseconds longest) {
    start();
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        const auto now = std::chrono::steady_clock::now();
        std::string key = path.lexically_normal().string();
        auto latest = now + longest;
        // Carries the first call's limit forward. With a delay of 500 ms and a longest of 2000 ms,
        // calls at 0, 400 and 1800 ms give due times of 500, 900 and 2000 ms, the last one capped
        // from 2300.
        if (auto it = held_.find(key); it != held_.end()) latest = std::min(latest, it->second.latest);
        held_[std::move(key)] =
            Held{Job{std::move(path), {}, std::move(produce), nullptr}, std::min(now + delay, latest), latest};
    }
    // The thread may be sleeping without a deadline or until another entry's due time, so it has
    // to wake and work out the earliest one again.
    cv_.notify_one();
    return true;
}

// Queues a job that carries only a promise. As one thread takes jobs in order, its fulfilment
// means that everything ahead has been handled, though not that each write succeeded. Calling this
// from a producer on the saver thread would deadlock.
void Saver::wait() {
    auto reply = std::make_shared<std::promise<void>>();
    auto done = reply->get_future();
    if (!push(Job{{}, {}, nullptr, reply})) return;
    done.wait();
}

// Closing and releasing happen under one lock, so no job can slip in between. Returns without
// waiting for the remaining writes; the destructor does the join.
void Saver::stop() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        release_held(true);
    }
    cv_.notify_all();
}

namespace {

// Runs the producer on the calling thread: the saver's normally, or the saving caller's own when
// the saver has ended.
void write_produced(const fs::path& path, const Produce& produce) {
    auto bytes = produce();
    if (!bytes.ok()) {
        LOG_ERROR(kStoreLog, "could not save {}: {}", path.string(), bytes.error().message);
        return;
    }
    (void)write_atomic(path, *bytes);  // failures are logged there
}

}  // namespace

void Saver::run() {
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            while (true) {
                release_held(false);
                if (!queue_.empty()) break;
                // Tested only after the queue is found empty, so jobs accepted before stop() are
                // still written.
                if (closed_) return;  // closed and drained (stop() released what was held)
                if (held_.empty()) {
                    cv_.wait(lock);
                } else {
                    auto first = held_.begin()->second.due;
                    // The map is sorted by path, so the earliest due time takes a full scan.
                    // Spurious wakeups do no harm, because the loop checks everything again.
                    for (const auto& [key, held] : held_) first = std::min(first, held.due);
                    cv_.wait_until(lock, first);
                }
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        if (job.flush)
            job.flush->set_value();
        else if (job.produce)
            write_produced(job.path, job.produce);
        else
            (void)write_atomic(job.path, job.bytes);  // failures are logged there
    }
}

void save_data_file(const fs::path& path, std::string bytes) {
    // queue_write receives a copy of the bytes, so they are still here for the direct write if it
    // refuses.
    if (!Saver::global().queue_write(path, bytes)) (void)write_atomic(path, bytes);
}

void save_data_file_later(const fs::path& path, Produce produce, std::chrono::milliseconds delay,
                          std::chrono::milliseconds longest) {
    if (!Saver::global().queue_write_later(path, produce, delay, longest)) write_produced(path, produce);
}

namespace {

// Gives each normalised path one mutex, created on first use. Entries are never removed and the
// mutexes live on the heap, so the returned reference stays valid after the guard is released.
std::mutex& publish_lock_for(const fs::path& path) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard lock(guard);
    auto& slot = locks[path.lexically_normal().string()];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

}  // namespace

void publish(Saver& saver, const fs::path& path, const std::function<base::Result<std::string>()>& produce,
             const std::function<void()>& then) {
    // Taken before the snapshot and kept until after `then`. If two threads could produce first
    // and queue later, the older snapshot might be queued last. The mutex is not recursive, so
    // neither callback may publish the same path.
    std::lock_guard lock(publish_lock_for(path));
    auto bytes = produce();
    if (!bytes.ok()) {
        LOG_ERROR(kStoreLog, "could not save {}: {}", path.string(), bytes.error().message);
        return;
    }
    if (!saver.queue_write(path, *bytes)) (void)write_atomic(path, *bytes);
    if (then) then();
}

void publish(const fs::path& path, const std::function<base::Result<std::string>()>& produce,
             const std::function<void()>& then) {
    publish(Saver::global(), path, produce, then);
}

void wait_for_saver() { Saver::global().wait(); }

// --- reading --------------------------------------------------------------------

base::Result<std::string> read_regular_file(const fs::path& path) {
    auto r = read_file(path);
    if (!r.ok()) return base::fail(r.error().text);
    return std::move(r).value();
}

// stat() follows symbolic links, so a link whose target is gone also counts as missing.
bool file_is_missing(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return false;
    return is_missing_error(errno);
}

// Reads the source completely before opening the temporary file, so a failed read leaves the old
// backup alone. The backup's folder must already exist.
base::Status copy_to_backup(const fs::path& path, const fs::path& backup) {
    auto bytes = read_file(path);
    if (!bytes.ok()) return base::fail(bytes.error().text);
    fs::path temp = backup;
    temp += ".tmp";
    return replace_file(temp, backup, *bytes, true);
}

std::uint64_t load_clock_secs() { return base::unix_time_now_secs(); }

// Tries the file, then its backup, and otherwise leaves the default to the caller. `parse` may run
// twice, and must store a value only when it succeeds, because load_data_file takes a stored value
// as the result.
LoadOutcome load_data_file_with(const fs::path& path, const std::function<base::Status(std::string_view)>& parse,
                                 std::uint64_t now_secs) {
    LoadOutcome outcome;
    const std::string phrase = describe_data_file(path);
    auto notify = [&](std::string text) {
        outcome.notice = text;
        state::push_notice(std::move(text));
    };

    auto bytes = read_file(path);
    if (!bytes.ok()) {
        if (is_missing_error(bytes.error().err)) {
            outcome.source = LoadSource::Missing;
            return outcome;
        }
        const std::string& why = bytes.error().text;
        LOG_ERROR(kStoreLog, "could not read {}: {}", path.string(), why);
        // Whatever it holds, the next save must not destroy it.
        protect(path, now_secs);
        outcome.source = LoadSource::Unreadable;
        notify("Purrlocke couldn't open " + phrase + " (" + why + "), so it started fresh.");
        return outcome;
    }

    auto parsed = parse(*bytes);
    if (parsed.ok()) {
        // The backup is refreshed only after a successful parse, so a damaged file never replaces
        // the last good copy. A failed copy is only a warning; the load itself has succeeded.
        if (auto copied = copy_to_backup(path, backup_path(path)); !copied.ok())
            LOG_WARN(kStoreLog, "could not back up {}: {}", path.string(), copied.error().message);
        outcome.source = LoadSource::File;
        return outcome;
    }

    LOG_WARN(kStoreLog, "unreadable {}: {}", path.string(), parsed.error().message);
    std::string kept;
    const fs::path aside = free_set_aside_path(path, now_secs);
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        LOG_ERROR(kStoreLog, "could not set aside {}: {}", path.string(), errno_text(errno));
        protect(path, now_secs);  // try again before the first write over it
    } else {
        sync_folder(path);
        outcome.set_aside = aside;
        kept = " The unreadable file was kept as " + file_name_text(aside) + ".";
    }

    auto backup = read_file(backup_path(path));
    // The backup must parse as well, which also stores its value for the caller. It is written
    // back only if the bad file was moved; otherwise that file stays in place, protected until the
    // next save.
    if (backup.ok() && parse(*backup).ok()) {
        LOG_WARN(kStoreLog, "restored {} from its backup", path.string());
        // Put the recovered bytes back in place, so the next launch finds them
        // (and does not start fresh, or count as a first launch).
        if (outcome.set_aside) (void)write_atomic(path, *backup);
        outcome.source = LoadSource::Backup;
        notify("Purrlocke couldn't read " + phrase + ", so it used the copy from the last launch." + kept);
        return outcome;
    }
    outcome.source = LoadSource::Default;
    notify("Purrlocke couldn't read " + phrase + ", so it started fresh." + kept);
    return outcome;
}

}  // namespace persist
