// The desktop's light or dark style as the desktop portal publishes it:
// `color-scheme` in the `org.freedesktop.appearance` namespace of
// org.freedesktop.portal.Settings (GNOME 42 and later, KDE Plasma). GNOME's
// dark style reaches a GTK 3 program only this way.
//
// Everything is asynchronous, on the GLib main context that is the
// thread's default where the watch starts (the program's main loop), on a
// bus connection of the watch's own.
#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace platform {

enum class ColorScheme { NoPreference, Dark, Light };

// The portal's number: 0 no preference, 1 prefer dark, 2 prefer light
// (any other counts as no preference).
ColorScheme color_scheme_from_number(unsigned value);

class ColorSchemeWatch {
public:
    // What the desktop says now: called once with the first answer (none
    // when there is no session bus, no portal, or no such setting), then on
    // every change the portal signals.
    using Listener = std::function<void(std::optional<ColorScheme>)>;

    // Starts asking; the answers come on the thread's default main context
    // (at once when there is no session bus). Ends on the same thread.
    static std::unique_ptr<ColorSchemeWatch> start(Listener listener);
    ~ColorSchemeWatch();
    ColorSchemeWatch(const ColorSchemeWatch&) = delete;
    ColorSchemeWatch& operator=(const ColorSchemeWatch&) = delete;

private:
    struct Impl;
    explicit ColorSchemeWatch(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
