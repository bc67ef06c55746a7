// The monitors and the pointer, read on the main thread.
#include "shell/gtk_shell_impl.h"

namespace shell {

// The result is empty when there is no default display. Otherwise exactly one entry is marked
// primary, provided there are any monitors at all.
std::vector<Monitor> GtkShell::monitors_sync() {
    std::vector<Monitor> monitors;
    run_on_main_sync([&] {
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return;
        int count = gdk_display_get_n_monitors(display);
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        int primary_index = -1;
        for (int i = 0; i < count; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            GdkRectangle geometry{}, work{};
            gdk_monitor_get_geometry(monitor, &geometry);
            gdk_monitor_get_workarea(monitor, &work);
            Monitor m;
            const char* model = gdk_monitor_get_model(monitor);
            // A null or empty model gets a name counted from one, so index 1 becomes "monitor 2".
            m.name = model && *model ? model : "monitor " + std::to_string(i + 1);
            m.bounds = Rect{double(geometry.x), double(geometry.y), double(geometry.width), double(geometry.height)};
            m.work_area = Rect{double(work.x), double(work.y), double(work.width), double(work.height)};
            m.scale = gdk_monitor_get_scale_factor(monitor);
            // Each pass adds one entry, so the display's index i is also the index in the vector.
            if (monitor == primary) primary_index = i;
            monitors.push_back(std::move(m));
        }
        // Without a primary monitor: the one at (0, 0), else the first.
        if (primary_index < 0) {
            for (std::size_t i = 0; i < monitors.size() && primary_index < 0; ++i) {
                const Rect& b = monitors[i].bounds;
                // The right and bottom edges are exclusive. With monitors at x = -1920 (width
                // 1920) and x = 0 (width 2560), the first fails because 0 < 0 is false, and the
                // second is chosen if its rows also span y = 0.
                if (b.x <= 0 && 0 < b.x + b.w && b.y <= 0 && 0 < b.y + b.h) primary_index = int(i);
            }
        }
        // An empty list keeps the index at -1, which the next line needs to avoid indexing into
        // nothing.
        if (primary_index < 0 && !monitors.empty()) primary_index = 0;
        if (primary_index >= 0) monitors[primary_index].primary = true;
    });
    return monitors;
}

// Gives nullopt when the display, its seat or the seat's pointer is missing; each lookup depends
// on the one before.
std::optional<Point> GtkShell::cursor_position_sync() {
    std::optional<Point> point;
    run_on_main_sync([&] {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) return;
        double x = 0, y = 0;
        gdk_device_get_position_double(pointer, nullptr, &x, &y);
        point = Point{x, y};
    });
    return point;
}

// Reads the atomic directly without going through the main thread, so any thread may call it
// without blocking.
double GtkShell::text_scale() const { return impl_->text_scale.load(); }

}  // namespace shell
