/*
 * Brings a pet onto the desktop in two steps: bring_pet_out turns a library key into a new
 * instance, and create_pet_window gives an instance a size, a place, an entry in the instances
 * table and a hidden window. The library, settings and table locks are taken one after the other,
 * and none is held while the shell builds the window. The change is announced after the window
 * exists, so a failed build announces nothing.
 */
#include "windows/pet_seam.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "events/services.h"
#include "fmt/format.h"
#include "persist/instances_file.h"
#include "state/app_state.h"

namespace windows {
namespace {

double round_half_away(double v) { return std::round(v); }

// Thirty-two random bits as eight lower-case hex digits, zero-padded, which create_pet_window can
// read back as a number: 42 gives "0000002a".
std::string random_instance_id() {
    std::random_device rd;
    return fmt::format("{:08x}", static_cast<std::uint32_t>(rd()));
}

}  // namespace

// Seam (pet windows): the desktop presence's pet windows replace this body
// (placement rules, content protection, the many-pets warning).
base::Status create_pet_window(shell::Shell& shell, state::Instance instance) {
    state::AppState& app = state::get_app_state(shell);
    instance.scale = std::clamp(instance.scale, 0.25, 1.5);
    instance.lane = state::Lane::Bottom;
    const double w = round_half_away(192 * instance.scale);
    const double h = round_half_away(208 * instance.scale);

    const state::DisplayLayout layout = app.displays.copy();
    double x = 200, y = 200;
    // A saved place needs both coordinates. With no display known it is used unchecked; otherwise
    // the window's centre must lie on a display, right and bottom edges excluded: a window 96 wide
    // at x 1872 has its centre at 1920, just off a display spanning 0 to 1920.
    bool saved_fits = instance.x && instance.y;
    if (saved_fits && !layout.displays.empty()) {
        const double cx = *instance.x + w / 2, cy = *instance.y + h / 2;
        saved_fits = std::any_of(layout.displays.begin(), layout.displays.end(), [&](const state::DisplayInfo& d) {
            return d.x <= cx && cx < d.x + d.w && d.y <= cy && cy < d.y + d.h;
        });
    }
    if (saved_fits) {
        x = *instance.x;
        y = *instance.y;
    } else if (!layout.displays.empty()) {
        const state::DisplayInfo& d = layout.displays.front();
        char* end = nullptr;
        unsigned long n = std::strtoul(instance.id.c_str(), &end, 16);
        // An id that is not wholly hexadecimal counts as 0 and lands at the left edge.
        if (instance.id.empty() || *end != '\0') n = 0;
        const bool gravity = app.settings.with([](const settings::Settings& s) { return s.gravity; });
        // The same id gives the same x on the same display: "000001f4" is 500, so half of 1920 -
        // 96 puts it at 912. The floor of 1 keeps the spread from turning negative on a work area
        // narrower than the pet.
        x = round_half_away(double(n % 1000) / 1000 * std::max(d.ww - w, 1.0) + d.wx);
        y = round_half_away(gravity ? d.wy + d.wh / 3 : d.wy + d.wh - h);
    }

    const std::string label = state::pet_window_label(instance.id);
    {
        // Check and insertion share one lock, so two callers cannot both take the last place.
        auto table = app.instances.lock();
        if (table->size() >= state::kMaxPetWindows && !table->count(label))
            return base::fail(fmt::format("You have {} pets out already. Dismiss some to make room.",
                                          state::kMaxPetWindows));
        (*table)[label] = state::PetWindow{instance, nullptr, {x, y, w, h}, false, false};
    }

    shell::WindowOptions o;
    o.label = label;
    o.page = std::getenv("PURRLOCKE_DEBUG") ? "pet.html?debug=1" : "pet.html";
    o.title = "Purrlocke Pet";
    o.width = w;
    o.height = h;
    o.x = x;
    o.y = y;
    o.visible = false;  // shown by pet_ready
    o.decorated = false;
    o.transparent = true;
    o.always_on_top = true;
    o.skip_taskbar = true;
    o.focusable = false;
    o.resizable = false;
    o.all_workspaces = true;
    o.shadow = false;
    o.override_redirect = true;
    if (auto made = shell.create_window(o); !made.ok()) {
        // Frees the place again, or a window that was never made would count against the limit.
        app.instances.lock()->erase(label);
        return made;
    }
    shell.set_click_through(label, true);
    shell.set_window_position(label, x, y);
    state::wake_cursor_watcher(app);
    return {};
}

// Seam (pet windows): unhiding hidden pets comes with the desktop presence.
base::Status bring_pet_out(shell::Shell& shell, const std::string& pet_key) {
    state::AppState& app = state::get_app_state(shell);
    {
        auto library = app.library.lock();
        if (!library::find_pet(*library, pet_key)) return base::fail("pet not found: " + pet_key);
    }
    state::Instance instance;
    instance.id = random_instance_id();
    instance.pet_key = pet_key;
    app.settings.with([&](const settings::Settings& s) {
        if (auto it = s.pet_scales.find(pet_key); it != s.pet_scales.end()) instance.scale = it->second;
    });
    TRY_STATUS(create_pet_window(shell, std::move(instance)));
    persist::emit_instances_changed(shell, app);
    events::refresh_tray_menu(shell);
    return {};
}

}  // namespace windows
