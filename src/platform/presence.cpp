#include "platform/presence.h"

#include <fstream>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "platform/idle_monitor.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace platform {

namespace {

// A lost display is noticed inside an Xlib call, which must not return.
// This connection is the buddy thread's: that thread stops here, and the
// toolkit's connection to the same display notices too and leaves through
// the program's exit (ending Xlib's way would run the static destructors
// under the program's threads).
void stop_here(Display*, void*) {
    for (;;) ::pause();
}

}  // namespace

struct IdleClock::Impl {
    IdleClock::Session session = IdleClock::Session::Ask;
    IdleClock::Source source = IdleClock::Source::NoAnswer;
    bool monitor_sought = false;
    std::optional<IdleMonitor> monitor;
    std::string name;
    Display* display = nullptr;
    bool tried = false;
    bool has_extension = false;
    XScreenSaverInfo* info = nullptr;

    bool connect() {
        if (display) return has_extension;
        if (tried) return false;
        tried = true;
        display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
        if (!display) return false;
        XSetIOErrorExitHandler(display, &stop_here, nullptr);
        int event_base = 0, error_base = 0;
        has_extension = XScreenSaverQueryExtension(display, &event_base, &error_base);
        if (has_extension) info = XScreenSaverAllocInfo();
        return has_extension && info;
    }
    ~Impl() {
        if (info) XFree(info);
        if (display) XCloseDisplay(display);
    }
};

IdleClock::IdleClock(std::string display, Session session) : impl_(std::make_unique<Impl>()) {
    impl_->name = std::move(display);
    impl_->session = session;
}
IdleClock::~IdleClock() = default;

std::optional<std::uint64_t> IdleClock::idle_seconds() {
    impl_->source = Source::NoAnswer;
    if (impl_->session == Session::Ask) {
        // The session's monitor is there from the session's start or never.
        if (!impl_->monitor_sought) {
            impl_->monitor = find_idle_monitor(current_desktop());
            impl_->monitor_sought = true;
        }
        if (impl_->monitor) {
            if (auto ms = session_idle_ms(*impl_->monitor)) {
                impl_->source = Source::SessionMonitor;
                return *ms / 1000;
            }
        }
    }
    if (!impl_->connect()) return std::nullopt;
    if (!XScreenSaverQueryInfo(impl_->display, DefaultRootWindow(impl_->display), impl_->info)) return std::nullopt;
    impl_->source = Source::Display;
    return static_cast<std::uint64_t>(impl_->info->idle) / 1000;
}

IdleClock::Source IdleClock::source() const { return impl_->source; }

namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// "card0", "card12": the prefix and at least one digit, nothing else.
bool numbered(std::string_view name, std::string_view prefix) {
    if (!starts_with(name, prefix) || name.size() == prefix.size()) return false;
    for (char c : name.substr(prefix.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

bool substream_running(const std::filesystem::path& status) {
    std::ifstream in(status);
    std::string line;
    while (std::getline(in, line))
        if (starts_with(line, "state:")) return line.find("RUNNING") != std::string::npos;
    return false;
}

}  // namespace

bool microphone_in_use(const std::filesystem::path& root) try {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& card : fs::directory_iterator(root, ec)) {
        const std::string name = card.path().filename().string();
        if (!numbered(name, "card")) continue;
        for (const auto& pcm : fs::directory_iterator(card.path(), ec)) {
            const std::string p = pcm.path().filename().string();
            if (!starts_with(p, "pcm") || p.back() != 'c') continue;
            for (const auto& sub : fs::directory_iterator(pcm.path(), ec)) {
                if (!numbered(sub.path().filename().string(), "sub")) continue;
                if (substream_running(sub.path() / "status")) return true;
            }
        }
    }
    return false;
} catch (const std::exception&) {
    return false;
}

}  // namespace platform
