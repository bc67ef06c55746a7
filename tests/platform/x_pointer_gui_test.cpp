// Needs an X server without a window manager (scripts/with-display.sh).
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/tray_host.h"
#include "platform/x_pointer.h"

namespace platform {
namespace {

// Interns the name, creating the atom if it doesn't exist yet (the 0 is only_if_exists), and waits
// for the reply. A failed request gives XCB_ATOM_NONE; free accepts the null reply.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

TEST(XPointerGui, ReadsThePointerWhetherItIsOverAWindowAndTheActiveWindowsFullScreenState) {
    auto pointer = XPointer::connect();
    ASSERT_TRUE(pointer.ok());

    // The test drives the server over its own connection, apart from the one XPointer holds, so
    // each change must reach the server before XPointer asks about it.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // With the root as destination window, 123 and 45 are absolute screen coordinates.
    xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, 123, 45);

    // The focus reply itself is of no interest. Waiting for it proves that the server has handled
    // every earlier request on this connection, the warp included; without it XPointer could still
    // read the old position.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    auto p = (*pointer)->pointer();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->at, (shell::Point{123, 45}));
    EXPECT_FALSE(p->over_window);

    // No active window: not full screen.
    EXPECT_FALSE((*pointer)->active_window_full_screen());

    xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    // A mapped window under the pointer.
    xcb_map_window(c, w);
    // The window covers 0 to 9 on both axes, so 5,5 lies inside it.
    xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, 5, 5);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    p = (*pointer)->pointer();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->at, (shell::Point{5, 5}));
    EXPECT_TRUE(p->over_window);

    xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW"), state = atom(c, "_NET_WM_STATE");
    // The full-screen atom comes second, so the property can be written first without it and then
    // with it.
    xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_ABOVE"), atom(c, "_NET_WM_STATE_FULLSCREEN")};
    // With no window manager running, the test itself names the active window on the root.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, active, XCB_ATOM_WINDOW, 32, 1, &w);
    // Count 1 writes just the "above" state: having some state isn't enough to be full screen.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32, 1, &states[0]);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_FALSE((*pointer)->active_window_full_screen());

    // Count 2 writes both atoms, so the full-screen one must be found behind another entry.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32, 2, states);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_TRUE((*pointer)->active_window_full_screen());

    // The active window goes away: an error, so not full screen.
    xcb_destroy_window(c, w);
    // The root property still names the destroyed window, so the state lookup meets a window that
    // no longer exists.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_FALSE((*pointer)->active_window_full_screen());
    xcb_disconnect(c);
}

// An XEmbed tray is there while the default screen's tray selection has an owner.
TEST(XEmbedTrayGui, IsPresentOnlyWhileTheTraySelectionHasAnOwner) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    EXPECT_FALSE(xembed_tray_present());

    xcb_window_t tray = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, tray, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    // The S0 suffix stands for screen 0, so this test expects that to be the default screen.
    xcb_set_selection_owner(c, tray, atom(c, "_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_TRUE(xembed_tray_present());

    xcb_destroy_window(c, tray);  // the selection goes with its owner
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_FALSE(xembed_tray_present());
    xcb_disconnect(c);
}

}  // namespace
}  // namespace platform
