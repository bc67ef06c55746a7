// The toolkit's own ends for its X connection end the process there and
// then, with code 1: for a lost connection, and for any protocol error its
// traps do not cover, nothing saved, nothing logged. Here the shell takes
// over what it can. Xlib's headers stay in this file: their macros (Status,
// None, Bool) would clash with the shell's names.
#include "shell/gtk_x_errors.h"

#include <gdk/gdkx.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"
#include "shell/x_errors.h"

namespace shell::detail {
namespace {

constexpr const char* kLog = "purrlocke_lib::shell";

// The toolkit's one connection, opened once per process, serves one shell
// at a time: the one that set it last.
struct Lost {
    void (*lost)(void* data, const char* display_name) = nullptr;
    void* data = nullptr;
} target;

// Called for every X connection of the process whose connection breaks,
// before that connection's own exit handler, which decides.
int io_error(Display*) { return 0; }

void exit_handler(Display* display, void*) {
    if (target.lost) target.lost(target.data, DisplayString(display));  // a field of Xlib's: no request
    _exit(1);  // no shell any more: as the toolkit would
}

// Filled once, before the handler is installed; read by it.
struct Protocol {
    Display* display = nullptr;
    std::vector<XExtension> extensions;
    // The toolkit's handler, as it was when this file's took over.
    XErrorHandler toolkit = nullptr;
} protocol;

// Xlib's own XSetErrorHandler, under the one below.
using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
SetErrorHandler xlib_set_error_handler() {
    static const auto real = reinterpret_cast<SetErrorHandler>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
    return real;
}

int protocol_error(Display* display, XErrorEvent* error);

// The toolkit opens an error trap by putting its own handler in place of
// the one installed and closes the last one by putting that back. Once this
// file's handler is installed it stays: a handler set after it is only
// recorded (`shown`, what the setter believes is installed) and receives
// what this one passes on. While a trap is open (`shown` is another
// handler), an error from a request made before the first open trap began
// is covered by no open trap: the toolkit's handler would end the process
// for it, and a vanished resource is survived here as at any other time.
std::atomic<XErrorHandler> shown{nullptr};
std::atomic<unsigned long> trap_start{0};  // the first request an open trap may cover
XErrorHandler xlib_default = nullptr;      // what XSetErrorHandler(nullptr) stands for

}  // namespace
}  // namespace shell::detail

// Takes the place of Xlib's for the whole process (the toolkit's libraries
// call it through the dynamic linker).
extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler) {
    using namespace shell::detail;
    const SetErrorHandler real = xlib_set_error_handler();
    if (!protocol.display) return real ? real(handler) : nullptr;
    if (handler == nullptr) handler = xlib_default;
    const XErrorHandler before = shown.exchange(handler);
    if (before == &protocol_error && handler != &protocol_error) trap_start = XNextRequest(protocol.display);
    return before;
}

namespace shell::detail {
namespace {

// Every extension of the display with its codes: the names are asked for
// all at once, then the codes of each, in two round trips.
std::vector<XExtension> read_extensions(Display* display) {
    std::vector<XExtension> found;
    xcb_connection_t* connection = XGetXCBConnection(display);
    xcb_list_extensions_reply_t* list =
        xcb_list_extensions_reply(connection, xcb_list_extensions(connection), nullptr);
    if (!list) return found;
    std::vector<xcb_query_extension_cookie_t> asked;
    for (auto it = xcb_list_extensions_names_iterator(list); it.rem > 0; xcb_str_next(&it)) {
        const int length = xcb_str_name_length(it.data);
        found.push_back({std::string(xcb_str_name(it.data), length), 0, 0});
        asked.push_back(xcb_query_extension(connection, length, xcb_str_name(it.data)));
    }
    std::free(list);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, asked[i], nullptr)) {
            if (reply->present) {
                found[i].major_opcode = reply->major_opcode;
                found[i].first_error = reply->first_error;
            }
            std::free(reply);
        }
    }
    return found;
}

std::string request_name(Display* display, const XErrorEvent& error) {
    const std::string key = request_key(error.request_code, error.minor_code, protocol.extensions);
    if (key.empty()) return "unknown";
    // Xlib's own table, as its default handler reads it: no request to the
    // server, which an error handler must not make.
    char name[128] = "";
    XGetErrorDatabaseText(display, "XRequest", key.c_str(), "", name, sizeof name);
    return *name ? name : key;
}

int protocol_error(Display* display, XErrorEvent* error) {
    const XErrorHandler inner = shown.load();
    const bool trapped = inner != &protocol_error && error->serial >= trap_start.load();
    if (display == protocol.display && !trapped) {
        if (auto name = vanished_resource_error(error->error_code, protocol.extensions)) {
            LOG_WARN(kLog, "X error {} ({}) from request {}.{} ({}) about resource 0x{:x}, serial {}: it went away; going on",
                     *name, error->error_code, error->request_code, error->minor_code, request_name(display, *error),
                     error->resourceid, error->serial);
            return 0;
        }
    }
    // The toolkit's handler sees the rest: it knows its traps, and ends the
    // process on an error none of them covers.
    const XErrorHandler next = inner != &protocol_error ? inner : protocol.toolkit;
    return next ? next(display, error) : 0;
}

}  // namespace

void on_display_lost(GdkDisplay* display, void (*lost)(void* data, const char* display_name), void* data) {
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    target = {lost, data};
    XSetIOErrorHandler(&io_error);
    XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), &exit_handler, nullptr);
}

void survive_vanished_resources(GdkDisplay* display) {
    if (protocol.display || !display || !GDK_IS_X11_DISPLAY(display)) return;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    protocol.extensions = read_extensions(xdisplay);
    const SetErrorHandler real = xlib_set_error_handler();
    if (!real) return;
    protocol.toolkit = real(nullptr);
    xlib_default = real(&protocol_error);
    shown = &protocol_error;
    protocol.display = xdisplay;
}

bool destroyed_from_outside(const GdkXEvent* xevent, GdkWindow* window) {
    const auto* event = reinterpret_cast<const XEvent*>(xevent);
    return event->type == DestroyNotify && GDK_IS_X11_WINDOW(window) && !gdk_window_is_destroyed(window) &&
           event->xdestroywindow.window == GDK_WINDOW_XID(window);
}

}  // namespace shell::detail
