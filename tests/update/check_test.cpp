/*
 * Drives the update check from start to finish against a fake transport, with the feed and package
 * answers set up by publish() and signed with keys made for the test. The environment's spawn runs
 * its task inline, so a check is over when start_update_check() returns and no test has to wait.
 * Results are read from three places: the update-changed events sent to the manager window, the
 * shared Updates state, and the package file on disk. The last test covers only the rule for when
 * a periodic check is due.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <sys/stat.h>

#include <fstream>

#include "commands/update/update_commands.h"
#include "shell/memory_shell.h"
#include "update/fixture.h"
#include "update/update.h"

namespace update {
namespace {

namespace fs = std::filesystem;

// Tests share the Updates and environment objects with the shell through shared pointers, so
// fields changed between checks take effect at the next one.
struct CheckTest : ::testing::Test {
    std::unique_ptr<shell::MemoryShell> shell = shell::MemoryShell::with_temp_folders();
    std::shared_ptr<Updates> updates = std::make_shared<Updates>();
    std::shared_ptr<UpdateEnvironment> env = std::make_shared<UpdateEnvironment>();
    std::shared_ptr<testing::FakeTransport> net = std::make_shared<testing::FakeTransport>();
    testing::Keys keys = testing::make_keys();
    int tray_refreshes = 0;
    const std::string feed_url = "https://updates.test/latest.json";
    const std::string package_url = "https://updates.test/Purrlocke-0.2.0";

    void SetUp() override {
        // Version 0.1.0 is the running one that releases are compared with, and the public key
        // belongs to the secret key that publish() signs with.
        env->config = {{feed_url}, keys.public_key, true, "0.1.0", {"linux-x86_64"}};
        env->transport = net;
        // Runs the task at once on the calling thread, which is what lets the tests look at
        // results straight after starting a check.
        env->spawn = [](std::function<void()> task) { task(); };
        env->refresh_tray = [this] { ++tray_refreshes; };
        shell->manage<Updates>(updates);
        shell->manage<UpdateEnvironment>(env);
        shell::WindowOptions manager;
        manager.label = "manager";
        // Events are read per window, so the manager window has to exist before a check sends any.
        ASSERT_TRUE(shell->create_window(manager).ok());
    }

    // Serves a feed and its package under the fixture's two addresses. The signature covers the
    // version as well as the bytes. The notes are raw JSON, so a text needs its own quotes, while
    // the default is a JSON null.
    void publish(const std::string& version, const std::string& package, std::size_t chunk = 64,
                 const std::string& notes = "null") {
        net->serve_body(feed_url,
                        testing::feed(version, "linux-x86_64", package_url, sign_package(keys.secret, version, package), notes));
        net->serve_body(package_url, package, chunk);
    }

    // Returns the update events in the order sent, as compact JSON, so comparing strings also
    // fixes the order of the keys.
    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        for (const auto& e : shell->events_for("manager"))
            if (e.event == "update-changed") out.push_back(json::write_compact(e.payload));
        return out;
    }
    // Spells out the expected file name here instead of asking the update code for it, so a change
    // in naming is noticed.
    fs::path package_path(const std::string& version) const {
        return shell->folders().local_data / "update" / ("Purrlocke-" + version + ".update");
    }
};

TEST_F(CheckTest, NewerReleaseIsDownloadedAndWaits) {
    // 300 bytes in chunks of 100 give 33, 66 and 100 percent, rounded down. The first downloading
    // status comes before any chunk and has a null percent.
    publish("0.2.0", std::string(300, 'x'), 100, R"("New hats.")");
    start_update_check(*shell);

    EXPECT_EQ(statuses(), (std::vector<std::string>{
                              R"({"state":"checking"})",
                              R"({"state":"downloading","version":"0.2.0","percent":null})",
                              R"({"state":"downloading","version":"0.2.0","percent":33})",
                              R"({"state":"downloading","version":"0.2.0","percent":66})",
                              R"({"state":"downloading","version":"0.2.0","percent":100})",
                              R"({"state":"ready","version":"0.2.0","notes":"New hats."})",
                          }));
    EXPECT_EQ(testing_support::read_all(package_path("0.2.0")), std::string(300, 'x'));
    EXPECT_EQ(pending_update_version(*updates), "0.2.0");
    EXPECT_EQ(updates->pending->package_path, package_path("0.2.0"));
    EXPECT_GT(updates->last_check.load(), 0u);
    EXPECT_FALSE(updates->checking.load());
    EXPECT_EQ(tray_refreshes, 1);

    // While it waits no further check starts.
    shell->clear_records();
    start_update_check(*shell);
    EXPECT_TRUE(statuses().empty());
    // Still the one request from the first check: a waiting update stops the second before it asks
    // the server.
    EXPECT_EQ(net->asked()[feed_url], 1);
}

TEST_F(CheckTest, OneByteChunksReportEveryPercentOnce) {
    publish("0.2.0", std::string(200, 'x'), 1);
    start_update_check(*shell);
    std::vector<std::string> got = statuses();
    // Checking, downloading with null, the 101 values from 0 to 100, and ready. With 200 one-byte
    // chunks two chunks fall on most percents, and the repeat is not reported.
    ASSERT_EQ(got.size(), 1u + 1u + 101u + 1u);
    // The first two statuses are skipped. The first byte is 1 of 200, which rounds down to 0, so 0
    // is reported as well.
    for (int p = 0; p <= 100; ++p)
        EXPECT_EQ(got[2 + p], R"({"state":"downloading","version":"0.2.0","percent":)" + std::to_string(p) + "}");
}

TEST_F(CheckTest, UnknownSizeReportsOnlyTheFirstDownloadingStatus) {
    const std::string package(500, 'y');
    // Three lengths that give no usable total: none at all, one with trailing letters, and zero.
    for (std::optional<std::string> length : {std::optional<std::string>(), std::optional<std::string>("12abc"),
                                              std::optional<std::string>("0")}) {
        shell->clear_records();
        // The round before left an update waiting, and with one waiting the next check would not
        // start.
        updates->pending.reset();
        net->serve_body(feed_url, testing::feed("0.2.0", "linux-x86_64", package_url,
                                                sign_package(keys.secret, "0.2.0", package)));
        testing::FakeTransport::Answer answer;
        answer.body = package;
        answer.length = length;
        net->serve(package_url, answer);
        start_update_check(*shell);
        auto got = statuses();
        // Checking, one downloading status and ready; without a total there is no percent to
        // report.
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[1], R"({"state":"downloading","version":"0.2.0","percent":null})");
        EXPECT_EQ(got[2].substr(0, 17), R"({"state":"ready",)");
    }
}

TEST_F(CheckTest, NoNewerReleaseIsUpToDate) {
    // The same version as the running one, so it doesn't count as newer.
    publish("0.1.0", "same");
    start_update_check(*shell);
    auto got = statuses();
    ASSERT_EQ(got.size(), 2u);
    // The time in the status is the stored time of the last check, so it is read from there and
    // not fixed in the test.
    EXPECT_EQ(got[1], R"({"state":"upToDate","checkedAt":)" + std::to_string(updates->last_check.load()) + "}");
    EXPECT_FALSE(updates->pending);
}

TEST_F(CheckTest, BadSignatureIsRefusedAndNothingIsKept) {
    // A second key pair: the signature is well formed, but it doesn't belong to the public key in
    // the configuration.
    const auto stranger = testing::make_keys();
    net->serve_body(feed_url, testing::feed("0.2.0", "linux-x86_64", package_url,
                                            sign_package(stranger.secret, "0.2.0", "evil")));
    net->serve_body(package_url, "evil");
    start_update_check(*shell);
    // Only the start is compared, because the status ends with the time of the check.
    EXPECT_EQ(statuses().back().rfind(
                  R"({"state":"failed","error":"The update didn't match Purrlocke's signature, so it wasn't used.","checkedAt":)", 0),
              0u);
    EXPECT_FALSE(fs::exists(package_path("0.2.0")));
    EXPECT_FALSE(updates->pending);
    // A failed check leaves the time of the last check unset, though its status carries a
    // checkedAt of its own.
    EXPECT_EQ(updates->last_check.load(), 0u);
    EXPECT_FALSE(updates->checking.load());
    EXPECT_EQ(tray_refreshes, 1);
}

TEST_F(CheckTest, UnreachableServerFailsWithTheServerSentence) {
    // Nothing has been published, so the transport has no answer for the feed.
    start_update_check(*shell);
    // Parsed instead of compared as text, because checkedAt changes from run to run.
    auto last = json::read(statuses().back());
    ASSERT_TRUE(last.ok());
    EXPECT_EQ((*last)["state"], "failed");
    EXPECT_EQ((*last)["error"], "Purrlocke couldn't reach its update server. Check your connection and try again.");
    EXPECT_TRUE((*last)["checkedAt"].is_number_unsigned());
}

TEST_F(CheckTest, UnwritableUpdateFolderFailsWithTheSaveSentence) {
    // A file where the folder should be.
    fs::create_directories(shell->folders().local_data);
    std::ofstream(shell->folders().local_data / "update") << "in the way";
    // The release itself is good, so the only thing that can fail is saving it.
    publish("0.2.0", "pkg");
    start_update_check(*shell);
    const std::string last = statuses().back();
    EXPECT_NE(last.find(R"("error":"Purrlocke couldn't save the update: )"), std::string::npos) << last;
    EXPECT_EQ(updates->last_check.load(), 0u);
    EXPECT_FALSE(updates->pending);
}

TEST_F(CheckTest, SameVersionAlreadyInTheFolderIsOverwritten) {
    fs::create_directories(package_path("0.2.0").parent_path());
    // Longer than the new package on purpose: writing over it without truncating would leave old
    // text behind "fresh".
    std::ofstream(package_path("0.2.0")) << "an older, much longer download";
    publish("0.2.0", "fresh");
    start_update_check(*shell);
    EXPECT_EQ(testing_support::read_all(package_path("0.2.0")), "fresh");
}

TEST_F(CheckTest, AVersionThatWouldLeaveTheFolderIsRefused) {
    // Used in the file name, this version would climb out: the first ".." undoes the
    // "Purrlocke-0.2.0-x" part, the second leaves the update folder, and the third leaves the
    // local data folder. The package is signed with the right key, so the signature isn't what
    // stops it.
    publish("0.2.0-x/../../../evil", "pkg");
    start_update_check(*shell);
    // Position 1 is right after the opening brace, so state is the first key and its value is
    // failed.
    EXPECT_EQ(statuses().back().find(R"("state":"failed")"), 1u);
    EXPECT_FALSE(updates->pending);
}

TEST_F(CheckTest, ASecondStartWhileOneRunsDoesNothing) {
    // Set by hand to stand for a check in progress; with the inline spawn a real one could not
    // still be running here.
    updates->checking = true;
    start_update_check(*shell);
    EXPECT_TRUE(statuses().empty());
    EXPECT_TRUE(net->asked().empty());
}

// The command's answer doesn't tell whether a check was started. That shows only in the events:
// two for a check that ran, none for one that was turned away.
TEST_F(CheckTest, CheckCommandAnswersNullAlsoWhenNothingStarts) {
    publish("0.1.0", "same");
    commands::CommandContext context{*shell, "update_check", "manager", {}};
    auto answer = commands::update_cmd::update_check(context);
    ASSERT_TRUE(answer.ok());
    EXPECT_TRUE(answer->is_null());
    EXPECT_EQ(statuses().size(), 2u);

    updates->checking = true;
    shell->clear_records();
    answer = commands::update_cmd::update_check(context);
    ASSERT_TRUE(answer.ok());
    EXPECT_TRUE(answer->is_null());
    EXPECT_TRUE(statuses().empty());
}

TEST_F(CheckTest, APackageManagersCopyIsToldWhatIsOutAndDownloadsNothing) {
    for (BundleType type : {BundleType::Deb, BundleType::Rpm}) {
        shell->clear_records();
        env->bundle.type = type;
        env->config.targets.clear();  // the copy's own: linux-<arch>-deb or -rpm
        // The feed is published for exactly the target this copy derives from its own bundle type,
        // so finding the release shows that the derived name was used.
        const std::string target = bundle_targets(type, machine_arch()).front();
        net->serve_body(feed_url, testing::feed("0.2.0", target, package_url,
                                                sign_package(keys.secret, "0.2.0", "pkg"), R"("New hats.")"));
        net->serve_body(package_url, "pkg");
        // Such a copy does check for releases, so it starts idle, unlike the copies in the next
        // test.
        EXPECT_EQ(json::write_compact(update_status_value(starting_update_status(*env))), R"({"state":"idle"})");
        start_update_check(*shell);
        EXPECT_EQ(statuses(), (std::vector<std::string>{
                                  R"({"state":"checking"})",
                                  R"({"state":"available","version":"0.2.0","notes":"New hats."})",
                              }));
        EXPECT_EQ(net->asked().count(package_url), 0u) << "nothing downloaded";
        // Not even the folder is made, since there is nothing to save.
        EXPECT_FALSE(fs::exists(shell->folders().local_data / "update"));
        EXPECT_FALSE(updates->pending);
        // Being told of a release counts as a completed check, although nothing was downloaded.
        EXPECT_GT(updates->last_check.load(), 0u);
        EXPECT_FALSE(updates->checking.load());
        // Nothing waits, so nothing can be installed.
        commands::CommandContext context{*shell, "update_install", "manager", {}};
        auto answer = commands::update_cmd::update_install(context);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error().message, "No update is waiting.");
    }
}

TEST_F(CheckTest, CopiesThatDoNotUpdateThemselvesNeverCheck) {
    struct Case {
        BundleType type;
        std::string pubkey;
        std::string status;
    };
    // The first two have a good key, so the bundle type alone decides. The others show that
    // without a usable key the status is disabled, whatever the type.
    const Case cases[] = {
        {BundleType::Flatpak, keys.public_key, R"({"state":"external","source":"flatpak"})"},
        {BundleType::Snap, keys.public_key, R"({"state":"external","source":"snap"})"},
        {BundleType::Unknown, "", R"({"state":"disabled"})"},
        {BundleType::AppImage, "", R"({"state":"disabled"})"},
        {BundleType::Deb, "", R"({"state":"disabled"})"},
        {BundleType::Unknown, "bm90IGEga2V5", R"({"state":"disabled"})"},  // Base64, but no key
    };
    // A newer release is there to be found, so the silence below can't come from having nothing to
    // offer.
    publish("0.2.0", "pkg");
    for (const Case& c : cases) {
        shell->clear_records();
        env->bundle.type = c.type;
        env->config.pubkey = c.pubkey;
        start_updates(*shell);
        EXPECT_EQ(json::write_compact(update_status_value(current_update_status(*updates))), c.status);
        // Neither a periodic nor an asked-for check runs: the status stays,
        // never the signature sentence.
        commands::CommandContext context{*shell, "update_check", "manager", {}};
        ASSERT_TRUE(commands::update_cmd::update_check(context).ok());
        // One event in all for start_updates() and the command together, and it carries the
        // unchanged status.
        EXPECT_EQ(statuses(), std::vector<std::string>{c.status});
        EXPECT_TRUE(net->asked().empty());
        EXPECT_FALSE(updates->checking.load());
    }
}

TEST(PeriodicCheck, DueAfterSixHoursWithAutoUpdateOn) {
    struct Case {
        std::uint64_t now, last;
        bool auto_update, due;
    };
    // Times are in seconds, and six hours are 21600. The pairs 21600 and 21599 fix the limit:
    // exactly six hours is due, one second less is not. A last check of 0 is treated like any
    // other time.
    const Case cases[] = {
        {100000, 0, true, true},          {21600, 0, true, true},       {21599, 0, true, false},
        {100000, 0, false, false},        {50000, 50000 - 21600, true, true},
        {50000, 50000 - 21599, true, false}, {50000, 60000, true, false},  // clock set back
    };
    // In the last case now is before last, and 50000 - 60000 would wrap to a huge unsigned number
    // that looks long overdue. It is expected not to be due.
    for (const Case& c : cases) EXPECT_EQ(periodic_check_due(c.now, c.last, c.auto_update), c.due) << c.now << " " << c.last;
}

}  // namespace
}  // namespace update
