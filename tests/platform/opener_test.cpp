// Handing a target to xdg-open: what its exit status says reaches the
// caller as a sentence within the verdict's time, or, when it ends later,
// the late-failure hand; with real child processes.
#include "platform/opener.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "persist/test_support.h"
#include "support/eventually.h"
#include "support/stub_programs.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

using testing_support::StubPrograms;

// Each row swaps in another xdg-open and expects the sentence for its ending. Status 3 is worded
// by target: for a folder a file manager is missing, for a link an app.
TEST(Opener, TheOpenersExitStatusIsTheAnswer) {
    testing_support::TempDir folder;
    struct Case {
        const char* script;  // xdg-open's body
        std::string target;
        std::string error;  // empty: opened
    };
    // An existing folder, so the sentences about it come from the exit status and not from a
    // missing path.
    const std::string place = folder.path().string();
    const Case cases[] = {
        {"exit 0", place, ""},
        {"exit 2", "/nowhere/at/all", "Purrlocke couldn't open /nowhere/at/all: it doesn't exist."},
        {"exit 3", place, "Purrlocke couldn't open " + place + ": there is no file manager on this computer."},
        {"exit 3", "https://example.org/", "Purrlocke couldn't open https://example.org/: no app on this computer opens it."},
        {"exit 4", place, "Purrlocke couldn't open " + place + ": the app that opens it failed."},
        {"exit 1", place, "Purrlocke couldn't open " + place + ": xdg-open ended with code 1."},
        {"kill -KILL $$", place, "Purrlocke couldn't open " + place + ": xdg-open was stopped by SIGKILL."},
    };
    StubPrograms programs;
    for (const Case& c : cases) {
        // Adding the same name again replaces the script of the round before.
        programs.add("xdg-open", c.script);
        auto opened = open_with_shell(c.target);
        if (c.error.empty()) {
            EXPECT_TRUE(opened.ok()) << c.script << ": " << opened.error().message;
        } else {
            ASSERT_FALSE(opened.ok()) << c.script;
            EXPECT_EQ(opened.error().message, c.error);
        }
    }
}

TEST(Opener, TheTargetIsHandedOverAsItIs) {
    StubPrograms programs;
    const auto seen = programs.file("seen");
    programs.add("xdg-open", "printf '%s|' \"$@\" > '" + seen.string() + "'");
    ASSERT_TRUE(open_with_shell("https://example.org/a b?c=$HOME").ok());
    // The verdict came once the opener had ended: what it wrote is there.
    EXPECT_EQ(testing_support::read_all(seen), "https://example.org/a b?c=$HOME|");
}

// What the openers tell after their verdict, as the program's wiring hears
// it on the reaper's thread.
struct LateSentences {
    // Guards told, which the reaper's thread fills while the test's thread reads it.
    std::mutex mutex;
    std::vector<std::string> told;
    // The function keeps a pointer to this object, so the object must outlive any opener that may
    // still report.
    LateFailure hand() {
        return [this](const std::string& sentence) {
            std::lock_guard lock(mutex);
            told.push_back(sentence);
        };
    }
    // Returns a copy made under the lock, so the caller can look through it while further
    // sentences arrive.
    std::vector<std::string> copy() {
        std::lock_guard lock(mutex);
        return told;
    }
    // Compares for equality, not "at least", so a sentence too many is noticed too.
    bool count_is(std::size_t n) { return copy().size() == n; }
};

pid_t read_pid(const std::filesystem::path& file) {
    pid_t pid = 0;
    // The script may not have written its number yet; until then the read leaves pid at 0 and is
    // tried again.
    EXPECT_TRUE(testing_support::eventually([&] {
        std::ifstream(file) >> pid;
        return pid > 0;
    }));
    return pid;
}

