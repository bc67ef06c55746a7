#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>

namespace shell {

std::string scheme_url(std::string_view scheme, std::string_view path) {
    std::string url(scheme);
    url += "://localhost";
    if (path.empty() || path.front() != '/') url += '/';
    url += path;
    return url;
}

void Shell::fatal_missing_state(const char* type_name) {
    std::fprintf(stderr, "purrlocke: state of type %s was never registered\n", type_name);
    std::abort();
}

}  // namespace shell
