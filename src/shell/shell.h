// The program's web-view application shell: the one seam between the back
// end and the windowing platform. `GtkShell` (gtk_shell.h) is the real one
// over GTK 3 + WebKitGTK; `MemoryShell` (memory_shell.h) records everything
// for unit tests. Nothing outside src/shell touches GTK or WebKit.
//
// Threads: every method may be called from any thread unless it says
// otherwise. Window operations are queued to the main thread; the `_sync`
// variants wait for the main thread's answer (and run at once when called
// on it).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "json/json.h"

namespace shell {

// --- windows --------------------------------------------------------------

struct WindowOptions {
    std::string label;              // unique: "manager", "capture", "card", "pet-1a2b3c4d"
    std::string page;               // page path inside the app, e.g. "index.html", "pet.html"
    std::string title;
    double width = 800, height = 600;  // inner size, logical pixels
    std::optional<double> x, y;        // outer position; centred when absent
    std::optional<double> min_width, min_height;
    bool visible = true;
    bool decorated = true;
    bool transparent = false;       // RGBA visual, transparent page background
    bool always_on_top = false;
    bool skip_taskbar = false;      // no taskbar or pager entry
    bool focusable = true;          // false: never takes focus
    bool resizable = true;
    bool all_workspaces = false;
    bool shadow = true;
    // Pet windows: placed exactly, outside the window manager's control.
    bool override_redirect = false;
    // false: files dragged onto the page are refused by the shell.
    bool file_drops = true;
    // A web process of its own even when views share one: everything the
    // page held goes back to the system when its window closes.
    bool own_web_process = false;
    // The page grows with the desktop's text size, as the toolkit's own
    // widgets do: one of its CSS pixels covers text_scale() logical pixels,
    // and the window's sizes above are logical all the same. false keeps
    // one CSS pixel to one logical pixel, for a page drawn at a size of its
    // own (a pet).
    bool follows_text_size = true;
    // The window's own keys, from the moment it shows: Ctrl+Q asks the
    // program to quit (request_exit with "Quit") and Ctrl+W closes the
    // window as its close button does. Once the page says it answers them
    // itself (the bridge's takeWindowKeys) they go to the page instead,
    // until it is replaced by another (a reload, a new web process).
    bool window_keys = false;
};

// A length a page that follows the text size lays out in its own pixels, as
// whole logical pixels of its window at `text_scale`: rounded up, so that
// the window never cuts the page.
double text_sized(double page_pixels, double text_scale);

// The scale pages that follow the text size are drawn at, for the desktop's
// text resolution over 96 dpi: the largest half step at or below it, never
// below 1. The theme's art and its pixel faces put each of their pixels on
// two CSS pixels, so at a half step every one of them covers whole device
// pixels; at 125 % it would cover two and a half, and a glyph's rows and
// columns would merge or drop.
double page_scale(double desktop_text_scale);

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// One monitor, in logical desktop pixels.
struct Monitor {
    std::string name;
    Rect bounds;
    Rect work_area;
    double scale = 1;
    bool primary = false;
};

// --- commands ---------------------------------------------------------------

// Answers one command call exactly once, from any thread. Dropping a
// responder unanswered rejects the call with "The command was dropped."
class Responder {
public:
    virtual ~Responder() = default;
    virtual void resolve(json::Value result) = 0;
    virtual void reject(std::string sentence) = 0;
};
using ResponderPtr = std::shared_ptr<Responder>;

struct Invocation {
    std::string window;   // label of the calling window, from the shell's own map
    std::string command;  // command name
    json::Value args;     // the JSON object the page passed (an object; {} when none)
    ResponderPtr reply;
};

// Decides whether `window` may call `command`; the shell rejects refused calls
// with the returned sentence and never passes them on.
using PermissionCheck = std::function<base::Status(const std::string& window, const std::string& command)>;
using CommandHandler = std::function<void(Invocation)>;

// --- channels ---------------------------------------------------------------

// A page-created message channel. `send` only queues the JSON text and never
// waits; texts sent over one channel arrive in the order sent. Returns false
// when the page (or its window) is gone.
class Channel {
public:
    virtual ~Channel() = default;
    virtual bool send(std::string json_text) = 0;
    virtual const std::string& window() const = 0;
    virtual std::uint32_t id() const = 0;
};
using ChannelPtr = std::shared_ptr<Channel>;

// --- custom URI schemes -------------------------------------------------------

struct SchemeRequest {
    std::string uri;     // full URI as asked
    std::string path;    // path part, still percent-encoded, e.g. "/sheet/l_cat"
    std::string method;  // "GET", ...
    std::string window;  // label of the asking view, empty when unknown
};

struct SchemeResponse {
    int status = 200;
    std::string content_type;  // "image/png", "text/plain", ...
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class SchemeResponder {
public:
    virtual ~SchemeResponder() = default;
    virtual void respond(SchemeResponse response) = 0;  // once, any thread
};
using SchemeResponderPtr = std::shared_ptr<SchemeResponder>;
using SchemeHandler = std::function<void(SchemeRequest, SchemeResponderPtr)>;

// Builds the URL a page uses for a request to a custom scheme of ours, e.g.
// scheme_url("purrlocke", "/sheet/l_cat") == "purrlocke://localhost/sheet/l_cat".
std::string scheme_url(std::string_view scheme, std::string_view path);

// The scheme our own pages are served from; only pages under it may call
// commands. page_url("pet.html?debug=1") == "purrlocke-app://localhost/pet.html?debug=1".
inline constexpr std::string_view kPageScheme = "purrlocke-app";
std::string page_url(std::string_view page);

// Answers a request for one of our page files: `path` is the request path as
// asked, still percent-encoded and without query, e.g. "/index.html" or "/".
// The answer carries its own headers (the security policy of pages); the
// shell adds Content-Type to the header map when it is missing. nullopt
// answers 404.
using PageAssetLookup = std::function<std::optional<SchemeResponse>(std::string_view path)>;

// --- menus ------------------------------------------------------------------

struct MenuItem {
    enum class Kind { Action, Check, Separator, Submenu, Label };
    Kind kind = Kind::Action;
    std::string id;     // answered when chosen
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::string accelerator;  // shown only
    std::vector<MenuItem> children;
};

// --- native open dialogs -------------------------------------------------------

struct FileFilter {
    std::string name;                      // "Pets (zip, pet.json, spritesheet, GIF)"
    std::vector<std::string> extensions;   // without the dot: "zip", "png"
};

struct OpenDialog {
    std::string title;
    bool folder = false;    // pick one folder instead of files
    bool multiple = false;  // several files may be picked
    std::vector<FileFilter> filters;
};

// --- tray and global shortcuts ---------------------------------------------------

// Where a tray icon shows: nowhere (no notification area is up), with a
// StatusNotifier host, or embedded in an XEmbed system tray.
enum class TrayHost { None, StatusNotifier, XEmbed };

// The notification-area icon: an image file, a hover text and a menu that
// opens on a left and a right click. Chosen items go to the menu event
// handler. An icon made while no notification area is up shows once one
// comes up, and again after a panel restarts.
struct TrayIcon {
    std::string id;
    std::filesystem::path icon;  // a PNG file
    std::string title;           // hover text
    std::vector<MenuItem> menu;
    // Runs on the main thread each time the icon's host changes: a panel
    // came up, went away or took over from another.
    std::function<void(TrayHost)> host_changed;
};

// The sound theme the desktop's event sounds come from (empty: the default
// theme) and whether the user wants event sounds at all.
struct SoundSettings {
    std::string theme;
    bool enabled = true;
};

// Called on the main thread for each press of a registered shortcut, with
// the shortcut as registered and the key event's time (0 when unknown).
using ShortcutHandler = std::function<void(const std::string& accelerator, std::uint32_t event_time)>;

// --- run events ---------------------------------------------------------------

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized, WebProcessRestarted };

struct WindowEvent {
    std::string window;
    WindowEventKind kind;
    // CloseRequested: set to true to keep the window open.
    bool* prevent_close = nullptr;
};

enum class RunEventKind {
    Ready,          // event loop started
    ExitRequested,  // last window closed or request_exit(); may be prevented
    Exit,           // final exit, loop ending; last chance to save
};

struct RunEvent {
    RunEventKind kind;
    int code = 0;
    bool from_last_window = false;  // ExitRequested because the last window closed
    bool* prevent_exit = nullptr;   // ExitRequested only
    std::string reason;             // why the program goes: "Quit", "SIGTERM", kDisplayEnded
};

// Why the program goes when its connection to the display broke: the
// display's server ended, or it is still there and cut this connection off
// (another client asked it to). When the shell cannot tell which, it says
// the second, which is true of both.
inline constexpr const char* kDisplayEnded = "the display ended";
inline constexpr const char* kDisplayConnectionLost = "the connection to the display was lost";

// --- folders --------------------------------------------------------------

struct Folders {
    std::filesystem::path data;       // roaming: settings and data files, the pet library
    std::filesystem::path local_data; // logs, downloads, gallery, update, crashes
    std::filesystem::path logs;
    std::filesystem::path resources;  // the program's resource folder
    std::filesystem::path runtime;    // owner-only runtime folder
};

// --- the shell -----------------------------------------------------------------

// The longest an exit waits for the pages to finish what they hold: a
// logout is not held up for longer.
inline constexpr std::chrono::milliseconds kExitWait{1000};

class Shell {
public:
    virtual ~Shell() = default;

