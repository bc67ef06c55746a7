// A run that dies of a signal, or ends any other way outside its exit
// sequence, is named once at the next start, whatever handled the signal
// before the marker's handler.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string_view>

#include "crash/signal_marker.h"
#include "lib/last_run.h"
#include "state/notices.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The child may die of the signal itself, or a sanitizer's handler (which
// ran before ours) may end it with a failure code.
bool died(int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }

// A death test's child runs the test again from its start (the threadsafe
// style): it finds the parent's folder through the environment.
constexpr const char* kFolderVariable = "PURRLOCKE_LAST_RUN_TEST_DIR";

class MarkerFolder {
public:
    MarkerFolder() {
        if (const char* given = std::getenv(kFolderVariable)) {
            path_ = given;
            return;
        }
        own_.emplace();
        path_ = own_->path();
        ::setenv(kFolderVariable, path_.c_str(), 1);
    }
    ~MarkerFolder() {
        if (own_) ::unsetenv(kFolderVariable);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::optional<testing_support::TempDir> own_;
    fs::path path_;
};

bool has_notice(const std::string& text) {
    auto all = state::copy_notices();
    return std::find(all.begin(), all.end(), text) != all.end();
}

class LastRun : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        state::clear_notices();
    }
    void TearDown() override { state::clear_notices(); }
    MarkerFolder dir;
};

TEST_P(LastRun, ARunThatDiesOfASignalIsNamedOnceAtTheNextStart) {
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            app::check_last_run(dir.path());
            ::raise(signal);
        },
        died, "");
    ASSERT_TRUE(fs::exists(app::run_marker_file(dir.path())));

    const auto end = app::check_last_run(dir.path());
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->signal, signal);
    // The crash is told apart from the data notices, so the manager does
    // not word it as a file that could not be read.
    EXPECT_EQ(state::copy_crash_notice(), app::last_run_notice(*end));
    EXPECT_FALSE(has_notice(app::last_run_notice(*end)));
    // In words: what happened, and that nothing saved was lost; the
    // signal's name is for the log.
    const std::string notice = app::last_run_notice(*end);
    EXPECT_EQ(notice.find("SIG"), std::string::npos) << notice;
    EXPECT_TRUE(notice.starts_with("Last time, Purrlocke ")) << notice;
    EXPECT_TRUE(notice.ends_with(" Nothing it had saved was lost.")) << notice;
    // Once: and a run that ends well leaves no marker.
    app::note_orderly_end();
    EXPECT_FALSE(fs::exists(app::run_marker_file(dir.path())));
    state::clear_notices();
    EXPECT_EQ(state::copy_crash_notice(), std::nullopt);
    EXPECT_EQ(app::check_last_run(dir.path()), std::nullopt);
    EXPECT_EQ(state::copy_crash_notice(), std::nullopt);
    app::note_orderly_end();
}

INSTANTIATE_TEST_SUITE_P(FatalSignals, LastRun, ::testing::Values(SIGABRT, SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGTRAP));

// Each kind of end has words of its own; an error in the program is named so.
TEST(LastRunNotice, EachKindOfEndSaysWhatHappened) {
    const int ends[] = {0, SIGABRT, SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGTRAP, SIGUSR1};
    std::set<std::string> said;
    for (int signal : ends) said.insert(app::last_run_notice(crash::UncleanEnd{signal}));
    EXPECT_EQ(said.size(), std::size(ends));
    EXPECT_EQ(app::last_run_notice(crash::UncleanEnd{SIGSEGV}),
              "Last time, Purrlocke stopped because of an error in the program: it tried to use memory that wasn't "
              "its own. Nothing it had saved was lost.");
    EXPECT_EQ(app::last_run_notice(crash::UncleanEnd{SIGUSR1}),
              "Last time, Purrlocke stopped because of an error in the program. Nothing it had saved was lost.");
}

