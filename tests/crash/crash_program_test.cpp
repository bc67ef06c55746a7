// Crash reports of the real program, started by the test: a segmentation
// fault reaches an endpoint on this machine, scrubbed; settings that say no
// keep everything at home; and switching off while a report waits sends
// nothing through the real reporter process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "crash/client.h"
#include "crash/net_upload.h"
#include "json/json.h"
#include "support/desktop.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace crash {
namespace {

namespace fs = std::filesystem;
using testing_support::HttpServer;
using testing_support::HttpServerReply;
using testing_support::HttpServerRequest;
using testing_support::wait_until;

constexpr const char* kIdentifier = "com.brackenwolde.purrlocke";
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr std::chrono::seconds kLimit{90};

// An endpoint that records envelopes and answers with `status`.
struct Endpoint {
    std::atomic<int> status{200};
    HttpServer server{[this](const HttpServerRequest&) {
        HttpServerReply reply;
        reply.status = status.load();
        return reply;
    }};
    std::string dsn() const { return std::string("http://") + kKey + "@127.0.0.1:" + std::to_string(server.port()) + "/7"; }
};

// A fresh home for one run of the program: its folders and environment.
struct Home {
    testing_support::TempDir tmp;
    std::string user = "wrenfeather";
    fs::path home = tmp / user;
    fs::path data = tmp / "data" / kIdentifier;
    fs::path state = tmp / "state" / kIdentifier;
    fs::path crashes = state / "crashes";

    Home() {
        fs::create_directories(home);
        fs::create_directories(tmp / "run");
        fs::permissions(tmp / "run", fs::perms::owner_all, fs::perm_options::replace);
    }

    // The environment the program starts with: this one, with the home,
    // the XDG folders and the given variables replaced.
    std::vector<std::string> environment(const std::map<std::string, std::string>& extra) const {
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string kv(*e);
            const std::size_t eq = kv.find('=');
            if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const char* drop : {"CODEX_HOME", "PURRLOCKE_DEBUG", "PURRLOCKE_CRASH_REPORTER", "PURRLOCKE_CRASH_PIPE",
                                 "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "LD_PRELOAD"})
            vars.erase(drop);
        vars["HOME"] = home.string();
        vars["USER"] = user;
        vars["LOGNAME"] = user;
        vars["XDG_DATA_HOME"] = (tmp / "data").string();
        vars["XDG_STATE_HOME"] = (tmp / "state").string();
        vars["XDG_CONFIG_HOME"] = (tmp / "config").string();
        vars["XDG_CACHE_HOME"] = (tmp / "cache").string();
        vars["XDG_RUNTIME_DIR"] = (tmp / "run").string();
        for (const auto& [k, v] : extra) vars[k] = v;
        std::vector<std::string> out;
        for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
        return out;
    }
};

void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The program, started in the background with its output in a file.
class Program {
public:
    Program(const Home& home, const std::map<std::string, std::string>& extra) {
        std::vector<std::string> env = home.environment(extra);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        output_ = home.tmp / "output.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string path = PURRLOCKE_PROGRAM;
        char* argv[] = {path.data(), nullptr};
        if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        // A reporter left behind is stopped too.
        for (int reporter : reporters_seen_) ::kill(reporter, SIGKILL);
    }
    pid_t pid() const { return pid_; }

    // The program's reporter processes: children named as the reporter.
    std::vector<int> reporters() {
        std::vector<int> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            const std::size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            int ppid = 0;
            rest >> state >> ppid;
            if (ppid != pid_) continue;
            std::ifstream cmd(entry.path() / "cmdline");
            std::string argv0;
            std::getline(cmd, argv0, '\0');
            if (argv0 == kReporterName) found.push_back(std::stoi(name));
        }
        for (int r : found) reporters_seen_.push_back(r);
        return found;
    }

    // Sends the signal and waits for the program's end: the signal that ended it.
    int kill_with(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
    }
    std::string output() const { return testing_support::read_all(output_); }

private:
    pid_t pid_ = 0;
    fs::path output_;
    std::vector<int> reporters_seen_;
};

bool process_gone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

json::Value envelope_event(const std::string& body) {
    const std::size_t last = body.rfind('\n', body.size() - 2);
    auto event = json::read(body.substr(last + 1));
    return event.ok() ? *event : json::Value(nullptr);
}

bool has_crash_files(const fs::path& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().extension() == ".crash" || entry.path().extension() == ".event") return true;
    return false;
}

