// A real shell on the test display, serving the pages in tests/shell/pages
// under a security policy like the program's, with its output captured.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "json/json.h"
#include "shell/gtk_shell.h"

namespace shell::testing {

inline constexpr const char* kTestPolicy =
    "default-src 'self'; connect-src 'self' purrlocke:; img-src 'self' data: blob: purrlocke:; "
    "style-src 'self' 'unsafe-inline'; script-src 'self'";

// Serves tests/shell/pages: ".html" files with the policy above.
std::optional<SchemeResponse> serve_test_page(std::string_view path);

// What a test page said through the "report" command.
struct PageReport {
    std::string window;
    bool ok = false;
    std::string detail;
};

class GuiHarness {
public:
    explicit GuiHarness(GtkShellOptions options = {});
    ~GuiHarness();

    GtkShell& shell() { return *shell_; }

    // Runs the event loop until `finish()` or until `limit` passed (then the
    // loop is ended with code 99). `on_ready` runs once the loop started;
    // `on_event` sees every run event.
    int run(std::chrono::milliseconds limit, std::function<void()> on_ready,
            std::function<void(RunEvent&)> on_event = {});
    // Ends the run; any thread. A test that has finished opens no more
    // windows (see `open`).
    void finish(int code = 0) {
        finished_ = true;
        shell_->exit(code);
    }

    // Opens a window on tests/shell/pages/test.html?case=<name>. Once the
    // test has finished it opens nothing: work still on its way then (a
    // window queued to follow one that closed) meets a shell that is
    // closing, and that refusal is no fault of the shell's.
    void open(const std::string& label, const std::string& test_case, WindowOptions extra = {});

    // Commands other than "report" go to `handler`; "report" is recorded and
    // then passed to `on_report`.
    void on_command(std::function<void(Invocation&)> handler) { handler_ = std::move(handler); }
    void on_report(std::function<void(const PageReport&)> handler) { report_handler_ = std::move(handler); }
    std::vector<PageReport> reports();

    // Everything written to standard output and error so far, the shell's
    // log of the pages' policy refusals among it.
    std::string console();

    std::vector<WindowEvent> window_events();

private:
    std::unique_ptr<GtkShell> shell_;
    std::function<void(Invocation&)> handler_;
    std::function<void(const PageReport&)> report_handler_;
    std::mutex mutex_;
    std::vector<PageReport> reports_;
    std::vector<WindowEvent> window_events_;
    std::atomic<bool> finished_{false};
    int saved_stdout_ = -1;
    int saved_stderr_ = -1;
    std::string console_path_;
};

// The running child processes of this process that run `name` (as the
// program lists its own web processes), read while they may come and go.
std::set<int> child_processes(const std::string& name);

}  // namespace shell::testing
