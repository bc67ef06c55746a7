/*
 * Records a fatal signal or an uncaught exception as a file in the crash folder and lets a second
 * process, running the same program, upload it. The handlers write through the FaultSink of the
 * client bound to the hub, while the reporter waits on a pipe that closes when the program ends.
 * Starting and stopping go through one guard state, because the client is built on its own thread
 * and may be stopped before it is ready. Saved consent is read again before each upload pass.
 */
#include "crash/client.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "base/log.h"
#include "base/time.h"
#include "crash/signal_marker.h"

extern char** environ;

namespace crash {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLog = "purrlocke_lib::crash";
constexpr const char* kPipeVariable = "PURRLOCKE_CRASH_PIPE";
// The descriptor number the pipe's read end gets in the reporter, the first after standard input,
// output and error. It is passed on as text in kPipeVariable.
constexpr int kReporterPipeFd = 3;
// In bytes, 1048576. A larger file is removed without being read.
constexpr std::uintmax_t kMaxCrashFile = 1 << 20;
constexpr std::size_t kMaxCrashFiles = 32;
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Guards upload_fn and reporter_program_path. It is held only to set or copy them, not during an
// upload.
std::mutex upload_mutex;
Upload upload_fn;
fs::path reporter_program_path = "/proc/self/exe";

// Each of the 32 digits takes the low four bits of a fresh draw, so a draw ending in binary 1010
// gives 'a'. The generator is per thread and needs no lock.
std::string random_event_id() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char* hex = "0123456789abcdef";
    std::string id(32, '0');
    for (char& c : id) c = hex[rng() & 15];
    return id;
}

// Tells unset from empty: a variable set to nothing comes back as an empty string and still counts
// as set.
std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

// --- the fault handler -------------------------------------------------------

// Everything the signal handler needs, prepared while the client is bound:
// no allocation happens once a fault arrives.
struct FaultSink {
    // Opened ahead of time so that the handlers can create files relative to it. A value of -1
    // means the folder could not be opened, and the sink is then not made active.
    int dir_fd = -1;
    std::string modules;  // "module <hex base> <path>\n" lines
};

// Points into the bound Client, which owns the sink. Null switches file writing off while the
// handlers stay installed.
std::atomic<FaultSink*> active_sink{nullptr};
// Set by the first fault and not cleared again. Both handlers test it, so an uncaught exception
// leaves its `.event` file and the SIGABRT that follows adds no `.crash` file.
std::atomic<bool> fault_reported{false};
std::once_flag handlers_once;

// Uses write(), which may be called from a signal handler, unlike the stdio functions. A failed
// write is ignored, since a dying process can do nothing better.
void put(int fd, const char* text) { (void)!::write(fd, text, std::strlen(text)); }

// Digits come out lowest first and are then copied in reverse: 0x2a yields 'a', '2' and is written
// as "0x2a". Sixteen digits cover 64 bits, so at most 18 bytes of buf are used.
void put_hex(int fd, std::uint64_t value) {
    char buf[19] = "0x";
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0 && n < 16);
    int at = 2;
    while (n > 0) buf[at++] = digits[--n];
    (void)!::write(fd, buf, std::size_t(at));
}

// Twenty digits are enough for the largest 64-bit value. The do-while form makes zero print as "0"
// and not as nothing.
void put_dec(int fd, std::uint64_t value) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char buf[20];
    int at = 0;
    while (n > 0) buf[at++] = digits[--n];
    (void)!::write(fd, buf, std::size_t(at));
}

