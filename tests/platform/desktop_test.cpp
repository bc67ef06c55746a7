// What the program reads of the desktop it runs on: its names, its
// notification settings page, where its tray shows a status, and how event
// sounds fall back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "platform/desktop.h"
#include "platform/desktop_settings.h"
#include "platform/microphone.h"
#include "platform/sounds.h"
#include "support/eventually.h"
#include "support/stub_programs.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

// The list is split at colons and its parts compared whole: "ubuntu:GNOME" holds "gnome", but
// "GNOME-Classic" does not count as GNOME. An empty part, as after the colon in "XFCE:", does no
// harm.
TEST(Desktop, NamesAreMatchedWholeAndWithoutCase) {
    struct Case {
        const char* list;
        const char* name;
        bool want;
    } cases[] = {
        {"GNOME", "GNOME", true},         {"ubuntu:GNOME", "gnome", true}, {"KDE", "kde", true},
        {"X-Cinnamon", "Cinnamon", false}, {"GNOME-Flashback:GNOME", "GNOME", true},
        {"GNOME-Classic", "GNOME", false}, {"", "GNOME", false},          {"XFCE:", "XFCE", true},
    };
    for (const Case& c : cases) EXPECT_EQ(desktop_is(c.list, c.name), c.want) << c.list << " / " << c.name;
}

// Which programs are installed is answered by a function the test passes in, so the choice doesn't
// depend on the computer running it. KDE has two candidates: with only kcmshell5 there, that one
// is picked and gets the same page name.
TEST(NotificationSettings, EachDesktopOpensItsOwnPageWhenItsProgramIsThere) {
    const std::set<std::string> everything = {"gnome-control-center", "systemsettings",    "kcmshell5",
                                              "xfce4-notifyd-config", "cinnamon-settings", "mate-notification-properties"};
    using Command = std::optional<std::vector<std::string>>;
    struct Case {
        const char* desktop;
        std::set<std::string> installed;
        Command want;
    } cases[] = {
        {"GNOME", everything, std::vector<std::string>{"gnome-control-center", "notifications"}},
        {"ubuntu:GNOME", everything, std::vector<std::string>{"gnome-control-center", "notifications"}},
        {"KDE", everything, std::vector<std::string>{"systemsettings", "kcm_notifications"}},
        {"KDE", {"kcmshell5"}, std::vector<std::string>{"kcmshell5", "kcm_notifications"}},
        {"XFCE", everything, std::vector<std::string>{"xfce4-notifyd-config"}},
        {"X-Cinnamon", everything, std::vector<std::string>{"cinnamon-settings", "notifications"}},
        {"MATE", everything, std::vector<std::string>{"mate-notification-properties"}},
        // The most specific name that has a page wins.
        {"Budgie:GNOME", everything, std::vector<std::string>{"gnome-control-center", "notifications"}},
        {"GNOME", {}, std::nullopt},         // its settings program is missing
        {"LXDE", everything, std::nullopt},  // no page known
        {"", everything, std::nullopt},
    };
    for (const Case& c : cases) {
        // Captures the case by reference, which holds because the function is used only within
        // this round of the loop.
        auto installed = [&](const std::string& program) { return c.installed.contains(program); };
        EXPECT_EQ(notification_settings_command(c.desktop, installed), c.want) << c.desktop;
    }
}

// The real opening: the desktop's settings program is started with the page.
TEST(NotificationSettings, OpeningStartsTheDesktopsProgram) {
    testing_support::StubPrograms programs;
    const auto called = programs.file("called");
    // The stub writes the arguments it was started with to a file; the single quotes keep the path
    // one word for the shell.
    programs.add("gnome-control-center", "echo \"$@\" > '" + called.string() + "'");
    ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    ASSERT_TRUE(open_notification_settings().ok());
    std::string args;
    // The stub is a process of its own and may write after the call has returned, so the file is
    // polled. While it is missing or empty the read leaves args empty and the next try opens it
    // afresh.
    EXPECT_TRUE(testing_support::eventually([&] {
        std::ifstream(called) >> args;
        return !args.empty();
    }));
    EXPECT_EQ(args, "notifications");

    ::setenv("XDG_CURRENT_DESKTOP", "LXDE", 1);
    // With no page known for the desktop the caller gets a sentence it can show, not a silent
    // success.
    auto none = open_notification_settings();
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message, "This desktop has no notification settings to open.");
}

