/*
 * Exercises crash reporting from consent to delivery. The guard tests replace thread and client
 * creation with hooks, so the test decides when a started thread gets to run. The upload tests put
 * crash files in a folder and check what is sent, dropped or kept, first with a recording upload
 * function and later with the real one against servers on this machine. Consent, hooks, upload
 * function, reporter program and environment variables are shared by the whole process, so
 * fixtures and scoped objects have to put them back.
 */
#include "crash/client.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <mutex>

#include <csignal>

#include "crash/crash_root.h"
#include "crash/net_upload.h"
#include "net/http.h"
#include "support/desktop.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace crash {
namespace {

namespace fs = std::filesystem;
using testing::crash_root;
using testing::init_test_crash_paths;

// Sets environment variables for a scope and puts the former values back.
class ScopedEnv {
public:
    using Values = std::vector<std::pair<const char*, std::optional<std::string>>>;
    // Lets a test list variables in braces; it hands over to the constructor below, so both ways
    // of building the object save and restore alike.
    ScopedEnv(std::initializer_list<Values::value_type> values) : ScopedEnv(Values(values)) {}
    explicit ScopedEnv(const Values& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            // The former value is copied at once, because the pointer from getenv may stop being
            // valid when the variable is set or removed. An unset variable is stored as nullopt,
            // which keeps it distinct from one set to nothing.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // Going backwards matters when a name is listed twice. If X was a and is set to b and then
        // c, the saved values are a and b; restoring b first and a last ends at a.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Creates missing parent folders and replaces what the file held. Tests use it for crash files as
// well as for settings.
void write_settings(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The event of an uploaded envelope (its last line).
json::Value envelope_event(const std::string& body) {
    // The search starts at the second to last character to step over a closing newline. In
    // "h\n{}\n", 5 characters long, it starts at index 3 and finds the newline at 1, so the event
    // text begins at 2.
    const std::size_t last = body.rfind('\n', body.size() - 2);
    auto event = json::read(body.substr(last + 1));
    return event.ok() ? *event : json::Value(nullptr);
}

// Threads the guard starts are held here and run when the test says so.
struct HeldThreads {
    std::vector<std::function<void()>> bodies;
    int clients_made = 0;
    // Clients appear in the order their thread bodies are run, which need not be the order in
    // which the threads were asked for.
    std::vector<ClientPtr> clients;

    // The hooks hold a pointer to this object, so they must be taken out again before it goes
    // away; GuardTest does so in TearDown.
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
                             // Returning true tells the guard that its thread has started,
                             // although the body is merely stored until run is called.
                             return true;
                         }});
    }
    // Runs the body on the test's own thread, so its effects are complete on return. An index for
    // a thread that was not started throws instead of passing quietly.
    void run(std::size_t i) { bodies.at(i)(); }
};

// Puts the process-wide guard back to a known start on both sides of a test, so that a test which
// stops half way cannot hand its client or consent to the next one.
struct GuardTest : ::testing::Test {
    HeldThreads held;
    void SetUp() override {
        init_test_crash_paths();
        stop_crash_reporting();
        forget_crash_consent();
        held.install();
    }
    void TearDown() override {
        stop_crash_reporting();
        // Empty hooks take out those that point into this fixture, which is about to be destroyed.
        set_crash_hooks({});
        forget_crash_consent();
        // Undoes the change made by ReporterGuardTest, which has no TearDown of its own and relies
        // on this one.
        set_reporter_program("/proc/self/exe");
    }
};

TEST_F(GuardTest, OneThreadWhileStartingOrRunning) {
    init_crash_reporting();
    EXPECT_EQ(crash_guard_state(), GuardState::Starting);
    // Consent is already on while the thread is still held: it follows the request, not the
    // client.
    EXPECT_TRUE(CRASH_CONSENT.load());
    init_crash_reporting();
    // The second call found the guard in Starting and asked for no further thread; the count after
    // the third call shows the same for Running.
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
    // Unbinding and closing are separate steps, so both are checked; a client could be off the hub
    // and still open.
    EXPECT_TRUE(client_closed(*held.clients.at(0)));
}