// Writes "<unix secs>-<pid>.crash" with the signal, its address, the stack's
// instruction addresses (innermost first) and the loaded modules.
void write_crash_file(FaultSink* sink, int signal, const void* address) {
    // Built by hand because string formatting may allocate. Second 5000 and process 42 give
    // "5000-42.crash"; the longest case is 20 + 1 + 20 + 6 characters and the closing zero, 48
    // bytes in all.
    char name[64];
    int at = 0;
    auto append_dec = [&](std::uint64_t v) {
        char digits[20];
        int n = 0;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0 && at < 50) name[at++] = digits[--n];
    };
    append_dec(std::uint64_t(::time(nullptr)));
    name[at++] = '-';
    append_dec(std::uint64_t(::getpid()));
    const char* ext = ".crash";
    for (const char* p = ext; *p; ++p) name[at++] = *p;
    name[at] = '\0';
    // O_EXCL refuses to overwrite an existing report, and mode 0600 keeps the file to its owner.
    int fd = ::openat(sink->dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // The signal goes first because event_from_crash_file needs it; a file cut short after this
    // line can still become an event.
    put(fd, "signal ");
    put_dec(fd, std::uint64_t(signal));
    put(fd, "\naddress ");
    put_hex(fd, reinterpret_cast<std::uintptr_t>(address));
    put(fd, "\n");
    void* frames[128];
    const int n = ::backtrace(frames, 128);
    for (int i = 0; i < n; ++i) {
        put(fd, "frame ");
        put_hex(fd, reinterpret_cast<std::uintptr_t>(frames[i]));
        put(fd, "\n");
    }
    (void)!::write(fd, sink->modules.data(), sink->modules.size());
    ::close(fd);
}

// Runs on the faulting thread. Afterwards the default action is restored and the signal raised
// again, so the process still ends by the original signal and its parent sees the true cause.
void on_fault_signal(int signal, siginfo_t* info, void*) {
    note_fatal_signal(signal);
    FaultSink* sink = active_sink.load();
    if (sink != nullptr && !fault_reported.exchange(true)) write_crash_file(sink, signal, info ? info->si_addr : nullptr);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

std::terminate_handler previous_terminate = nullptr;

// Unlike the signal handler this runs in ordinary context, so it may allocate and build a whole
// event as JSON. It ends in abort(), whatever was written before.
void on_terminate() {
    FaultSink* sink = active_sink.load();
    if (sink != nullptr && !fault_reported.exchange(true)) {
        std::optional<std::string> message;
        // Rethrowing is the way to reach what() from here. A thrown value not derived from
        // std::exception, or a terminate with no exception in flight, leaves the message unset.
        if (auto current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                message = e.what();
            } catch (...) {
            }
        }
        // The hub's client builds and filters the event; it is written for
        // the reporter process to upload.
        if (ClientPtr client = bound_report_client(main_report_hub())) {
            const ClientOptions& options = client_options(*client);
            Event event = options.fault_event ? options.fault_event(message, "<unknown>", 0)
                                              : build_fault_event(message, "<unknown>", 0);
            event.event_id = random_event_id();
            event.timestamp = base::unix_time_now_secs();
            event.release = options.release;
            event.environment = options.environment;
            // An empty result from before_send means the event is dropped, and no file is written.
            std::optional<Event> kept = options.before_send ? options.before_send(std::move(event)) : std::move(event);
            if (kept) {
                const std::string text = json::write_compact(event_json(*kept));
                int fd = ::openat(sink->dir_fd, (kept->event_id + ".event").c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    (void)!::write(fd, text.data(), text.size());
                    ::close(fd);
                }
            }
        }
    }
    // The handler that was in place before still gets its turn; the abort covers the case where it
    // is missing or returns.
    if (previous_terminate) previous_terminate();
    std::abort();
}

// Runs once per process, however often clients are bound. A second pass would save on_terminate as
// its own predecessor, and it would then call itself without end.
void install_fault_handlers() {
    std::call_once(handlers_once, [] {
        // backtrace() loads its unwinder on first use: do it now, not in a handler.
        void* warm[4];
        (void)::backtrace(warm, 4);
        static char alt_stack[64 * 1024];
        stack_t ss{};
        ss.ss_sp = alt_stack;
        ss.ss_size = sizeof alt_stack;
        ::sigaltstack(&ss, nullptr);
        struct sigaction sa {};
        sa.sa_sigaction = on_fault_signal;
        // SA_RESETHAND puts the default action back as the handler is entered, so the same signal
        // raised again inside it ends the process and does not recurse.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        for (int s : kFaultSignals) ::sigaction(s, &sa, nullptr);
        previous_terminate = std::set_terminate(on_terminate);
    });
}