    // Registration (main thread, before run()).
    virtual void set_command_handler(CommandHandler handler) = 0;
    virtual void set_permission_check(PermissionCheck check) = 0;
    virtual void register_scheme(const std::string& scheme, SchemeHandler handler) = 0;
    virtual void set_window_event_handler(std::function<void(WindowEvent&)> handler) = 0;
    virtual void set_menu_event_handler(std::function<void(const std::string& id)> handler) = 0;

    // Event loop (main thread). Returns the exit code once the loop ends.
    virtual int run(std::function<void(RunEvent&)> on_run_event) = 0;
    // Asks to exit, saying why: raises ExitRequested (preventable). Then
    // every page that asked to hear of its window's close gets its close
    // request, as before the window closes, and the exit waits until each
    // has answered, or a page's web process has ended, or kExitWait has
    // passed; then it raises Exit. Further requests meanwhile change nothing.
    virtual void request_exit(int code, std::string reason) = 0;
    // Exits without asking: raises Exit, then ends the loop. Windows torn
    // down by the exit raise no Destroyed event.
    virtual void exit(int code) = 0;
    // When the connection to the display is lost the toolkit cannot go on,
    // and neither can the pages (their windows are gone with it): the shell
    // raises Exit (kDisplayEnded or kDisplayConnectionLost) on the main
    // thread, from wherever it stands, and then calls `handler`, which must
    // end the process. With no handler the process ends with code 1.
    virtual void set_display_lost_handler(std::function<void(int code)> /*handler*/) {}
    // True once the final exit has begun (Exit is on its way, or the
    // display is gone): from then on work for the main thread may be
    // dropped unrun, and what waits for it fails. Any thread.
    virtual bool exiting() const { return false; }

