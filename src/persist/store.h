// The data file store: whole-file writes through one `saver` thread, and
// loading with a backup copy, a set-aside copy of a bad file and a notice.
//
// Writing: a writer serialises on its own thread and queues the bytes; the
// saver writes queued files one after another, in queue order, each through
// a temporary file that is synced, renamed over the target, and followed by
// a sync of the folder. A reader of the folder sees the old or the new file,
// never a partial one. Failures are logged under purrlocke_lib::persist and
// never reach the caller.
//
// Loading: a missing file gives the default silently; a file that cannot be
// read gives the default and a notice (and is moved aside before anything is
// written over it); a file that does not parse is moved aside, its backup is
// tried and written back in place, and a notice says what happened.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"

namespace persist {

namespace fs = std::filesystem;

// --- writing --------------------------------------------------------------------

// Writes `bytes` to `path` through `<name>.json.tmp` (synced, renamed over
// the target, folder synced). Creates missing folders. Logs and returns the
// failure. A path whose earlier load could not read it is first moved aside.
base::Status write_atomic(const fs::path& path, std::string_view bytes);

// Builds a file's bytes when they are written; a failure is logged and
// nothing is written.
using Produce = std::function<base::Result<std::string>()>;

// The saver: one background thread, started by its first job.
class Saver {
public:
    Saver();
    ~Saver();  // ends and joins the thread (test instances; the global one lives on)
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;

    // The process-wide saver.
    static Saver& global();

    // Queues a write; false (job handed back) once the thread has ended. A
    // write of `path` held back by queue_write_later is dropped: these bytes
    // are newer.
    bool queue_write(fs::path path, std::string bytes);
    // Holds a write of `path` back until `delay` has passed without another
    // one: a later call for the same path replaces it and waits anew, but
    // never past `longest` after the first call it replaced, so a file that
    // changes on every key press is serialised once per pause, and at least
    // every `longest` while the changes go on. Then `produce` builds the
    // bytes, on the saver thread. wait() and stop() write it at once.
    // `produce` must stay callable until then. False (nothing held) once the
    // thread has ended.
    bool queue_write_later(fs::path path, Produce produce, std::chrono::milliseconds delay,
                           std::chrono::milliseconds longest);
    // Blocks until every job queued before, and every write held back, has
    // been handled; returns at once when the thread has ended.
    void wait();
    // Ends the thread after the jobs already queued and the writes held
    // back; later jobs are handed back.
    void stop();

private:
    struct Job {
        fs::path path;
        std::string bytes;
        Produce produce;                            // set for a write held back
        std::shared_ptr<std::promise<void>> flush;  // set for a flush job
    };
    struct Held {
        Job job;
        std::chrono::steady_clock::time_point due;
        std::chrono::steady_clock::time_point latest;  // `longest` after the first call held
    };
    bool push(Job job);
    void release_held(bool all);  // moves due (or all) held writes to the queue; under mutex_
    void start();
    void run();

    std::once_flag started_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> queue_;
    std::map<std::string, Held> held_;  // by normalised path
    bool closed_ = false;
    std::thread thread_;
};

// Queues `bytes` for `path` on the global saver, or writes them at once on
// this thread when the saver has ended.
void save_data_file(const fs::path& path, std::string bytes);
// Holds a write of `path` back on the global saver (Saver::queue_write_later),
// or writes what `produce` gives at once when the saver has ended.
void save_data_file_later(const fs::path& path, Produce produce, std::chrono::milliseconds delay,
                          std::chrono::milliseconds longest);

// Saves what `produce` returns while holding the file's publish lock, so
// saves of one file are queued in the order their snapshots were taken: the
// newest snapshot is always written last. `produce` takes its record's lock
// itself, copies and serialises; a failure is logged and nothing is saved.
// `then`, when given, runs after the save is queued, still under the lock
// (announce the saved snapshot there so announcements keep the same order).
void publish(const fs::path& path, const std::function<base::Result<std::string>()>& produce,
             const std::function<void()>& then = nullptr);
// The same with the saver given (tests).
void publish(Saver& saver, const fs::path& path, const std::function<base::Result<std::string>()>& produce,
             const std::function<void()>& then = nullptr);

// Blocks until the global saver has written everything queued before, and
// every write it holds back.
void wait_for_saver();

// --- reading --------------------------------------------------------------------

// Largest data file that is read; a larger one counts as unreadable.
inline constexpr std::uintmax_t kMaxDataFileBytes = 64u << 20;

// Reads a whole regular file (a FIFO, device or folder is an error; nothing
// blocks). The error is the platform's description, e.g. "Permission denied".
base::Result<std::string> read_regular_file(const fs::path& path);
// True only when the path does not exist (ENOENT), never on other errors.
bool file_is_missing(const fs::path& path);

// Copies the file's bytes to `backup` through a temporary file and a rename.
base::Status copy_to_backup(const fs::path& path, const fs::path& backup);

enum class LoadSource { Missing, Unreadable, File, Backup, Default };

struct LoadOutcome {
    LoadSource source = LoadSource::Missing;
    std::optional<std::string> notice;        // the text pushed to the notice list
    std::optional<fs::path> set_aside;        // where a bad file was moved
};

// The loading procedure with a type-erased parser (`parse` stores its value
// on success). `now_secs` names the set-aside file.
LoadOutcome load_data_file_with(const fs::path& path, const std::function<base::Status(std::string_view)>& parse,
                                 std::uint64_t now_secs);

// Loads one data file: `reader(bytes)` gives the value or a parse error;
// `make_default()` the file owner's default.
template <typename Reader, typename Default>
auto load_data_file(const fs::path& path, Reader&& reader, Default&& make_default, LoadOutcome* outcome = nullptr)
    -> decltype(make_default());

// --- test seams -------------------------------------------------------------------

enum class WriteStep { TempWritten, TempSynced, Renamed };
// Called after each step of write_atomic; returning false stops the write
// there, as a crash would. Null restores normal writing.
void set_write_step_hook(std::function<bool(WriteStep, const fs::path&)> hook);

// --- implementation -----------------------------------------------------------------

std::uint64_t load_clock_secs();

template <typename Reader, typename Default>
auto load_data_file(const fs::path& path, Reader&& reader, Default&& make_default, LoadOutcome* outcome)
    -> decltype(make_default()) {
    using T = decltype(make_default());
    std::optional<T> value;
    auto parse = [&](std::string_view bytes) -> base::Status {
        auto r = reader(bytes);
        if (!r.ok()) return base::unexpected(base::Error(r.error().message));
        value.emplace(std::move(r).value());
        return {};
    };
    auto result = load_data_file_with(path, parse, load_clock_secs());
    if (outcome) *outcome = result;
    if (value) return std::move(*value);
    return make_default();
}

}  // namespace persist