// The loaded modules, the program itself named by its file. The names are
// file paths as the loader has them; the reporter scrubs them like every
// other text of a report.
std::string module_list() {
    struct Walk {
        std::string out;
        std::string program;
    } walk;
    std::error_code ec;
    walk.program = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec || walk.program.empty()) walk.program = "<program>";
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* w = static_cast<Walk*>(data);
            char base[24];
            std::snprintf(base, sizeof base, "0x%llx", static_cast<unsigned long long>(info->dlpi_addr));
            w->out += "module ";
            w->out += base;
            w->out += ' ';
            // The loader reports the main program with an empty name, so the path read from
            // /proc/self/exe stands in for it.
            w->out += (info->dlpi_name && *info->dlpi_name) ? info->dlpi_name : w->program;
            w->out += '\n';
            return 0;
        },
        &walk);
    return walk.out;
}

// --- crash files to events ---------------------------------------------------------

const char* signal_name(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Reads back the lines write_crash_file wrote. Unknown lines are skipped, and the event gets no
// id, release or environment here; upload_crash_files fills those in.
std::optional<Event> event_from_crash_file(const std::string& text, std::uint64_t written_at) {
    std::istringstream in(text);
    std::string line;
    int signal = 0;
    std::string address;
    std::vector<std::uint64_t> frames;
    json::Value images = json::Value::array();
    while (std::getline(in, line)) {
        if (line.rfind("signal ", 0) == 0) {
            signal = std::atoi(line.c_str() + 7);
        } else if (line.rfind("address ", 0) == 0) {
            address = line.substr(8);
        } else if (line.rfind("frame ", 0) == 0) {
            frames.push_back(std::strtoull(line.c_str() + 6, nullptr, 16));
        } else if (line.rfind("module ", 0) == 0) {
            // Only the first space after the prefix splits the line, so paths may contain spaces:
            // "module 0x7f00 /lib/a b.so" has it at index 13, giving the address "0x7f00" (6
            // characters from index 7) and the path "/lib/a b.so".
            const std::size_t space = line.find(' ', 7);
            if (space == std::string::npos) continue;
            images.push_back({{"type", "elf"}, {"image_addr", line.substr(7, space - 7)}, {"code_file", line.substr(space + 1)}});
        }
    }
    // Zero means the signal line was missing or held no number. The caller then removes the file.
    if (signal == 0) return std::nullopt;
    Event event;
    event.level = Level::Fatal;
    event.timestamp = written_at;
    ExceptionEntry entry;
    entry.type = signal_name(signal);
    entry.value = std::string("Fatal signal ") + signal_name(signal) + " at " + address;
    entry.mechanism = Mechanism{"signalhandler", false};
    std::vector<Frame> out;
    // The file lists the innermost frame first and the event wants it last, so A, B, C in the file
    // become C, B, A here.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) out.push_back(Frame{std::nullopt, *it, std::nullopt});
    entry.frames = std::move(out);
    event.exception.push_back(std::move(entry));
    event.debug_meta = {{"images", std::move(images)}};
    return event;
}

json::Value os_context() {
    struct utsname name {};
    if (::uname(&name) != 0) return json::Value::object();
    return {{"os", {{"name", "Linux"}, {"kernel_version", name.release}}},
            {"device", {{"arch", name.machine}}}};
}

// Three lines: the envelope header, the item header and the event. The length counts the bytes of
// the body without its closing newline, so the body must be serialised before the item header is
// written.
std::string envelope(const Event& event) {
    const std::string body = json::write_compact(event_json(event));
    std::string out = json::write_compact(json::Value{{"event_id", event.event_id}});
    out += '\n';
    out += json::write_compact(json::Value{{"type", "event"}, {"length", body.size()}});
    out += '\n';
    out += body;
    out += '\n';
    return out;
}

// The crash files waiting in `dir`, oldest first.
std::vector<fs::path> crash_files_in(const fs::path& dir) {
    std::error_code ec;
    std::vector<fs::path> files;
    // Errors go into `ec` and end the loop, so a missing folder gives an empty list and no
    // exception.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".crash" || p.extension() == ".event") files.push_back(p);
    }
    // Sorted by path. The names of `.crash` files start with their Unix seconds, which puts the
    // earlier of them first.
    std::sort(files.begin(), files.end());
    return files;
}

