// Opening files that an import reads as archives (regular files only, so a
// FIFO or device named like a pet file is refused at once instead of
// blocking), and showing paths as text.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace library {

// A read-only descriptor (close-on-exec) of `path`, following a final link,
// or "<path> is not a regular file" / the system's error.
base::Result<int> open_regular_file(const std::filesystem::path& path);

// The path exactly as spelled, as text (invalid UTF-8 replaced).
std::string path_text(const std::filesystem::path& path);

}  // namespace library