// Ends that no handler of the program sees: a library that ends the process
// itself (the toolkit's end for an X error is an `_exit(1)`), and a kill.
class EndOutsideTheExitSequence : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        state::clear_notices();
    }
    void TearDown() override {
        app::note_orderly_end();
        state::clear_notices();
    }
    MarkerFolder dir;
};

TEST_F(EndOutsideTheExitSequence, IsNamedAtTheNextStartLikeACrash) {
    EXPECT_EXIT(
        {
            app::check_last_run(dir.path());
            ::_exit(1);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            app::check_last_run(dir.path());
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    const auto end = app::check_last_run(dir.path());
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->signal, 0);
    EXPECT_EQ(state::copy_crash_notice(), app::last_run_notice(*end));
    EXPECT_EQ(app::last_run_notice(*end),
              "Last time, Purrlocke ended without closing as it should: something outside it may have stopped it, "
              "or it lost its connection to the screen. Nothing it had saved was lost.");

    // A kill: the process's own handlers never run.
    EXPECT_EXIT(
        {
            app::check_last_run(dir.path());
            ::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const auto killed = app::check_last_run(dir.path());
    ASSERT_TRUE(killed.has_value());
    EXPECT_EQ(killed->signal, 0);
}

TEST_F(EndOutsideTheExitSequence, AnEndThroughTheExitSequenceIsNotNamed) {
    EXPECT_EXIT(
        {
            app::check_last_run(dir.path());
            app::note_orderly_end();
            ::_exit(1);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_FALSE(fs::exists(app::run_marker_file(dir.path())));
    EXPECT_EQ(app::check_last_run(dir.path()), std::nullopt);
    EXPECT_EQ(state::copy_crash_notice(), std::nullopt);
    // This run is watched in turn.
    EXPECT_TRUE(fs::exists(app::run_marker_file(dir.path())));
}

TEST_F(EndOutsideTheExitSequence, ASignalAfterTheExitSequenceIsStillNamed) {
    EXPECT_EXIT(
        {
            app::check_last_run(dir.path());
            app::note_orderly_end();
            ::raise(SIGSEGV);
        },
        died, "");
    const auto end = app::check_last_run(dir.path());
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->signal, SIGSEGV);
}

std::string earlier_file;

void earlier_handler(int) {
    const int fd = ::open(earlier_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) ::close(fd);
    ::signal(SIGABRT, SIG_DFL);
    ::raise(SIGABRT);
}

TEST(LastRunMarker, TheHandlerThatWasThereFirstStillRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MarkerFolder dir;
    earlier_file = (dir / "earlier").string();
    EXPECT_EXIT(
        {
            ::signal(SIGABRT, earlier_handler);
            app::check_last_run(dir.path());
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_TRUE(fs::exists(dir / "earlier"));
    const auto end = crash::take_run_marker(app::run_marker_file(dir.path()));
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->signal, SIGABRT);
}

TEST(LastRunMarker, EachStoredFormIsReadOnceAndAnythingElseIsDroppedUnread) {
    testing_support::TempDir dir;
    const fs::path marker = dir / "marker";
    for (const char* text : {"", "signal", "signal x", "signal 0", "signal -4", "signal 99999", "sig 11", "runnin"}) {
        std::ofstream(marker) << text;
        EXPECT_EQ(crash::take_run_marker(marker), std::nullopt) << text;
        EXPECT_FALSE(fs::exists(marker)) << text;
    }
    const struct {
        const char* text;
        int signal;
    } forms[] = {{"signal 11\n", 11}, {"signal 6", 6}, {"running\n", 0}, {"running", 0}};
    for (const auto& form : forms) {
        std::ofstream(marker) << form.text;
        const auto end = crash::take_run_marker(marker);
        ASSERT_TRUE(end.has_value()) << form.text;
        EXPECT_EQ(end->signal, form.signal) << form.text;
        EXPECT_FALSE(fs::exists(marker)) << form.text;
    }
    EXPECT_EQ(crash::take_run_marker(dir / "missing"), std::nullopt);
}

}  // namespace
