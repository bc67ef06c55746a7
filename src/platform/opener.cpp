#include "platform/opener.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "platform/session_bus.h"

extern char** environ;

namespace platform {

namespace {

constexpr const char* kLog = "purrlocke_lib::opener";

}  // namespace

base::Status start_program(const std::vector<std::string>& args) {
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
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error& e) {
        LOG_WARN(kLog, "could not wait for {}: {}", args.front(), e.what());
    }
    return {};
}

base::Status open_with_shell(const std::string& target) {
    if (target.empty()) return base::fail("There is nothing to open.");
    // "--" is not understood by xdg-open; a target never begins with "-" here
    // (addresses and absolute paths only), but refuse one all the same.
    if (target.front() == '-') return base::fail("Purrlocke will not open " + target + ".");
    return start_program({"xdg-open", target});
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
