#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/children.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

// A copy of sleep under another name, started as a child of this process.
class NamedChild {
public:
    NamedChild(const testing_support::TempDir& dir, const std::string& name) {
        const auto program = dir / name;
        std::filesystem::copy_file("/bin/sleep", program);
        std::string path = program.string(), seconds = "30";
        char* argv[] = {path.data(), seconds.data(), nullptr};
        if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    }
    ~NamedChild() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    NamedChild(const NamedChild&) = delete;
    NamedChild& operator=(const NamedChild&) = delete;

    pid_t pid() const { return pid_; }
    // Ends it and waits until it has ended, leaving it unreaped.
    void end_unreaped() {
        ::kill(pid_, SIGTERM);
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    }

private:
    pid_t pid_ = 0;
};

bool lists(const std::vector<int>& pids, pid_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

// The child runs once exec has given it the program's name.
std::vector<int> children_once_named(std::string_view program, pid_t pid) {
    std::vector<int> found;
    for (int i = 0; i < 500 && !lists(found = platform::running_children(program), pid); ++i) ::usleep(10'000);
    return found;
}

TEST(RunningChildren, FindsTheChildrenThatRunAProgramByItsName) {
    testing_support::TempDir dir;
    NamedChild web(dir, "page host"), other(dir, "other-helper");
    ASSERT_GT(web.pid(), 0);
    ASSERT_GT(other.pid(), 0);
    const auto found = children_once_named("page host", web.pid());
    EXPECT_TRUE(lists(found, web.pid()));
    EXPECT_FALSE(lists(found, other.pid()));
    EXPECT_TRUE(platform::running_children("no-such-program").empty());
}

TEST(RunningChildren, MatchesANameTheKernelCutTo15Bytes) {
    testing_support::TempDir dir;
    // A name with the parentheses and blanks that end the kernel's name field.
    NamedChild child(dir, "helper (one) of-many");
    ASSERT_GT(child.pid(), 0);
    EXPECT_TRUE(lists(children_once_named("helper (one) of-many", child.pid()), child.pid()));
    EXPECT_TRUE(lists(platform::running_children("helper (one) of"), child.pid()));  // the 15 bytes it keeps
}

TEST(RunningChildren, AChildThatEndedIsNotListedBeforeItIsReaped) {
    testing_support::TempDir dir;
    NamedChild child(dir, "ending-helper");
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(lists(children_once_named("ending-helper", child.pid()), child.pid()));
    child.end_unreaped();
    ASSERT_TRUE(std::filesystem::exists("/proc/" + std::to_string(child.pid())));  // a zombie
    EXPECT_FALSE(lists(platform::running_children("ending-helper"), child.pid()));
}

}  // namespace