// --- the reporter process ------------------------------------------------------------

// Waits until the program's end of the pipe closes or nothing was heard
// for the stale time-out.
void wait_for_program(int fd, std::chrono::seconds stale) {
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Wakes at least once a minute even on a silent pipe, so that the stale time-out below is
        // tested. An interrupted poll also falls through to that test.
        const int r = ::poll(&p, 1, 60'000);
        if (r < 0 && errno != EINTR) return;
        if (r > 0) {
            char buf[64];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // Zero is end of file: the kernel closes the program's end however it dies, so a crash
            // is noticed as surely as a normal exit.
            if (n <= 0) return;  // the program has ended
            last = std::chrono::steady_clock::now();
        }
        if (std::chrono::steady_clock::now() - last > stale) return;
    }
}

void serve_reporter(const ClientOptions& options) {
    std::error_code ec;
    fs::create_directories(options.minidump.crashes_dir, ec);
    upload_crash_files(options, options.minidump.crashes_dir);  // left from earlier runs
    // Without the pipe variable there is no program to wait for, and the first pass is the only
    // one.
    if (auto fd = env_text(kPipeVariable)) {
        wait_for_program(std::atoi(fd->c_str()), options.minidump.stale_timeout);
        upload_crash_files(options, options.minidump.crashes_dir);
    }
}

}  // namespace

// --- options -----------------------------------------------------------------------

ClientEnvironment ClientEnvironment::from_process() {
    return {env_text("HTTP_PROXY"), env_text("http_proxy"), env_text("HTTPS_PROXY"), env_text("https_proxy"),
            env_text("SSL_VERIFY")};
}

// The upper-case name wins over the lower-case one, and HTTPS falls back to the HTTP proxy. With
// only http_proxy set, both schemes use it; http_proxy must therefore be assigned first.
void apply_client_defaults(ClientOptions& options, const ClientEnvironment& env) {
    options.http_proxy = env.http_proxy ? env.http_proxy : env.http_proxy_lower;
    options.https_proxy = env.https_proxy ? env.https_proxy : (env.https_proxy_lower ? env.https_proxy_lower : options.http_proxy);
    // Only the exact text "false" turns certificate checks off; "0" or "False" leaves them on.
    options.accept_invalid_certs = env.ssl_verify && *env.ssl_verify == "false";
}

ClientOptions crash_client_options(const CrashPaths& paths) {
    ClientOptions options;
    options.release = crash_release_name();
    options.environment = paths.environment;
    options.max_breadcrumbs = 0;
    options.before_breadcrumb = crash_before_breadcrumb;
    options.in_app_include = {"purrlocke_lib"};
    options.before_send = crash_before_send;
    options.default_integrations = false;
    options.integrations = {"debug-images", "contexts", "panic", "process-stacktrace", "minidump"};
    options.fault_event = [](std::optional<std::string_view> message, std::string_view file, std::uint32_t line) {
        return build_fault_event(message, file, line);
    };
    options.minidump = {paths.crashes_dir, kReporterName, kReporterStaleTimeout};
    options.dsn = crash_dsn();
    // A function and not a stored answer, so each upload pass reads the settings file again and
    // sees a choice changed while the program ran.
    options.saved_consent = [settings = paths.settings_path] { return read_saved_consent(settings); };
    apply_client_defaults(options, ClientEnvironment::from_process());
    return options;
}