    // Main-thread work.
    virtual bool is_main_thread() const = 0;
    virtual void run_on_main(std::function<void()> task) = 0;
    virtual void run_on_main_sync(std::function<void()> task) = 0;

    // Windows.
    virtual base::Status create_window(const WindowOptions& options) = 0;  // waits when off the main thread
    virtual bool has_window(const std::string& label) const = 0;
    virtual std::vector<std::string> window_labels() const = 0;
    // Destroys the window (no CloseRequested; Destroyed follows), always
    // queued to the main thread.
    virtual void close_window(const std::string& label) = 0;
    virtual void show_window(const std::string& label) = 0;
    virtual void hide_window(const std::string& label) = 0;
    virtual void focus_window(const std::string& label, std::uint32_t event_time = 0) = 0;
    virtual void unminimize_window(const std::string& label) = 0;
    virtual void set_window_position(const std::string& label, double x, double y) = 0;
    virtual void set_window_size(const std::string& label, double w, double h) = 0;
    virtual void set_window_frame(const std::string& label, Rect frame) = 0;
    virtual void set_always_on_top(const std::string& label, bool on) = 0;
    // true: pointer input passes through to the window below.
    virtual void set_click_through(const std::string& label, bool through) = 0;
    // Input limited to these rectangles (window coordinates); empty = click-through.
    virtual void set_input_region(const std::string& label, const std::vector<Rect>& rects) = 0;
    virtual std::optional<Rect> window_frame_sync(const std::string& label) = 0;
    virtual std::optional<bool> window_visible_sync(const std::string& label) = 0;
    // Loads the window's page again (a page whose web process ended is
    // already being loaded again).
    virtual void reload_window(const std::string& label) = 0;
    // The look of every window, its native parts (title bars, menus) and its
    // page's light or dark style: true dark, false light, nullopt as the
    // desktop has it.
    virtual void set_app_theme(std::optional<bool> /*dark*/) {}
    // What the desktop has, where it publishes a choice (the desktop
    // portal's colour scheme): true dark, false light; nullopt leaves it to
    // the toolkit's own setting.
    virtual void set_desktop_dark(std::optional<bool> /*dark*/) {}

    // Pages.
    virtual void emit(const std::string& window, const std::string& event, const json::Value& payload) = 0;
    // Turns a channel argument the page passed into a handle; null when the
    // value is no channel of that window.
    virtual ChannelPtr channel_from_arg(const std::string& window, const json::Value& arg) = 0;

