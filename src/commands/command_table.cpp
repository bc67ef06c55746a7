// The command table. Each row: name, arguments (key, kind, decoder for
// records) in decoding order, where it runs, its owner, whether the handler
// needs the calling window, and the handler.
#include "commands/command_table.h"

#include <fmt/format.h>

#include "commands/buddy/buddy_commands.h"
#include "commands/buddy/capture_commands.h"
#include "commands/card/card_commands.h"
#include "commands/care/care_commands.h"
#include "commands/dispatcher.h"
#include "commands/gallery/gallery_commands.h"
#include "commands/game/game_commands.h"
#include "commands/game/play_commands.h"
#include "commands/manager/app_action.h"
#include "commands/manager/collection_commands.h"
#include "commands/manager/library_commands.h"
#include "commands/manager/links.h"
#include "commands/manager/pet_edits.h"
#include "commands/manager/roster.h"
#include "commands/manager/core_commands.h"
#include "commands/manager/import_flows.h"
#include "commands/manager/settings_commands.h"
#include "commands/manager/snapshot.h"
#include "commands/manager/window_ops.h"
#include "commands/manager/starters.h"
#include "commands/notes/notes_commands.h"
#include "commands/permissions.h"
#include "commands/pet/context_menu.h"
#include "commands/pet/pet_commands.h"
#include "commands/shell_ops.h"
#include "commands/sysmon/sample_command.h"
#include "commands/update/update_commands.h"
#include "commands/pet/walk.h"

