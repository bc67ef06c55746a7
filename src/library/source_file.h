// What an import needs of the files it is handed: opening them (regular
// files only, so a FIFO or device named like a pet file is refused at once
// instead of blocking) and showing their paths as text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace library {

// A read-only descriptor (close-on-exec) of `path`, following a final link,
// or "<path> is not a regular file" / the system's error.
base::Result<int> open_regular_file(const std::filesystem::path& path);

// Invalid UTF-8 sequences replaced by U+FFFD, everything else unchanged.
std::string lossy_text(std::string_view bytes);

// The path exactly as spelled, as text (lossy).
std::string path_text(const std::filesystem::path& path);

// The system's text for an errno value, as the library shows I/O failures.
std::string system_error_text(int errno_value);

}  // namespace library