// The second argument decides first: when it is false there is no text, even on KDE. When it is
// true, KDE gets the hover text and the other desktops tried get a label.
TEST(TrayText, OnlyKdeShowsTheTitleOnHoverAndOnlyStatusNotifierHostsShowALabel) {
    EXPECT_EQ(tray_text_place("KDE", true), TrayText::Hover);
    EXPECT_EQ(tray_text_place("ubuntu:GNOME", true), TrayText::Label);
    EXPECT_EQ(tray_text_place("XFCE", true), TrayText::Label);
    EXPECT_EQ(tray_text_place("KDE", false), TrayText::None);
    EXPECT_EQ(tray_text_place("GNOME", false), TrayText::None);
}

// The sounds asked for, one line per event id handed to the sound system.
struct SoundLog {
    std::vector<std::string> asked;
    std::map<std::string, SoundOutcome> answers;  // absent: played
    SoundTheme seen;
    // Stands in for the sound system: it notes the id and theme, then gives the prepared answer.
    // It holds a pointer to this object, so a SoundLog must stay where it was made; a copy would
    // go on writing to the original.
    EventSounds sounds{[this](const std::string& id, const std::string&, const SoundTheme& theme) {
        asked.push_back(id);
        seen = theme;
        auto it = answers.find(id);
        return it == answers.end() ? SoundOutcome::Played : it->second;
    }};
};

// The answer decides the next step. NotInTheme moves on to the next sound and, after the last, to
// the display's bell. NoServer goes straight to the display's bell, since a second sound would
// fail alike. Disabled ends in silence, because the user has turned event sounds off.
TEST(Alarm, TheThemesAlarmElseItsBellElseTheDisplaysBell) {
    using O = SoundOutcome;
    struct Case {
        const char* name;
        std::map<std::string, O> answers;
        std::vector<std::string> asked;
        bool beeps;
    } cases[] = {
        {"the theme has an alarm", {}, {"alarm-clock-elapsed"}, false},
        {"only a bell", {{"alarm-clock-elapsed", O::NotInTheme}}, {"alarm-clock-elapsed", "bell"}, false},
        {"neither", {{"alarm-clock-elapsed", O::NotInTheme}, {"bell", O::NotInTheme}}, {"alarm-clock-elapsed", "bell"}, true},
        {"no sound server", {{"alarm-clock-elapsed", O::NoServer}}, {"alarm-clock-elapsed"}, true},
        {"event sounds off", {{"alarm-clock-elapsed", O::Disabled}}, {"alarm-clock-elapsed"}, false},
    };
    for (const Case& c : cases) {
        SoundLog log;
        log.answers = c.answers;
        int beeps = 0;
        ring_alarm(log.sounds, SoundTheme{"ocean", true}, [&] { ++beeps; });
        // Comparing the whole list also shows what was not asked: after NoServer or Disabled
        // "bell" must not appear.
        EXPECT_EQ(log.asked, c.asked) << c.name;
        // Counts the calls, so a bell rung twice would fail as well.
        EXPECT_EQ(beeps, c.beeps ? 1 : 0) << c.name;
        EXPECT_EQ(log.seen.name, "ocean") << c.name;
    }
}

// Without a sound server the microphone is asked of ALSA's capture devices;
// without ALSA either, calls can't be seen at all.
TEST(Microphone, WithoutASoundServerTheCaptureDevicesDecide) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/purrlocke-test/native", 1);
    // The sound server's address above leads to a socket that doesn't exist, so the watch must
    // turn to the files in this tree, which are laid out like ALSA's status files under
    // /proc/asound.
    testing_support::TempDir tree;
    tree.write("card0/pcm0c/sub0/status", "state: RUNNING\n");
    tree.write("idle/card0/pcm0c/sub0/status", "closed\n");
    // An existing folder without cards differs from a missing one: the first means that ALSA is
    // there and nothing records, the second that nothing can be known.
    std::filesystem::create_directories(tree / "no-cards");
    struct Case {
        const char* what;
        std::filesystem::path root;
        // Two separate answers: in_use false means "idle" only when sees is true; otherwise it
        // means "unknown".
        bool sees, in_use;
    } cases[] = {
        {"a capture device records", tree.path(), true, true},
        {"a capture device is idle", tree / "idle", true, false},
        // A microphone plugged in later shows up there.
        {"ALSA with no card yet", tree / "no-cards", true, false},
        {"no ALSA", tree / "nothing-here", false, false},
    };
    for (const Case& c : cases) {
        MicrophoneWatch watch(c.root);
        // Makes sure that no server replied, or the checks below would describe the computer's
        // real microphone.
        EXPECT_FALSE(watch.server_answer().has_value()) << c.what;
        EXPECT_EQ(watch.can_see(), c.sees) << c.what;
        EXPECT_EQ(watch.in_use(), c.in_use) << c.what;
        EXPECT_EQ(watch.sight(), c.sees ? MicrophoneWatch::Sight::Alsa : MicrophoneWatch::Sight::Nothing) << c.what;
    }
}

}  // namespace
}  // namespace platform