TEST(RealProgram, ASegmentationFaultReachesTheEndpointScrubbed) {
    Endpoint endpoint;
    Home home;
    // A module in the home folder, loaded into the program as GTK modules
    // from ~/.local are.
    const fs::path module = home.home / ".local" / "lib" / "libpurrprobe.so";
    fs::create_directories(module.parent_path());
    fs::copy_file(PROBE_MODULE, module);

    // First launch: no settings yet, so reports are on by default.
    Program program(home, {{"PURRLOCKE_CRASH_DSN", endpoint.dsn()}, {"LD_PRELOAD", module.string()}});
    ASSERT_GT(program.pid(), 0);
    ASSERT_TRUE(wait_until([&] { return fs::exists(home.data / "settings.json") && !program.reporters().empty(); },
                           kLimit))
        << "no settings saved or no reporter process\n" << program.output();
    const std::vector<int> reporters = program.reporters();
    ASSERT_EQ(reporters.size(), 1u);

    EXPECT_EQ(program.kill_with(SIGSEGV), SIGSEGV);
    ASSERT_TRUE(wait_until([&] { return endpoint.server.request_count() > 0; }, kLimit)) << program.output();
    ASSERT_TRUE(wait_until([&] { return process_gone(reporters[0]); }, kLimit)) << "the reporter ends after sending";

    const auto requests = endpoint.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/7/envelope/");
    const std::string& body = requests[0].body;
    const json::Value event = envelope_event(body);
    ASSERT_TRUE(event.is_object()) << body;
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["exception"]["values"][0]["type"], "SIGSEGV");
    EXPECT_GE(event["exception"]["values"][0]["stacktrace"]["frames"].size(), 1u);
    // Scrubbed: the module in the home folder is listed, without the home
    // folder or the user's name anywhere.
    EXPECT_NE(body.find("~/.local/lib/libpurrprobe.so"), std::string::npos) << body;
    EXPECT_EQ(body.find(home.home.string()), std::string::npos) << body;
    EXPECT_EQ(body.find(home.user), std::string::npos) << body;
    EXPECT_FALSE(has_crash_files(home.crashes)) << "sent files are removed";
}

TEST(RealProgram, SettingsRestoredFromABackupThatSaysNoSendNothing) {
    Endpoint endpoint;
    Home home;
    // settings.json is unreadable; the copy from the last launch says no,
    // and a report from an earlier run still waits.
    write_file(home.data / "settings.json", "{\"crashReports\": tr");
    write_file(home.data / "settings.json.bak", "{\"crashReports\": false}\n");
    write_file(home.crashes / "1700000000-1.crash", "signal 11\naddress 0x0\nframe 0x1\n");

    Program program(home, {{"PURRLOCKE_CRASH_DSN", endpoint.dsn()}});
    ASSERT_GT(program.pid(), 0);
    // Set-up has ended with the backup's no: it is back in place, and the
    // waiting report has been dropped.
    ASSERT_TRUE(wait_until(
        [&] {
            return testing_support::read_all(home.data / "settings.json").find("\"crashReports\": false") !=
                       std::string::npos &&
                   !has_crash_files(home.crashes);
        },
        kLimit))
        << program.output();
    EXPECT_TRUE(program.reporters().empty());

    EXPECT_EQ(program.kill_with(SIGSEGV), SIGSEGV);
    EXPECT_FALSE(has_crash_files(home.crashes)) << "nothing was written for this crash";
    EXPECT_EQ(endpoint.server.request_count(), 0u);
}

// The test process is the program here, with a real client; its reporter
// process is the real program started by the client.
TEST(RealReporter, SwitchingOffWhileAReportWaitsSendsNothing) {
    Endpoint endpoint;
    endpoint.status = 503;  // the first try fails, so the report waits
    Home home;
    for (const auto& kv : home.environment({{"PURRLOCKE_CRASH_DSN", endpoint.dsn()}})) {
        const std::size_t eq = kv.find('=');
        ::setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
    }
    init_crash_paths(home.tmp / "data", kIdentifier, home.tmp / "state");
    set_reporter_program(PURRLOCKE_PROGRAM);
    set_upload(default_upload());
    const fs::path settings = home.data / "settings.json";
    write_file(settings, "{\"crashReports\": true}\n");
    write_file(home.crashes / "1700000000-1.crash", "signal 11\naddress 0x0\nframe 0x1\n");

    init_crash_reporting();
    follow_crash_consent(true);
    ASSERT_TRUE(wait_until([] { return crash_guard_state() == GuardState::Running; }, kLimit));
    ClientPtr client = bound_report_client(main_report_hub());
    ASSERT_TRUE(client);
    ASSERT_TRUE(wait_until([&] { return endpoint.server.request_count() == 1; }, kLimit));
    const int reporter = client_reporter_pid(*client);
    ASSERT_GT(reporter, 0);
    ASSERT_TRUE(fs::exists(home.crashes / "1700000000-1.crash")) << "waiting for a later try";

    // The endpoint works again; the user switches reports off. The program
    // writes its settings while the client is still open.
    endpoint.status = 200;
    stop_crash_reporting([&] {
        // A saver with other files queued before this one takes a while.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        write_file(settings.string() + ".tmp", "{\"crashReports\": false}\n");
        fs::rename(settings.string() + ".tmp", settings);
    });
    ASSERT_TRUE(wait_until([&] { return process_gone(reporter); }, kLimit));
    EXPECT_EQ(endpoint.server.request_count(), 1u) << "only the failed first try";
    EXPECT_FALSE(fs::exists(home.crashes / "1700000000-1.crash")) << "dropped with the no";
    set_upload(nullptr);
}

}  // namespace
}  // namespace crash
