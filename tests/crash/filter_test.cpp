/*
 * Checks what happens to a crash event between being built and being sent: text rules replace user
 * names, mail addresses and ids, a hook drops the event or returns it cleaned, and the event is
 * turned into JSON and back. The text tests feed tables of input and expected output to the scrub
 * functions, while the event tests pass a built fault through crash_before_send and look at what
 * it returns. The hook's answer depends on state outside the event: CRASH_CONSENT, which the
 * BeforeSend fixture switches around its tests, the HOME variable, and whether the calling thread
 * is inside a CatchingFaultScope.
 */
#include "crash/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace crash {
namespace {

TEST(ScrubPersonalData, MasksUserNamesAddressesAndIdentifiers) {
    struct Case {
        std::string in, out;
    };
    // Rows that come back unchanged matter as much as masked ones, since they fix where a match
    // begins and ends. A mail address needs a dot inside its domain, so a@localhost stays, and a
    // closing full stop is left outside the match. An id needs its dashes and full groups: 32 hex
    // digits in a row stay, as does a last group of 11 digits, yet an id inside a longer hex run
    // is cut out, leaving FF and AA around it. In the last row the folder name looks like an
    // address, and the path rule wins.
    const Case cases[] = {
        {"", ""},
        {"nothing to see", "nothing to see"},
        {R"(C:\Users\A B\app.log)", R"(C:\Users\<user> B\app.log)"},
        {"/home/ab/x", "/home/<user>/x"},
        {"/Users/ab", "/Users/<user>"},
        {"/users/ab", "/users/ab"},
        {"/home//x", "/home//x"},
        {R"(\users\me:1)", R"(\users\<user>:1)"},
        {"open '/home/kim/a' and \"/home/lee\"", "open '/home/<user>/a' and \"/home/<user>\""},
        {"/home/j\xC2\xA0x", "/home/<user>\xC2\xA0x"},                  // no-break space ends the name
        {"/home/j\xE2\x80\x83x", "/home/<user>\xE2\x80\x83x"},          // em space too
        {"/home/j\xC3\xA9r\xC3\xB4me/x", "/home/<user>/x"},             // letters beyond ASCII do not
        {"/home/a/home/b", "/home/<user>/home/<user>"},
        {"mail jo.ann@example.org).", "mail <email>)."},
        {"(jo.ann@mail.example.org.)", "(<email>.)"},
        {"a@localhost b", "a@localhost b"},
        {"a@.example.org", "a@.example.org"},
        {"@example.org", "@example.org"},
        {"x @example.org", "x @example.org"},
        {"a@b@c.example", "a@<email>"},
        {"first+tag@x-y.example.com, second", "<email>, second"},
        {"id 123e4567-e89b-12d3-a456-426614174000.", "id <id>."},
        {"FF123E4567-E89B-12D3-A456-426614174000AA", "FF<id>AA"},
        {"0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef"},
        {"123e4567-e89b-12d3-a456-42661417400", "123e4567-e89b-12d3-a456-42661417400"},
        {"/home/me@example.org/x", "/home/<user>/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(scrub_personal_data(c.in), c.out) << c.in;
}

// Puts personal text into the exception value, message, log entry, server name and user, so that a
// field the hook passes over shows up in the checks. A new event is returned on each call, so
// tests can change theirs freely.
Event fatal_event() {
    Event e = build_fault_event(std::string_view("boom at /home/kim/x for kim@example.org"), "src/x.cpp", 42, {3, 2, 1});
    e.server_name = "kims-laptop";
    e.user = json::Value{{"id", "kim"}};
    e.message = "message /home/kim";
    e.logentry_message = "log kim@example.org";
    return e;
}

// Consent is a flag shared by the whole process. It is switched on for these tests and off after
// each one, also when an assertion ends the test early, so no yes leaks into the next test.
struct BeforeSend : ::testing::Test {
    void SetUp() override { CRASH_CONSENT = true; }
    void TearDown() override { CRASH_CONSENT = false; }
};

TEST_F(BeforeSend, FaultEventHasItsShape) {
    // The addresses go in with the innermost call first, and the event stores them the other way
    // round: {30, 20, 10} becomes frames 10, 20, 30. Without a message the exception value is
    // kNoMessage rather than empty text.
    Event e = build_fault_event(std::nullopt, "src/a.cpp", 7, {30, 20, 10});
    EXPECT_EQ(e.level, Level::Fatal);
    EXPECT_EQ(e.extra.at("location"), "src/a.cpp:7");
    ASSERT_EQ(e.exception.size(), 1u);
    EXPECT_EQ(e.exception[0].type, "panic");
    EXPECT_EQ(e.exception[0].value, std::string(kNoMessage));
    ASSERT_TRUE(e.exception[0].mechanism);
    EXPECT_EQ(e.exception[0].mechanism->type, "panic");
    EXPECT_FALSE(e.exception[0].mechanism->handled);
    ASSERT_TRUE(e.exception[0].frames);
    // Outermost call first; addresses only.
    ASSERT_EQ(e.exception[0].frames->size(), 3u);
    EXPECT_EQ((*e.exception[0].frames)[0].instruction_addr, 10u);
    EXPECT_EQ((*e.exception[0].frames)[2].instruction_addr, 30u);
    EXPECT_FALSE((*e.exception[0].frames)[0].in_app);
    EXPECT_FALSE((*e.exception[0].frames)[0].function);
}

TEST_F(BeforeSend, OnlyFatalEventsWithConsentPass) {
    for (Level level : {Level::Debug, Level::Info, Level::Warning, Level::Error}) {
        Event e = fatal_event();
        e.level = level;
        EXPECT_FALSE(crash_before_send(e)) << level_name(level);
    }
    EXPECT_TRUE(crash_before_send(fatal_event()));
    // Consent is looked up at the time of the call: an equal event passed one line earlier and is
    // refused once the flag is off.
    CRASH_CONSENT = false;
    EXPECT_FALSE(crash_before_send(fatal_event()));
}

TEST_F(BeforeSend, KeptEventsAreScrubbedAndLoseMachineAndUser) {
    Event e = fatal_event();
    (*e.exception[0].frames)[0].in_app = true;
    (*e.exception[0].frames)[1].function = "main";
    (*e.exception[0].frames)[1].in_app = true;
    auto kept = crash_before_send(e);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->server_name);
    EXPECT_FALSE(kept->user);
    EXPECT_EQ(kept->message, "message /home/<user>");
    EXPECT_EQ(kept->logentry_message, "log <email>");
    EXPECT_EQ(kept->exception[0].value, "boom at /home/<user>/x for <email>");
    EXPECT_EQ(kept->exception[0].type, "panic");
    EXPECT_EQ(kept->extra.at("location"), "src/x.cpp:42");
    EXPECT_FALSE((*kept->exception[0].frames)[0].in_app) << "frames without a function lose in_app";
    EXPECT_EQ((*kept->exception[0].frames)[1].in_app, true);

    // Searching the whole JSON text also covers fields the checks above do not name. The quotes
    // around user are needed, because the masked texts contain the placeholder <user> and a search
    // for the bare word would find it.
    const std::string text = json::write_compact(event_json(*kept));
    EXPECT_EQ(text.find("server_name"), std::string::npos);
    EXPECT_EQ(text.find("\"user\""), std::string::npos);
    EXPECT_EQ(text.find("kim"), std::string::npos);
}

TEST(ScrubIdentity, HomeFolderAndUserNameWhereverTheyStand) {
    const Identity who{{"/srv/people/kim"}, {"kim", "root"}};
    struct Case {
        std::string in, out;
    };
    // A home folder turns into ~ as a whole, so the user name at its end is not masked separately.
    // Both homes and names match only as complete words: a following letter, dot, dash or
    // underscore makes it a different name, while a slash, quote, comma or the end of the text
    // closes the match.
    const Case cases[] = {
        {"/srv/people/kim/.local/lib/gtk-3.0/modules/libx.so", "~/.local/lib/gtk-3.0/modules/libx.so"},
        {"/srv/people/kim", "~"},
        {"'/srv/people/kim'", "'~'"},
        {"/srv/people/kimberly/x", "/srv/people/kimberly/x"},   // another home
        {"/media/kim/Disk/purrlocke", "/media/<user>/Disk/purrlocke"},
        {"user kim, uid 1000", "user <user>, uid 1000"},
        {"kimberly and akim stay", "kimberly and akim stay"},
        {"kim.conf kim-x kim_y", "kim.conf kim-x kim_y"},     // parts of longer names
        {"/root/core", "/<user>/core"},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6"},
    };
    for (const Case& c : cases) EXPECT_EQ(scrub_identity(c.in, who), c.out) << c.in;
    // Then the general pass: a /home path of another name, an address.
    EXPECT_EQ(scrub_report_text("/srv/people/kim/a for lee@example.org in /home/lee", who),
              "~/a for <email> in /home/<user>");
}

TEST(ScrubIdentity, TheProcessesOwnHomeAndNames) {
    const char* old_home = std::getenv("HOME");
    // The text is copied because the pointer from getenv may no longer be valid after setenv. A
    // null old_home records that HOME was not set, so that it can be unset again at the end
    // instead of being left empty.
    const std::string saved = old_home ? old_home : "";
    ::setenv("HOME", "/var/tmp/somebody/", 1);
    const Identity who = current_identity();
    // The slash at the end of HOME is dropped. If it were kept, the bare folder path without a
    // slash after it would not match.
    EXPECT_NE(std::find(who.homes.begin(), who.homes.end(), "/var/tmp/somebody"), who.homes.end());
    EXPECT_FALSE(who.names.empty());
    ::setenv("HOME", "/", 1);
    const Identity root_home = current_identity();
    EXPECT_EQ(std::find(root_home.homes.begin(), root_home.homes.end(), "/"), root_home.homes.end()) << "matches everything";
    if (old_home) ::setenv("HOME", saved.c_str(), 1);
    else ::unsetenv("HOME");
}

TEST_F(BeforeSend, EveryTextOfTheEventIsScrubbed) {
    const char* old_home = std::getenv("HOME");
    const std::string saved = old_home ? old_home : "";
    ::setenv("HOME", "/opt/homes/tester", 1);
    Event e = fatal_event();
    // Nested JSON is walked down through objects and arrays: the path two levels down in images is
    // masked, while the plain address beside it keeps its text.
    e.debug_meta = {{"images", json::Value::array({{{"code_file", "/opt/homes/tester/.local/lib/libgtkmod.so"},
                                                     {"image_addr", "0x7f00"}},
                                                    {{"code_file", "/home/kim/bin/purrlocke"}}})}};
    e.contexts = {{"app", {{"cwd", "/opt/homes/tester/Pictures"}}}};
    e.extra["location"] = "/home/kim/src/purrlocke/x.cpp:42";
    (*e.exception[0].frames)[0].function = "open /opt/homes/tester/a";
    auto kept = crash_before_send(e);
    // HOME goes back before the first ASSERT, since a failing ASSERT returns from the test at once
    // and would leave the changed folder to later tests.
    if (old_home) ::setenv("HOME", saved.c_str(), 1);
    else ::unsetenv("HOME");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->debug_meta["images"][0]["code_file"], "~/.local/lib/libgtkmod.so");
    EXPECT_EQ(kept->debug_meta["images"][0]["image_addr"], "0x7f00");
    EXPECT_EQ(kept->debug_meta["images"][1]["code_file"], "/home/<user>/bin/purrlocke");
    EXPECT_EQ(kept->contexts["app"]["cwd"], "~/Pictures");
    EXPECT_EQ(kept->extra.at("location"), "/home/<user>/src/purrlocke/x.cpp:42");
    EXPECT_EQ((*kept->exception[0].frames)[0].function, "open ~/a");
    const std::string text = json::write_compact(event_json(*kept));
    EXPECT_EQ(text.find("/opt/homes/tester"), std::string::npos);
    EXPECT_EQ(text.find("kim"), std::string::npos);
}

TEST_F(BeforeSend, FaultsOnACatchingThreadAreDropped) {
    {
        // The mark belongs to the thread that opened the scope and ends with the block, so the
        // same kind of event passes again after the closing brace.
        CatchingFaultScope scope;
        EXPECT_FALSE(crash_before_send(fatal_event()));
        // The same fault on another thread at the same time is kept.
        bool other = false;
        // Joining at once makes it certain that the result is written before it is read, and that
        // the other thread ran while this scope was still open.
        std::thread([&] { other = crash_before_send(fatal_event()).has_value(); }).join();
        EXPECT_TRUE(other);
        // An exception without a mechanism is not the caught kind.
        Event no_mechanism = fatal_event();
        // The drop depends on the mechanism of the exception, so without one the event is kept
        // even on the catching thread.
        no_mechanism.exception[0].mechanism.reset();
        EXPECT_TRUE(crash_before_send(no_mechanism));
    }
    EXPECT_FALSE(catching_fault());
    EXPECT_TRUE(crash_before_send(fatal_event()));
}

TEST(Breadcrumbs, NeverKept) { EXPECT_FALSE(crash_before_breadcrumb(json::Value{{"message", "x"}})); }

TEST(EventJson, RoundTripsThroughACrashFile) {
    Event e = fatal_event();
    e.event_id = std::string(32, 'a');
    e.release = "purrlocke@0.1.0";
    auto back = event_from_json(event_json(e));
    ASSERT_TRUE(back);
    // The events are compared as JSON text, which covers each field event_json writes, including
    // the server name and user that fatal_event sets.
    EXPECT_EQ(json::write_compact(event_json(*back)), json::write_compact(event_json(e)));
}

}  // namespace
}  // namespace crash
