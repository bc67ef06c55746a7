// Writing a file whole: the one open-write-close of the areas that write
// their own files (the library's packages and caches, downloads). The data
// files go through persist::write_atomic, which adds syncing and its hooks
// around the same write.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace base {

// Writes all of `bytes` to the open `fd`, again after an interrupted call.
// 0, or the errno of the failure.
int write_all(int fd, std::string_view bytes);

enum class NewFile {
    Exclusive,  // nothing may stand at the name yet; a failed write removes the file again
    Truncate,   // a file at the name is emptied first
};

// Writes `bytes` to `path` (mode 0644), never through a link standing at
// that name. Fails with the errno.
Result<void, int> write_file(const std::filesystem::path& path, std::string_view bytes, NewFile how);

// Writes `bytes` to `temp` and renames it over `target`, so that readers of
// `target` never see a half-written file; `temp` is removed when a step fails.
Result<void, int> write_replacing(const std::filesystem::path& temp, const std::filesystem::path& target,
                                  std::string_view bytes);

}  // namespace base
