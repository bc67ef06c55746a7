/*
 * Works out the program's folders from the environment, the user database and the executable's
 * location. resolve_folders ties the helpers together: XDG variables come first, home-based
 * defaults fill the gaps, and find_resources looks around the executable. The runtime folder is
 * the only one created, and it passes ensure_private_dir before the result is returned.
 */
#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errno_text.h"

namespace platform {
namespace fs = std::filesystem;

// Copies the value, so the result does not depend on later changes to the environment. An unset
// variable gives none, a variable set to nothing gives an empty string.
Getenv process_env() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

namespace {

// An XDG variable counts only when set to an absolute path.
std::optional<fs::path> absolute_var(const Getenv& env, const char* name) {
    // A relative value such as "state" is treated like an unset one, so the caller falls back to
    // its default.
    auto value = env(name);
    if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
    return fs::path(*value);
}

std::optional<fs::path> home_folder(const Getenv& env) {
    if (auto home = absolute_var(env, "HOME")) return home;
    // Without a usable HOME, the user database entry for the real user id decides, under the same
    // rule that the path must be absolute.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return fs::path(pw->pw_dir);
    return std::nullopt;
}

}  // namespace

base::Status ensure_private_dir(const fs::path& dir) {
    std::error_code ec;
    // The error is dropped on purpose: if a parent is still missing, the mkdir below fails and
    // reports it.
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    // An existing entry is not a failure here; the checks below decide whether it can be used.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return base::fail("Could not create " + dir.string() + ": " + base::errno_text(errno) + ".");
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test instead of
    // passing as its target.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return base::fail("Could not check " + dir.string() + ": " + base::errno_text(errno) + ".");
    if (!S_ISDIR(st.st_mode)) return base::fail(dir.string() + " is not a folder.");
    if (st.st_uid != ::getuid()) return base::fail(dir.string() + " belongs to another user.");
    // Any group or other bit triggers the chmod: 0755 & 077 leaves 055, while 0700 leaves 0 and is
    // kept as it is.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        return base::fail("Could not make " + dir.string() + " private: " + base::errno_text(errno) + ".");
    return {};
}

fs::path find_resources(const fs::path& executable) {
    std::error_code ec;
    const fs::path bin = executable.parent_path();
    if (bin.filename() == "bin") {
        // An executable at /usr/bin/purrlocke looks for /usr/share/purrlocke.
        fs::path installed = bin.parent_path() / "share" / "purrlocke";
        if (fs::is_directory(installed, ec)) return installed;
    }
    // Build tree: build/src/lib/purrlocke with build/resources.
    fs::path dir = bin;
    // From build/src/lib the third round reaches build. Requiring CMakeCache.txt beside resources
    // keeps an unrelated folder of that name from matching. The parent of the root is the root
    // itself, which ends the climb early.
    for (int up = 0; up < 4 && !dir.empty(); ++up) {
        if (fs::is_directory(dir / "resources", ec) && fs::exists(dir / "CMakeCache.txt", ec)) return dir / "resources";
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    // Last resort, returned without checking that it exists.
    return bin / "resources";
}

base::Result<shell::Folders> resolve_folders(const FolderInputs& in) {
    const fs::path id(in.identifier);
    auto home = home_folder(in.env);
    auto data_home = absolute_var(in.env, "XDG_DATA_HOME");
    auto state_home = absolute_var(in.env, "XDG_STATE_HOME");
    if ((!data_home || !state_home) && !home) return base::fail("Purrlocke could not find your home folder.");

    shell::Folders f;
    f.data = data_home.value_or(*home / ".local" / "share") / id;
    f.local_data = state_home.value_or(*home / ".local" / "state") / id;
    f.logs = f.local_data / "logs";

    std::error_code ec;
    fs::path exe = in.executable.empty() ? fs::read_symlink("/proc/self/exe", ec) : in.executable;
    f.resources = find_resources(exe);

    // The runtime folder holds the single-instance lock and socket: it must
    // be ours alone. A runtime base that is not private is skipped.
    std::optional<fs::path> runtime;
    if (auto base_dir = absolute_var(in.env, "XDG_RUNTIME_DIR")) {
        struct stat st {};
        if (::stat(base_dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) == 0)
            runtime = *base_dir / id;
    }
    // The user id in the name gives each user a separate folder in the shared temp root, such as
    // /tmp/<identifier>-1000.
    if (!runtime) runtime = in.temp_root / (std::string(in.identifier) + "-" + std::to_string(::getuid()));
    // Both choices pass through here, so a folder left from an earlier run is checked again.
    TRY_STATUS(ensure_private_dir(*runtime));
    f.runtime = *runtime;
    return f;
}

}  // namespace platform
