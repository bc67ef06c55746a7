/*
 * Runs a real shell inside a test, with its pages served from the test directory and its console
 * output captured in a temporary file. The constructor redirects the output before it creates the
 * shell, and the destructor takes both down in reverse. During run(), a page's "report" command is
 * recorded and passed to the report handler, while other commands go to the test's own handler. A
 * watchdog thread ends a run that takes too long with code 99. The recorded reports and window
 * events share one mutex and are handed out as copies.
 */
#include "shell/gui_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/children.h"
#include "support/desktop.h"
#include "support/temp_dir.h"

namespace shell::testing {
namespace fs = std::filesystem;

namespace {

std::string content_type_of(const fs::path& path) {
    auto ext = path.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    return "application/octet-stream";
}

}  // namespace

std::optional<SchemeResponse> serve_test_page(std::string_view path) {
    std::string name(path);
    while (!name.empty() && name.front() == '/') name.erase(0, 1);
    if (name.empty()) name = "test.html";
    if (name.find("..") != std::string::npos) return std::nullopt;
    // The leading slashes had to go first: joining an absolute path would discard the test
    // directory. "//app.js" thus becomes "app.js" inside it, and a name with ".." anywhere has
    // already been refused.
    fs::path file = fs::path(SHELL_TEST_PAGES) / name;
    if (!fs::is_regular_file(file)) return std::nullopt;
    SchemeResponse response;
    response.body = testing_support::read_all(file);
    // The type goes only into the header map: the shell must still set it.
    response.headers.emplace_back("Content-Type", content_type_of(file));
    if (file.extension() == ".html") response.headers.emplace_back("Content-Security-Policy", kTestPolicy);
    return response;
}

GuiHarness::GuiHarness(GtkShellOptions options) {
    // Standard output and error go to a file: the shell logs the pages'
    // policy refusals there.
    char path[] = "/tmp/purrlocke-console-XXXXXX";
    int fd = mkstemp(path);
    console_path_ = path;
    // Text still buffered belongs to the old output and must leave before the descriptors are
    // switched.
    std::fflush(stdout);
    std::fflush(stderr);
    saved_stdout_ = dup(STDOUT_FILENO);
    saved_stderr_ = dup(STDERR_FILENO);
    // In append mode each write goes to the end of the file, whichever descriptor it comes
    // through.
    int appending = ::open(path, O_WRONLY | O_APPEND);
    dup2(appending, STDOUT_FILENO);
    dup2(appending, STDERR_FILENO);
    close(appending);
    close(fd);

    if (!options.pages) options.pages = serve_test_page;
    auto created = GtkShell::create(std::move(options));
    if (!created.ok()) {
        // A constructor has no status to return, and everything below needs a shell, so the
        // process stops here.
        ADD_FAILURE() << created.error().message;
        std::abort();
    }
    shell_ = std::move(created).value();
    shell_->set_permission_check([](const std::string&, const std::string& command) -> base::Status {
        if (command == "forbidden") return base::fail("Command " + command + " not allowed by ACL");
        return {};
    });
    shell_->set_command_handler([this](Invocation invocation) {
        if (invocation.command == "report") {
            // A report without "ok" counts as failed.
            PageReport report{invocation.window, invocation.args.value("ok", false),
                              invocation.args.value("detail", std::string())};
            {
                std::lock_guard lock(mutex_);
                reports_.push_back(report);
            }
            invocation.reply->resolve(nullptr);
            // Called after the lock is released, so the handler may call reports() without a
            // deadlock.
            if (report_handler_) report_handler_(report);
            return;
        }
        if (handler_) {
            handler_(invocation);
        } else {
            invocation.reply->reject("Command " + invocation.command + " not found");
        }
    });
    shell_->set_window_event_handler([this](WindowEvent& event) {
        std::lock_guard lock(mutex_);
        window_events_.push_back(event);
    });
}

GuiHarness::~GuiHarness() {
    // The shell goes first, while output is still captured and the members its handlers use still
    // exist.
    shell_.reset();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_stdout_, STDOUT_FILENO);
    dup2(saved_stderr_, STDERR_FILENO);
    close(saved_stdout_);
    close(saved_stderr_);
    // Failure messages went to the captured output too: show it all.
    if (::testing::Test::HasFailure()) std::fputs(testing_support::read_all(console_path_).c_str(), stdout);
    std::error_code ec;
    fs::remove(console_path_, ec);
}

// Gives the shell's exit code, or 99 if the watchdog ended the run. The time starts at the Ready
// event, before on_ready is called, so the work done there counts against the limit.
int GuiHarness::run(std::chrono::milliseconds limit, std::function<void()> on_ready,
                    std::function<void(RunEvent&)> on_event) {
    auto timer = std::make_shared<std::atomic<bool>>(false);
    std::thread watchdog;
    int code = shell_->run([&](RunEvent& event) {
        if (event.kind == RunEventKind::Ready) {
            watchdog = std::thread([this, limit, timer] {
                auto until = std::chrono::steady_clock::now() + limit * testing_support::kBusyMachineAllowance;
                // Polling every 20 ms lets the thread notice the end of the run soon, so the join
                // below is short even with a long limit.
                while (!*timer && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                if (!*timer) finish(99);
            });
            if (on_ready) on_ready();
        }
        if (on_event) on_event(event);
    });
    *timer = true;
    // Without a Ready event no watchdog was started and there is nothing to join. A started one
    // must be joined, since destroying a joinable std::thread terminates the process.
    if (watchdog.joinable()) watchdog.join();
    return code;
}

// The test case is used only if no page was given: "soak" becomes "test.html?case=soak". A size of
// 800 by 600 is taken as not chosen and shrunk to 200 by 200, even if the caller set it.
void GuiHarness::open(const std::string& label, const std::string& test_case, WindowOptions extra) {
    extra.label = label;
    if (extra.page.empty()) extra.page = "test.html?case=" + test_case;
    if (extra.title.empty()) extra.title = "shell test " + label;
    if (extra.width == 800 && extra.height == 600) {
        extra.width = 200;
        extra.height = 200;
    }
    // Once the test is finished, a late request to open a window is dropped without a failure.
    if (finished_) return;
    auto status = shell_->create_window(extra);
    // finish() marks the test before the shell begins its exit, so a
    // refusal with the mark unset is the shell's own.
    if (!status.ok() && !finished_) ADD_FAILURE() << "window " << label << ": " << status.error().message;
}

std::vector<PageReport> GuiHarness::reports() {
    std::lock_guard lock(mutex_);
    return reports_;
}

std::vector<WindowEvent> GuiHarness::window_events() {
    std::lock_guard lock(mutex_);
    return window_events_;
}

std::string GuiHarness::console() {
    // Text still buffered in stdout would otherwise be absent from the file read next.
    std::fflush(stdout);
    return testing_support::read_all(console_path_);
}

std::set<int> child_processes(const std::string& name) {
    const std::vector<int> running = platform::running_children(name);
    return std::set<int>(running.begin(), running.end());
}

}  // namespace shell::testing