// Signal 0 delivers nothing and only asks whether the process exists. An ended child that nobody
// has waited for still exists, so ESRCH means that it was reaped as well.
bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Covers both sides of the verdict's time. An opener that ends within it answers the caller; one
// that outlasts it counts as opened for now, and a failure is told later through the hand.
TEST(Opener, AnEndAfterTheVerdictIsStillTold) {
    using std::chrono::milliseconds;
    const std::string target = "https://example.org/";
    const std::string no_app = "Purrlocke couldn't open https://example.org/: no app on this computer opens it.";
    testing_support::LogCapture logs("purrlocke_lib::opener");
    LateSentences late;
    StubPrograms programs;
    const auto pid_file = programs.file("pid");
    struct Row {
        const char* name;
        std::string script;      // xdg-open's body
        milliseconds verdict;
        std::string answer;      // what the caller gets; empty: opened
        std::string told_later;  // what comes after; empty: nothing
    };
    const Row rows[] = {
        {"exits 3 at once", "exit 3", milliseconds(5000), no_app, ""},
        {"exits 3 after the verdict time", "/bin/sleep 0.5\nexit 3", milliseconds(100), "", no_app},
        // Like a slow handler that succeeds: nothing to say.
        {"exits 0 after the verdict time", "/bin/sleep 0.5\nexit 0", milliseconds(100), "", ""},
        {"never exits (until stopped)", "exec /bin/sleep 30", milliseconds(100), "",
         "Purrlocke couldn't open https://example.org/: xdg-open was stopped by SIGTERM."},
    };
    // How many late sentences should have come so far: 0 after the first row, 1 after the second
    // and third, 2 after the last.
    std::size_t told = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Otherwise read_pid could pick up the number left by the previous row.
        std::filesystem::remove(pid_file);
        // $$ is the shell's number. The last row uses exec, so sleep takes over that same number
        // and the SIGTERM below hits the very process being watched.
        programs.add("xdg-open", "echo $$ > '" + pid_file.string() + "'\n" + row.script);
        auto opened = open_with_shell(target, late.hand(), row.verdict);
        if (row.answer.empty()) {
            EXPECT_TRUE(opened.ok()) << opened.error().message;
            // The text can name 100 ms because the rows with an empty answer all use that time.
            EXPECT_TRUE(logs.has("info xdg-open https://example.org/ still runs after 100 ms; its end tells whether it opened"));
        } else {
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.error().message, row.answer);
        }
        const pid_t pid = read_pid(pid_file);
        // Only this row needs ending by hand; the others end by themselves.
        if (row.script.find("sleep 30") != std::string::npos) {
            // Long past its verdict it still runs, watched: its end is told.
            EXPECT_FALSE(gone(pid)) << "the opener was left running";
            EXPECT_EQ(late.copy().size(), told);
            ::kill(pid, SIGTERM);
        }
        // Reaped, and what its end says handed on.
        ASSERT_TRUE(testing_support::eventually([&] { return gone(pid); }));
        if (!row.told_later.empty()) {
            // A success can't be waited for, as it says nothing. Had the third row told something,
            // the count here would pass 2 and this wait would fail.
            ASSERT_TRUE(testing_support::eventually([&] { return late.count_is(told + 1); }));
            EXPECT_EQ(late.copy().back(), row.told_later);
            ++told;
        }
    }
    // A late success said nothing, a failure at once went only to the caller.
    EXPECT_EQ(late.copy(), (std::vector<std::string>{no_app, "Purrlocke couldn't open https://example.org/: xdg-open was stopped by SIGTERM."}));
    // The time it ran differs from run to run, so the record is checked in pieces around the
    // number.
    EXPECT_TRUE(logs.has("warning xdg-open https://example.org/ ended with code 3 after "));
    EXPECT_TRUE(logs.has(" s, past the wait for its verdict"));
    EXPECT_TRUE(logs.has("warning xdg-open https://example.org/ was stopped by SIGTERM after"));
}

TEST(Opener, WithoutXdgOpenTheSentenceSaysWhatCouldNotBeOpenedAndWhy) {
    testing_support::LogCapture logs("purrlocke_lib::opener");
    // No stub is added and the real programs are out of reach, so even a computer that has
    // xdg-open takes this path.
    StubPrograms programs(StubPrograms::Path::Only);
    LateSentences late;
    for (const std::string target : {"https://example.org/", "/home/someone/Pictures"}) {
        auto missing = open_with_shell(target, late.hand());
        ASSERT_FALSE(missing.ok());
        EXPECT_EQ(missing.error().message,
                  "Purrlocke couldn't open " + target + ": this computer has no program that opens files and links.");
        EXPECT_TRUE(logs.has("warning xdg-open " + target + " could not start: No such file or directory"));
    }
    // A failure to start is known at once and goes to the caller alone; telling it here too would
    // show the user the same thing twice.
    EXPECT_TRUE(late.copy().empty());
}

TEST(Opener, NothingToOpenIsRefused) {
    EXPECT_EQ(open_with_shell("").error().message, "There is nothing to open.");
    // xdg-open would read a target that begins with a dash as an option.
    EXPECT_EQ(open_with_shell("-v").error().message, "Purrlocke will not open -v.");
}

// The same rules hold for programs other than xdg-open. The sentence names the program without its
// arguments, and "couldn't start" is kept for one that never ran, as against "couldn't open" for
// one that ran and failed.
TEST(Opener, AnyProgramThatFailsFails) {
    StubPrograms programs;
    programs.add("settings-page", "exit 1");
    programs.add("settings-window", "exit 0");
    programs.add("slow-settings", "/bin/sleep 0.5\nexit 1");
    auto failed = start_program({"settings-page", "notifications"});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Purrlocke couldn't open settings-page: it ended with code 1.");
    EXPECT_TRUE(start_program({"settings-window"}).ok());
    EXPECT_EQ(start_program({"no-such-settings"}).error().message,
              "Purrlocke couldn't start no-such-settings: No such file or directory.");

    LateSentences late;
    // The script sleeps 0.5 s and the wait is 100 ms, so the call succeeds first and the failure
    // follows through the hand.
    ASSERT_TRUE(start_program({"slow-settings"}, late.hand(), std::chrono::milliseconds(100)).ok());
    ASSERT_TRUE(testing_support::eventually([&] { return late.count_is(1); }));
    EXPECT_EQ(late.copy()[0], "Purrlocke couldn't open slow-settings: it ended with code 1.");
}

}  // namespace
}  // namespace platform
