// What this build can notice and do on the desktop. The manager page offers
// exactly the switches these allow, so a setting never shows that does
// nothing here.
#pragma once

namespace platform {

struct Abilities {
    bool calls = false;              // notices another program recording from a microphone
    bool full_screen = false;        // notices a full-screen window in front
    bool capture_exclusion = false;  // keeps windows out of screenshots and recordings
};

// X11 with a sound server (or ALSA): calls and full-screen windows are seen;
// X11 has no way to keep a window out of a capture.
inline constexpr Abilities kAbilities{.calls = true, .full_screen = true, .capture_exclusion = false};

}  // namespace platform