void set_reporter_program(fs::path program) {
    std::lock_guard lock(upload_mutex);
    reporter_program_path = std::move(program);
}

void set_upload(Upload upload) {
    std::lock_guard lock(upload_mutex);
    upload_fn = std::move(upload);
}

// --- client and hub ------------------------------------------------------------------

class Client {
public:
    explicit Client(ClientOptions options) : options_(std::move(options)) {}
    ~Client() {
        // Closes the pipe before the folder descriptor. The sink dies with the client, so the
        // client must no longer be the bound one by now.
        close();
        if (sink_.dir_fd >= 0) ::close(sink_.dir_fd);
    }

    // The crash folder and the module list the fault handler writes with.
    void prepare_sink() {
        // Must run before bind_report_client, which makes the sink active only if the folder
        // descriptor is open. The module list is also taken here, as collecting it allocates.
        std::error_code ec;
        fs::create_directories(options_.minidump.crashes_dir, ec);
        ::chmod(options_.minidump.crashes_dir.c_str(), 0700);
        sink_.dir_fd = ::open(options_.minidump.crashes_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        sink_.modules = module_list();
    }

    // Starts the reporter process: it uploads what waits in the crash folder
    // and, once the program has ended, what the program's end left there.
    void start_reporter() {
        std::lock_guard lock(mutex_);
        if (closed_ || reporter_started_ || !options_.dsn) return;
        // Set before anything can fail, so one client makes a single attempt and repeated calls
        // are harmless.
        reporter_started_ = true;
        std::error_code ec;
        int fds[2];
        // Close-on-exec keeps the write end out of the reporter and other programs this process
        // executes. A copy held there would keep the pipe open after the program had ended.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        fs::path program;
        {
            std::lock_guard program_lock(upload_mutex);
            program = reporter_program_path;
        }
        if (program == "/proc/self/exe") program = fs::read_symlink("/proc/self/exe", ec);
        if (ec || program.empty()) {
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            std::string_view kv(*e);
            // Inherited copies are dropped so that each variable appears once with the value set
            // below. The "=" in the comparison keeps variables whose names merely begin the same
            // way.
            if (kv.starts_with(std::string(kReporterMarker) + "=") || kv.starts_with(std::string(kPipeVariable) + "="))
                continue;
            env_text.emplace_back(kv);
        }
        env_text.push_back(std::string(kReporterMarker) + "=1");
        env_text.push_back(std::string(kPipeVariable) + "=" + std::to_string(kReporterPipeFd));
        std::vector<char*> envp;
        // Pointers are taken only once env_text has stopped growing, since growth would move its
        // strings and leave them dangling.
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string name = options_.minidump.reporter_name;
        std::string path = program.string();
        char* argv[] = {name.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate on descriptor 3 does not inherit close-on-exec, so the read end survives
        // into the reporter.
        posix_spawn_file_actions_adddup2(&actions, fds[0], kReporterPipeFd);
        pid_t pid = 0;
        const int err = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        if (err != 0) {
            ::close(fds[1]);
            return;
        }
        reporter_ = pid;
        reporter_pid_ = pid;
        pipe_ = fds[1];
    }

    // May be called repeatedly; the destructor calls it too. Closing the pipe is what tells the
    // reporter to finish, and `closed_` stops a later start_reporter.
    void close() {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        if (pipe_ >= 0) ::close(pipe_);
        pipe_ = -1;
        // The reporter finishes on its own; its exit is collected so it
        // leaves no zombie behind.
        if (reporter_ > 0) {
            // waitpid blocks until the reporter has finished its uploads, so it runs on a detached
            // thread that holds only the process id and not the client.
            std::thread([pid = reporter_] { ::waitpid(pid, nullptr, 0); }).detach();
            reporter_ = 0;
        }
    }

    const ClientOptions& options() const { return options_; }
    FaultSink* sink() { return &sink_; }
    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    int reporter_pid() const {
        std::lock_guard lock(mutex_);
        return reporter_pid_;
    }

private:
    ClientOptions options_;
    FaultSink sink_;
    mutable std::mutex mutex_;  // guards the reporter's fields and `closed_`
    bool closed_ = false;
    bool reporter_started_ = false;
    int pipe_ = -1;
    pid_t reporter_ = 0;
    // Kept after close(), when reporter_ goes back to 0, so the id can still be asked for.
    pid_t reporter_pid_ = 0;
};

struct Hub {
    std::mutex mutex;
    ClientPtr client;
};

Hub& main_report_hub() {
    static Hub hub;
    return hub;
}

// Binding null turns fault files off but leaves the handlers in place.
void bind_report_client(Hub& hub, ClientPtr client) {
    std::lock_guard lock(hub.mutex);
    if (client) {
        install_fault_handlers();
        // Replaced before hub.client lets go of the old client; the other order could leave a
        // pointer into a destroyed sink.
        active_sink.store(client->sink()->dir_fd >= 0 ? client->sink() : nullptr);
    } else {
        active_sink.store(nullptr);
    }
    hub.client = std::move(client);
}

// Returns a shared owner, so the client stays alive for the caller even if it is unbound
// meanwhile.
ClientPtr bound_report_client(Hub& hub) {
    std::lock_guard lock(hub.mutex);
    return hub.client;
}

const ClientOptions& client_options(const Client& client) { return client.options(); }
bool client_closed(const Client& client) { return client.closed(); }
int client_reporter_pid(const Client& client) { return client.reporter_pid(); }

// Has two roles. In the reporter process it blocks until the uploads are over and returns a closed
// client; in the program it only prepares the sink, and neither binds the client nor starts the
// reporter.
ClientPtr start_report_client(const ClientOptions& options) {
    auto client = std::make_shared<Client>(options);
    if (is_crash_reporter_process()) {
        serve_reporter(options);
        client->close();
        return client;
    }
    if (!options.dsn) return client;  // nowhere to send: no crash files
    client->prepare_sink();
    return client;
}

void start_reporter_process(const ClientPtr& client) {
    if (client) client->start_reporter();
}

// Returns how many reports were accepted and removed. Without a consent function the answer counts
// as unknown, and nothing is touched.
std::size_t upload_crash_files(const ClientOptions& options, const fs::path& dir) {
    std::error_code ec;
    std::vector<fs::path> files = crash_files_in(dir);
    // Nothing leaves without a saved yes: a no drops every waiting report, a
    // settings file that cannot be read leaves them for a later pass.
    const SavedConsent consent = options.saved_consent ? options.saved_consent() : SavedConsent::Unknown;
    if (consent == SavedConsent::Unknown) return 0;
    if (consent == SavedConsent::No) {
        for (const fs::path& file : files) fs::remove(file, ec);
        return 0;
    }
    // Only the newest are kept; a flood of old files is dropped.
    while (files.size() > kMaxCrashFiles) {
        fs::remove(files.front(), ec);
        files.erase(files.begin());
    }
    Upload upload;
    {
        std::lock_guard lock(upload_mutex);
        upload = upload_fn;
    }
    std::size_t sent = 0;
    for (const fs::path& file : files) {
        const auto size = fs::file_size(file, ec);
        if (ec || size > kMaxCrashFile) {
            fs::remove(file, ec);
            continue;
        }
        if (!fs::is_regular_file(file, ec)) continue;
        std::string text;
        try {
            std::ifstream in(file, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {
            continue;
        }
        struct stat info {};
        // The modification time dates a `.crash` file, with the current time as fallback. An
        // `.event` file carries its own timestamp.
        const std::uint64_t when = ::stat(file.c_str(), &info) == 0 && info.st_mtime > 0
                                       ? std::uint64_t(info.st_mtime)
                                       : base::unix_time_now_secs();
        std::optional<Event> event;
        if (file.extension() == ".event") {
            auto value = json::read(text);
            if (value.ok()) event = event_from_json(*value);
        } else {
            event = event_from_crash_file(text, when);
        }
        if (event) {
            // Signal reports arrive without an id and get one here. An `.event` file keeps the one
            // it was written with, so a repeated try sends the same id.
            if (event->event_id.size() != 32) event->event_id = random_event_id();
            if (event->release.empty()) event->release = options.release;
            if (event->environment.empty()) event->environment = options.environment;
            if (event->contexts.empty()) event->contexts = os_context();
            // Also runs on `.event` files, which on_terminate has already passed through the
            // filter once, so the filter must accept its own output.
            if (options.before_send) event = options.before_send(std::move(*event));
        }
        if (!event) {
            fs::remove(file, ec);  // nothing to send, ever
            continue;
        }
        if (!options.dsn || !upload) continue;  // kept for a later try
        const Dsn& dsn = *options.dsn;
        UploadRequest request;
        request.url = dsn.envelope_url();
        request.headers = {
            {"Content-Type", "application/x-sentry-envelope"},
            {"X-Sentry-Auth", "Sentry sentry_version=7, sentry_client=purrlocke/" + options.release.substr(options.release.find('@') + 1) +
                                  ", sentry_key=" + dsn.public_key},
        };
        request.body = envelope(*event);
        // An endpoint on this machine is reached straight; others through
        // the proxy the options name for their scheme.
        if (dsn.is_loopback()) {
            request.proxy = std::string();
        } else {
            request.proxy = dsn.scheme == "https" ? options.https_proxy : options.http_proxy;
        }
        // The file goes only after a successful upload; after a failure it stays for the next
        // pass.
        if (upload(request).ok()) {
            fs::remove(file, ec);
            ++sent;
        }
    }
    return sent;
}

// --- starting and stopping ---------------------------------------------------------------

namespace {

struct Guard {
    // Moves from NotStarted to Starting in init_crash_reporting and to Running in
    // install_crash_client. The client is set only while Running.
    GuardState state = GuardState::NotStarted;
    ClientPtr client;
};

std::mutex guard_mutex;
Guard guard;
// Set-up has said yes or no (follow_crash_consent); until then no reporter
// process starts. Guarded by guard_mutex.
bool consent_settled = false;

std::mutex hooks_mutex;
CrashHooks hooks;

// Returns a copy so that hooks are called with hooks_mutex free and may themselves set new hooks.
CrashHooks current_hooks() {
    std::lock_guard lock(hooks_mutex);
    return hooks;
}

}  // namespace

void set_crash_hooks(CrashHooks next) {
    std::lock_guard lock(hooks_mutex);
    hooks = std::move(next);
}

void forget_crash_consent() {
    std::lock_guard lock(guard_mutex);
    consent_settled = false;
}

GuardState crash_guard_state() {
    std::lock_guard lock(guard_mutex);
    return guard.state;
}

void close_report_client(const ClientPtr& client) {
    if (!client) return;
    if (const CrashHooks h = current_hooks(); h.closing) h.closing();
    client->close();
}

void install_crash_client(const CrashPaths& paths) {
    const ClientOptions options = crash_client_options(paths);
    const CrashHooks h = current_hooks();
    // Built without holding guard_mutex, so a stop or a state query need not wait for the folder
    // and module work.
    ClientPtr client = h.start_client ? h.start_client(options) : start_report_client(options);
    std::unique_lock lock(guard_mutex);
    // Still Starting means no stop came in between. Otherwise this client is surplus, for example
    // after a stop, and is closed without having been bound.
    if (guard.state == GuardState::Starting) {
        bind_report_client(main_report_hub(), client);
        guard.client = client;
        guard.state = GuardState::Running;
        // Read under the same lock that publishes Running. If consent settles later,
        // follow_crash_consent finds the running client and starts the reporter itself.
        const bool settled = consent_settled;
        lock.unlock();
        if (settled) start_reporter_process(client);
        return;
    }
    lock.unlock();
    close_report_client(client);
}

void init_crash_reporting() {
    const CrashPaths* paths = crash_paths();
    if (paths == nullptr) return;
    CRASH_CONSENT.store(true);
    std::lock_guard lock(guard_mutex);
    // Lets one start through at a time; a call while Starting or Running changes nothing but the
    // consent flag above.
    if (guard.state != GuardState::NotStarted) return;
    guard.state = GuardState::Starting;
    auto body = [paths] {
        ::pthread_setname_np(::pthread_self(), "crash-reports");
        install_crash_client(*paths);
    };
    const CrashHooks h = current_hooks();
    bool started = false;
    // guard_mutex is held here and the body locks it too, so the hook must run the body on another
    // thread and not inside this call.
    if (h.spawn_thread) {
        started = h.spawn_thread(body);
    } else {
        try {
            std::thread(body).detach();
            started = true;
        } catch (const std::system_error&) {
        }
    }
    // Going back to NotStarted lets a later call try again when no thread could be created.
    if (!started) guard.state = GuardState::NotStarted;
}

void stop_crash_reporting(const std::function<void()>& before_close) {
    CRASH_CONSENT.store(false);
    Guard taken;
    {
        std::lock_guard lock(guard_mutex);
        // Taking the guard away in one step also cancels a start in progress: its thread then
        // finds NotStarted and closes its own client.
        taken = std::exchange(guard, Guard{});
    }
    // Unbound first, so faults during the rest of the shutdown no longer use this client's sink.
    // before_close then runs between unbinding and closing, and also when nothing was running.
    if (taken.state == GuardState::Running) bind_report_client(main_report_hub(), nullptr);
    if (before_close) before_close();
    if (taken.state == GuardState::Running) close_report_client(taken.client);
}

void follow_crash_consent(bool consent) {
    {
        std::lock_guard lock(guard_mutex);
        // Must be set before the start below, since the starting thread reads it to decide whether
        // it may launch the reporter.
        consent_settled = true;
    }
    if (!consent) {
        stop_crash_reporting();
        // Reports written before set-up had decided go with the no.
        if (const CrashPaths* paths = crash_paths()) {
            std::error_code ec;
            for (const fs::path& file : crash_files_in(paths->crashes_dir)) fs::remove(file, ec);
        }
        return;
    }
    if (crash_dsn()) init_crash_reporting();
    ClientPtr running;
    {
        std::lock_guard lock(guard_mutex);
        if (guard.state == GuardState::Running) running = guard.client;
    }
    // Does nothing while the client is still being built, as `running` is then null and
    // install_crash_client launches the reporter. If both get here, start_reporter's own flag
    // keeps it to one.
    start_reporter_process(running);
}

// True means this process was the reporter and its work is done, so the caller should not go on as
// the program.
bool decide_crash_reporting(const std::optional<fs::path>& roaming, const std::optional<fs::path>& local,
                            std::string_view identifier) {
    if (!roaming || !local) return false;
    init_crash_paths(*roaming, identifier, *local);
    if (!crash_dsn()) return false;
    const CrashPaths* paths = crash_paths();
    if (is_crash_reporter_process()) {
        ClientPtr served = start_report_client(crash_client_options(*paths));
        served.reset();
        return true;
    }
    (void)main_report_hub();
    // Starts only the client and its handlers. The reporter process still waits until
    // follow_crash_consent has settled the question.
    if (read_crash_consent(paths->settings_path)) init_crash_reporting();
    return false;
}

}  // namespace crash