    // Native menu at the pointer over `window`; answers the chosen id or nullopt.
    // When `chosen` is empty, a chosen item goes to the menu event handler.
    virtual void popup_menu(const std::string& window, std::vector<MenuItem> items,
                            std::function<void(std::optional<std::string>)> chosen) = 0;
    // A native menu at the pointer over `window` whose chosen item goes to
    // the menu event handler. Fails with a sentence when no menu shows (no
    // such window, nothing to show, or the pointer could not be grabbed).
    // Waits for the main thread when called off it. `closed`, when given,
    // runs on the main thread once a menu that showed has gone, before its
    // choice is handled.
    virtual base::Status popup_context_menu(const std::string& /*window*/, std::vector<MenuItem> /*items*/,
                                            std::function<void()> /*closed*/ = {}) {
        return base::fail("This shell shows no menus.");
    }
    // Starts moving `window` with the pointer, from the page's last button press.
    virtual void start_dragging(const std::string& /*window*/) {}

    // Tray icons (waits for the main thread when called off it). A shell
    // that can show no tray icons fails create_tray with a sentence; a
    // desktop whose panel is not up yet makes the icon all the same.
    virtual base::Status create_tray(const TrayIcon& tray) {
        (void)tray;
        return base::fail("this shell has no notification area");
    }
    // The icon exists, whether or not a notification area shows it now.
    virtual bool has_tray(const std::string& /*id*/) const { return false; }
    // Where the icon shows now; None for an unknown id. Any thread.
    virtual TrayHost tray_host(const std::string& /*id*/) const { return TrayHost::None; }
    // Replaces the icon's whole menu.
    virtual base::Status set_tray_menu(const std::string& id, std::vector<MenuItem> /*menu*/) {
        return base::fail("there is no tray icon " + id);
    }
    virtual void set_tray_title(const std::string& /*id*/, const std::string& /*title*/) {}
    // A short text beside the icon, for trays that show no hover text; empty
    // removes it.
    virtual void set_tray_label(const std::string& /*id*/, const std::string& /*label*/) {}
    // The desktop's alert sound (the display's bell); queued to the main thread.
    virtual void beep() {}
    // The desktop's event-sound settings as the toolkit reads them (waits
    // for the main thread); none where the shell cannot tell.
    virtual std::optional<SoundSettings> sound_settings_sync() { return std::nullopt; }
    // Changes the text of the current menu's first item with `item_id` in place.
    virtual void set_tray_item_text(const std::string& /*id*/, const std::string& /*item_id*/,
                                    const std::string& /*text*/) {}

    // System-wide shortcuts, written like "Control+Alt+Shift+P". Register and
    // unregister run on the main thread (the caller waits); a refused grab
    // fails with the service's sentence.
    virtual void set_shortcut_handler(ShortcutHandler /*handler*/) {}
    virtual base::Status register_shortcut(const std::string& /*accelerator*/) {
        return base::fail("this shell has no global shortcuts");
    }
    virtual base::Status unregister_shortcut(const std::string& /*accelerator*/) { return {}; }
    virtual bool shortcut_registered(const std::string& /*accelerator*/) const { return false; }

    // Shows a native open dialog without a parent window and waits until the
    // user has chosen: the picked local paths in the dialog's order (picks
    // that are no local path are left out), empty when cancelled. Never call
    // it on the main thread. A shell without dialogs answers empty.
    virtual std::vector<std::filesystem::path> open_dialog_sync(const OpenDialog& /*dialog*/) { return {}; }

    // Desktop.
    virtual std::vector<Monitor> monitors_sync() = 0;
    virtual std::optional<Point> cursor_position_sync() = 0;
    // The desktop's text size: logical pixels per CSS pixel of a page that
    // follows it (the text resolution, Xft.dpi or GDK_DPI_SCALE, over
    // 96 dpi, taken down to its page_scale); 1 where the shell cannot tell.
    // Any thread.
    virtual double text_scale() const { return 1; }
    virtual const Folders& folders() const = 0;

    // Managed state: objects registered once at start and found by type.
    template <typename T>
    void manage(std::shared_ptr<T> object) {
        std::lock_guard lock(managed_mutex_);
        managed_.try_emplace(std::type_index(typeid(T)), std::move(object));
    }
    template <typename T>
    T& state() {
        std::lock_guard lock(managed_mutex_);
        auto it = managed_.find(std::type_index(typeid(T)));
        if (it == managed_.end()) fatal_missing_state(typeid(T).name());
        return *static_cast<T*>(it->second.get());
    }
    template <typename T>
    T* try_state() {
        std::lock_guard lock(managed_mutex_);
        auto it = managed_.find(std::type_index(typeid(T)));
        return it == managed_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    [[noreturn]] static void fatal_missing_state(const char* type_name);
    std::mutex managed_mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> managed_;
};

}  // namespace shell
