// Prints what the X clipboard holds as text, as a program pasting it would
// get it: the display tests read the words a window copied this way.
//   x_clipboard [CLIPBOARD|PRIMARY]
// Exits 1 when the display can't be opened or nobody holds the selection,
// 2 when its owner gives no text within two seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "CLIPBOARD";
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const Atom selection = XInternAtom(display, name, False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom into = XInternAtom(display, "X_CLIPBOARD_TEXT", False);
    if (XGetSelectionOwner(display, selection) == None) return 1;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(display, selection, utf8, into, window, CurrentTime);
    XFlush(display);

    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    for (int waited = 0; waited < 2000;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != SelectionNotify) continue;
            if (event.xselection.property == None) return 2;
            Atom type = None;
            int format = 0;
            unsigned long items = 0;
            unsigned long left = 0;
            unsigned char* data = nullptr;
            std::string text;
            long offset = 0;
            do {
                if (XGetWindowProperty(display, window, into, offset, 1 << 16, False, AnyPropertyType, &type, &format,
                                       &items, &left, &data) != Success)
                    return 2;
                text.append(reinterpret_cast<const char*>(data), items * static_cast<unsigned long>(format) / 8);
                offset += static_cast<long>(items * static_cast<unsigned long>(format) / 32);
                XFree(data);
            } while (left > 0);
            std::fwrite(text.data(), 1, text.size(), stdout);
            XCloseDisplay(display);
            return 0;
        }
        if (::poll(&fd, 1, 100) == 0) waited += 100;
    }
    return 2;
}
