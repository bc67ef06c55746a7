#include "platform/opener.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "platform/session_bus.h"

extern char** environ;

namespace platform {

namespace {

constexpr const char* kLog = "purrlocke_lib::opener";

// A child's wait status, handed from the thread that reaps it to the one
// that waits for its verdict; shared, as the reaper may outlive that wait.
struct ChildEnd {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<int> status;
};

// Starts `args` and waits up to `verdict` for it to end: its wait status,
// or none while it still runs.
base::Result<std::optional<int>> start_for_verdict(const std::vector<std::string>& args,
                                                   std::chrono::milliseconds verdict) {
    if (args.empty() || args.front().empty()) return base::fail("There is nothing to start.");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv.front(), nullptr, nullptr, argv.data(), environ);
    if (failed != 0) {
        return base::fail("Purrlocke could not start " + args.front() + ": " +
                          std::error_code(failed, std::generic_category()).message());
    }
    auto end = std::make_shared<ChildEnd>();
    try {
        std::thread([pid, end] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            {
                std::lock_guard lock(end->mutex);
                end->status = status;
            }
            end->ended.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        LOG_WARN(kLog, "could not wait for {}: {}", args.front(), e.what());
        return std::optional<int>();
    }
    std::unique_lock lock(end->mutex);
    end->ended.wait_for(lock, verdict, [&] { return end->status.has_value(); });
    return end->status;
}

bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// "ended with code 3", "was stopped by SIGKILL".
std::string ended_how(int status) {
    if (WIFEXITED(status)) return "ended with code " + std::to_string(WEXITSTATUS(status));
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const char* name = ::sigabbrev_np(signal);
    return name ? std::string("was stopped by SIG") + name : "was stopped by signal " + std::to_string(signal);
}

}  // namespace

base::Status start_program(const std::vector<std::string>& args, std::chrono::milliseconds verdict) {
    auto ended = start_for_verdict(args, verdict);
    if (!ended.ok()) return base::unexpected(std::move(ended).error());
    if (!*ended || succeeded(**ended)) return {};
    LOG_WARN(kLog, "{} {}", args.front(), ended_how(**ended));
    return base::fail("Purrlocke could not open " + args.front() + ": it " + ended_how(**ended) + ".");
}

base::Status open_with_shell(const std::string& target, std::chrono::milliseconds verdict) {
    if (target.empty()) return base::fail("There is nothing to open.");
    // "--" is not understood by xdg-open; a target never begins with "-" here
    // (addresses and absolute paths only), but refuse one all the same.
    if (target.front() == '-') return base::fail("Purrlocke will not open " + target + ".");
    auto ended = start_for_verdict({"xdg-open", target}, verdict);
    if (!ended.ok()) return base::unexpected(std::move(ended).error());
    if (!*ended || succeeded(**ended)) return {};
    const int status = **ended;
    LOG_WARN(kLog, "xdg-open {} {}", target, ended_how(status));
    const std::string could_not = "Purrlocke couldn't open " + target;
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
            case 2: return base::fail(could_not + ": it doesn't exist.");
            case 3: {
                std::error_code ec;
                const bool folder = std::filesystem::is_directory(target, ec);
                return base::fail(could_not + (folder ? ": there is no file manager on this computer."
                                                      : ": no app on this computer opens it."));
            }
            case 4: return base::fail(could_not + ": the app that opens it failed.");
            default: break;
        }
    }
    return base::fail(could_not + ": xdg-open " + ended_how(status) + ".");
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

base::Status reveal_in_file_manager(const std::filesystem::path& item) {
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
    return open_with_shell(item.parent_path().string());
}

}  // namespace platform
