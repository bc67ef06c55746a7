/*
 * Checks the inputs crash reporting works from: folders and environment name derived from the
 * program's identifier, consent read from settings text, the endpoint address, the mark of a
 * reporter process and the release name. Consent has two readers that differ on doubtful text:
 * crash_consent_in takes it as a yes, while saved_consent_in answers Unknown. Paths and
 * environment variables belong to the whole process, so the tests share one root folder and unset
 * the variables they change.
 */
#include "crash/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "crash/crash_root.h"

namespace crash {
namespace {

namespace fs = std::filesystem;

TEST(CrashPaths, EnvironmentFromTheIdentifier) {
    // The name is the text after the last dot, or the whole identifier if it has no dot, and a dot
    // at the end leaves it empty. The full program identifier is an exception and gives
    // production, although the bare last part gives itself.
    EXPECT_EQ(environment_for("com.brackenwolde.purrlocke"), "production");
    EXPECT_EQ(environment_for("com.brackenwolde.beta"), "beta");
    EXPECT_EQ(environment_for("purrlocke"), "purrlocke");
    EXPECT_EQ(environment_for("com.brackenwolde."), "");
}

TEST(CrashPaths, FilledOnceUnderTheIdentifier) {
    testing::init_test_crash_paths();
    // The second call has no effect, as the checks below still find the folders of the first.
    init_crash_paths("/other", "x.y", "/other");
    const CrashPaths* paths = crash_paths();
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(paths->settings_path, testing::crash_root() / "roaming/com.brackenwolde.purrlocke/settings.json");
    EXPECT_EQ(paths->crashes_dir, testing::crash_root() / "local/com.brackenwolde.purrlocke/crashes");
    EXPECT_EQ(paths->environment, "production");
}

TEST(CrashConsent, WithheldOnlyByAWellFormedFalse) {
    struct Case {
        const char* text;
        bool consent;
    };
    // Only a boolean false under a single top-level key, in text that is valid JSON from start to
    // end, withholds consent. A repeated key counts as malformed even when both values are false,
    // and a nested key is ignored. Space, tab, CR and LF may surround the object, but a byte order
    // mark or a form feed spoils it.
    const Case cases[] = {
        {R"({"crashReports": false})", false},
        {" \t\r\n{\"theme\":\"dark\",\"crashReports\":false}\n ", false},
        {R"({"crashReports": true})", true},
        {R"({"theme": "dark"})", true},
        {R"({"crashReports": "false"})", true},
        {R"({"crashReports": null})", true},
        {R"({"crashReports": 0})", true},
        {R"({"crashReports": false, "crashReports": false})", true},
        {R"({"crashReports": false} x)", true},
        {R"({"crashReports": false}})", true},
        {R"({"nested": {"crashReports": true}, "crashReports": false})", false},
        {R"({"nested": {"crashReports": false}})", true},
        {R"({"crashReports": false, "bad": [1,})", true},
        {"", true},
        {"false", true},
        {R"("crashReports")", true},
        {"\xEF\xBB\xBF{\"crashReports\":false}", true},
        {"\f{\"crashReports\":false}", true},
    };
    for (const Case& c : cases) EXPECT_EQ(crash_consent_in(c.text), c.consent) << c.text;
}

TEST(SavedConsent, YesOnlyFromAReadableFileThatSaysSo) {
    struct Case {
        const char* text;
        SavedConsent said;
    };
    // A missing key still means Yes, but a value of the wrong type, a repeated key or broken text
    // gives Unknown, never a guess.
    const Case cases[] = {
        {R"({"crashReports": true})", SavedConsent::Yes},
        {R"({"theme": "dark"})", SavedConsent::Yes},
        {R"({"crashReports": false})", SavedConsent::No},
        {R"({"crashReports": "true"})", SavedConsent::Unknown},
        {R"({"crashReports": true, "crashReports": true})", SavedConsent::Unknown},
        {R"({"crashReports": true} x)", SavedConsent::Unknown},
        {"", SavedConsent::Unknown},
        {"[true]", SavedConsent::Unknown},
        {"\xEF\xBB\xBF{\"crashReports\":true}", SavedConsent::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(saved_consent_in(c.text), c.said) << c.text;
    // The process id in the folder name keeps test processes running at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("saved-consent-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    EXPECT_EQ(read_saved_consent(dir / "settings.json"), SavedConsent::Unknown);
    EXPECT_EQ(read_saved_consent(dir), SavedConsent::Unknown);
    fs::remove_all(dir);
}

TEST(CrashConsent, MissingOrUnreadableFileIsConsent) {
    const fs::path dir = fs::temp_directory_path() / ("consent-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    EXPECT_TRUE(read_crash_consent(dir / "settings.json"));
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the next line reads it.
    std::ofstream(dir / "settings.json") << R"({"crashReports":false})";
    EXPECT_FALSE(read_crash_consent(dir / "settings.json"));
    EXPECT_TRUE(read_crash_consent(dir));  // a folder cannot be read as a file
    fs::remove_all(dir);
}

TEST(CrashDsn, ParsesTheEndpointForm) {
    auto dsn = parse_dsn("https://0123456789abcdef0123456789ABCDEF@reports.example.org/42");
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->public_key, "0123456789abcdef0123456789ABCDEF");
    EXPECT_EQ(dsn->envelope_url(), "https://reports.example.org/api/42/envelope/");
    // Plain http is accepted for the loopback host, while the same form with a remote host is
    // among the refused ones below. The key must be 32 hex digits in either case, and the project
    // after the slash must be digits only and not empty.
    EXPECT_TRUE(parse_dsn("http://0123456789abcdef0123456789abcdef@127.0.0.1:9000/7"));
    for (const char* bad : {"", "nonsense", "https://reports.example.org/42",
                            "https://0123456789abcdef0123456789abcdeg@reports.example.org/42",
                            "https://0123456789abcdef@reports.example.org/42",
                            "https://0123456789abcdef0123456789abcdef@reports.example.org/",
                            "https://0123456789abcdef0123456789abcdef@reports.example.org/4x",
                            "http://0123456789abcdef0123456789abcdef@reports.example.org/42"})
        EXPECT_FALSE(parse_dsn(bad)) << bad;
}

TEST(CrashDsn, EnvironmentReplacesTheDefaultEvenWhenEmpty) {
    ::setenv(kDsnVariable, "http://0123456789abcdef0123456789abcdef@127.0.0.1:1/1", 1);
    EXPECT_TRUE(crash_dsn());
    ::setenv(kDsnVariable, "", 1);
    EXPECT_FALSE(crash_dsn());
    ::unsetenv(kDsnVariable);
}

TEST(ReporterProcess, MarkedByTheVariablesPresence) {
    ::unsetenv(kReporterMarker);
    // Unset first, because the variable may come from the environment the test was started in. Its
    // presence decides, so an empty value marks the process too.
    EXPECT_FALSE(is_crash_reporter_process());
    ::setenv(kReporterMarker, "", 1);
    EXPECT_TRUE(is_crash_reporter_process());
    ::unsetenv(kReporterMarker);
}

TEST(ReleaseName, SameTextOnEveryThread) {
    std::string a, b;
    // Both threads may ask for the name at the same moment. Each writes its own string, and the
    // joins come before the strings are read.
    std::thread t1([&] { a = crash_release_name(); });
    std::thread t2([&] { b = crash_release_name(); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, "purrlocke@0.1.0");
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace crash
