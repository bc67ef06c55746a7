// The toolkit's own end for a lost X connection ends the process there and
// then, with code 1: nothing saved, nothing logged. Here the shell takes
// that over. Xlib's headers stay in this file: their macros (Status, None,
// Bool) would clash with the shell's names.
#include "shell/gtk_display_loss.h"

#include <gdk/gdkx.h>

namespace shell::detail {
namespace {

struct Lost {
    void (*lost)(void* data);
    void* data;
};

// Called for every X connection of the process whose connection breaks,
// before that connection's own exit handler, which decides.
int io_error(Display*) { return 0; }

void exit_handler(Display*, void* data) {
    auto* target = static_cast<Lost*>(data);
    target->lost(target->data);
}

}  // namespace

void on_display_lost(GdkDisplay* display, void (*lost)(void* data), void* data) {
    if (!GDK_IS_X11_DISPLAY(display)) return;
    XSetIOErrorHandler(&io_error);
    // Lives as long as the connection, which is the process's.
    XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), &exit_handler, new Lost{lost, data});
}

}  // namespace shell::detail
