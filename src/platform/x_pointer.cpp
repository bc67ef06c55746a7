/*
 * Reads the pointer and the active window's state over a private XCB connection. Connecting looks
 * up the root window and three atoms once, and the later queries reuse them. Each query is a
 * blocking round trip that turns a lost connection or a failed request into an empty or false
 * result, so callers can keep polling.
 */
#include "platform/x_pointer.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    // The 0 creates the atom if it does not exist yet, so XCB_ATOM_NONE here means that the
    // request failed.
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

struct XPointer::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t active = XCB_ATOM_NONE;
    xcb_atom_t wm_state = XCB_ATOM_NONE;
    xcb_atom_t full_screen = XCB_ATOM_NONE;
    // Also closes the connection when connect() returns early with an error.
    ~Impl() {
        if (connection) xcb_disconnect(connection);
    }
};

XPointer::XPointer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
XPointer::~XPointer() = default;

base::Result<std::unique_ptr<XPointer>> XPointer::connect(const std::string& display) {
    auto impl = std::make_unique<Impl>();
    int screen_number = 0;
    impl->connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number);
    // xcb_connect reports failure through the connection's error state, not through a null
    // pointer.
    if (!impl->connection || xcb_connection_has_error(impl->connection))
        return base::fail("Purrlocke could not connect to the X display.");
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(impl->connection));
    // The setup lists screens in order: for display ":0.1" the number is 1 and the iterator steps
    // once. It stops early when the screens run out, which the next check catches through rem.
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return base::fail("The X display has no such screen.");
    impl->root = it.data->root;
    impl->active = intern(impl->connection, "_NET_ACTIVE_WINDOW");
    impl->wm_state = intern(impl->connection, "_NET_WM_STATE");
    impl->full_screen = intern(impl->connection, "_NET_WM_STATE_FULLSCREEN");
    return std::unique_ptr<XPointer>(new XPointer(std::move(impl)));
}

std::optional<PointerReading> XPointer::pointer() {
    xcb_connection_t* c = impl_->connection;
    if (xcb_connection_has_error(c)) return std::nullopt;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, impl_->root), nullptr);
    if (!reply) return std::nullopt;
    std::optional<PointerReading> reading;
    // When the pointer is on another screen the reply is valid but the reading stays empty.
    if (reply->same_screen)
        reading = PointerReading{.at = {static_cast<double>(reply->root_x), static_cast<double>(reply->root_y)},
                                 .over_window = reply->child != XCB_NONE};
    std::free(reply);
    return reading;
}

// Works in two steps: the root window's property names the active window, then that window's own
// property lists its states. An atom that could not be looked up at connect time makes this false
// without asking the server.
bool XPointer::active_window_full_screen() {
    xcb_connection_t* c = impl_->connection;
    if (xcb_connection_has_error(c) || impl_->active == XCB_ATOM_NONE || impl_->wm_state == XCB_ATOM_NONE ||
        impl_->full_screen == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, impl_->root, impl_->active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!reply) return false;
    xcb_window_t window = XCB_NONE;
    // A missing property comes back as a reply with format 0 and no data, so both are checked
    // before the value is read.
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        window = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    if (window == XCB_NONE) return false;

    // Bounded: a window's state holds a handful of atoms.
    reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, impl_->wm_state, XCB_ATOM_ATOM, 0, 64), nullptr);
    // The window may have closed between the two requests; the server then answers with an error
    // and the reply is null.
    if (!reply) return false;
    bool full = false;
    if (reply->format == 32) {
        // The length is in bytes and an atom takes four: 12 bytes hold three atoms.
        int n = xcb_get_property_value_length(reply) / 4;
        auto* atoms = static_cast<xcb_atom_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < n; ++i) full = full || atoms[i] == impl_->full_screen;
    }
    std::free(reply);
    return full;
}

}  // namespace platform
