// The update state: what waits to be installed, what the manager page shows,
// the one operation that changes the shown status, the user sentences for
// the updater's failures and the tray's "Restart to Update" item.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "json/json.h"
#include "shell/shell.h"

namespace update {

inline constexpr const char* kLog = "purrlocke_lib::update";

// What the update feed said about one release, as the updater keeps it
// between the check and the installation. The program itself reads only
// the version and the notes.
struct UpdateDetails {
    std::string version;               // as the feed gives it
    std::optional<std::string> notes;  // release notes
    std::optional<std::string> date;
    std::string target;                // the package kind chosen for this copy
    std::string url;                   // where the package is downloaded from
    std::string signature;             // the package's signature, as the feed gives it
    // Runs right before the updater ends the program for an installation.
    std::function<void()> before_exit;
};

struct PendingUpdate {
    UpdateDetails details;
    std::filesystem::path package_path;  // "Purrlocke-{version}.update" in the update folder
};

namespace status {
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Checking {
    bool operator==(const Checking&) const = default;
};
struct UpToDate {
    std::uint64_t checked_at = 0;
    bool operator==(const UpToDate&) const = default;
};
struct Downloading {
    std::string version;
    std::optional<std::uint8_t> percent;  // none while the size is unknown
    bool operator==(const Downloading&) const = default;
};
struct Ready {
    std::string version;
    std::optional<std::string> notes;
    bool operator==(const Ready&) const = default;
};
struct Installing {
    std::string version;
    bool operator==(const Installing&) const = default;
};
struct Failed {
    std::string error;  // a user sentence
    std::uint64_t checked_at = 0;
    bool operator==(const Failed&) const = default;
};
// A newer release exists, and this copy's package manager brings it: nothing
// is downloaded or installed by the program.
struct Available {
    std::string version;
    std::optional<std::string> notes;
    bool operator==(const Available&) const = default;
};
// This copy is updated by where it was installed ("flatpak", "snap"); the
// program never checks.
struct External {
    std::string source;
    bool operator==(const External&) const = default;
};
// This build has no update key: it never checks.
struct Disabled {
    bool operator==(const Disabled&) const = default;
};
}  // namespace status

using UpdateStatus = std::variant<status::Idle, status::Checking, status::UpToDate, status::Downloading,
                                  status::Ready, status::Installing, status::Failed, status::Available,
                                  status::External, status::Disabled>;

// The one update state, registered with the shell at set-up. `pending` and
// `status` each have their own mutex; the two are never held together, nor
// across an event, a file operation or the updater.
struct Updates {
    std::mutex pending_mutex;
    std::optional<PendingUpdate> pending;
    std::mutex status_mutex;
    UpdateStatus status = status::Idle{};
    std::atomic<std::uint64_t> last_check{0};  // Unix seconds of the last check without a failure
    std::atomic<bool> checking{false};
};

// The status as compact JSON: "state" first, then that state's keys.
std::string update_status_json(const UpdateStatus& status);
json::Value update_status_value(const UpdateStatus& status);

// A copy of the current status (the snapshot's "update" key).
UpdateStatus current_update_status(Updates& updates);

// Stores the status, then sends "update-changed" with it to the manager
// window (fire and forget). Every call emits, also for an unchanged status.
void set_update_status(shell::Shell& shell, UpdateStatus status);

// How the updater failed: the kind decides the user's sentence, the
// description is the updater's own words.
enum class FailureKind {
    // server
    ManifestNotJson,
    NoManifest,
    Request,
    Download,
    // platform
    NoTarget,
    NoFallbackTarget,
    // signature
    SignatureMismatch,
    SignatureBase64,
    SignatureDecode,
    SignatureOtherVersion,
    SignatureNoVersion,
    // elevation
    Elevation,
    // everything else
    NoEndpoint,
    Io,
    Version,
    UnsupportedSystem,
    Unpack,
    TempDir,
    Url,
    InsecureEndpoint,
    Date,
    Shell,
};

struct UpdaterFailure {
    FailureKind kind;
    std::string description;
};

// Logs the failure (Warn, "update: {}") and returns its user sentence.
std::string update_error_message(const UpdaterFailure& failure);

// The waiting update's version, or none.
std::optional<std::string> pending_update_version(Updates& updates);
std::optional<std::string> pending_update_version(shell::Shell& shell);

// The tray item "Restart to Update ({version})" with id "app:update"; none
// without a version.
std::optional<shell::MenuItem> update_menu_item(const std::optional<std::string>& version);

}  // namespace update
