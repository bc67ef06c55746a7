#include "shell/shell.h"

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

void Shell::fatal_missing_state(const char* type_name) {
    std::fprintf(stderr, "state of type %s was never registered with the shell\n", type_name);
    std::abort();
}

}  // namespace shell
