#include "tray/tray.h"

#include <sys/stat.h>

#include <atomic>
#include <exception>
#include <string_view>
#include <system_error>

#include "base/errno_text.h"
#include "base/files.h"
#include "base/log.h"
#include "crash/filter.h"
#include "base/time.h"
#include "config/app_config.h"
#include "image/image.h"
#include "locale/locale.h"
#include "platform/desktop.h"
#include "platform/tray_host.h"
#include "state/app_state.h"
#include "tray/tray_icon.h"
#include "update/status.h"

namespace tray {
namespace {

constexpr const char* kLog = "purrlocke_lib::tray";
constexpr const char* kProduct = "Purrlocke";

// Marks the thread while it builds the tray: a fault raised there is
// caught by the build and is no crash to report.
using FaultScope = crash::CatchingFaultScope;

SystemTrayLine& system_line_state(shell::Shell& shell) {
    shell.manage<SystemTrayLine>(std::make_shared<SystemTrayLine>());  // kept when one is registered
    return shell.state<SystemTrayLine>();
}

// The system item's text when the menu shows one: both the monitor and its
// tray line on. Otherwise the stored line is forgotten.
std::optional<std::string> system_item_text(shell::Shell& shell, const settings::SysmonConfig& sysmon) {
    SystemTrayLine& line = system_line_state(shell);
    if (sysmon.enabled && sysmon.tray_line) {
        std::string text = line.text.copy();
        if (text.empty()) text = "System: measuring\u2026";
        line.item.set(true);
        return text;
    }
    line.text.set(std::string());
    line.item.set(false);
    return std::nullopt;
}

// What the tray keeps between a panel's comings and goings: what a
// StatusNotifier host on this desktop shows (asked once), the status last
// set (put beside the icon again when a host that shows labels comes up),
// and whether the icon has shown at all.
struct TrayPresence {
    state::Guarded<std::optional<platform::TrayText>> status_notifier_place;
    state::Guarded<std::optional<std::string>> status;
    std::atomic<bool> shown_once{false};
};

TrayPresence& presence_state(shell::Shell& shell) {
    shell.manage<TrayPresence>(std::make_shared<TrayPresence>());  // kept when one is registered
    return shell.state<TrayPresence>();
}

const char* host_name(shell::TrayHost host) {
    switch (host) {
    case shell::TrayHost::StatusNotifier: return "a StatusNotifier host";
    case shell::TrayHost::XEmbed: return "an XEmbed system tray";
    case shell::TrayHost::None: break;
    }
    return "none";
}

// A panel came up, went away or took over from another (main thread).
void on_host_changed(shell::Shell& shell, shell::TrayHost host) {
    TrayPresence& presence = presence_state(shell);
    if (host == shell::TrayHost::None) {
        LOG_INFO(kLog, "the notification area has gone; the tray icon shows again when one comes up");
        return;
    }
    if (!presence.shown_once.exchange(true)) LOG_INFO(kLog, "the tray icon is shown in {}", host_name(host));
    else LOG_INFO(kLog, "the tray icon is now shown in {}", host_name(host));
    set_tray_status(shell, presence.status.copy());
}

}  // namespace

bool fault_handled() { return crash::catching_fault(); }

TrayMenuInput read_tray_menu_input(shell::Shell& shell) {
    state::AppState& app = state::get_app_state(shell);
    TrayMenuInput in;
    in.buddy = buddy_tray_summary(app, base::unix_time_now_secs());
    in.pets = app.library.with([](const library::PetLibrary& library) { return library::library_snapshot(library); });
    in.pets_out = app.instances.lock()->size();
    in.settings = app.settings.copy();
    in.paused = app.paused.load();
    in.hidden = app.hidden.load();
    // Keys that can't work in this session are not shown as if they would.
    const bool no_shortcuts = app.shortcuts_unavailable.copy().has_value();
    if (in.settings.capture_hotkey) in.capture_hotkey_error = no_shortcuts || app.capture_hotkey_error.copy().has_value();
    if (in.settings.hide_hotkey) in.hide_hotkey_error = no_shortcuts || app.hotkey_error.copy().has_value();
    in.update_version = update::pending_update_version(shell);
    in.system_line = system_item_text(shell, in.settings.sysmon);
    in.gallery_name = config::app_config().gallery_name;
    const locale::LocaleInfo& here = locale::system_locale();
    in.decimal = here.decimal;
    in.metric = here.metric;
    return in;
}

std::vector<shell::MenuItem> build_tray_menu(shell::Shell& shell) { return tray_menu_items(read_tray_menu_input(shell)); }

base::Result<std::filesystem::path> write_tray_icon(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const auto png = tray_icon_png();
    auto decoded = image::decode_first(png, image::Format::Png);
    if (!decoded.ok()) return base::fail("the tray image does not decode: " + decoded.error().message);
    if (folder.empty()) return base::fail("there is no runtime folder for the tray image");
    std::error_code ec;
    const fs::path dir = folder / "tray";
    fs::create_directories(dir, ec);
    if (ec) return base::fail("could not make " + dir.string() + ": " + ec.message());
    ::chmod(dir.c_str(), 0700);
    const fs::path file = dir / "purrlocke-tray.png";
    const fs::path temp = dir / "purrlocke-tray.png.tmp";
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    if (auto written = base::write_replacing(temp, file, bytes); !written)
        return base::fail("could not write " + file.string() + ": " + base::errno_text(written.error()));
    return file;
}

bool create_tray(shell::Shell& shell, std::function<bool()> host_present) {
    FaultScope scope;
    system_line_state(shell);
    presence_state(shell);
    try {
        // A panel that starts after the program (at login, beside it) is no
        // failure: the icon is made all the same and shows once it is up.
        const bool present = host_present ? host_present() : platform::tray_host_present();
        auto icon = write_tray_icon(shell.folders().runtime);
        if (!icon.ok()) {
            LOG_ERROR(kLog, "could not add the tray icon: {}", icon.error().message);
            return false;
        }
        shell::TrayIcon tray;
        tray.id = kTrayId;
        tray.icon = *icon;
        tray.title = kProduct;
        tray.menu = build_tray_menu(shell);
        tray.host_changed = [&shell](shell::TrayHost host) { on_host_changed(shell, host); };
        if (auto made = shell.create_tray(tray); !made.ok()) {
            LOG_ERROR(kLog, "could not add the tray icon: {}", made.error().message);
            return false;
        }
        if (!present) LOG_INFO(kLog, "there is no notification area yet; the tray icon shows once one comes up");
        return present;
    } catch (...) {
        LOG_ERROR(kLog, "could not add the tray icon (is libayatana-appindicator3 installed?)");
        return false;
    }
}

void refresh_tray_menu(shell::Shell& shell) {
    // While the program ends the icon goes with it: a rebuild asked for then
    // (a thread that changed something a moment before) has nothing to show,
    // and one that met the main thread stopping on its way failed for that
    // alone.
    if (!shell.has_tray(kTrayId) || shell.exiting()) return;
    try {
        if (auto set = shell.set_tray_menu(kTrayId, build_tray_menu(shell)); !set.ok() && !shell.exiting())
            LOG_ERROR(kLog, "could not rebuild the tray menu: {}", set.error().message);
    } catch (const std::exception& e) {
        LOG_ERROR(kLog, "could not rebuild the tray menu: {}", e.what());
    }
}

void set_tray_status(shell::Shell& shell, const std::optional<std::string>& status) {
    presence_state(shell).status.set(status);
    if (!shell.has_tray(kTrayId)) return;
    shell.set_tray_title(kTrayId, status ? std::string(kProduct) + " \u00b7 " + *status : std::string(kProduct));
    if (tray_status_place(shell) == platform::TrayText::Label) shell.set_tray_label(kTrayId, status.value_or(""));
}

void set_tray_status_place(shell::Shell& shell, platform::TrayText place) {
    presence_state(shell).status_notifier_place.set(place);
}

platform::TrayText tray_status_place(shell::Shell& shell) {
    // An XEmbed tray shows neither a hover text nor a label, and with no
    // notification area up there is nothing to show them.
    if (shell.tray_host(kTrayId) != shell::TrayHost::StatusNotifier) return platform::TrayText::None;
    TrayPresence& presence = presence_state(shell);
    if (auto known = presence.status_notifier_place.copy()) return *known;
    const platform::TrayText place = platform::tray_text_place(platform::current_desktop(), true);
    presence.status_notifier_place.set(place);
    return place;
}

std::string tray_status_place_name(shell::Shell& shell) {
    switch (tray_status_place(shell)) {
    case platform::TrayText::Hover: return "hover";
    case platform::TrayText::Label: return "label";
    case platform::TrayText::None: return "none";
    }
    return "none";
}

void set_system_line(shell::Shell& shell, const std::string& text) {
    SystemTrayLine& line = system_line_state(shell);
    line.text.set(text);
    if (line.item.copy()) shell.set_tray_item_text(kTrayId, kSystemItemId, text);
}

}  // namespace tray
