/*
 * Ignores both arguments and fails at once, leaving the window untouched.
 */
#include "platform/capture_exclusion.h"

namespace platform {

base::Status set_window_content_protected(const std::string& /*label*/, bool /*protect*/) {
    return base::fail(kCaptureExclusionUnsupported);
}

}  // namespace platform
