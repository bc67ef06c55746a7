/*
 * Makes a uniquely named directory under the system temp path for one test and deletes it with its
 * contents when the object is destroyed.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace platform::testing {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "purrlocke-platform-XXXXXX").string();
        // mkdtemp fills in the X's in place, so pattern holds the real name afterwards.
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace platform::testing
