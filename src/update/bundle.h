// How this copy of the program was installed, and how an update takes its
// place: an AppImage or a plain executable is replaced file for file with
// the bytes that were verified. A deb or rpm package belongs to the
// system's package manager, and a Flatpak or Snap to where it came from:
// those copies are never replaced by the program itself.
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

enum class BundleType { Deb, Rpm, AppImage, Flatpak, Snap, Unknown };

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
    std::optional<std::string> appdir_env;     // $APPDIR: where the AppImage is mounted
    std::optional<std::string> snap_env;       // $SNAP: where the snap is mounted
    std::filesystem::path program;             // the running executable
    std::filesystem::path dpkg_info = "/var/lib/dpkg/info";
    std::filesystem::path rpm_db = "/var/lib/rpm";
    std::filesystem::path flatpak_info = "/.flatpak-info";  // present inside a Flatpak sandbox only
};

BundleProbe system_bundle_probe();
// The environment variables are inherited by every child of an AppImage or
// a snap, so they count only when the running executable lies inside the
// mount they name; $APPIMAGE must also name a regular file (not a link)
// that this user can replace. Otherwise the copy is a plain one.
Bundle detect_bundle(const BundleProbe& probe);

// Copies the program updates and installs by itself: AppImages and plain
// executables. The others learn of updates from where they were installed.
bool replaces_itself(BundleType type);

// The package kinds an update feed may offer this copy, best first:
// "linux-<arch>-appimage", "linux-<arch>-deb", "linux-<arch>-rpm", or
// "linux-<arch>" for a plain executable.
std::vector<std::string> bundle_targets(BundleType type, std::string_view arch);
std::string_view machine_arch();

// Puts the verified package bytes in place of the installed copy: writes a
// sibling file, makes it executable and renames it over the program, so a
// failure leaves the old program whole. Refused for copies that belong to a
// package manager, Flatpak or Snap.
UpdaterResult<std::monostate> install_into_bundle(const Bundle& bundle, std::string_view package);

// The restart: the event loop is asked to end with kRestartExitCode and the
// program that `restart_target` names is started in place of this process
// once it has.
inline constexpr int kRestartExitCode = 2147483647;
void request_restart(std::filesystem::path program);
std::optional<std::filesystem::path> restart_target();
// Replaces the process with `program` (no arguments); returns only on failure.
void exec_program(const std::filesystem::path& program);

}  // namespace update