TEST_F(GuardTest, AClientFinishedAfterStopIsClosedUnbound) {
    init_crash_reporting();
    stop_crash_reporting();
    // The body runs after consent was withdrawn. It still makes a client, but must then see that
    // nobody wants it and close it instead of binding it.
    held.run(0);
    EXPECT_EQ(crash_guard_state(), GuardState::NotStarted);
    EXPECT_EQ(bound_report_client(main_report_hub()), nullptr);
    EXPECT_TRUE(client_closed(*held.clients.at(0)));
}

TEST_F(GuardTest, StopAndStartBeforeTheFirstClientIsReadyBindsExactlyOne) {
    init_crash_reporting();
    stop_crash_reporting();
    init_crash_reporting();
    // The stop put the guard back to NotStarted, so the second start asks for a thread of its own
    // while the first is still held. Both bodies now compete to bind.
    ASSERT_EQ(held.bodies.size(), 2u);
    held.run(0);  // the first to finish wins
    held.run(1);
    EXPECT_EQ(crash_guard_state(), GuardState::Running);
    EXPECT_EQ(bound_report_client(main_report_hub()), held.clients.at(0));
    EXPECT_FALSE(client_closed(*held.clients.at(0)));
    // The loser has to be closed by its own thread body, since nothing else refers to it through
    // the hub.
    EXPECT_TRUE(client_closed(*held.clients.at(1)));
}

TEST_F(GuardTest, AThreadThatCannotStartLeavesNotStarted) {
    // The thread hook reports failure and drops the body, so no client is made and the client hook
    // can stay null.
    set_crash_hooks({nullptr, [](std::function<void()>) { return false; }});
    init_crash_reporting();
    EXPECT_EQ(crash_guard_state(), GuardState::NotStarted);
    // A failed start does not take back the user's consent; only the guard's state returns to
    // NotStarted.
    EXPECT_TRUE(CRASH_CONSENT.load());
}

// Clients with an endpoint whose reporter process is a program that ends at
// once: whether one was started shows in its process id.
struct ReporterGuardTest : GuardTest {
    // As a member, this is set before SetUp runs and restored after TearDown has finished, so the
    // endpoint is there for the whole life of the client.
    ScopedEnv dsn{{kDsnVariable, "http://0123456789abcdef0123456789abcdef@127.0.0.1:9/1"}};
    void SetUp() override {
        // The base version must run first: it installs hooks that remove the endpoint, and the
        // ones set below replace them with hooks that pass the options on unchanged.
        GuardTest::SetUp();
        set_reporter_program("/bin/true");
        set_crash_hooks({[this](const ClientOptions& options) {
                             held.clients.push_back(start_report_client(options));
                             return held.clients.back();
                         },
                         [this](std::function<void()> body) {
                             held.bodies.push_back(std::move(body));
                             return true;
                         }});
    }
};

TEST_F(ReporterGuardTest, NoReporterProcessBeforeSetUpHasSaidYes) {
    // Started from the file read before set-up: the fault handler is armed,
    // but nothing that could send runs yet.
    init_crash_reporting();
    held.run(0);
    ASSERT_EQ(crash_guard_state(), GuardState::Running);
    // A process id of 0 stands for no reporter having been started.
    EXPECT_EQ(client_reporter_pid(*held.clients.at(0)), 0);
    // The yes reaches a client that is already running and starts its reporter there, without
    // making a new client.
    follow_crash_consent(true);
    EXPECT_GT(client_reporter_pid(*held.clients.at(0)), 0);
    EXPECT_EQ(held.bodies.size(), 1u) << "no second client";
}

TEST_F(ReporterGuardTest, AClientReadyAfterTheYesStartsItsReporter) {
    // The same two steps in the other order: the yes comes before any client exists, so it has to
    // be remembered until the held body makes one.
    follow_crash_consent(true);
    ASSERT_EQ(held.bodies.size(), 1u);
    EXPECT_EQ(crash_guard_state(), GuardState::Starting);
    held.run(0);
    EXPECT_GT(client_reporter_pid(*held.clients.at(0)), 0);
}

