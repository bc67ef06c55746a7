// The updater over the program's real HTTP client, against a server on
// this machine.
#include <gtest/gtest.h>

#include <fstream>

#include "net/http.h"
#include "shell/memory_shell.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "update/bundle.h"
#include "update/fixture.h"
#include "update/install.h"
#include "update/transport.h"
#include "update/update.h"

namespace update {
namespace {

namespace fs = std::filesystem;
using testing_support::HttpServer;
using testing_support::HttpServerReply;
using testing_support::HttpServerRequest;

// Builds the transport on the curl client, so requests cross a real socket instead of
// FakeTransport's table.
std::shared_ptr<Transport> loopback_transport() {
    net::ClientOptions options;
    options.user_agent = "test";
    options.http_hosts = {"127.0.0.1"};
    return std::make_shared<NetTransport>(std::make_shared<net::CurlClient>(options));
}

// The server's handler reads these fields anew for each request, so a test can change them after
// SetUp, as long as it does so before starting the check. A changed version or package needs a new
// signature too.
struct LoopbackTest : ::testing::Test {
    testing::Keys keys = testing::make_keys();
    std::string package = std::string(4000, 'q');
    std::string version = "0.3.0";
    std::string signature;
    bool announce_length = true;
    int package_status = 200;
    // Declared after the fields its handler reads. Members are destroyed in reverse order, so the
    // server goes before them.
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<shell::MemoryShell> shell = shell::MemoryShell::with_temp_folders();
    std::shared_ptr<Updates> updates = std::make_shared<Updates>();
    std::shared_ptr<UpdateEnvironment> env = std::make_shared<UpdateEnvironment>();

    void SetUp() override {
        signature = sign_package(keys.secret, version, package);
        // The handler uses server itself for the package address. That works because it runs only
        // when a request arrives, after the assignment is done.
        server = std::make_unique<HttpServer>([this](const HttpServerRequest& r) {
            HttpServerReply reply;
            if (r.target == "/latest.json") {
                reply.body = testing::feed(version, "linux-x86_64", server->url("/pkg"), signature, R"("Notes")");
            } else if (r.target == "/pkg") {
                reply.status = package_status;
                reply.body = package;
                // The 4000 bytes go out in four pieces, which gives the updater progress to
                // report.
                reply.piece = 1000;
                reply.omit_length = !announce_length;
            } else {
                reply.status = 404;
            }
            return reply;
        });
        // The feed address comes from the server, so the server has to be started first.
        env->config = {{server->url("/latest.json")}, keys.public_key, true, "0.1.0", {"linux-x86_64"}};
        env->transport = loopback_transport();
        // Runs the task at once on the calling thread. start_update_check therefore returns only
        // when check and download are over, and tests can read the statuses without waiting.
        env->spawn = [](std::function<void()> task) { task(); };
        shell->manage<Updates>(updates);
        shell->manage<UpdateEnvironment>(env);
        shell::WindowOptions manager;
        manager.label = "manager";
        ASSERT_TRUE(shell->create_window(manager).ok());
    }

    // Compared as text, so the order of the keys counts as well as their values.
    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        for (const auto& e : shell->events_for("manager")) out.push_back(json::write_compact(e.payload));
        return out;
    }
};

TEST_F(LoopbackTest, DownloadsWithProgressAndKeepsThePackage) {
    start_update_check(*shell);
    auto got = statuses();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), R"({"state":"ready","version":"0.3.0","notes":"Notes"})");
    // Index 0 is the checking status. The first downloading status has no percentage yet, even
    // though the length will be announced.
    EXPECT_EQ(got[1], R"({"state":"downloading","version":"0.3.0","percent":null})");
    // Searched for rather than indexed, because the number of steps before 100 depends on how the
    // bytes arrive.
    EXPECT_NE(std::find(got.begin(), got.end(), R"({"state":"downloading","version":"0.3.0","percent":100})"), got.end());
    const fs::path file = shell->folders().local_data / "update" / "Purrlocke-0.3.0.update";
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), package);
    auto requests = server->requests();
    // One request for the feed, then one for the package, so index 1 below is the download.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers["accept"], "application/octet-stream");
}

TEST_F(LoopbackTest, WithoutALengthOnlyTheFirstDownloadingStatus) {
    announce_length = false;
    start_update_check(*shell);
    auto got = statuses();
    // Checking, downloading and ready. Without a total there is no percentage to work out, so no
    // further downloading status may follow.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], R"({"state":"downloading","version":"0.3.0","percent":null})");
    // The compared prefix is 17 characters long, up to and including the comma.
    EXPECT_EQ(got[2].substr(0, 17), R"({"state":"ready",)");
}

