/*
 * Runs window_key over a table of key values and modifier states and compares each result with the
 * expected action. No window or display is opened; the GDK constants are plain numbers here.
 */
#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include "shell/gtk_window_keys.h"

namespace shell::detail {
namespace {

TEST(WindowKeys, CtrlQQuitsAndCtrlWClosesWithNothingElseHeld) {
    struct Case {
        const char* name;
        guint keyval;
        guint state;
        WindowKey expected;
    };
    // Lock modifiers must not hide a shortcut, while Shift, Alt, Super or AltGr held beside Ctrl
    // must turn it into None. The last rows lack Ctrl or use another letter.
    const Case cases[] = {
        {"Ctrl+Q", GDK_KEY_q, GDK_CONTROL_MASK, WindowKey::Quit},
        {"Ctrl+W", GDK_KEY_w, GDK_CONTROL_MASK, WindowKey::Close},
        // Caps Lock gives the capital letter; Num Lock is a modifier of its own.
        {"Ctrl+Q with Caps Lock", GDK_KEY_Q, GDK_CONTROL_MASK | GDK_LOCK_MASK, WindowKey::Quit},
        {"Ctrl+W with Num Lock", GDK_KEY_w, GDK_CONTROL_MASK | GDK_MOD2_MASK, WindowKey::Close},
        {"Ctrl+Shift+Q", GDK_KEY_Q, GDK_CONTROL_MASK | GDK_SHIFT_MASK, WindowKey::None},
        {"Ctrl+Alt+W", GDK_KEY_w, GDK_CONTROL_MASK | GDK_MOD1_MASK, WindowKey::None},
        {"Ctrl+Super+Q", GDK_KEY_q, GDK_CONTROL_MASK | GDK_MOD4_MASK | GDK_SUPER_MASK, WindowKey::None},
        {"Ctrl+AltGr+W", GDK_KEY_w, GDK_CONTROL_MASK | GDK_MOD5_MASK, WindowKey::None},
        {"Q alone", GDK_KEY_q, 0, WindowKey::None},
        {"Alt+W", GDK_KEY_w, GDK_MOD1_MASK, WindowKey::None},
        {"Ctrl+comma", GDK_KEY_comma, GDK_CONTROL_MASK, WindowKey::None},  // the page's own key
        {"Ctrl+E", GDK_KEY_e, GDK_CONTROL_MASK, WindowKey::None},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the name tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(window_key(c.keyval, c.state), c.expected) << c.name;
}

}  // namespace
}  // namespace shell::detail
