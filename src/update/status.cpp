/*
 * Keeps the update status, tells the manager page about it and words update failures for the user.
 * A new status is written as JSON by a visitor, read back as a value, stored under the status
 * mutex and then sent as an event. Failures go from many kinds to a few groups, each with one
 * sentence. The pending update has a mutex of its own, and its version becomes the tray's restart
 * row.
 */
#include "update/status.h"

#include <fmt/format.h>

#include "base/log.h"

namespace update {

namespace {

// Keeps "no text" apart from an empty text: the first is written as null, the second as an empty
// JSON string.
void optional_text(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        json::append_string(out, *text);
    } else {
        out += "null";
    }
}

// One overload for each status; std::visit does not compile if a status has none, so a new one
// must be added here too. Text goes through json::append_string, while the fixed parts are written
// as they are.
struct Writer {
    std::string& out;
    void operator()(const status::Idle&) const { out += R"({"state":"idle"})"; }
    void operator()(const status::Checking&) const { out += R"({"state":"checking"})"; }
    void operator()(const status::UpToDate& s) const {
        out += R"({"state":"upToDate","checkedAt":)" + std::to_string(s.checked_at) + "}";
    }
    void operator()(const status::Downloading& s) const {
        out += R"({"state":"downloading","version":)";
        json::append_string(out, s.version);
        out += ",\"percent\":";
        // An unknown percentage becomes null, not 0: with 40 the field reads "percent":40, without
        // a value "percent":null.
        out += s.percent ? std::to_string(unsigned(*s.percent)) : "null";
        out += '}';
    }
    void operator()(const status::Ready& s) const {
        out += R"({"state":"ready","version":)";
        json::append_string(out, s.version);
        out += ",\"notes\":";
        optional_text(out, s.notes);
        out += '}';
    }
    void operator()(const status::Installing& s) const {
        out += R"({"state":"installing","version":)";
        json::append_string(out, s.version);
        out += '}';
    }
    void operator()(const status::Failed& s) const {
        out += R"({"state":"failed","error":)";
        json::append_string(out, s.error);
        out += ",\"checkedAt\":" + std::to_string(s.checked_at) + "}";
    }
    void operator()(const status::Available& s) const {
        out += R"({"state":"available","version":)";
        json::append_string(out, s.version);
        out += ",\"notes\":";
        optional_text(out, s.notes);
        out += '}';
    }
    void operator()(const status::External& s) const {
        out += R"({"state":"external","source":)";
        json::append_string(out, s.source);
        out += '}';
    }
    void operator()(const status::Disabled&) const { out += R"({"state":"disabled"})"; }
};

// The failures a user can tell apart; several FailureKind values share one sentence.
enum class Group { Server, Platform, Signature, Elevation, Other };

Group group_of(FailureKind kind) {
    switch (kind) {
    case FailureKind::ManifestNotJson:
    case FailureKind::NoManifest:
    case FailureKind::Request:
    case FailureKind::Download: return Group::Server;
    case FailureKind::NoTarget:
    case FailureKind::NoFallbackTarget: return Group::Platform;
    case FailureKind::SignatureMismatch:
    case FailureKind::SignatureBase64:
    case FailureKind::SignatureDecode:
    case FailureKind::SignatureOtherVersion:
    case FailureKind::SignatureNoVersion: return Group::Signature;
    case FailureKind::Elevation: return Group::Elevation;
    // Kinds not named above, such as Io, Shell and UnsupportedSystem, land here, and their own
    // description is then shown to the user. A new kind does so too until it is given a group.
    default: return Group::Other;
    }
}

}  // namespace

std::string update_status_json(const UpdateStatus& status) {
    std::string out;
    std::visit(Writer{out}, status);
    return out;
}

// Builds the value by reading the written JSON back, so text and value have one source. Should
// that reading fail, the answer is a JSON null.
json::Value update_status_value(const UpdateStatus& status) {
    auto value = json::read(update_status_json(status));
    return value.ok() ? std::move(value).value() : json::Value(nullptr);
}

// Returns a copy, so the caller holds no lock while using it.
UpdateStatus current_update_status(Updates& updates) {
    std::lock_guard lock(updates.status_mutex);
    return updates.status;
}

void set_update_status(shell::Shell& shell, UpdateStatus status) {
    // Made before the status is moved into the shared state below, which leaves the parameter
    // unfit for reading.
    json::Value payload = update_status_value(status);
    if (auto* updates = shell.try_state<Updates>()) {
        std::lock_guard lock(updates->status_mutex);
        updates->status = std::move(status);
    }
    // Sent after the lock's scope has ended, so a listener that asks for the current status does
    // not wait on a mutex held here. The event goes out even when no Updates state is registered.
    shell.emit("manager", "update-changed", payload);
}

// The technical description is logged for every failure, because most sentences below leave it
// out.
std::string update_error_message(const UpdaterFailure& failure) {
    LOG_WARN(kLog, "update: {}", failure.description);
    switch (group_of(failure.kind)) {
    case Group::Server: return "Purrlocke couldn't reach its update server. Check your connection and try again.";
    case Group::Platform: return "There's no update for this system yet.";
    case Group::Signature: return "The update didn't match Purrlocke's signature, so it wasn't used.";
    case Group::Elevation: return "Installing the update needs an administrator's password.";
    case Group::Other: break;
    }
    // Only this group shows the description, so descriptions of such failures should read well to
    // a user.
    return fmt::format("The update didn't work: {}", failure.description);
}

// Copies the version under the lock; the pending update may be taken out by an installation right
// after.
std::optional<std::string> pending_update_version(Updates& updates) {
    std::lock_guard lock(updates.pending_mutex);
    if (!updates.pending) return std::nullopt;
    return updates.pending->details.version;
}

// A shell without an Updates state answers the same as one with nothing pending.
std::optional<std::string> pending_update_version(shell::Shell& shell) {
    auto* updates = shell.try_state<Updates>();
    return updates ? pending_update_version(*updates) : std::nullopt;
}

// Without a version there is no row at all, rather than a disabled one. The version is only in the
// label; the id is the same for every update.
std::optional<shell::MenuItem> update_menu_item(const std::optional<std::string>& version) {
    if (!version) return std::nullopt;
    shell::MenuItem item;
    item.kind = shell::MenuItem::Kind::Action;
    item.id = "app:update";
    item.text = fmt::format("Restart to Update ({})", *version);
    item.enabled = true;
    return item;
}

}  // namespace update