namespace commands {

// Checks only the outer shape and passes the JSON on undecoded, so a handler behind it reads
// record<json::Value> and has to check the fields itself. Arrays, strings and null are refused: an
// array gives "expected an object, found" followed by its type name.
base::Result<std::any> any_object(const json::Value& value) {
    if (!value.is_object()) return base::fail(fmt::format("expected an object, found {}", value.type_name()));
    return std::any(value);
}

// The string counterpart of any_object. What it holds is still a json::Value, not a std::string,
// so it is read with record<json::Value>; args.string would look for another alternative of
// ArgValue and throw. It accepts any text and leaves the check of the word to the handler.
base::Result<std::any> any_word(const json::Value& value) {
    if (!value.is_string()) return base::fail(fmt::format("expected a string, found {}", value.type_name()));
    return std::any(value);
}

namespace {

using enum ArgKind;
using enum Mode;
using enum Owner;

// Stands for true in the window column, so the rows whose handlers work on the calling window can
// be picked out from those marked false. A handler that reads context.window, such as
// care::pet_nudge, needs it in its row.
constexpr bool kWindow = true;

// Record arguments, by the type their owner decodes them into.
const ArgSpec lane_arg{"lane", Record, manager::decode_lane};
// Shared by care_action and card_action, so both accept the same JSON and both read it back as a
// care::CardAction. The decoder lets the card's own buttons through; care_action narrows the types
// further in its handler.
const ArgSpec card_action_arg{"action", Record, care::decode_card_action};
// The last argument of game_battle, so it is decoded after the stage and the won flag.
const ArgSpec battle_report_arg{"report", Record, game_cmd::decode_battle_report};
// Builds a required argument that is expected to be a JSON object. The key is kept as a
// string_view, so it has to outlive the table; the rows pass string literals. The type the decoder
// puts into the std::any must be the one the handler names in args.record.
ArgSpec record(std::string_view key, RecordDecoder decode = any_object) { return {key, Record, decode}; }
// Differs from record() only in the decoder used when none is given. The kind is Record as well,
// because ArgKind has no kind of its own for small enumerations that arrive as strings.
ArgSpec word(std::string_view key, RecordDecoder decode = any_word) { return {key, Record, decode}; }

// A row and its handler have to agree on key and kind, and the compiler does not check it. For
// card_fit, the Number under "height" is stored as a double, which is what args.number("height")
// takes out; had the row said U32, std::get would throw. For pet_care, the page's string "wake"
// goes through decode_pet_care_action and reaches the handler as PetCareAction::Wake. The mode
// matters as much: a Main row holds up the main thread until its handler returns, so slow work
// belongs in a TaskJob row.
const std::vector<CommandSpec>& table() {
    // Built on the first call and kept until the program ends, which is what lets command_table()
    // hand out a span of it. The columns fill CommandSpec by position, so a new field in that
    // struct has to go at its end or be added to each row here. A static local is initialized once
    // even when several threads make the first call together.
    static const std::vector<CommandSpec> rows = {
        // name                  arguments                                                   runs     owner     window   handler
        // --- application core
        {"get_snapshot",         {},                                                         Main,    Core,     false,   manager::get_snapshot},
        {"manager_ready",        {},                                                         Main,    Core,     false,   manager::manager_ready},
        {"pet_ready",            {},                                                         Main,    Core,     kWindow, manager::pet_ready},
        {"take_imports",         {},                                                         Main,    Core,     false,   manager::take_imports},
        {"set_pet_lane",         {{"key", String}, lane_arg},                                Main,    Core,     false,   manager::set_pet_lane},
        {"dismiss_many",         {{"keys", StringList}},                                     Main,    Core,     false,   manager::dismiss_many},
        {"import_paths",         {{"paths", StringList}, word("policy", manager::decode_import_policy)}, TaskJob, Core, false, manager::import_paths},
        {"open_link",            {{"url", String}},                                          TaskJob, Core,     false,   manager::open_link},
        // --- pet library
        {"gallery_browse",       {record("query", gallery_cmd::decode_gallery_query)},      TaskJob, Library,  false,   gallery_cmd::gallery_browse},
        {"gallery_install",      {{"id", String}},                                           TaskJob, Library,  false,   gallery_cmd::gallery_install},
        {"import_url",           {{"url", String}},                                          TaskJob, Library,  false,   gallery_cmd::import_url},
        // --- desktop presence: the pet page
        {"pet_init",             {{"channel", Channel}},                                     Main,    Presence, kWindow, pet::pet_init},
        {"pet_context_menu",     {},                                                         Main,    Presence, kWindow, pet::pet_context_menu},
        {"pet_hover",            {{"on", Bool}},                                             Main,    Presence, kWindow, care::pet_hover},
        {"pet_log",              {{"level", String}, {"message", String}},                   Main,    Presence, kWindow, pet::pet_log},
        {"pet_nudge",            {},                                                         Main,    Presence, kWindow, care::pet_nudge},
        {"pet_persist",          {{"x", Number}, {"y", Number}, lane_arg},                   Main,    Presence, kWindow, pet::pet_persist},
        {"pet_set_frame",        {{"x", Number}, {"y", Number}, {"w", OptNumber}, {"h", OptNumber}, {"scale", OptNumber}}, Main, Presence, kWindow, pet::pet_set_frame},
        {"pet_set_interactive",  {{"interactive", Bool}},                                    Main,    Presence, kWindow, pet::pet_set_interactive},
        {"pet_set_scale",        {{"scale", Number}},                                        Main,    Presence, kWindow, pet::pet_set_scale},
        {"pet_walk",             {{"leg", Record, pet::decode_walk_leg}},                    Main,    Presence, kWindow, pet::pet_walk},
        {"pet_walk_stop",        {{"leg", U32}, {"rewind", Bool}},                           Main,    Presence, kWindow, pet::pet_walk_stop},
        // --- pet manager
        {"rescan",               {},                                                         TaskJob, Manager,  false,   manager::rescan},
        {"import_dialog",        {{"folder", Bool}},                                         TaskJob, Manager,  false,   manager::import_dialog},
        {"add_starters",         {},                                                         TaskJob, Manager,  false,   manager::add_starters},
        {"remove_pet",           {{"key", String}},                                          TaskJob, Manager,  false,   manager::remove_pet},
        {"remove_many",          {{"keys", StringList}},                                     TaskJob, Manager,  false,   manager::remove_many},
        {"show_hidden_codex",    {},                                                         TaskJob, Manager,  false,   manager::show_hidden_codex},
        {"rename_pet",           {{"key", String}, {"name", String}},                        TaskJob, Manager,  false,   manager::rename_pet},
        {"set_pet_facing",       {{"key", String}, word("faces", manager::decode_facing)},   TaskJob, Manager,  false,   manager::set_pet_facing},
        {"summon",               {{"key", String}},                                          Task,    Manager,  false,   manager::summon},
        {"summon_many",          {{"keys", StringList}},                                     TaskJob, Manager,  false,   manager::summon_many},
        {"reveal_pet",           {{"key", String}},                                          TaskJob, Manager,  false,   manager::reveal_pet},
        {"set_run_flipped",      {{"key", String}, {"flipped", Bool}},                       Main,    Manager,  false,   manager::set_run_flipped},
        {"set_pet_scale",        {{"key", String}, {"scale", Number}},                       Main,    Manager,  false,   manager::set_pet_scale},
        {"edit_collections",     {record("action", manager::decode_collection_action)},      Main,    Manager,  false,   manager::edit_collections},
        {"dismiss",              {{"instanceId", String}},                                   Main,    Manager,  false,   manager::dismiss},
        {"dismiss_pet",          {{"key", String}},                                          Main,    Manager,  false,   manager::dismiss_pet},
        {"update_settings",      {record("settings", manager::decode_settings)},             Main,    Manager,  false,   manager::update_settings},
        {"open_external",        {{"target", String}},                                       TaskJob, Manager,  false,   manager::open_external},
        {"dismiss_notices",      {},                                                         Main,    Manager,  false,   manager::dismiss_notices},
        {"app_action",           {{"action", String}},                                       Main,    Manager,  false,   manager::app_action},
        // --- care and the card
        {"care_action",          {{"key", String}, card_action_arg},                         Main,    Care,     false,   care::care_action},
        {"pet_care",             {word("action", care::decode_pet_care_action)},             Main,    Care,     kWindow, care::pet_care},
        {"card_init",            {{"channel", Channel}},                                     Main,    Care,     false,   card::card_init},
        {"card_action",          {card_action_arg},                                          Main,    Care,     false,   card::card_action},
        {"card_fit",             {{"height", Number}},                                       Main,    Care,     false,   card::card_fit},
        // --- buddy, notes and quick capture
        {"buddy_view",           {},                                                         Main,    Buddy,    false,   buddy::buddy_view},
        {"buddy_stats",          {},                                                         Main,    Buddy,    false,   buddy::buddy_stats},
        {"buddy_action",         {record("action", buddy::decode_buddy_action)},             Main,    Buddy,    false,   buddy::buddy_action},
        {"notes_list",           {},                                                         Main,    Buddy,    false,   notes::notes_list},
        {"notes_save",           {{"id", OptU32}, {"text", String}},                         Main,    Buddy,    kWindow, notes::notes_save},
        {"notes_delete",         {{"id", U32}},                                              Main,    Buddy,    false,   notes::notes_delete},
        {"capture_init",         {},                                                         Main,    Buddy,    false,   buddy::capture_init},
        {"capture_hide",         {},                                                         Main,    Buddy,    false,   buddy::capture_hide},
        // --- quest game
        {"game_view",            {},                                                         Main,    Game,     false,   game_cmd::game_view},
        {"game_level_up",        {{"key", String}, {"count", U32}},                          Main,    Game,     false,   game_cmd::game_level_up},
        {"game_train",           {{"key", String}, {"stat", Unsigned}},                      Main,    Game,     false,   game_cmd::game_train},
        {"game_set_party",       {{"keys", StringList}},                                     Main,    Game,     false,   game_cmd::game_set_party},
        {"game_battle",          {{"stage", U32}, {"won", Bool}, battle_report_arg},         Main,    Game,     false,   game_cmd::game_battle},
        {"game_equip",           {{"key", String}, {"hat", OptString}},                      Main,    Game,     false,   game_cmd::game_equip},
        {"game_evolve",          {{"key", String}},                                          Main,    Game,     false,   game_cmd::game_evolve},
        {"game_rebirth",         {},                                                         Main,    Game,     false,   game_cmd::game_rebirth},
        {"game_seen",            {},                                                         Main,    Game,     false,   game_cmd::game_seen},
        {"game_act",             {record("action", game_cmd::decode_game_action)},           Main,    Game,     false,   game_cmd::game_act},
        {"pet_collect",          {},                                                         Main,    Game,     kWindow, game_cmd::pet_collect},
        // --- system monitor
        {"sysmon_sample",        {{"processes", Bool}},                                      TaskJob, Sysmon,   false,   sysmon_cmd::sysmon_sample},
        // --- updates
        {"update_check",         {},                                                         Main,    Update,   false,   update_cmd::update_check},
        {"update_install",       {},                                                         TaskJob, Update,   false,   update_cmd::update_install},
    };
    // Returned by reference, so all callers see the same rows; a copy would leave the spans
    // pointing at a vector that is gone.
    return rows;
}

// Takes no arguments: the window to drag is the one that made the call, so a page cannot name
// another window here. The row below runs it on the main thread.
Answer start_dragging(CommandContext& context) {
    context.shell.start_dragging(context.window);
    return json::Value(nullptr);
}

// Operations on windows and menus, kept apart from the table so that command_table() lists the
// program's commands without them. They use the same CommandSpec and are served in the same way,
// and their names carry a prefix with a colon, such as "window:close", which no name in the table
// has.
const std::vector<CommandSpec>& window_rows() {
    // All three act on the calling window or need to know it. The popup runs as a job on the
    // blocking pool, so the main thread does not wait for it; the other two run on the main
    // thread. Closing is answered by the manager area, the others by the core.
    static const std::vector<CommandSpec> rows = {
        {"window:start-dragging", {}, Main, Core, kWindow, start_dragging},
        {"menu:popup", {{"items", Record, decode_menu_items}}, TaskJob, Core, kWindow, popup_menu},
        {"window:close", {}, Main, Manager, kWindow, manager::close_window},
    };
    return rows;
}

}  // namespace

// The span owns nothing, but the static vector behind it is never changed or freed while the
// program runs, so a caller may keep it.
std::span<const CommandSpec> command_table() { return table(); }
// Like command_table(), a view of a static vector that callers may keep.
std::span<const CommandSpec> window_operations() { return window_rows(); }

// Joins both lists, because the dispatcher is given one span and a span needs its rows side by
// side in memory. The rows are copies: a CommandSpec found here has another address than the same
// row in command_table(), so compare rows by name and not by pointer.
std::span<const CommandSpec> served_commands() {
    // The lambda runs once, on the first call, and lets the finished vector be const. It calls
    // table() and window_rows() itself, so both are built by then whatever was called before.
    static const std::vector<CommandSpec> served = [] {
        std::vector<CommandSpec> all(table().begin(), table().end());
        // Window operations follow the table's rows. Nothing here looks for repeated names, so a
        // new operation needs a name that neither list has yet.
        all.insert(all.end(), window_rows().begin(), window_rows().end());
        return all;
    }();
    return served;
}

// Connects the shell to the commands. Everything the handler needs later is either static, like
// the rows, or owned by the handler itself, so nothing has to be kept by the caller.
void install_commands(shell::Shell& shell) {
    // Set before the handler, so that from the moment calls can be answered the permission check
    // is already in place.
    shell.set_permission_check(permission_check());
    // Shared ownership, because the local pointer ends with this function while calls keep coming.
    // The Runtime is made here for this one dispatcher and handed straight to it.
    auto dispatcher = std::make_shared<Dispatcher>(shell, served_commands(), std::make_shared<Runtime>());
    // The lambda captures the pointer by value, so the dispatcher lives as long as the shell holds
    // the handler. Capturing it by reference would leave the handler with a dead local after the
    // return. Each Invocation is taken by value and moved on, so the dispatcher gets the call
    // itself to keep for work that ends later.
    shell.set_command_handler([dispatcher](shell::Invocation call) { dispatcher->handle_invoke(std::move(call)); });
}

}  // namespace commands
