/*
 * Serves the calls of a pet page, finding its entry in the shared instance table by the calling
 * window's label. pet_init looks up the instance and then its library pet, registers the page's
 * channel and builds the reply; the later calls move the window or update the entry. The table
 * lock is held only for the lookup and the change, and is released before a change is announced.
 * Except in pet_init, a label without an entry is no error in the table updates: nothing is
 * recorded.
 */
#include "commands/pet/pet_commands.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/log.h"
#include "base/utf8.h"
#include "care/book.h"
#include "displays/displays.h"
#include "events/services.h"
#include "library/errors.h"
#include "library/pet_library.h"
#include "persist/instances_file.h"
#include "settings/settings.h"
#include "state/broadcast.h"
#include "windows/pet.h"
#include "windows/pet_neighbours.h"

namespace commands::pet {

namespace {

constexpr const char* kPageLog = "purrlocke_lib::commands::pet";

// X11 window coordinates are signed 16-bit, extents unsigned 16-bit (and
// at least 1).
constexpr double kMinPosition = -32768, kMaxPosition = 32767;
constexpr double kMinExtent = 1, kMaxExtent = 32767;

std::optional<double> bound_extent(std::optional<double> v) {
    // The finite test has to come first, since std::clamp hands a NaN straight back. Finite sizes
    // are pulled in: 0.4 becomes 1 and 40000 becomes 32767.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return std::clamp(*v, kMinExtent, kMaxExtent);
}

// An infinite position becomes 0, not the nearest limit; a finite -40000 becomes -32768.
double bound_position(double v) { return std::isfinite(v) ? std::clamp(v, kMinPosition, kMaxPosition) : 0; }

}  // namespace

FrameRequest bound_frame(double x, double y, std::optional<double> w, std::optional<double> h,
                         std::optional<double> scale) {
    FrameRequest frame{bound_position(x), bound_position(y), bound_extent(w), bound_extent(h), std::nullopt};
    // Tests the bounded sizes, not the raw ones, so an infinite width drops the scale just as a
    // missing one does. With width 200, no height and scale 1.5, the width is kept and the scale
    // stays empty.
    if (frame.w && frame.h && scale && std::isfinite(*scale)) frame.scale = windows::clamp_pet_scale(*scale);
    return frame;
}

Answer pet_init(CommandContext& context) {
    shell::Shell& shell = context.shell;
    state::AppState& app = state::get_app_state(shell);
    const std::string& label = context.window;

    // Filled with copies, so that the table lock ends with the block below and is not held while
    // the library is locked.
    state::Instance instance;
    double x = 0, y = 0;
    {
        auto table = app.instances.lock();
        const state::PetWindow* window = windows::find_pet_window(*table, label);
        if (!window) return base::unexpected(library::not_found(label));
        instance = window->instance;
        // The page starts from where its sprite cell's top-left goes, also
        // when it starts again after its web process died: with the overlay
        // band above, the pet would come back one band higher and fall.
        const shell::Point at = windows::pet_cell_origin(*window);
        x = at.x;
        y = at.y;
    }

    std::optional<library::PetView> pet;
    {
        auto lib = app.library.lock();
        // The view is copied because the found pointer is only good while the library lock is
        // held.
        if (const library::LibraryPet* found = library::find_pet(*lib, instance.pet_key)) pet = found->view;
    }
    if (!pet) {
        // The library no longer has this instance's pet, so there is nothing to draw. The window
        // is closed first, then the instance list and the tray menu are refreshed, and the page
        // gets the missing pet's key as its error.
        windows::close_pet_window(shell, instance.id);
        persist::emit_instances_changed(shell, app);
        events::refresh_tray_menu(shell);
        return base::unexpected(library::not_found(instance.pet_key));
    }

    const settings::Settings settings = app.settings.copy();
    const auto layout = displays::current_displays(shell, app);
    // Registered only after both lookups succeeded, so a start that fails leaves no channel
    // behind.
    state::set_pet_channel(app, label, context.args.channel("channel"));
    const std::optional<state::CareEntry> care = state::care_entry_of(app, instance.pet_key);
    // A pet's first time out with care on: the manager learns of its new
    // entry now, not at the care thread's next pass; this page has it in
    // its reply.
    if (care && care->made) care::save_care_book(shell, {});
    const std::optional<std::string> hat = windows::hero_hat_of(app, instance.pet_key);
    const bool paused = app.paused.load();
    const bool hidden = app.pets_hidden();
    const bool quiet = app.quiet.load();
    const bool saver = app.energy_saver.load();
    const std::optional<shell::Rect> pen = app.pen.copy();

    // Values that may be missing (pen, needs, hat) are sent as null instead of being left out, so
    // the reply has the same keys each time.
    json::Value reply = json::Value::object();
    reply["pet"] = library::pet_view_value(*pet);
    reply["instance"] = state::instance_to_value(instance);
    reply["settings"] = settings::settings_to_value(settings);
    reply["displays"] = state::displays_to_value(layout.displays);
    reply["x"] = x;
    reply["y"] = y;
    reply["paused"] = paused;
    reply["hidden"] = hidden;
    reply["pen"] = pen ? json::Value{{"x", pen->x}, {"y", pen->y}, {"w", pen->w}, {"h", pen->h}} : json::Value(nullptr);
    reply["needs"] = care ? state::needs_to_value(care->needs) : json::Value(nullptr);
    reply["hat"] = hat ? json::Value(*hat) : json::Value(nullptr);
    reply["quiet"] = quiet;
    reply["saver"] = saver;
    reply["mover"] = false;
    return reply;
}

base::Status set_pet_frame(shell::Shell& shell, state::AppState& app, const std::string& label,
                           const FrameRequest& frame) {
    std::optional<displays::Size> size;
    // A size goes along only when both sides are known; with one side missing the window is moved
    // without a resize.
    if (frame.w && frame.h) size = displays::Size{*frame.w, *frame.h};
    // The move comes before the record: when it fails, the table keeps the old frame. It also runs
    // before the table lock is taken.
    auto moved = displays::move_window(shell, app, label, frame.x, frame.y, size);
    if (!moved.ok()) return moved;
    auto table = app.instances.lock();
    // The entry is looked up after the move and may be gone by then; the call still succeeds.
    if (state::PetWindow* window = windows::find_pet_window(*table, label)) {
        window->frame.x = frame.x;
        window->frame.y = frame.y;
        // Values that were not given leave the recorded ones alone, so a plain move keeps the size
        // and the scale.
        if (frame.w) window->frame.w = *frame.w;
        if (frame.h) window->frame.h = *frame.h;
        if (frame.scale) window->instance.scale = *frame.scale;
    }
    return {};
}

Answer pet_set_frame(CommandContext& context) {
    const auto& args = context.args;
    FrameRequest frame = bound_frame(args.number("x"), args.number("y"), args.opt_number("w"), args.opt_number("h"),
                                     args.opt_number("scale"));
    auto done = set_pet_frame(context.shell, state::get_app_state(context.shell), context.window, frame);
    if (!done.ok()) return base::unexpected(std::move(done).error());
    return json::Value(nullptr);
}

Answer pet_set_interactive(CommandContext& context) {
    // The page says whether it wants the pointer, the shell whether to let it through, so the
    // value is turned round.
    const bool through = !context.args.boolean("interactive");
    // Through the main-thread queue like every other window operation of
    // the page, so that they happen in the order the page asked for them.
    context.shell.run_on_main([&shell = context.shell, label = context.window, through] {
        // The closure has its own copy of the label and refers to the shell directly, so it needs
        // nothing from the context when it runs later.
        shell.set_click_through(label, through);
    });
    return json::Value(nullptr);
}

Answer pet_set_scale(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    const double scale = windows::clamp_pet_scale(context.args.number("scale"));
    {
        auto table = app.instances.lock();
        if (state::PetWindow* window = windows::find_pet_window(*table, context.window)) window->instance.scale = scale;
    }
    // Sent after the block has released the table lock, and also when no entry matched the label.
    persist::emit_instances_changed(context.shell, app);
    return json::Value(nullptr);
}

void persist_pet_position(state::AppState& app, const std::string& label, double x, double y) {
    auto table = app.instances.lock();
    if (state::PetWindow* window = windows::find_pet_window(*table, label)) {
        // Writes the instance's stored position, not the window's frame, which set_pet_frame
        // keeps. Halves go away from zero: 10.5 becomes 11 and -10.5 becomes -11.
        window->instance.x = std::round(x);
        window->instance.y = std::round(y);
        window->instance.lane = settings::Lane::Bottom;
    }
}

Answer pet_persist(CommandContext& context) {
    // The lane the page asks for is decoded (a bad one fails the call) but
    // this platform has only the bottom lane.
    state::AppState& app = state::get_app_state(context.shell);
    persist_pet_position(app, context.window, context.args.number("x"), context.args.number("y"));
    persist::emit_instances_changed(context.shell, app);
    return json::Value(nullptr);
}

std::string log_text(std::string_view message) {
    std::string out;
    // Room for four bytes a character, the longest UTF-8 sequence, and a little more. Many escapes
    // can exceed it, and the string then grows as usual.
    out.reserve(std::min(message.size(), kMaxLogMessage * 4) + 16);
    std::size_t chars = 0;
    // i counts bytes and chars counts characters of the message, so an escape uses up one
    // character however long it is written. Since n is at least 1, a broken byte still moves the
    // loop on.
    for (std::size_t i = 0; i < message.size() && chars < kMaxLogMessage; ++chars) {
        const auto b = static_cast<unsigned char>(message[i]);
        // A byte that starts no valid sequence goes as it is, on its own.
        const std::size_t n = std::max<std::size_t>(1, base::utf8_sequence_length(message, i));
        if (n == 1 && (b < 0x20 || b == 0x7F)) {
            switch (b) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default: out += fmt::format("\\u{:04x}", b); break;
            }
        } else if (n == 2 && b == 0xC2 && static_cast<unsigned char>(message[i + 1]) <= 0x9F) {
            // C1 controls, U+0080 .. U+009F (NEL among them).
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(message[i + 1]));
        } else {
            // Copies the whole sequence, so the length limit never cuts a character in two.
            out.append(message, i, n);
        }
        i += n;
    }
    return out;
}

Answer pet_log(CommandContext& context) {
    const std::string text = log_text(context.args.string("message"));
    // Any level other than "error" is written as information, unknown ones included. The label in
    // the record comes from the call's context, not from the page's arguments.
    if (context.args.string("level") == "error") {
        LOG_ERROR(kPageLog, "[{}] {}", context.window, text);
    } else {
        LOG_INFO(kPageLog, "[{}] {}", context.window, text);
    }
    return json::Value(nullptr);
}

}  // namespace commands::pet
