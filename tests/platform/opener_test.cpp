// Handing a target to xdg-open: what its exit status says reaches the
// caller as a sentence, within the verdict's time, with real child processes.
#include "platform/opener.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>

#include "support/eventually.h"
#include "support/stub_programs.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

using testing_support::StubPrograms;

TEST(Opener, TheOpenersExitStatusIsTheAnswer) {
    testing_support::TempDir folder;
    struct Case {
        const char* script;  // xdg-open's body
        std::string target;
        std::string error;  // empty: opened
    };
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

TEST(Opener, AnOpenerStillRunningAfterTheVerdictHasStarted) {
    // Some setups' xdg-open runs the handler itself and stays until it ends.
    StubPrograms programs;
    const auto pid_file = programs.file("pid");
    programs.add("xdg-open", "echo $$ > '" + pid_file.string() + "'\nexec /bin/sleep 30");
    ASSERT_TRUE(open_with_shell("https://example.org/", std::chrono::milliseconds(300)).ok());
    pid_t pid = 0;
    ASSERT_TRUE(testing_support::eventually([&] {
        std::ifstream(pid_file) >> pid;
        return pid > 0;
    }));
    EXPECT_EQ(::kill(pid, 0), 0) << "the opener was left running";
    ::kill(pid, SIGTERM);
}

TEST(Opener, AMissingOpenerAndNothingToOpenAreRefused) {
    StubPrograms programs(StubPrograms::Path::Only);
    auto missing = open_with_shell("https://example.org/");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "Purrlocke could not start xdg-open: No such file or directory");
    EXPECT_EQ(open_with_shell("").error().message, "There is nothing to open.");
    EXPECT_EQ(open_with_shell("-v").error().message, "Purrlocke will not open -v.");
}

TEST(Opener, AnyProgramThatFailsAtOnceFails) {
    StubPrograms programs;
    programs.add("settings-page", "exit 1");
    programs.add("settings-window", "exit 0");
    auto failed = start_program({"settings-page", "notifications"});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Purrlocke could not open settings-page: it ended with code 1.");
    EXPECT_TRUE(start_program({"settings-window"}).ok());
}

}  // namespace
}  // namespace platform
