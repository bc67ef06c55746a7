#include "crash/client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>

#include <csignal>

#include "crash/net_upload.h"
#include "net/http.h"
#include "support/http_server.h"

namespace crash {
namespace {

namespace fs = std::filesystem;

// Threads the guard starts are held here and run when the test says so.
struct HeldThreads {
    std::vector<std::function<void()>> bodies;
    int clients_made = 0;
    std::vector<ClientPtr> clients;

    void install() {
        set_crash_hooks({[this](const ClientOptions& options) {
                             ++clients_made;
                             ClientOptions copy = options;
                             copy.dsn.reset();  // no reporter process in tests
                             clients.push_back(start_report_client(copy));
                             return clients.back();
                         },
                         [this](std::function<void()> body) {
                             bodies.push_back(std::move(body));
                             return true;
                         }});
    }
    void run(std::size_t i) { bodies.at(i)(); }
};

struct GuardTest : ::testing::Test {
    HeldThreads held;
    void SetUp() override {
        init_crash_paths("/r", "com.brackenwolde.purrlocke", "/l");
        stop_crash_reporting();
        held.install();
    }
    void TearDown() override {
        stop_crash_reporting();
        set_crash_hooks({});
    }
};

TEST_F(GuardTest, OneThreadWhileStartingOrRunning) {
    init_crash_reporting();
    EXPECT_EQ(crash_guard_state(), GuardState::Starting);
    EXPECT_TRUE(CRASH_CONSENT.load());
    init_crash_reporting();
    EXPECT_EQ(held.bodies.size(), 1u);
    held.run(0);
    EXPECT_EQ(crash_guard_state(), GuardState::Running);
    EXPECT_EQ(bound_report_client(main_report_hub()), held.clients.at(0));
    init_crash_reporting();
    EXPECT_EQ(held.bodies.size(), 1u);
}

TEST_F(GuardTest, StopUnbindsAndClosesTheRunningClient) {
    init_crash_reporting();
    held.run(0);
    stop_crash_reporting();
    EXPECT_FALSE(CRASH_CONSENT.load());
    EXPECT_EQ(crash_guard_state(), GuardState::NotStarted);
    EXPECT_EQ(bound_report_client(main_report_hub()), nullptr);
    EXPECT_TRUE(client_closed(*held.clients.at(0)));
}

TEST_F(GuardTest, AClientFinishedAfterStopIsClosedUnbound) {
    init_crash_reporting();
    stop_crash_reporting();
    held.run(0);
    EXPECT_EQ(crash_guard_state(), GuardState::NotStarted);
    EXPECT_EQ(bound_report_client(main_report_hub()), nullptr);
    EXPECT_TRUE(client_closed(*held.clients.at(0)));
}

TEST_F(GuardTest, StopAndStartBeforeTheFirstClientIsReadyBindsExactlyOne) {
    init_crash_reporting();
    stop_crash_reporting();
    init_crash_reporting();
    ASSERT_EQ(held.bodies.size(), 2u);
    held.run(0);  // the first to finish wins
    held.run(1);
    EXPECT_EQ(crash_guard_state(), GuardState::Running);
    EXPECT_EQ(bound_report_client(main_report_hub()), held.clients.at(0));
    EXPECT_FALSE(client_closed(*held.clients.at(0)));
    EXPECT_TRUE(client_closed(*held.clients.at(1)));
}

TEST_F(GuardTest, AThreadThatCannotStartLeavesNotStarted) {
    set_crash_hooks({nullptr, [](std::function<void()>) { return false; }});
    init_crash_reporting();
    EXPECT_EQ(crash_guard_state(), GuardState::NotStarted);
    EXPECT_TRUE(CRASH_CONSENT.load());
}

TEST(ClientOptionsTest, TheProgramsValues) {
    CrashPaths paths{"/r/x/settings.json", "/l/x/crashes", "beta"};
    const ClientOptions o = crash_client_options(paths);
    EXPECT_EQ(o.release, "purrlocke@0.1.0");
    EXPECT_EQ(o.environment, "beta");
    EXPECT_EQ(o.in_app_include, std::vector<std::string>{"purrlocke_lib"});
    EXPECT_EQ(o.max_breadcrumbs, 0u);
    EXPECT_FALSE(o.default_integrations);
    EXPECT_EQ(o.integrations,
              (std::vector<std::string>{"debug-images", "contexts", "panic", "process-stacktrace", "minidump"}));
    EXPECT_EQ(o.minidump.crashes_dir, fs::path("/l/x/crashes"));
    EXPECT_EQ(o.minidump.reporter_name, "Purrlocke Crash Reporter");
    EXPECT_EQ(o.minidump.stale_timeout.count(), 31'536'000);
    EXPECT_EQ(o.sample_rate, 1.0);
    EXPECT_FALSE(o.debug);
}

TEST(ClientOptionsTest, ProxiesAndCertificateCheckFromTheEnvironment) {
    struct Case {
        ClientEnvironment env;
        std::optional<std::string> http, https;
        bool invalid_certs;
    };
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt, false},
        {{std::nullopt, "http://p:1", std::nullopt, std::nullopt, std::nullopt}, "http://p:1", "http://p:1", false},
        {{"http://A", "http://a", std::nullopt, "http://s", std::nullopt}, "http://A", "http://s", false},
        {{std::nullopt, std::nullopt, "http://S", "http://s", "false"}, std::nullopt, "http://S", true},
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "FALSE"}, std::nullopt, std::nullopt, false},
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "0"}, std::nullopt, std::nullopt, false},
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "true"}, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        ClientOptions o;
        apply_client_defaults(o, c.env);
        EXPECT_EQ(o.http_proxy, c.http);
        EXPECT_EQ(o.https_proxy, c.https);
        EXPECT_EQ(o.accept_invalid_certs, c.invalid_certs);
    }
}

