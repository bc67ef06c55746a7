#include "update/bundle.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "platform/autostart.h"

extern char** environ;

namespace update {

namespace fs = std::filesystem;

namespace {

// pkexec's answers when the administrator's password was not given.
constexpr int kAuthDismissed = 126;
constexpr int kNotAuthorised = 127;

bool listed_by_dpkg(const fs::path& info, const fs::path& program) {
    std::ifstream in(info / "purrlocke.list");
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line == program.string()) return true;
    }
    return false;
}

std::mutex restart_mutex;
std::optional<fs::path> restart_program;

UpdaterResult<std::monostate> replace_file(const fs::path& target, const fs::path& package) {
    if (target.empty()) return updater_fail(FailureKind::Io, "this copy of Purrlocke could not find its own program file");
    std::error_code ec;
    const fs::path folder = target.parent_path();
    const fs::path temp = folder / fmt::format(".{}.update-{}", target.filename().string(), ::getpid());
    fs::copy_file(package, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        fs::permissions(temp,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec,
                        fs::perm_options::replace, ec);
    }
    if (!ec) fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return updater_fail(FailureKind::Io, fmt::format("{} ({})", ec.message(), folder.string()));
    }
    return std::monostate{};
}

UpdaterResult<std::monostate> package_manager(const std::vector<std::string>& argv, const RunProgram& run) {
    auto status = run(argv);
    if (!status.ok()) return updater_fail(FailureKind::Io, status.error().message);
    if (*status == kAuthDismissed || *status == kNotAuthorised)
        return updater_fail(FailureKind::Elevation, "the administrator's password was not given");
    if (*status != 0)
        return updater_fail(FailureKind::Io, fmt::format("{} ended with status {}", argv.size() > 1 ? argv[1] : argv[0], *status));
    return std::monostate{};
}

}  // namespace

std::string_view bundle_name(BundleType type) {
    switch (type) {
    case BundleType::Deb: return "deb";
    case BundleType::Rpm: return "rpm";
    case BundleType::AppImage: return "appimage";
    case BundleType::Unknown: break;
    }
    return "unknown";
}

BundleProbe system_bundle_probe() {
    BundleProbe probe;
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) probe.appimage_env = appimage;
    if (auto program = platform::current_program(); program.ok()) probe.program = *program;
    return probe;
}

Bundle detect_bundle(const BundleProbe& probe) {
    if (probe.appimage_env && fs::path(*probe.appimage_env).is_absolute())
        return {BundleType::AppImage, fs::path(*probe.appimage_env)};
    Bundle bundle{BundleType::Unknown, probe.program};
    if (probe.program.empty()) return bundle;
    if (listed_by_dpkg(probe.dpkg_info, probe.program)) {
        bundle.type = BundleType::Deb;
    } else {
        const std::string path = probe.program.string();
        std::error_code ec;
        if (path.starts_with("/usr/") && !path.starts_with("/usr/local/") && fs::is_directory(probe.rpm_db, ec))
            bundle.type = BundleType::Rpm;
    }
    return bundle;
}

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

base::Result<int> run_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return base::fail("nothing to run");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int err = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (err != 0) return base::fail(fmt::format("{} could not start: {}", argv[0], std::strerror(err)));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return base::fail(fmt::format("{} could not be waited for: {}", argv[0], std::strerror(errno)));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return base::fail(fmt::format("{} ended abnormally", argv[0]));
}

UpdaterResult<std::monostate> install_into_bundle(const Bundle& bundle, const fs::path& package, const RunProgram& run) {
    switch (bundle.type) {
    case BundleType::Deb: return package_manager({"pkexec", "dpkg", "-i", package.string()}, run);
    case BundleType::Rpm: return package_manager({"pkexec", "rpm", "-U", package.string()}, run);
    case BundleType::AppImage:
    case BundleType::Unknown: return replace_file(bundle.program, package);
    }
    return updater_fail(FailureKind::UnsupportedSystem, "this kind of installation cannot be updated");
}

void request_restart(fs::path program) {
    std::lock_guard lock(restart_mutex);
    restart_program = std::move(program);
}

std::optional<fs::path> restart_target() {
    std::lock_guard lock(restart_mutex);
    return restart_program;
}

void exec_program(const fs::path& program) {
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
}

}  // namespace update