TEST_F(ReporterGuardTest, SetUpSayingNoStopsAndDropsTheWaitingReports) {
    init_crash_reporting();
    held.run(0);
    const fs::path crashes = crash_paths()->crashes_dir;
    // Files ending in .crash and .event count as waiting reports and are deleted on a no; the .txt
    // file shows that the rest of the folder is left alone.
    write_settings(crashes / "1-1.crash", "signal 11\n");
    write_settings(crashes / "2.event", "{}");
    write_settings(crashes / "keep.txt", "not a report");
    follow_crash_consent(false);
    EXPECT_FALSE(CRASH_CONSENT.load());
    EXPECT_EQ(crash_guard_state(), GuardState::NotStarted);
    EXPECT_EQ(bound_report_client(main_report_hub()), nullptr);
    EXPECT_TRUE(client_closed(*held.clients.at(0)));
    EXPECT_EQ(client_reporter_pid(*held.clients.at(0)), 0) << "never started";
    EXPECT_FALSE(fs::exists(crashes / "1-1.crash"));
    EXPECT_FALSE(fs::exists(crashes / "2.event"));
    EXPECT_TRUE(fs::exists(crashes / "keep.txt"));
    // Switching on later starts a reporter at once: set-up has had its say.
    init_crash_reporting();
    // Index 1 is the thread asked for by the second start; body 0 and client 0 belong to the
    // stopped run and stay in the lists.
    held.run(1);
    EXPECT_GT(client_reporter_pid(*held.clients.at(1)), 0);
}

TEST_F(GuardTest, StoppingUnbindsThenRunsTheSaveThenCloses) {
    std::vector<std::string> order;
    set_crash_hooks({[this](const ClientOptions& options) {
                         held.clients.push_back(start_report_client(options));
                         return held.clients.back();
                     },
                     [this](std::function<void()> body) {
                         held.bodies.push_back(std::move(body));
                         return true;
                     },
                     [&order] { order.push_back("close"); }});
    init_crash_reporting();
    held.run(0);
    // The callback runs between the two halves of stopping. By then consent is off and the client
    // is unbound, but closing has not begun, hence the expected order of save, then close.
    stop_crash_reporting([&order] {
        // No crash file can be written any more while the settings are saved.
        order.push_back(bound_report_client(main_report_hub()) ? "save while bound" : "save");
        EXPECT_FALSE(CRASH_CONSENT.load());
    });
    EXPECT_EQ(order, (std::vector<std::string>{"save", "close"}));
}

TEST(ClientOptionsTest, TheProgramsValues) {
    // The fields are the settings file, the folder for crash files and the environment's name; the
    // last two come back in the options checked below.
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
        // Fresh options for each case, so that a proxy filled in by one cannot satisfy the next.
        ClientOptions o;
        apply_client_defaults(o, c.env);
        EXPECT_EQ(o.http_proxy, c.http);
        EXPECT_EQ(o.https_proxy, c.https);
        EXPECT_EQ(o.accept_invalid_certs, c.invalid_certs);
    }
}

struct UploadTest : ::testing::Test {
    // The process id keeps test programs that run at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("crashes-" + std::to_string(::getpid()));
    std::vector<std::string> bodies;
    std::vector<std::string> urls;
    // Set to false to make the upload function fail as it would without a network.
    bool online = true;
    ClientOptions options;

    // Three answers are possible: an address to use, an empty text for a direct connection, or
    // nullopt for no decision by the client.
    std::vector<std::optional<std::string>> proxies;

    void SetUp() override {
        fs::create_directories(dir);
        write_settings(dir / "settings.json", R"({"crashReports": true})");
        // The crash folder here is the same folder that holds the settings file, so an upload run
        // must pick out the crash files and leave the settings alone.
        options = crash_client_options({dir / "settings.json", dir, "production"});
        options.dsn = parse_dsn("https://0123456789abcdef0123456789abcdef@reports.example.org/42");
        options.before_send = [](Event e) -> std::optional<Event> {
            // The main filter without its consent flag.
            e.server_name.reset();
            return e;
        };
        // Stands in for the network. A request is recorded after the online check, so a failed try
        // leaves the lists as they were and their sizes count successful sends.
        set_upload([this](const UploadRequest& request) -> base::Status {
            if (!online) return base::fail("offline");
            urls.push_back(request.url);
            bodies.push_back(request.body);
            proxies.push_back(request.proxy);
            return {};
        });
    }
    void TearDown() override {
        set_upload(nullptr);
        fs::remove_all(dir);
    }
};

