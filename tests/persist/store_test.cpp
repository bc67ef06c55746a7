/*
 * Checks the lowest layer of saving: the names of companion files, the atomic write and the Saver,
 * which writes queued files on its own thread. An atomic write fills a .tmp file, syncs it and
 * renames it over the target, so a reader finds the old or the new content and nothing in between.
 * The Saver tests queue plain writes or held-back ones, then call wait, stop or the destructor
 * before they read the disk. The last test runs the whole path, from changes made by several
 * threads to the settings file.
 */
#include <atomic>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "persist/paths.h"
#include "persist/settings_file.h"
#include "persist/store.h"
#include "state/app_state.h"
#include "support/eventually.h"
#include "test_support.h"

namespace {

using namespace testing_support;

TEST(DataFileNames, CompanionsAndPhrases) {
    EXPECT_EQ(persist::temp_path("/d/settings.json"), fs::path("/d/settings.json.tmp"));
    EXPECT_EQ(persist::backup_path("/d/instances.json"), fs::path("/d/instances.json.bak"));
    // The temporary and backup names add to the full file name and keep .json, while the set-aside
    // name puts its number before the extension: settings.json with 42 gives
    // settings.unreadable-42.json. A leading dot does not start an extension, so .bashrc is all
    // stem.
    EXPECT_EQ(persist::companion_path("/d/noext", "json.tmp"), fs::path("/d/noext.json.tmp"));
    EXPECT_EQ(persist::set_aside_path("/d/settings.json", 42), fs::path("/d/settings.unreadable-42.json"));
    EXPECT_EQ(persist::file_stem_text("/d/archive.tar.gz"), "archive.tar");
    EXPECT_EQ(persist::file_stem_text("/d/.bashrc"), ".bashrc");
    EXPECT_EQ(persist::file_stem_text("/d/.."), "..");
    EXPECT_EQ(persist::file_stem_text("/d/"), "");
    // The byte FF is never valid in UTF-8, so it is replaced by U+FFFD (EF BF BD), while the valid
    // two-byte letter before it is kept.
    EXPECT_EQ(persist::file_name_text("/d/caf\xC3\xA9\xFF.json"), "caf\xC3\xA9\xEF\xBF\xBD.json");
    EXPECT_EQ(persist::sibling_path("/d/a.json", "b.json"), fs::path("/d/b.json"));
    EXPECT_EQ(persist::describe_data_file("/d/care.json"), "your pets' care");
    EXPECT_EQ(persist::describe_data_file("/d/Care.json"), "Care.json");
    EXPECT_EQ(persist::describe_data_file("/d/other.txt"), "other.txt");
}

TEST(AtomicWrite, ReplacesWholeAndLeavesNoTemporary) {
    TempDir dir;
    const auto path = dir / "sub" / "deeper" / "run.json";  // folders are made
    ASSERT_TRUE(persist::write_atomic(path, "one").ok());
    ASSERT_TRUE(persist::write_atomic(path, "two").ok());
    EXPECT_EQ(get(path), "two");
    EXPECT_FALSE(fs::exists(persist::temp_path(path)));
}

TEST(AtomicWrite, FailedRenameKeepsTheTargetAndLogs) {
    TempDir dir;
    LogCapture log("purrlocke_lib::persist");
    const auto path = dir / "notes.json";
    fs::create_directories(path / "inside");  // a non-empty folder cannot be replaced by a file
    EXPECT_FALSE(persist::write_atomic(path, "new").ok());
    EXPECT_TRUE(fs::is_directory(path / "inside"));
    // The new text was complete before the rename failed, and it stays in the temporary file
    // instead of being deleted.
    EXPECT_EQ(get(persist::temp_path(path)), "new");
    EXPECT_TRUE(log.has("could not save " + path.string() + ": "));
}

// A crash after any step of a save leaves either the old or the new file on
// reload, never an empty or partial one, and deletes nothing.
TEST(AtomicWrite, CrashAfterAnyStepKeepsOldOrNew) {
    const std::string old_text = R"({"paused":true})";
    const std::string new_text = R"({"paused":false,"hidden":true})";
    for (auto stop : {persist::WriteStep::TempWritten, persist::WriteStep::TempSynced, persist::WriteStep::Renamed}) {
        SCOPED_TRACE(static_cast<int>(stop));
        TempDir dir;
        const auto path = dir / "run.json";
        put(path, old_text);
        put(persist::backup_path(path), old_text);
        // The hook runs after a step is done, and returning false ends the write there, which
        // stands in for a crash. It is global, so it must be cleared before the next write, or
        // that one would stop as well.
        persist::set_write_step_hook([stop](persist::WriteStep step, const fs::path&) { return step != stop; });
        (void)persist::write_atomic(path, new_text);
        persist::set_write_step_hook(nullptr);

        const std::string now = get(path);
        EXPECT_TRUE(now == old_text || now == new_text) << now;
        // The rename is the moment of change: a stop after TempWritten or TempSynced leaves the
        // old text, and a stop after Renamed leaves the new one.
        EXPECT_EQ(now == new_text, stop == persist::WriteStep::Renamed);
        EXPECT_EQ(get(persist::backup_path(path)), old_text);
        std::string loaded;
        auto out = persist::load_data_file_with(
            path, [&](std::string_view b) -> base::Status {
                loaded = b;
                return {};
            },
            1);
        EXPECT_EQ(out.source, persist::LoadSource::File);
        EXPECT_EQ(loaded, now);
        // The next save after the crash completes normally.
        ASSERT_TRUE(persist::write_atomic(path, new_text).ok());
        EXPECT_EQ(get(path), new_text);
        EXPECT_FALSE(fs::exists(persist::temp_path(path)));
    }
}

TEST(AtomicWrite, BackupCopyIsWrittenThroughATemporary) {
    TempDir dir;
    const auto path = dir / "care.json";
    const auto bak = persist::backup_path(path);
    put(path, "new content");
    put(bak, "old content");
    ASSERT_TRUE(persist::copy_to_backup(path, bak).ok());
    EXPECT_EQ(get(bak), "new content");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"care.json", "care.json.bak"}));
    // A missing source must fail before the backup is touched.
    EXPECT_FALSE(persist::copy_to_backup(dir / "missing.json", bak).ok());
    EXPECT_EQ(get(bak), "new content");

    // A crash before the rename leaves the earlier copy whole.
    put(path, "newer content");
    // Renamed is left out, because by then the backup already holds the newer content.
    for (auto stop : {persist::WriteStep::TempWritten, persist::WriteStep::TempSynced}) {
        persist::set_write_step_hook([stop](persist::WriteStep step, const fs::path&) { return step != stop; });
        (void)persist::copy_to_backup(path, bak);
        persist::set_write_step_hook(nullptr);
        EXPECT_EQ(get(bak), "new content");
    }
    ASSERT_TRUE(persist::copy_to_backup(path, bak).ok());
    EXPECT_EQ(get(bak), "newer content");
}

