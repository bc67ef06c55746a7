/*
 * Changes a pet on disk first and then in memory: the edited pet.json is read back, and the record
 * built from it replaces the one in the library. Both commands follow the same path, from the
 * arguments through a write function to edit_pet, all inside `app.library.with`. What comes out is
 * a view of the new record or an error. An error ends the command there; a view goes to
 * push_pet_update once the library call has returned, since that function must run with no state
 * lock held.
 */
#include "commands/manager/pet_edits.h"

#include <filesystem>

#include <fmt/format.h>

#include "events/manager_events.h"
#include "library/errors.h"
#include "library/loader.h"
#include "library/manifest.h"
#include "library/text.h"
#include "protocol/pet_message.h"
#include "state/broadcast.h"

namespace commands::manager {

namespace fs = std::filesystem;

namespace {

constexpr const char* kReadOnly = "pets in ~/.codex/pets are read-only here";

// Rewrites the pet's pet.json with `edit`, loads the folder again and puts
// the new record in place of the old one.
base::Result<library::PetView> edit_pet(library::PetLibrary& library, const std::string& key,
                                        const library::PetEdit& edit) {
    // Points at the record in the library, so it must not be used after insert_pet has replaced
    // that record.
    const library::LibraryPet* pet = library::find_pet(library, key);
    if (!pet) return base::unexpected(library::not_found(key));
    // Checked before the first write, so a pet from the other source leaves its folder untouched.
    if (pet->view.source != library::PetSource::Library) return base::fail(kReadOnly);
    const fs::path folder(pet->view.dir);
    // The rewrite must come before the load, or the old values would be read back. A failure in
    // either step returns before insert_pet, and the library keeps its old record.
    TRY_STATUS(library::rewrite_pet_json(folder, edit));
    library::LibraryPet loaded =
        TRY(library::load_pet_folder(folder, library::pet_private_dir(folder), key, library::PetSource::Library));
    // Copied out first, because the next line moves `loaded` away.
    library::PetView view = loaded.view;
    library::insert_pet(library, std::move(loaded));
    return view;
}

}  // namespace

// The type test comes first, so the text is read from a string value alone. The result holds a
// library::Facing, the type set_pet_facing asks for with `args.record`.
base::Result<std::any> decode_facing(const json::Value& value) {
    if (!value.is_string()) return base::fail(fmt::format("expected \"right\" or \"left\", found {}", value.type_name()));
    auto faces = library::parse_facing(value.get<std::string>());
    if (!faces) {
        return base::fail(fmt::format("unknown variant `{}`, expected `right` or `left`", value.get<std::string>()));
    }
    return std::any(*faces);
}

base::Result<library::PetView> write_pet_facing(library::PetLibrary& library, const std::string& key,
                                               library::Facing faces) {
    return edit_pet(library, key, library::FacingEdit{faces});
}

base::Result<library::PetView> write_pet_name(library::PetLibrary& library, const std::string& key,
                                             const std::string& name) {
    // Emptiness is tested on the cleaned text, so a name that cleaning reduces to nothing is
    // refused before the file is touched.
    std::string cleaned = library::clean_text(name, library::kNameLimit);
    if (cleaned.empty()) return base::fail("the name can't be empty");
    return edit_pet(library, key, library::RenameEdit{std::move(cleaned)});
}

void push_pet_update(shell::Shell& shell, state::AppState& app, const library::PetView& view) {
    state::send_to_pet(app, view.key, protocol::msg::Reload{view});
    events::emit_library_changed(shell, app);
}

Answer rename_pet(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    auto view = app.library.with([&](library::PetLibrary& library) {
        return write_pet_name(library, context.args.string("key"), context.args.string("name"));
    });
    if (!view.ok()) return base::unexpected(std::move(view).error());
    push_pet_update(context.shell, app, *view);
    return json::Value(nullptr);
}

Answer set_pet_facing(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    const auto faces = context.args.record<library::Facing>("faces");
    auto view = app.library.with([&](library::PetLibrary& library) {
        return write_pet_facing(library, context.args.string("key"), faces);
    });
    if (!view.ok()) return base::unexpected(std::move(view).error());
    push_pet_update(context.shell, app, *view);
    return json::Value(nullptr);
}

}  // namespace commands::manager
