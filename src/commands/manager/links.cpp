/*
 * Opens web pages, folders and system settings for the manager, and shows a pet's folder in the
 * file manager. Pages name a target by a fixed word, which is resolved here to an address or a
 * path, so open_external never opens text taken from its argument. Library data is copied out
 * under the lock, and the disk checks and system calls run afterwards.
 */
#include "commands/manager/links.h"

#include <filesystem>
#include <system_error>

#include "config/build_settings.h"
#include "events/services.h"
#include "library/errors.h"
#include "library/pet_library.h"
#include "state/app_state.h"
#include "state/notices.h"

namespace commands::manager {

namespace fs = std::filesystem;

namespace {

// Both views point at string literals in the table below, which live as long as the program.
struct Link {
    std::string_view key;
    std::string_view address;
};

// Keys shared with the About page and the Gallery tab.
constexpr Link kLinks[] = {
    {"aseprite", "https://www.aseprite.org/"},
    {"aseprite-source", "https://github.com/aseprite/aseprite"},
    {"cc-by", "https://creativecommons.org/licenses/by/4.0/"},
};

// Shared ending of the opening commands: a failed status is passed on as the command's error, and
// success becomes null.
Answer opened(base::Status status) {
    if (!status.ok()) return base::unexpected(std::move(status).error());
    return json::Value(nullptr);
}

}  // namespace

std::optional<std::string> external_address(std::string_view target) {
    // This address depends on a build setting, so it is put together here instead of standing in
    // the table.
    if (target == "gallery-site") return std::string(PURRLOCKE_GALLERY_ORIGIN) + "/";
    for (const Link& link : kLinks)
        if (link.key == target) return std::string(link.address);
    return std::nullopt;
}

Answer dismiss_notices(CommandContext&) {
    state::clear_notices();
    return json::Value(nullptr);
}

Answer open_external(CommandContext& context) {
    const std::string& target = context.args.string("target");
    if (target == "codex-folder") {
        state::AppState& app = state::get_app_state(context.shell);
        // The folder is copied out of the library, so the lock is not held during the disk check
        // and the opening.
        const std::optional<fs::path> folder =
            app.library.with([](const library::PetLibrary& lib) { return lib.folders.codex_dir; });
        std::error_code ec;
        // An unset, empty or missing folder gets the same answer. With the error_code form, a
        // folder that cannot be examined counts as missing instead of throwing.
        if (!folder || folder->empty() || !fs::is_directory(*folder, ec)) {
            return base::fail("~/.codex/pets doesn't exist yet");
        }
        return opened(events::open_with_system(context.shell, folder->string()));
    }
    if (target == "data-folder") {
        // The data folder is taken to be the one that holds the settings file.
        const fs::path data = state::get_app_state(context.shell).paths.settings.parent_path();
        if (data.empty()) return base::fail("no data folder");
        return opened(events::open_with_system(context.shell, data.string()));
    }
    if (target == "notification-settings") return opened(events::open_notification_settings(context.shell));
    // The folder and settings words were handled above, so what remains is either a known link or
    // an error.
    const std::optional<std::string> address = external_address(target);
    if (!address) return base::fail("unknown link");
    return opened(events::open_with_system(context.shell, *address));
}

Answer reveal_pet(CommandContext& context) {
    const std::string& key = context.args.string("key");
    // Only the folder's text leaves the lock, not the pet pointer, which could go stale once
    // another thread changes the library.
    const std::optional<std::string> dir =
        state::get_app_state(context.shell).library.with([&](const library::PetLibrary& lib) -> std::optional<std::string> {
            const library::LibraryPet* pet = library::find_pet(lib, key);
            if (!pet) return std::nullopt;
            return pet->view.dir;
        });
    if (!dir) return base::unexpected(library::not_found(key));
    std::error_code ec;
    // canonical resolves links and relative parts and needs the folder to exist, so a folder
    // deleted since the last scan ends in an I/O error here.
    const fs::path absolute = fs::canonical(fs::path(*dir), ec);
    if (ec) return base::unexpected(library::io_error(ec));
    return opened(events::reveal_in_file_manager(context.shell, absolute.string()));
}

}  // namespace commands::manager
