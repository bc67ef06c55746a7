/*
 * Checks how a program is entered for start at login: where the entry file goes, what text it
 * holds, what is refused, and how it is written and removed. The path tests get their environment
 * from a map through an injected lookup, so the variables of the account running them don't
 * matter. The text tests compare strings without touching the disk, and the write test works in a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/autostart.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

platform::Getenv env_of(std::map<std::string, std::string> vars) {
    // The map is captured by value, so the lookup outlives the argument it was made from. A
    // variable set to "" is returned as an empty string, while an absent one gives nullopt, which
    // lets the cases tell the two apart.
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(Autostart, TheEntryFollowsXdgConfigHome) {
    const std::string id = "com.brackenwolde.purrlocke";
    // An empty file means that no path can be worked out and the call must fail. A relative
    // XDG_CONFIG_HOME counts as unset, so "relative" with HOME=/home/u ends in /home/u/.config; an
    // empty one without HOME leaves nothing to build on.
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::string> file;
    } cases[] = {
        {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/autostart/com.brackenwolde.purrlocke.desktop"},
        {{{"HOME", "/home/u"}}, "/home/u/.config/autostart/com.brackenwolde.purrlocke.desktop"},
        {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}},
         "/home/u/.config/autostart/com.brackenwolde.purrlocke.desktop"},
        {{{"XDG_CONFIG_HOME", ""}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto file = platform::autostart_file(id, env_of(c.env));
        // Stops the test on a mismatch, so the path below is read only from a result that has one.
        ASSERT_EQ(file.ok(), c.file.has_value());
        if (c.file) {
            EXPECT_EQ(file->string(), *c.file);
        }
    }
}

TEST(Autostart, ExecQuotesTheAbsoluteProgramAndItsArguments) {
    const platform::AutostartIdentity who{"Purrlocke", "com.brackenwolde.purrlocke", "Purrlocke"};
    // The blank in the program's path must stay inside one quoted word, and the argument gets
    // quotes of its own.
    auto entry = platform::autostart_entry(who, "/opt/my apps/purrlocke", {"--autostart"});
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(*entry,
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Purrlocke\nIcon=com.brackenwolde.purrlocke\n"
              "Exec=\"/opt/my apps/purrlocke\" \"--autostart\"\nTerminal=false\nStartupWMClass=Purrlocke\n"
              "X-GNOME-Autostart-enabled=true\n");

    // Quote, backquote, dollar and backslash escaped inside the quotes, then
    // backslashes doubled for the file; "%" is no field code.
    auto odd = platform::autostart_entry({"P"}, R"(/a"b`c$d\e%f)", {});
    ASSERT_TRUE(odd.ok());
    // Two passes add up: the backslash becomes two inside the quotes and four in the file, while
    // the double quote becomes \" and then \\". The percent sign is doubled once.
    EXPECT_NE(odd->find(R"(Exec="/a\\"b\\`c\\$d\\\\e%%f")" "\n"), std::string::npos) << *odd;
}

TEST(Autostart, RefusesWhatAnEntryCannotHold) {
    EXPECT_FALSE(platform::autostart_entry({"P"}, "purrlocke", {}).ok());
    // A line break would end the Exec line, and the rest would be read as a line of its own; the
    // next check tries that with a whole second Exec key in an argument.
    EXPECT_FALSE(platform::autostart_entry({"P"}, "/bin/purr\nlocke", {}).ok());
    EXPECT_FALSE(platform::autostart_entry({"P"}, "/bin/purrlocke", {"--a\nExec=/bin/evil"}).ok());
}

TEST(Autostart, EnableWritesAndReplacesWholeDisableRemoves) {
    testing_support::TempDir dir;
    // Neither "config" nor "autostart" exists yet, so enabling has to create both.
    const fs::path file = dir.path() / "config" / "autostart" / "x.desktop";
    ASSERT_TRUE(platform::enable_autostart(file, {"Purrlocke"}, "/bin/old", {"--autostart"}).ok());
    ASSERT_TRUE(platform::enable_autostart(file, {"Purrlocke"}, "/bin/new", {"--autostart"}).ok());
    const std::string text = read(file);
    EXPECT_NE(text.find("Exec=\"/bin/new\" \"--autostart\""), std::string::npos);
    EXPECT_EQ(text.find("/bin/old"), std::string::npos);
    // One entry after two writes: the second replaced the first and no helper file was left beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

    ASSERT_TRUE(platform::disable_autostart(file).ok());
    EXPECT_FALSE(fs::exists(file));
    // Disabling what is already gone succeeds, so a caller needn't check first.
    EXPECT_TRUE(platform::disable_autostart(file).ok());
}

TEST(Autostart, TheRunningProgramIsAbsolute) {
    auto exe = platform::current_program();
    ASSERT_TRUE(exe.ok());
    EXPECT_TRUE(exe->is_absolute());
}

}  // namespace