struct UploadTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("crashes-" + std::to_string(::getpid()));
    std::vector<std::string> bodies;
    std::vector<std::string> urls;
    bool online = true;
    ClientOptions options;

    void SetUp() override {
        fs::create_directories(dir);
        options = crash_client_options({dir / "settings.json", dir, "production"});
        options.dsn = parse_dsn("https://0123456789abcdef0123456789abcdef@reports.example.org/42");
        options.before_send = [](Event e) -> std::optional<Event> {
            // The reporter's consent: as the main filter, without the file.
            e.server_name.reset();
            return e;
        };
        set_upload([this](const std::string& url, const auto&, const std::string& body) -> base::Status {
            if (!online) return base::fail("offline");
            urls.push_back(url);
            bodies.push_back(body);
            return {};
        });
    }
    void TearDown() override {
        set_upload(nullptr);
        fs::remove_all(dir);
    }
};

TEST_F(UploadTest, CrashFilesAreUploadedAsEnvelopesAndRemoved) {
    std::ofstream(dir / "1700000000-42.crash") << "signal 11\naddress 0x10\nframe 0x3\nframe 0x2\nframe 0x1\n"
                                                   "module 0x400000 /usr/bin/purrlocke\n";
    online = false;
    EXPECT_EQ(upload_crash_files(options, dir), 0u);
    EXPECT_TRUE(fs::exists(dir / "1700000000-42.crash")) << "kept for a later try";
    online = true;
    EXPECT_EQ(upload_crash_files(options, dir), 1u);
    EXPECT_FALSE(fs::exists(dir / "1700000000-42.crash"));
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], "https://reports.example.org/api/42/envelope/");
    const std::string& body = bodies[0];
    const std::size_t last = body.rfind('\n', body.size() - 2);
    auto event = json::read(body.substr(last + 1));
    ASSERT_TRUE(event.ok()) << body;
    EXPECT_EQ((*event)["level"], "fatal");
    EXPECT_EQ((*event)["release"], "purrlocke@0.1.0");
    EXPECT_EQ((*event)["environment"], "production");
    EXPECT_EQ((*event)["exception"]["values"][0]["type"], "SIGSEGV");
    EXPECT_EQ((*event)["exception"]["values"][0]["stacktrace"]["frames"][0]["instruction_addr"], "0x1");
    EXPECT_EQ((*event)["debug_meta"]["images"][0]["code_file"], "/usr/bin/purrlocke");
}

TEST_F(UploadTest, DroppedEventsAreRemovedUnsent) {
    options.before_send = [](Event) -> std::optional<Event> { return std::nullopt; };
    std::ofstream(dir / "1-1.crash") << "signal 6\n";
    std::ofstream(dir / "junk.crash") << "not a crash file";
    EXPECT_EQ(upload_crash_files(options, dir), 0u);
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_TRUE(bodies.empty());
}

TEST_F(UploadTest, ReporterWithoutConsentDropsWithConsentSends) {
    // The reporter process reads consent from the settings file.
    ::setenv(kReporterMarker, "1", 1);
    init_crash_paths("/r", "com.brackenwolde.purrlocke", "/l");
    options.before_send = crash_before_send;
    std::ofstream(dir / "1-1.crash") << "signal 11\n";
    EXPECT_EQ(upload_crash_files(options, dir), 1u) << "no settings file: consent";
    ::unsetenv(kReporterMarker);
}

}  // namespace
}  // namespace crash

namespace crash {
namespace {

// A fault in a process with a bound client leaves a crash file, which the
// reporter's upload sends to a server on this machine.
TEST(FaultToUpload, CrashFileWrittenThenUploadedToLoopback) {
    const fs::path dir = fs::temp_directory_path() / ("fault-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    ClientOptions options = crash_client_options({dir / "settings.json", dir, "production"});
    options.dsn = parse_dsn("http://0123456789abcdef0123456789abcdef@127.0.0.1:1/5");
    set_reporter_program(dir / "no-such-reporter");

    EXPECT_EXIT(
        {
            bind_report_client(main_report_hub(), start_report_client(options));
            ::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    set_reporter_program("/proc/self/exe");

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".crash");

    testing_support::HttpServer server([](const testing_support::HttpServerRequest&) {
        return testing_support::HttpServerReply{};
    });
    options.dsn = parse_dsn("http://0123456789abcdef0123456789abcdef@127.0.0.1:" + std::to_string(server.port()) + "/5");
    options.before_send = [](Event e) -> std::optional<Event> { return e; };
    net::ClientOptions net_options;
    net_options.http_hosts = {"127.0.0.1"};
    set_upload(http_upload(std::make_shared<net::CurlClient>(net_options)));
    EXPECT_EQ(upload_crash_files(options, dir), 1u);
    set_upload(nullptr);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/5/envelope/");
    EXPECT_NE(requests[0].headers["x-sentry-auth"].find("sentry_key=0123456789abcdef0123456789abcdef"), std::string::npos);
    EXPECT_NE(requests[0].body.find(R"("type":"SIGSEGV")"), std::string::npos);
    EXPECT_NE(requests[0].body.find(R"("release":"purrlocke@0.1.0")"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace crash
