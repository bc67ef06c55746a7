#include "shell/x_errors.h"

#include <algorithm>

namespace shell::detail {
namespace {

// The core protocol's codes (X11/X.h), kept here so that Xlib's macros stay
// out of the shell's other sources.
constexpr int kBadWindow = 3;
constexpr int kBadPixmap = 4;
constexpr int kBadDrawable = 9;
// The first core request code past the core protocol: extensions' start here.
constexpr int kFirstExtensionRequest = 128;

// The errors of an extension, as offsets from its first error code.
struct ExtensionError {
    std::string_view extension;
    int offset;
    std::string_view name;
};

// A picture and a damage object are freed with the window they were made
// for. BadMatch stays out, although a request on a window that is going
// can fail with it: it names no resource, so a mismatch of the program's
// own would pass as well.
constexpr ExtensionError kVanishing[] = {
    {"RENDER", 1, "RenderBadPicture"},
    {"DAMAGE", 0, "BadDamage"},
};

const XExtension* extension_named(std::string_view name, std::span<const XExtension> extensions) {
    auto it = std::find_if(extensions.begin(), extensions.end(), [&](const XExtension& e) { return e.name == name; });
    return it == extensions.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string_view> vanished_resource_error(int error_code, std::span<const XExtension> extensions) {
    switch (error_code) {
    case kBadWindow: return "BadWindow";
    case kBadPixmap: return "BadPixmap";
    case kBadDrawable: return "BadDrawable";
    default: break;
    }
    for (const ExtensionError& error : kVanishing) {
        const XExtension* extension = extension_named(error.extension, extensions);
        // An extension with no errors of its own has 0 for its first one.
        if (extension && extension->first_error > 0 && error_code == extension->first_error + error.offset)
            return error.name;
    }
    return std::nullopt;
}

std::string request_key(int request_code, int minor_code, std::span<const XExtension> extensions) {
    if (request_code < kFirstExtensionRequest) return std::to_string(request_code);
    auto it = std::find_if(extensions.begin(), extensions.end(),
                           [&](const XExtension& e) { return e.major_opcode == request_code; });
    if (it == extensions.end()) return {};
    return it->name + "." + std::to_string(minor_code);
}

}  // namespace shell::detail
