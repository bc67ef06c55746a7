#include "shell/gtk_window_keys.h"

#include <gtk/gtk.h>

namespace shell::detail {

WindowKey window_key(std::uint32_t keyval, std::uint32_t state) {
    // Every modifier a key combination can hold, GDK's virtual ones too (an
    // X server reports Super as Mod4, and GDK adds its own bit); Caps Lock
    // (Lock) and Num Lock (Mod2) change no combination.
    constexpr guint kCombining = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_MOD3_MASK | GDK_MOD4_MASK |
                                 GDK_MOD5_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK;
    if ((state & kCombining) != GDK_CONTROL_MASK) return WindowKey::None;
    switch (gdk_keyval_to_lower(keyval)) {
        case GDK_KEY_q: return WindowKey::Quit;
        case GDK_KEY_w: return WindowKey::Close;
        default: return WindowKey::None;
    }
}

}  // namespace shell::detail