TEST_F(LoopbackTest, BadSignatureLeavesNoFile) {
    // Made with a key the updater does not know. The feed and the download both succeed, so the
    // failure can only come from checking the finished package.
    signature = sign_package(testing::make_keys().secret, version, package);
    start_update_check(*shell);
    EXPECT_EQ(statuses().back().rfind(R"({"state":"failed","error":"The update didn't match)", 0), 0u);
    EXPECT_FALSE(fs::exists(shell->folders().local_data / "update" / "Purrlocke-0.3.0.update"));
}

TEST_F(LoopbackTest, ServerErrorIsTheServerSentence) {
    // Only the package answers 503; the feed still works, so the error arises in the second
    // request.
    package_status = 503;
    start_update_check(*shell);
    EXPECT_NE(statuses().back().find("couldn't reach its update server"), std::string::npos);
}

TEST_F(LoopbackTest, OlderReleaseIsUpToDate) {
    version = "0.0.5";
    // Signed again for the new version, so that the version alone decides: 0.0.5 is below the
    // running 0.1.0.
    signature = sign_package(keys.secret, version, package);
    start_update_check(*shell);
    // Only the start is compared, since the time of the check differs on each run.
    EXPECT_EQ(statuses().back().rfind(R"({"state":"upToDate","checkedAt":)", 0), 0u);
    // The feed was enough to decide, so the package was not requested.
    EXPECT_EQ(server->request_count(), 1u);
}

// The whole road of a copy that replaces itself: the release comes from the
// server, and what is installed is exactly what was checked, even when the
// downloaded file is swapped between the check and the install.
TEST_F(LoopbackTest, TheCheckedBytesReplaceTheProgramEvenIfTheFileIsSwapped) {
    const fs::path program = shell->folders().local_data / "bin" / "purrlocke";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "old program";
    env->bundle = {BundleType::Unknown, program};
    std::vector<std::string> log;
    env->save_instances = [&log] { log.push_back("save"); };
    env->restart = [&log] { log.push_back("restart"); };
    start_update_check(*shell);
    ASSERT_EQ(statuses().back(), R"({"state":"ready","version":"0.3.0","notes":"Notes"})");
    const fs::path file = updates->pending->package_path;
    // Can be set only now, because the download is what creates the pending update.
    updates->pending->details.before_exit = [file] {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "swapped program";
    };
    ASSERT_TRUE(install_waiting_update(*shell).ok());
    // The swapped text is short and the package is 4000 bytes, so a second read of the file would
    // show here.
    EXPECT_EQ(testing_support::read_all(program), package);
    EXPECT_EQ(log, (std::vector<std::string>{"save", "restart"}));
}

// A plain copy started from another program's AppImage inherits $APPIMAGE
// and $APPDIR: the update replaces this copy, never that file.
TEST_F(LoopbackTest, AnotherProgramsAppImageIsLeftAlone) {
    testing_support::TempDir root;
    const fs::path other = root.write("Apps/Terminal.AppImage", "someone else's program");
    const fs::path program = root.write("bin/purrlocke", "old program");
    BundleProbe probe;
    probe.appimage_env = other.string();
    probe.appdir_env = "/tmp/.mount_Termin";
    // Lies outside the mount folder above, so detect_bundle must choose this file and not the
    // AppImage.
    probe.program = program;
    probe.flatpak_info = root / "no-flatpak-info";
    env->bundle = detect_bundle(probe);
    env->restart = [] {};
    start_update_check(*shell);
    ASSERT_EQ(statuses().back(), R"({"state":"ready","version":"0.3.0","notes":"Notes"})");
    ASSERT_TRUE(install_waiting_update(*shell).ok());
    EXPECT_EQ(testing_support::read_all(other), "someone else's program");
    EXPECT_EQ(testing_support::read_all(program), package);
}

// A deb or rpm copy asks the server what is out and says so; the package
// itself is never fetched.
TEST_F(LoopbackTest, APackageManagersCopyIsToldAndFetchesNothing) {
    env->bundle = {BundleType::Deb, "/usr/bin/purrlocke"};
    start_update_check(*shell);
    // The full list is compared: available is the last word, with no downloading or ready status
    // after it.
    EXPECT_EQ(statuses(), (std::vector<std::string>{
                              R"({"state":"checking"})",
                              R"({"state":"available","version":"0.3.0","notes":"Notes"})",
                          }));
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/latest.json");
    EXPECT_FALSE(updates->pending);
}

// A build without an update key, a Flatpak and a Snap copy ask the server
// nothing, at start or when asked; the status says why, never a signature
// error.
TEST_F(LoopbackTest, CopiesThatDoNotUpdateThemselvesAskTheServerNothing) {
    struct Case {
        BundleType type;
        std::string pubkey;
        std::string status;
    };
    const Case cases[] = {
        {BundleType::Unknown, "", R"({"state":"disabled"})"},
        {BundleType::Flatpak, keys.public_key, R"({"state":"external","source":"flatpak"})"},
        {BundleType::Snap, keys.public_key, R"({"state":"external","source":"snap"})"},
    };
    // Type and key are both set in each round, so nothing carries over from the row before.
    for (const Case& c : cases) {
        shell->clear_records();
        env->bundle.type = c.type;
        env->config.pubkey = c.pubkey;
        start_updates(*shell);
        start_update_check(*shell);
        check_and_download_update(*shell);
        // Three entry points are called, yet the manager must hold exactly one status, so the
        // reason is not repeated.
        EXPECT_EQ(statuses(), std::vector<std::string>{c.status});
        // clear_records empties the shell's records, not the server's, so this count runs across
        // all the rows and must stay at zero throughout.
        EXPECT_EQ(server->request_count(), 0u);
    }
}

}  // namespace
}  // namespace update
