// Keeping a window out of screenshots and screen recordings. X11 has no such
// thing: any client may read any window's pixels. The call answers
// "unsupported" so callers can keep the user's setting and say why it has
// no effect here.
#pragma once

#include <string>

#include "base/result.h"

namespace platform {

// The sentence every exclusion request fails with on X11.
inline constexpr const char* kCaptureExclusionUnsupported =
    "Hiding windows from screen capture is unsupported on X11.";

// Asks that window `label` be left out of (or shown again in) screen
// captures. Always fails with kCaptureExclusionUnsupported here.
base::Status set_window_content_protected(const std::string& label, bool protect);

}  // namespace platform