TEST_F(UploadTest, CrashFilesAreUploadedAsEnvelopesAndRemoved) {
    // A crash file is plain text with one fact per line: the signal, the address, the frames, and
    // the loaded modules with their base address and path.
    std::ofstream(dir / "1700000000-42.crash") << "signal 11\naddress 0x10\nframe 0x3\nframe 0x2\nframe 0x1\n"
                                                   "module 0x400000 /usr/bin/purrlocke\n";
    online = false;
    EXPECT_EQ(upload_crash_files(options, dir), 0u);
    EXPECT_TRUE(fs::exists(dir / "1700000000-42.crash")) << "kept for a later try";
    online = true;
    EXPECT_EQ(upload_crash_files(options, dir), 1u);
    EXPECT_FALSE(fs::exists(dir / "1700000000-42.crash"));
    ASSERT_EQ(urls.size(), 1u);
    // The number at the end of the endpoint, 42, becomes part of the path, while the key before
    // the @ does not appear in the address.
    EXPECT_EQ(urls[0], "https://reports.example.org/api/42/envelope/");
    const std::string& body = bodies[0];
    const std::size_t last = body.rfind('\n', body.size() - 2);
    auto event = json::read(body.substr(last + 1));
    ASSERT_TRUE(event.ok()) << body;
    EXPECT_EQ((*event)["level"], "fatal");
    EXPECT_EQ((*event)["release"], "purrlocke@0.1.0");
    EXPECT_EQ((*event)["environment"], "production");
    EXPECT_EQ((*event)["exception"]["values"][0]["type"], "SIGSEGV");
    // The frames are turned round: the file lists 0x3, 0x2, 0x1 and the event starts with 0x1.
    EXPECT_EQ((*event)["exception"]["values"][0]["stacktrace"]["frames"][0]["instruction_addr"], "0x1");
    EXPECT_EQ((*event)["debug_meta"]["images"][0]["code_file"], "/usr/bin/purrlocke");
}

TEST_F(UploadTest, DroppedEventsAreRemovedUnsent) {
    options.before_send = [](Event) -> std::optional<Event> { return std::nullopt; };
    std::ofstream(dir / "1-1.crash") << "signal 6\n";
    std::ofstream(dir / "junk.crash") << "not a crash file";
    // The result counts reports sent, so 0 here does not mean that nothing happened: the filtered
    // report and the unreadable file are both deleted. A failed upload also gives 0 but keeps its
    // file.
    EXPECT_EQ(upload_crash_files(options, dir), 0u);
    EXPECT_FALSE(fs::exists(dir / "1-1.crash"));
    EXPECT_FALSE(fs::exists(dir / "junk.crash"));
    EXPECT_TRUE(bodies.empty());
}

TEST_F(UploadTest, NothingLeavesWithoutASavedYes) {
    struct Case {
        std::optional<std::string> settings;  // none: no file
        std::size_t sent;
        bool file_left;
    };
    // There are three outcomes. A clear no deletes the report, a yes sends it, and a missing or
    // unusable answer keeps it for later. The text "yes" is not a boolean and counts as unusable,
    // while a readable file without the key takes the default, which is on.
    const Case cases[] = {
        {std::nullopt, 0, true},                      // first launch, not saved yet: wait
        {"{\"crashReports\": tru", 0, true},           // unreadable: wait for a file that says
        {R"({"crashReports": "yes"})", 0, true},
        {R"({"crashReports": false})", 0, false},     // no: dropped unsent
        {R"({"crashReports": true})", 1, false},
        {R"({"theme": "dark"})", 1, false},           // the setting's default
    };
    for (const Case& c : cases) {
        // SetUp has saved a yes, so the old file must go first or the case without a file would
        // send. Removing a file that is not there is no error.
        fs::remove(dir / "settings.json");
        if (c.settings) write_settings(dir / "settings.json", *c.settings);
        // Written again for each case, because some cases delete the report and others leave it.
        write_settings(dir / "1-1.crash", "signal 11\n");
        bodies.clear();
        EXPECT_EQ(upload_crash_files(options, dir), c.sent) << c.settings.value_or("no file");
        EXPECT_EQ(bodies.size(), c.sent);
        EXPECT_EQ(fs::exists(dir / "1-1.crash"), c.file_left) << c.settings.value_or("no file");
    }
}

