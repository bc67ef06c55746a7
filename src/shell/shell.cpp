#include "shell/shell.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace shell {

std::string scheme_url(std::string_view scheme, std::string_view path) {
    std::string url;
    url.reserve(scheme.size() + path.size() + 13);
    url.append(scheme).append("://localhost");
    if (path.empty() || path.front() != '/') url += '/';
    url.append(path);
    return url;
}

std::string page_url(std::string_view page) { return scheme_url(kPageScheme, page); }

double text_sized(double page_pixels, double text_scale) {
    const double scale = std::isfinite(text_scale) && text_scale > 0 ? text_scale : 1.0;
    // A product that misses a whole number by rounding error alone is that
    // number: 236 px at 125 % is 295, never 296.
    return std::ceil(page_pixels * scale - 1e-6);
}

double page_scale(double desktop_text_scale) {
    if (!std::isfinite(desktop_text_scale) || desktop_text_scale <= 1) return 1;
    // A resolution that misses a half step by rounding error alone is on it.
    return std::floor(desktop_text_scale * 2 + 1e-6) / 2;
}

void Shell::fatal_missing_state(const char* type_name) {
    std::fprintf(stderr, "state of type %s was never registered with the shell\n", type_name);
    std::abort();
}

}  // namespace shell