TEST(Saver, WritesInQueueOrderAndWaitCoversEverythingBefore) {
    TempDir dir;
    persist::Saver saver;
    const auto a = dir / "a.json";
    const auto b = dir / "b.json";
    // Both files share one queue. Writes of the same file keep their order, so number 199 is what
    // remains of each.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(saver.queue_write(a, "a" + std::to_string(i)));
        ASSERT_TRUE(saver.queue_write(b, "b" + std::to_string(i)));
    }
    saver.wait();
    EXPECT_EQ(get(a), "a199");
    EXPECT_EQ(get(b), "b199");
    EXPECT_FALSE(fs::exists(persist::temp_path(a)));
}

TEST(Saver, OrderHoldsPerWriterAcrossThreads) {
    TempDir dir;
    persist::Saver saver;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            // Each thread writes its own file, so the test relies on order within one thread and
            // not between threads. The loop includes 100, the value expected at the end.
            for (int i = 0; i <= 100; ++i)
                saver.queue_write(dir / ("t" + std::to_string(t) + ".json"), std::to_string(i));
        });
    }
    for (auto& w : writers) w.join();
    saver.wait();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(get(dir / ("t" + std::to_string(t) + ".json")), "100");
}

TEST(Saver, WaitStartsTheThreadWhenNothingWasSaved) {
    persist::Saver saver;
    saver.wait();  // returns once the new thread answered
    SUCCEED();
}

TEST(Saver, AfterItEndedSavesAreWrittenOnTheCaller) {
    TempDir dir;
    persist::Saver saver;
    ASSERT_TRUE(saver.queue_write(dir / "x.json", "queued"));
    saver.stop();
    saver.wait();  // returns at once
    // False tells the caller that the saver did not take the bytes. publish reacts to this by
    // writing on the calling thread, so y.json can be read below without a wait.
    EXPECT_FALSE(saver.queue_write(dir / "x.json", "handed back"));
    persist::publish(saver, dir / "y.json", []() -> base::Result<std::string> { return std::string("direct"); });
    EXPECT_EQ(get(dir / "y.json"), "direct");
}

TEST(Saver, FailedSerialisationWritesNothing) {
    TempDir dir;
    LogCapture log("purrlocke_lib::persist");
    persist::Saver saver;
    persist::publish(saver, dir / "z.json", []() -> base::Result<std::string> { return base::fail("no text"); });
    saver.wait();
    EXPECT_FALSE(fs::exists(dir / "z.json"));
    EXPECT_TRUE(log.has("could not save " + (dir / "z.json").string() + ": no text"));
}