TEST_F(UploadTest, ReporterWithoutConsentDropsWithConsentSends) {
    // The reporter process, with the program's own options and filter, reads
    // consent from the settings file the crash paths name.
    ScopedEnv reporter{{kReporterMarker, "1"}};
    init_test_crash_paths();
    const CrashPaths& paths = *crash_paths();
    // Replaces the fixture's options, whose filter lets events through without asking for consent.
    options = crash_client_options(paths);
    options.dsn = parse_dsn("https://0123456789abcdef0123456789abcdef@reports.example.org/42");
    fs::create_directories(paths.crashes_dir);

    write_settings(paths.settings_path, R"({"crashReports": false})");
    write_settings(paths.crashes_dir / "1-1.crash", "signal 11\n");
    EXPECT_EQ(upload_crash_files(options, paths.crashes_dir), 0u);
    EXPECT_TRUE(bodies.empty());
    EXPECT_FALSE(fs::exists(paths.crashes_dir / "1-1.crash")) << "dropped, never to be sent";

    // The filter itself drops too, also for a settings file that says nothing readable.
    Event fatal = build_fault_event(std::string_view("boom"), "x.cpp", 1, {1});
    // The same event is filtered three times and only the settings file changes in between, so the
    // filter must read that file on each call. False and unreadable both drop the event; true lets
    // it pass.
    EXPECT_FALSE(crash_before_send(fatal));
    write_settings(paths.settings_path, "{");
    EXPECT_FALSE(crash_before_send(fatal));

    write_settings(paths.settings_path, R"({"crashReports": true})");
    EXPECT_TRUE(crash_before_send(fatal));
    write_settings(paths.crashes_dir / "1-2.crash", "signal 11\n");
    EXPECT_EQ(upload_crash_files(options, paths.crashes_dir), 1u);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(envelope_event(bodies[0])["exception"]["values"][0]["type"], "SIGSEGV");
}

TEST_F(UploadTest, ProxiesFollowTheEndpointsScheme) {
    write_settings(dir / "1-1.crash", "signal 11\n");
    // Both proxies are set to different addresses, so the recorded one shows which was chosen for
    // an https endpoint.
    options.https_proxy = "http://secure-proxy:3128";
    options.http_proxy = "http://plain-proxy:3128";
    ASSERT_EQ(upload_crash_files(options, dir), 1u);
    EXPECT_EQ(proxies.back(), "http://secure-proxy:3128");
    // An endpoint on this machine is reached straight.
    options.dsn = parse_dsn("http://0123456789abcdef0123456789abcdef@127.0.0.1:8000/42");
    write_settings(dir / "1-2.crash", "signal 11\n");
    // ASSERT matters here: if nothing were sent, the last recorded proxy would still be the one
    // from the upload before.
    ASSERT_EQ(upload_crash_files(options, dir), 1u);
    EXPECT_EQ(proxies.back(), "");
    // Without proxy settings the HTTP library reads the environment itself.
    options.dsn = parse_dsn("https://0123456789abcdef0123456789abcdef@reports.example.org/42");
    options.https_proxy.reset();
    // The earlier reports were deleted once sent, so each step needs a new crash file.
    write_settings(dir / "1-3.crash", "signal 11\n");
    ASSERT_EQ(upload_crash_files(options, dir), 1u);
    EXPECT_EQ(proxies.back(), std::nullopt);
}

}  // namespace
}  // namespace crash

namespace crash {
namespace {

// A process that crashes with a bound client; its crash file goes to
// servers on this machine through the program's own uploader.
struct FaultToUpload : ::testing::Test {
    testing_support::TempDir dir;
    ClientOptions options;
    void SetUp() override {
        write_settings(dir / "settings.json", R"({"crashReports": true})");
        options = crash_client_options({dir / "settings.json", dir / "crashes", "production"});
        // This endpoint is needed just to make the child's client; the tests put in their own
        // server's address before uploading.
        options.dsn = parse_dsn("http://0123456789abcdef0123456789abcdef@127.0.0.1:1/5");
        set_upload(default_upload());
    }
    void TearDown() override { set_upload(nullptr); }

