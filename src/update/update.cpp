#include "update/update.h"

#include <algorithm>
#include <system_error>

namespace update {

namespace fs = std::filesystem;

fs::path update_dir(const shell::Folders& folders) { return folders.local_data / "update"; }

namespace {

// True when `inner` lies strictly below `outer` (both normalised).
bool strictly_inside(const fs::path& inner, const fs::path& outer) {
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    if (o != outer.end()) return false;
    // A trailing empty component of `outer` ("/a/b/") matches nothing.
    return std::any_of(i, inner.end(), [](const fs::path& part) { return !part.empty(); });
}

}  // namespace

base::Status remove_update_dir(const fs::path& local_data, const fs::path& dir) {
    if (local_data.empty() || !local_data.is_absolute() || !dir.is_absolute())
        return base::fail("The update folder is not an absolute path.");
    std::error_code ec;
    const fs::path home = fs::weakly_canonical(local_data, ec);
    if (ec) return base::fail(ec.message());
    const fs::path resolved = fs::weakly_canonical(dir, ec);
    if (ec) return base::fail(ec.message());
    if (!resolved.is_absolute() || !strictly_inside(resolved.lexically_normal(), home.lexically_normal()))
        return base::fail("The update folder " + resolved.string() + " is outside " + home.string() + ".");
    fs::remove_all(dir, ec);
    if (ec) return base::fail(ec.message());
    return {};
}

// Seam (updates): checking the feed and downloading come with the updater,
// which replaces this body. Until then there is nothing to check.
void run_update_checker(shell::Shell&) {}

}  // namespace update
