/*
 * Finds out how the running copy was installed and puts an update in its place where the program
 * may do so. A probe gathers environment values and paths, detection turns it into a Bundle, and
 * installation either replaces the bundle's file or refuses by type. Apart from that, a restart
 * path is kept under a mutex: one call stores it, another reads it, and exec_program starts a
 * program in place of this process.
 */
#include "update/bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "base/errno_text.h"
#include "platform/autostart.h"

namespace update {

namespace fs = std::filesystem;

namespace {

// The program's path must equal a whole line of the package's file list. A missing or unreadable
// list counts as not listed.
bool listed_by_dpkg(const fs::path& info, const fs::path& program) {
    std::ifstream in(info / "purrlocke.list");
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line == program.string()) return true;
    }
    return false;
}

// Guards restart_program, which may be set on one thread and read on another.
std::mutex restart_mutex;
std::optional<fs::path> restart_program;

// Writes all of `bytes` to `fd`.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A signal can interrupt a write before any byte is taken; that is no failure, so it is
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes is treated as failure too, or the loop could spin without end.
        if (n <= 0) return false;
        // A write may take only part: if 4 of 10 bytes were written, the next turn goes on with
        // the last 6.
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// The new program is written from the bytes that were verified, never read
// again from the downloaded file, into a fresh sibling that no one else can
// have opened, then renamed over the old one.
UpdaterResult<std::monostate> replace_file(const fs::path& target, std::string_view package) {
    if (target.empty()) return updater_fail(FailureKind::Io, "this copy of Purrlocke could not find its own program file");
    const fs::path folder = target.parent_path();
    // The temporary file sits beside the target because rename works only within one filesystem.
    // mkostemp fills in the XXXXXX inside this string, so `temp` holds the real name afterwards.
    std::string temp = (folder / fmt::format(".{}.update-XXXXXX", target.filename().string())).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return updater_fail(FailureKind::Io, fmt::format("{} ({})", base::errno_text(errno), folder.string()));
    int err = 0;
    if (!write_all(fd, package)) err = errno ? errno : EIO;
    // mkostemp makes the file for its owner only and not executable, so the mode has to be set
    // before the rename.
    if (err == 0 && ::fchmod(fd, 0755) != 0) err = errno;
    // The contents are flushed before the rename, so that a power cut does not leave the program's
    // name on a file whose data never reached the disk.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // Closed whatever happened before, but an earlier error is the one reported.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return updater_fail(FailureKind::Io, fmt::format("{} ({})", base::errno_text(err), folder.string()));
    }
    return std::monostate{};
}

// True when `inner` lies strictly below `outer`, links resolved.
bool inside(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(inner, ec);
    if (ec) return false;
    const fs::path b = fs::weakly_canonical(outer, ec);
    if (ec) return false;
    // Compares whole path components, not characters: /opt/app2/run is not inside /opt/app. A
    // trailing slash on `outer` yields an empty last component, which the next line lets pass.
    auto [o, i] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    if (o != b.end() && !(std::next(o) == b.end() && o->empty())) return false;
    // Something of `inner` must be left over, so a path is not inside itself.
    return i != a.end();
}

// $APPIMAGE names the AppImage this executable was started from, and this
// user may replace it.
bool own_appimage(const BundleProbe& probe) {
    if (!probe.appimage_env || !probe.appdir_env || probe.program.empty()) return false;
    const fs::path image(*probe.appimage_env), mount(*probe.appdir_env);
    if (!image.is_absolute() || !mount.is_absolute() || !inside(probe.program, mount)) return false;
    struct stat st {};
    // lstat does not follow a link, so a link to an AppImage is turned down here.
    if (::lstat(image.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The folder must be writable and searchable because replace_file creates its sibling there
    // and renames it.
    return ::access(image.c_str(), W_OK) == 0 && ::access(image.parent_path().c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string_view bundle_name(BundleType type) {
    switch (type) {
    case BundleType::Deb: return "deb";
    case BundleType::Rpm: return "rpm";
    case BundleType::AppImage: return "appimage";
    case BundleType::Flatpak: return "flatpak";
    case BundleType::Snap: return "snap";
    case BundleType::Unknown: break;
    }
    return "unknown";
}

BundleProbe system_bundle_probe() {
    BundleProbe probe;
    auto env = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // A variable set to nothing counts as not set.
        if (value == nullptr || *value == '\0') return std::nullopt;
        return std::string(value);
    };
    probe.appimage_env = env("APPIMAGE");
    probe.appdir_env = env("APPDIR");
    probe.snap_env = env("SNAP");
    // On failure `program` stays empty; detection then answers Unknown, and replace_file refuses
    // an empty target.
    if (auto program = platform::current_program(); program.ok()) probe.program = *program;
    return probe;
}

bool replaces_itself(BundleType type) { return type == BundleType::AppImage || type == BundleType::Unknown; }

// The first match wins: Flatpak, Snap, AppImage, then deb and rpm.
Bundle detect_bundle(const BundleProbe& probe) {
    std::error_code ec;
    if (!probe.flatpak_info.empty() && fs::is_regular_file(probe.flatpak_info, ec))
        return {BundleType::Flatpak, probe.program};
    if (probe.snap_env && fs::path(*probe.snap_env).is_absolute() && !probe.program.empty() &&
        inside(probe.program, *probe.snap_env))
        return {BundleType::Snap, probe.program};
    // Here the bundle's program is the AppImage file itself, not the executable inside its mount.
    if (own_appimage(probe)) return {BundleType::AppImage, fs::path(*probe.appimage_env)};
    Bundle bundle{BundleType::Unknown, probe.program};
    if (probe.program.empty()) return bundle;
    if (listed_by_dpkg(probe.dpkg_info, probe.program)) {
        bundle.type = BundleType::Deb;
    } else {
        const std::string path = probe.program.string();
        // For rpm the location decides, without asking the package database: /usr/bin/purrlocke
        // with an rpm folder present is Rpm, while /usr/local/bin/purrlocke stays Unknown.
        if (path.starts_with("/usr/") && !path.starts_with("/usr/local/") && fs::is_directory(probe.rpm_db, ec))
            bundle.type = BundleType::Rpm;
    }
    return bundle;
}

// uname is asked once; the static string keeps the returned view valid until the program ends.
std::string_view machine_arch() {
    static const std::string arch = [] {
        struct utsname name {};
        return ::uname(&name) == 0 ? std::string(name.machine) : std::string("unknown");
    }();
    return arch;
}

std::vector<std::string> bundle_targets(BundleType type, std::string_view arch) {
    if (type == BundleType::Unknown) return {fmt::format("linux-{}", arch)};
    return {fmt::format("linux-{}-{}", arch, bundle_name(type))};
}

// Checks no signature itself: the caller must pass bytes it has already verified.
UpdaterResult<std::monostate> install_into_bundle(const Bundle& bundle, std::string_view package) {
    if (replaces_itself(bundle.type)) return replace_file(bundle.program, package);
    return updater_fail(FailureKind::UnsupportedSystem,
                        fmt::format("this {} copy is updated by where it was installed", bundle_name(bundle.type)));
}

// Only remembers the path, starting nothing; a later request replaces an earlier one.
void request_restart(fs::path program) {
    std::lock_guard lock(restart_mutex);
    restart_program = std::move(program);
}

std::optional<fs::path> restart_target() {
    std::lock_guard lock(restart_mutex);
    return restart_program;
}

// On success no destructor or exit handler of this process runs, so whatever must be saved has to
// be saved before.
void exec_program(const fs::path& program) {
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
}

}  // namespace update
