// The toolkit's own end for a lost X connection ends the process there and
// then, with code 1: nothing saved, nothing logged. Here the shell takes
// that over. Xlib's headers stay in this file: their macros (Status, None,
// Bool) would clash with the shell's names.
#include "shell/gtk_display_loss.h"

#include <gdk/gdkx.h>

#include <unistd.h>

namespace shell::detail {
namespace {

// The toolkit's one connection, opened once per process, serves one shell
// at a time: the one that set it last.
struct Lost {
    void (*lost)(void* data) = nullptr;
    void* data = nullptr;
} target;

// Called for every X connection of the process whose connection breaks,
// before that connection's own exit handler, which decides.
int io_error(Display*) { return 0; }

void exit_handler(Display*, void*) {
    if (target.lost) target.lost(target.data);
    _exit(1);  // no shell any more: as the toolkit would
}

}  // namespace

void on_display_lost(GdkDisplay* display, void (*lost)(void* data), void* data) {
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    target = {lost, data};
    XSetIOErrorHandler(&io_error);
    XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), &exit_handler, nullptr);
}

}  // namespace shell::detail
