// A run that dies of a signal is named once at the next start, whatever
// handled the signal before the marker's handler.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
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
    ASSERT_TRUE(fs::exists(app::signal_marker_file(dir.path())));

    EXPECT_EQ(app::check_last_run(dir.path()), signal);
    // The crash is told apart from the data notices, so the manager does
    // not word it as a file that could not be read.
    EXPECT_EQ(state::copy_crash_notice(), app::last_run_notice(signal));
    EXPECT_FALSE(has_notice(app::last_run_notice(signal)));
    EXPECT_NE(app::last_run_notice(signal).find(crash::fatal_signal_name(signal)), std::string::npos);
    // Once: the marker is gone, and a run that ends well leaves none.
    EXPECT_FALSE(fs::exists(app::signal_marker_file(dir.path())));
    state::clear_notices();
    EXPECT_EQ(state::copy_crash_notice(), std::nullopt);
    EXPECT_EQ(app::check_last_run(dir.path()), std::nullopt);
    EXPECT_EQ(state::copy_crash_notice(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(FatalSignals, LastRun, ::testing::Values(SIGABRT, SIGSEGV, SIGILL, SIGBUS, SIGFPE, SIGTRAP));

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
    EXPECT_EQ(crash::take_signal_marker(app::signal_marker_file(dir.path())), SIGABRT);
}

TEST(LastRunMarker, AMarkerThatNamesNoSignalIsDroppedUnread) {
    testing_support::TempDir dir;
    const fs::path marker = dir / "marker";
    for (const char* text : {"", "signal", "signal x", "signal 0", "signal -4", "signal 99999", "sig 11"}) {
        std::ofstream(marker) << text;
        EXPECT_EQ(crash::take_signal_marker(marker), std::nullopt) << text;
        EXPECT_FALSE(fs::exists(marker)) << text;
    }
    std::ofstream(marker) << "signal 11\n";
    EXPECT_EQ(crash::take_signal_marker(marker), 11);
    EXPECT_EQ(crash::take_signal_marker(dir / "missing"), std::nullopt);
}

}  // namespace
