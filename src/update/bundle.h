// How this copy of the program was installed, and how an update takes its
// place: an AppImage or a plain executable is replaced file for file; a
// deb or rpm package goes through the system's package manager with an
// administrator's consent.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/updater.h"

namespace update {

enum class BundleType { Deb, Rpm, AppImage, Unknown };

std::string_view bundle_name(BundleType type);

struct Bundle {
    BundleType type = BundleType::Unknown;
    // The file an update replaces and a restart starts: the AppImage, or
    // the program itself.
    std::filesystem::path program;
};

// What detection looks at; the defaults read the running system.
struct BundleProbe {
    std::optional<std::string> appimage_env;   // $APPIMAGE
    std::filesystem::path program;             // the running executable
    std::filesystem::path dpkg_info = "/var/lib/dpkg/info";
    std::filesystem::path rpm_db = "/var/lib/rpm";
};

BundleProbe system_bundle_probe();
Bundle detect_bundle(const BundleProbe& probe);

// The package kinds an update feed may offer this copy, best first:
// "linux-<arch>-appimage", "linux-<arch>-deb", "linux-<arch>-rpm", or
// "linux-<arch>" for a plain executable.
std::vector<std::string> bundle_targets(BundleType type, std::string_view arch);
std::string_view machine_arch();

// Runs a program and waits: its exit status, or a description of why it
// could not run. Injected so tests need no package manager.
using RunProgram = std::function<base::Result<int>(const std::vector<std::string>& argv)>;
base::Result<int> run_program(const std::vector<std::string>& argv);

// Puts the package file in place of the installed copy. A file replacement
// writes a sibling file, makes it executable and renames it over the
// program, so a failure leaves the old program whole.
UpdaterResult<std::monostate> install_into_bundle(const Bundle& bundle, const std::filesystem::path& package,
                                                  const RunProgram& run = run_program);

// The restart: the event loop is asked to end with kRestartExitCode and the
// program that `restart_target` names is started in place of this process
// once it has.
inline constexpr int kRestartExitCode = 2147483647;
void request_restart(std::filesystem::path program);
std::optional<std::filesystem::path> restart_target();
// Replaces the process with `program` (no arguments); returns only on failure.
void exec_program(const std::filesystem::path& program);

}  // namespace update