    // Forks a child that binds a client, runs `before` and dies of SIGSEGV;
    // gives the crash files it left.
    std::vector<fs::path> crash_in_child(const std::function<void()>& before = [] {}) {
        // The binding and the signal happen in a forked child, so the test process keeps its own
        // handlers and hub. The crash file on disk is what comes back. The child must also really
        // die of SIGSEGV: a handler that wrote the file and then exited normally would fail this
        // check.
        EXPECT_EXIT(
            {
                before();
                bind_report_client(main_report_hub(), start_report_client(options));
                ::raise(SIGSEGV);
            },
            ::testing::KilledBySignal(SIGSEGV), "");
        std::vector<fs::path> files;
        // SetUp does not create this folder, so it exists only if the child made it; otherwise the
        // iterator throws. The order of the entries is unspecified.
        for (const auto& entry : fs::directory_iterator(dir / "crashes")) files.push_back(entry.path());
        return files;
    }
};

TEST_F(FaultToUpload, CrashFileWrittenThenUploadedToLoopback) {
    std::vector<fs::path> files = crash_in_child();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".crash");

    testing_support::HttpServer server([](const testing_support::HttpServerRequest&) {
        return testing_support::HttpServerReply{};
    });
    // The server's port is known only once it is running, so the endpoint is built here and not in
    // SetUp.
    options.dsn = parse_dsn("http://0123456789abcdef0123456789abcdef@127.0.0.1:" + std::to_string(server.port()) + "/5");
    options.before_send = [](Event e) -> std::optional<Event> { return e; };
    // Plain http, allowed to this machine only; a proxy in the environment
    // is not asked for it.
    ScopedEnv proxy{{"http_proxy", "http://127.0.0.1:9"}, {"HTTP_PROXY", std::nullopt}};
    // Both the environment and the options name a proxy other than the test server. If the
    // uploader used it for this address, the report would not reach the server.
    options.http_proxy = "http://127.0.0.1:9";
    EXPECT_EQ(upload_crash_files(options, dir / "crashes"), 1u);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/5/envelope/");
    EXPECT_NE(requests[0].headers["x-sentry-auth"].find("sentry_key=0123456789abcdef0123456789abcdef"), std::string::npos);
    const json::Value event = envelope_event(requests[0].body);
    EXPECT_EQ(event["exception"]["values"][0]["type"], "SIGSEGV");
    EXPECT_FALSE(event["exception"]["values"][0]["stacktrace"]["frames"].empty());
    EXPECT_EQ(event["release"], "purrlocke@0.1.0");
    // The report was deleted after it had been delivered, and nothing else was left behind.
    EXPECT_TRUE(fs::is_empty(dir / "crashes"));
}

TEST_F(FaultToUpload, ModulesUnderTheHomeFolderNameNeitherItNorTheUser) {
    // A home folder that is not under /home, holding a module the crashing
    // process has loaded, as GTK modules in ~/.local are.
    const std::string user = "wrenfeather";
    const fs::path home = dir / user;
    // The user's name appears twice in this path: once as the home folder and once below it.
    // Shortening the home folder to ~ would remove the first and leave the second, so the name has
    // to be replaced by itself as well.
    const fs::path module = home / ".local" / "lib" / user / "libpurrprobe.so";
    fs::create_directories(module.parent_path());
    fs::copy_file(PROBE_MODULE, module);
    // Set before the fork, so the child inherits the values, and kept until the end of the test,
    // so they also hold during the upload.
    ScopedEnv who{{"HOME", home.string()}, {"USER", user}, {"LOGNAME", user}};

    std::vector<fs::path> files = crash_in_child([&] {
        // If the module cannot be loaded, the child dies of SIGABRT, and the check for SIGSEGV
        // reports it instead of the test going on without the module.
        if (::dlopen(module.c_str(), RTLD_NOW) == nullptr) std::abort();
    });
    ASSERT_EQ(files.size(), 1u);
    // The file on disk still holds the full path. This shows that the names are removed on the way
    // to the upload, and that the checks on the body below are not passing for want of a module
    // line.
    ASSERT_NE(testing_support::read_all(files[0]).find(module.string()), std::string::npos)
        << "the crash file lists the module";

    testing_support::HttpServer server([](const testing_support::HttpServerRequest&) {
        return testing_support::HttpServerReply{};
    });
    options.dsn = parse_dsn("http://0123456789abcdef0123456789abcdef@127.0.0.1:" + std::to_string(server.port()) + "/5");
    CRASH_CONSENT = true;  // the program's own filter, as the main process runs it
    EXPECT_EQ(upload_crash_files(options, dir / "crashes"), 1u);
    // Reset straight after the upload, because a failing ASSERT below would leave the test early
    // with consent still on for later tests.
    CRASH_CONSENT = false;
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& body = requests[0].body;
    EXPECT_EQ(body.find(home.string()), std::string::npos) << body;
    EXPECT_EQ(body.find(user), std::string::npos) << body;
    EXPECT_NE(body.find("~/.local/lib/<user>/libpurrprobe.so"), std::string::npos) << body;
}

// Uploads through a proxy on this machine, named the way libcurl and the
// client's options read the environment. The proxy refuses every tunnel,
// so nothing is delivered: the test looks at what reached the proxy.
TEST(UploadProxy, TheEnvironmentsProxyCarriesTheReport) {
    testing_support::HttpServer proxy([](const testing_support::HttpServerRequest&) {
        testing_support::HttpServerReply reply;
        // A refusal makes the upload fail, so the report stays on disk in the proxied cases just
        // as it does in the direct ones.
        reply.status = 403;
        return reply;
    });
    const std::string proxy_url = proxy.url("");
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::optional<std::string>>> env;
        bool through_proxy;
    };
    // The "http_proxy only" case relies on the client's options: libcurl does not use that
    // variable for https by itself, but the options let the http proxy serve both schemes. A host
    // named in no_proxy is reached directly even though https_proxy is set.
    const Case cases[] = {
        {"https_proxy", {{"https_proxy", proxy_url}}, true},
        {"HTTPS_PROXY", {{"HTTPS_PROXY", proxy_url}}, true},
        {"http_proxy only", {{"http_proxy", proxy_url}}, true},
        {"no_proxy names the host", {{"https_proxy", proxy_url}, {"no_proxy", "127.0.0.2"}}, false},
        {"no proxy", {}, false},
    };
    set_upload(default_upload());
    testing_support::TempDir dir;
    write_settings(dir / "settings.json", R"({"crashReports": true})");
    for (const Case& c : cases) {
        // Proxy variables from the machine running the tests are removed first and the case's own
        // are set afterwards. The two objects are destroyed in reverse order, so the machine's
        // values are the last to be restored.
        ScopedEnv clear{{"http_proxy", std::nullopt}, {"HTTP_PROXY", std::nullopt}, {"https_proxy", std::nullopt},
                        {"HTTPS_PROXY", std::nullopt}, {"no_proxy", std::nullopt}, {"NO_PROXY", std::nullopt},
                        {"all_proxy", std::nullopt}, {"ALL_PROXY", std::nullopt}};
        ScopedEnv set(c.env);
        // One proxy serves the whole loop, so a case is judged by how much the count grows.
        const std::size_t before = proxy.request_count();
        ClientOptions options = crash_client_options({dir / "settings.json", dir / "crashes", "production"});
        // Another loopback address: a real endpoint name, refused at once
        // when it is reached straight.
        options.dsn = parse_dsn("https://0123456789abcdef0123456789abcdef@127.0.0.2:9/5");
        options.before_send = [](Event e) -> std::optional<Event> { return e; };
        write_settings(dir / "crashes" / "1-1.crash", "signal 11\n");
        EXPECT_EQ(upload_crash_files(options, dir / "crashes"), 0u) << c.name;
        const auto requests = proxy.requests();
        if (c.through_proxy) {
            ASSERT_EQ(requests.size(), before + 1) << c.name;
            // For an https endpoint the client asks the proxy for a tunnel. The proxy sees the
            // host and port alone, not the path of the envelope.
            EXPECT_EQ(requests.back().method, "CONNECT") << c.name;
            EXPECT_EQ(requests.back().target, "127.0.0.2:9") << c.name;
        } else {
            EXPECT_EQ(requests.size(), before) << c.name;
        }
        EXPECT_TRUE(fs::exists(dir / "crashes" / "1-1.crash")) << "kept for a later try";
    }
    set_upload(nullptr);
}

TEST(UploadRule, PlainHttpOnlyToThisMachine) {
    const Upload upload = default_upload();
    UploadRequest request;
    request.url = "http://reports.example.org/api/5/envelope/";
    request.body = "x";
    request.proxy = "";
    auto sent = upload(request);
    // Stops here on an unexpected success, since error() is meaningful only for a failure.
    ASSERT_FALSE(sent.ok());
    // The wording matters: a failed name lookup or connection would be an error too, and the text
    // shows that the address was turned down for its scheme.
    EXPECT_NE(sent.error().message.find("only https"), std::string::npos) << sent.error().message;
}

}  // namespace
}  // namespace crash
