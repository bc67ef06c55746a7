// The crash client: a process-wide hub to which one client is bound, the
// client's options, the fault handler that writes a crash file into the
// crash folder, and the monitor that starts the reporter process (a second
// copy of the program) which uploads crash files once the program has ended.
//
// Starting and stopping reporting: init_crash_reporting builds the client on
// the thread "crash-reports"; stop_crash_reporting unbinds and closes it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "crash/filter.h"
#include "crash/paths.h"

namespace crash {

struct MinidumpSettings {
    std::filesystem::path crashes_dir;
    std::string reporter_name;
    std::chrono::seconds stale_timeout{5};
};

struct ClientOptions {
    std::optional<Dsn> dsn;
    std::string release;
    std::string environment;
    std::vector<std::string> in_app_include;
    std::size_t max_breadcrumbs = 100;
    std::function<std::optional<json::Value>(const json::Value&)> before_breadcrumb;
    std::function<std::optional<Event>(Event)> before_send;
    bool default_integrations = true;
    std::vector<std::string> integrations;  // names, in the order they run
    // The "panic" integration's event builder for a fault.
    std::function<Event(std::optional<std::string_view> message, std::string_view file, std::uint32_t line)> fault_event;
    MinidumpSettings minidump;
    std::optional<std::string> http_proxy;
    std::optional<std::string> https_proxy;
    bool accept_invalid_certs = false;
    double sample_rate = 1.0;
    bool debug = false;
    // What settings.json says, read by the reporter before every upload
    // pass; unset counts as Unknown (nothing is sent).
    std::function<SavedConsent()> saved_consent;
};

// What the environment says about proxies and certificates.
struct ClientEnvironment {
    std::optional<std::string> http_proxy, http_proxy_lower, https_proxy, https_proxy_lower, ssl_verify;
    static ClientEnvironment from_process();
};
void apply_client_defaults(ClientOptions& options, const ClientEnvironment& env);

inline constexpr std::chrono::seconds kReporterStaleTimeout{31'536'000};
inline constexpr const char* kReporterName = "Purrlocke Crash Reporter";

ClientOptions crash_client_options(const CrashPaths& paths);

// One envelope to send. `proxy`: the proxy the options name for the
// endpoint's scheme, "" to go straight (an endpoint on this machine), none to
// leave it to the HTTP library's own reading of the environment.
struct UploadRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::string> proxy;
};
// Sends one envelope; injected so tests use a loopback server.
using Upload = std::function<base::Status(const UploadRequest& request)>;
void set_upload(Upload upload);
// The program started as the reporter process: this program by default.
void set_reporter_program(std::filesystem::path program);

class Client;
using ClientPtr = std::shared_ptr<Client>;

// Creates a client: in an ordinary process with an endpoint it prepares the
// crash folder and the module list for the fault handler; the reporter
// process starts once the settings have said yes (follow_crash_consent).
// In the reporter process it serves (waits for the program to end, uploads
// the crash files) and ends the process with 0.
ClientPtr start_report_client(const ClientOptions& options);
// Starts the client's reporter process unless it runs, ran or the client is
// closed or has nowhere to send.
void start_reporter_process(const ClientPtr& client);

struct Hub;
Hub& main_report_hub();
// Binds `client` (or none) to the hub; the fault handler reports through
// the bound client only.
void bind_report_client(Hub& hub, ClientPtr client);
ClientPtr bound_report_client(Hub& hub);
// Stops the client's monitor: the reporter process finishes and ends.
void close_report_client(const ClientPtr& client);

// Options of the client as built (tests).
const ClientOptions& client_options(const Client& client);
bool client_closed(const Client& client);
// The reporter process's id, 0 when none was started (tests).
int client_reporter_pid(const Client& client);

// Turns reporting on; starts the thread "crash-reports" unless a client
// is starting or running.
void init_crash_reporting();
// Turns reporting off: events are dropped at once and a running client is
// unbound, so no new crash file is written; `before_close` runs next (the
// settings saying no are written there), and only then is the client closed,
// which lets its reporter process read the consent and finish.
void stop_crash_reporting(const std::function<void()>& before_close = nullptr);
// The settings that set-up ended with, once: no stops reporting and drops
// the reports waiting in the crash folder; yes starts reporting (when there
// is an endpoint) and lets the reporter process start. Until this call no
// reporter process starts, so nothing leaves before set-up has decided.
void follow_crash_consent(bool consent);

enum class GuardState { NotStarted, Starting, Running };
GuardState crash_guard_state();

// Hooks for tests: how the thread body makes a client and starts threads.
struct CrashHooks {
    std::function<ClientPtr(const ClientOptions&)> start_client;
    std::function<bool(std::function<void()>)> spawn_thread;  // false: no thread could be made
    std::function<void()> closing;  // a client is being closed (its reporter reads consent now)
};
void set_crash_hooks(CrashHooks hooks);
// Back to before set-up said yes or no (tests).
void forget_crash_consent();
void install_crash_client(const CrashPaths& paths);

// The reporter's work: every crash file in `dir` becomes an event that
// passes the options' before-send filter and is uploaded; files are
// deleted once sent or dropped. Returns how many were uploaded.
std::size_t upload_crash_files(const ClientOptions& options, const std::filesystem::path& dir);

// The start-up decision. Returns true when this process is the reporter
// process and has served (the caller ends with 0).
bool decide_crash_reporting(const std::optional<std::filesystem::path>& roaming,
                            const std::optional<std::filesystem::path>& local, std::string_view identifier);

}  // namespace crash
