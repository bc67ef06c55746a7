// Serves tests/windows/pages (the stub pet page and a desktop background)
// under the test security policy, for the GUI tests and the cost scenario.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace windows::testing {

// 'self' covers the pages' own files; purrlocke: is added only for connections and images.
inline constexpr const char* kStubPagePolicy =
    "default-src 'self'; connect-src 'self' purrlocke:; img-src 'self' data: blob: purrlocke:; "
    "style-src 'self' 'unsafe-inline'; script-src 'self'";

inline std::optional<shell::SchemeResponse> serve_stub_pages(std::string_view path) {
    namespace fs = std::filesystem;
    // Leading slashes go because joining an absolute path would replace the pages folder:
    // "/a.html" becomes "a.html". An empty name then resolves to the folder itself, which is no
    // regular file, so the answer is nullopt.
    std::string name(path);
    while (!name.empty() && name.front() == '/') name.erase(0, 1);
    if (name.find("..") != std::string::npos) return std::nullopt;
    fs::path file = fs::path(PET_TEST_PAGES) / name;
    if (!fs::is_regular_file(file)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    shell::SchemeResponse response;
    response.body = body.str();
    // Every file that isn't .html is labelled JavaScript, so another kind of page asset needs its
    // own type here.
    const bool html = file.extension() == ".html";
    response.headers.emplace_back("Content-Type", html ? "text/html; charset=utf-8" : "text/javascript; charset=utf-8");
    if (html) response.headers.emplace_back("Content-Security-Policy", kStubPagePolicy);
    return response;
}

}  // namespace windows::testing
