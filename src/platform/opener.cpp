#include "platform/opener.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/errno_text.h"
#include "base/log.h"
#include "platform/session_bus.h"

extern char** environ;

namespace platform {

namespace {

constexpr const char* kLog = "purrlocke_lib::opener";

// A child's wait status, handed from the thread that reaps it to the one
// that waits for its verdict. Shared, as the reaper outlives a wait that
// gave up: from then on the end is the reaper's to tell.
struct ChildEnd {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<int> status;
    bool verdict_passed = false;
};

// What a started program's end means: the sentence of its failure, or none
// when it did what it was started for.
using Judge = std::function<std::optional<std::string>(int status)>;

struct Started {
    int spawn_error = 0;        // errno of a program that could not start
    std::optional<int> status;  // its wait status when it ended within the verdict
};

// Starts `args` and waits up to `verdict` for it to end. A program still
// running then is reaped later, and its wait status handed to `late_end`
// on the reaper's thread.
Started start_for_verdict(const std::vector<std::string>& args, std::chrono::milliseconds verdict,
                          std::function<void(int status)> late_end) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (const int failed = ::posix_spawnp(&pid, argv.front(), nullptr, nullptr, argv.data(), environ); failed != 0)
        return {failed, std::nullopt};
    auto end = std::make_shared<ChildEnd>();
    try {
        std::thread([pid, end, late_end = std::move(late_end)] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            bool late = false;
            {
                std::lock_guard lock(end->mutex);
                end->status = status;
                late = end->verdict_passed;
            }
            if (late) late_end(status);
            else end->ended.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        LOG_WARN(kLog, "could not wait for {}: {}", args.front(), e.what());
        return {};
    }
    std::unique_lock lock(end->mutex);
    if (!end->ended.wait_for(lock, verdict, [&] { return end->status.has_value(); })) end->verdict_passed = true;
    return {0, end->status};
}

bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// "ended with code 3", "was stopped by SIGKILL".
std::string ended_how(int status) {
    if (WIFEXITED(status)) return "ended with code " + std::to_string(WEXITSTATUS(status));
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const char* name = ::sigabbrev_np(signal);
    return name ? std::string("was stopped by SIG") + name : "was stopped by signal " + std::to_string(signal);
}

// Runs `args` to its verdict, `judge` reading its end, and logs what came
// of it under `what` (the command as the log names it). A program that
// cannot start fails with the sentence `unstartable` makes of its errno.
base::Status run_to_verdict(const std::vector<std::string>& args, const std::string& what,
                            std::chrono::milliseconds verdict, Judge judge,
                            const std::function<std::string(int error)>& unstartable, const LateFailure& late) {
    const auto began = std::chrono::steady_clock::now();
    auto late_end = [what, judge, late, began](int status) {
        const std::optional<std::string> failure = judge(status);
        if (!failure) return;
        const auto after = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
        LOG_WARN(kLog, "{} {} after {} s, past the wait for its verdict", what, ended_how(status), after.count());
        if (late) late(*failure);
    };
    const Started started = start_for_verdict(args, verdict, std::move(late_end));
    if (started.spawn_error != 0) {
        LOG_WARN(kLog, "{} could not start: {}", what, base::errno_text(started.spawn_error));
        return base::fail(unstartable(started.spawn_error));
    }
    if (!started.status) {
        // Not opened yet as far as anyone knows: its end still tells.
        LOG_INFO(kLog, "{} still runs after {} ms; its end tells whether it opened", what, verdict.count());
        return {};
    }
    if (std::optional<std::string> failure = judge(*started.status)) {
        LOG_WARN(kLog, "{} {}", what, ended_how(*started.status));
        return base::fail(std::move(*failure));
    }
    return {};
}

}  // namespace

base::Status start_program(const std::vector<std::string>& args, const LateFailure& late,
                           std::chrono::milliseconds verdict) {
    if (args.empty() || args.front().empty()) return base::fail("There is nothing to start.");
    const std::string& program = args.front();
    auto judge = [program](int status) -> std::optional<std::string> {
        if (succeeded(status)) return std::nullopt;
        return "Purrlocke couldn't open " + program + ": it " + ended_how(status) + ".";
    };
    auto unstartable = [&](int error) { return "Purrlocke couldn't start " + program + ": " + base::errno_text(error) + "."; };
    return run_to_verdict(args, program, verdict, std::move(judge), unstartable, late);
}

base::Status open_with_shell(const std::string& target, const LateFailure& late, std::chrono::milliseconds verdict) {
    if (target.empty()) return base::fail("There is nothing to open.");
    // "--" is not understood by xdg-open; a target never begins with "-" here
    // (addresses and absolute paths only), but refuse one all the same.
    if (target.front() == '-') return base::fail("Purrlocke will not open " + target + ".");
    const std::string could_not = "Purrlocke couldn't open " + target;
    auto judge = [target, could_not](int status) -> std::optional<std::string> {
        if (succeeded(status)) return std::nullopt;
        if (WIFEXITED(status)) {
            switch (WEXITSTATUS(status)) {
                case 2: return could_not + ": it doesn't exist.";
                case 3: {
                    std::error_code ec;
                    const bool folder = std::filesystem::is_directory(target, ec);
                    return could_not + (folder ? ": there is no file manager on this computer."
                                               : ": no app on this computer opens it.");
                }
                case 4: return could_not + ": the app that opens it failed.";
                default: break;
            }
        }
        return could_not + ": xdg-open " + ended_how(status) + ".";
    };
    // xdg-open is what opens files and links on a Linux desktop: without it
    // nothing here can.
    auto unstartable = [&](int error) {
        if (error == ENOENT) return could_not + ": this computer has no program that opens files and links.";
        return could_not + ": xdg-open couldn't start (" + base::errno_text(error) + ").";
    };
    return run_to_verdict({"xdg-open", target}, "xdg-open " + target, verdict, std::move(judge), unstartable, late);
}

std::string file_uri(const std::filesystem::path& absolute) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : absolute.string()) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

base::Status reveal_in_file_manager(const std::filesystem::path& item, const LateFailure& late) {
    if (session_bus_known()) {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (bus) {
            const std::string uri = file_uri(item);
            const gchar* uris[] = {uri.c_str(), nullptr};
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
                &error);
            g_object_unref(bus);
            if (reply) {
                g_variant_unref(reply);
                return {};
            }
        }
        if (error) {
            LOG_INFO(kLog, "no file manager showed {}: {}", item.string(), error->message);
            g_error_free(error);
        }
    }
    return open_with_shell(item.parent_path().string(), late);
}

}  // namespace platform