// A write held back: built once, from the record as it is when written,
// after the last of a run of changes; the exit's wait writes it at once; a
// plain write of the same file carries newer bytes and replaces it.
TEST(Saver, AWriteHeldBackIsBuiltOnceFromTheNewestRecord) {
    using namespace std::chrono_literals;
    TempDir dir;
    const auto path = dir / "notes.json";
    std::atomic<int> built{0};
    std::atomic<int> record{0};
    // Reads the record when it is called, not when it is queued, and counts its calls. It can run
    // on the saver's thread, so both numbers are atomic.
    auto produce = [&]() -> base::Result<std::string> {
        ++built;
        return "v" + std::to_string(record.load());
    };

    struct Case {
        const char* what;
        std::chrono::milliseconds delay;
        bool plain_write_after;  // a plain write of the same file follows the held ones
        bool wait;               // the exit's wait, before the delay is up
        std::string want;
        int want_built;
    };
    // Each case queues three held writes while the record goes from 1 to 3. They merge into one,
    // built when it is written, hence v3 with one build. A plain write drops the held one before
    // it is built, hence no build at all.
    const Case cases[] = {
        {"the wait writes it at once", 1h, false, true, "v3", 1},
        {"a plain write replaces it", 1h, true, true, "plain", 0},
        {"it is written once the delay is up", 50ms, false, false, "v3", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path);
        built = 0;
        persist::Saver saver;
        for (int i = 1; i <= 3; ++i) {
            record = i;
            ASSERT_TRUE(saver.queue_write_later(path, produce, c.delay, c.delay));
        }
        if (c.plain_write_after) ASSERT_TRUE(saver.queue_write(path, "plain"));
        if (c.wait) {
            saver.wait();
        } else {
            ASSERT_TRUE(eventually([&] { return fs::exists(path); }));
            saver.wait();
        }
        EXPECT_EQ(get(path), c.want);
        EXPECT_EQ(built.load(), c.want_built);
    }
}

// Changes that never rest as long as the hold still reach the disk: a
// held write goes out at the latest `longest` after the first change it
// holds, and the next run of changes is held and written the same way.
TEST(Saver, ChangesWithoutAPauseAreWrittenWhileTheyGoOn) {
    using namespace std::chrono_literals;
    TempDir dir;
    const auto path = dir / "notes.json";
    std::atomic<int> record{0};
    auto produce = [&]() -> base::Result<std::string> { return "v" + std::to_string(record.load()); };

    persist::Saver saver;
    std::set<std::string> seen;  // the file's contents while the changes went on
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    // A change every 100 ms keeps restarting the 500 ms hold, so the hold alone would never run
    // out. The 1 s limit forces a write after about ten changes, and two different contents prove
    // that it starts again for the next run. The 20 s limit ends the loop if no writes come.
    while (seen.size() < 2 && std::chrono::steady_clock::now() < give_up) {
        ++record;
        ASSERT_TRUE(saver.queue_write_later(path, produce, 500ms, 1s));
        std::this_thread::sleep_for(100ms);
        if (fs::exists(path)) seen.insert(get(path));
    }
    const int last = record.load();
    EXPECT_EQ(seen.size(), 2u) << "written while changes came every 100 ms";
    // Changes made after the last forced write may still be held, and the wait puts them on disk.
    saver.wait();
    EXPECT_EQ(get(path), "v" + std::to_string(last));
}

TEST(Saver, TheSaversEndWritesWhatItHoldsBackAndRefusesMore) {
    using namespace std::chrono_literals;
    TempDir dir;
    // The returned function owns a copy of the text, since the saver may call it long after this
    // call has returned.
    auto text = [](std::string t) { return [t]() -> base::Result<std::string> { return t; }; };
    {
        persist::Saver saver;
        ASSERT_TRUE(saver.queue_write_later(dir / "a.json", text("held"), 1h, 1h));
        // The hold is one hour, so the file can appear in time only because ending the saver
        // writes what it holds.
        saver.stop();
        EXPECT_FALSE(saver.queue_write_later(dir / "b.json", text("late"), 1h, 1h));
    }  // joined
    EXPECT_EQ(get(dir / "a.json"), "held");
    EXPECT_FALSE(fs::exists(dir / "b.json"));
}

// Threads that change the settings and save them leave the newest record on
// disk, whatever order their saves are queued in.
TEST(Saver, ConcurrentChangesLeaveTheNewestSettings) {
    TempDir dir;
    state::AppState app(state::DataPaths::in(dir.path()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            // 6 threads with 40 changes each give 240 entries, in an order that varies from run to
            // run, so the file is compared with the live settings. Each save follows its own
            // change. If a save could put an older copy in the queue behind a newer one, the file
            // would end up with fewer entries.
            for (int i = 0; i < 40; ++i) {
                app.settings.with([&](settings::Settings& s) {
                    s.hidden_codex.push_back(std::to_string(t) + ":" + std::to_string(i));
                });
                (void)persist::save_current_settings(app);
            }
        });
    }
    for (auto& t : threads) t.join();
    persist::wait_for_saver();
    auto on_disk = settings::read_settings_text(get(app.paths.settings));
    ASSERT_TRUE(on_disk.ok()) << on_disk.error().message;
    EXPECT_EQ(on_disk->hidden_codex.size(), 240u);
    EXPECT_EQ(*on_disk, app.settings.copy());
}

}  // namespace
