// The toolkit's X connection with the shell's handler for protocol errors,
// on the test display: an error about a resource another client destroyed
// is logged and the process goes on; the toolkit's error traps still see
// the errors they cover; any other error still ends the process, as the
// toolkit's own handler does.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include <fmt/format.h>
#include <spdlog/sinks/ostream_sink.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "base/log.h"
#include "shell/gtk_x_errors.h"

namespace {

// A depth no screen has: the server answers BadValue, an error of the
// program's own.
constexpr unsigned kNoSuchDepth = 77;

class XErrorsOnTheDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gdk_set_allowed_backends("x11");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
        shell::detail::survive_vanished_resources(gdk_display_get_default());
    }

    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        sink->set_pattern("%l|%v");
        logger->sinks().push_back(sink);
        other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
    }
    void TearDown() override {
        logger->sinks().pop_back();
        if (other) XCloseDisplay(other);
    }

    static Display* toolkit() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }
    static GdkDisplay* gdk() { return gdk_display_get_default(); }
    static Window root() { return DefaultRootWindow(toolkit()); }

    // A window of the toolkit's connection that another client then
    // destroys, as a notification area does with the window it embedded.
    Window window_destroyed_by_another_client() {
        const Window window = XCreateSimpleWindow(toolkit(), root(), 0, 0, 16, 16, 0, 0, 0);
        XSync(toolkit(), False);
        XDestroyWindow(other, window);
        XSync(other, False);
        return window;
    }

    std::string log() const { return captured.str(); }

    Display* other = nullptr;
    std::ostringstream captured;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
    std::shared_ptr<spdlog::logger> logger = base::logger("purrlocke_lib::shell");
};

TEST_F(XErrorsOnTheDisplay, AnErrorAboutAResourceAnotherClientDestroyedIsLoggedAndSurvived) {
    const struct {
        const char* error;
        const char* request;
        // Makes the request on the toolkit's connection; gives the resource
        // the error names.
        std::function<unsigned long()> make;
    } cases[] = {
        {"BadWindow (3)", "X_MapWindow",
         [&] {
             const Window window = window_destroyed_by_another_client();
             XMapWindow(toolkit(), window);
             return window;
         }},
        {"BadDrawable (9)", "X_PolyFillRectangle",
         [&] {
             const Window window = window_destroyed_by_another_client();
             GC gc = XCreateGC(toolkit(), root(), 0, nullptr);
             XFillRectangle(toolkit(), window, gc, 0, 0, 4, 4);
             XFreeGC(toolkit(), gc);
             return window;
         }},
        {"BadPixmap (4)", "X_ChangeWindowAttributes",
         [&] {
             // Another client's pixmap, freed by it once it was named.
             const Pixmap pixmap = XCreatePixmap(other, root(), 4, 4, DefaultDepth(other, 0));
             XSync(other, False);
             XFreePixmap(other, pixmap);
             XSync(other, False);
             const Window window = XCreateSimpleWindow(toolkit(), root(), 0, 0, 16, 16, 0, 0, 0);
             XSetWindowBackgroundPixmap(toolkit(), window, pixmap);
             XSync(toolkit(), False);
             XDestroyWindow(toolkit(), window);
             return pixmap;
         }},
        {"RenderBadPicture (1", "RenderFillRectangles",
         [&] {
             // A picture goes with the window it was made for.
             const Window window = XCreateSimpleWindow(toolkit(), root(), 0, 0, 16, 16, 0, 0, 0);
             XRenderPictFormat* format =
                 XRenderFindVisualFormat(toolkit(), DefaultVisual(toolkit(), DefaultScreen(toolkit())));
             const Picture picture = XRenderCreatePicture(toolkit(), window, format, 0, nullptr);
             XSync(toolkit(), False);
             XDestroyWindow(other, window);
             XSync(other, False);
             const XRenderColor white{0xffff, 0xffff, 0xffff, 0xffff};
             XRenderFillRectangle(toolkit(), PictOpSrc, picture, &white, 0, 0, 4, 4);
             return picture;
         }},
    };
    for (const auto& c : cases) {
        captured.str("");
        const unsigned long resource = c.make();
        XSync(toolkit(), False);
        const std::string text = log();
        EXPECT_NE(text.find(fmt::format("warning|X error {}", c.error)), std::string::npos) << text;
        EXPECT_NE(text.find(fmt::format("({})", c.request)), std::string::npos) << text;
        EXPECT_NE(text.find(fmt::format("about resource 0x{:x}, serial ", resource)), std::string::npos) << text;
    }
}

TEST_F(XErrorsOnTheDisplay, TheToolkitsTrapsStillSeeTheErrorsTheyCover) {
    const Window gone = window_destroyed_by_another_client();

    gdk_x11_display_error_trap_push(gdk());
    XMapWindow(toolkit(), gone);
    EXPECT_EQ(gdk_x11_display_error_trap_pop(gdk()), BadWindow);

    gdk_x11_display_error_trap_push(gdk());
    XCreatePixmap(toolkit(), root(), 4, 4, kNoSuchDepth);
    EXPECT_EQ(gdk_x11_display_error_trap_pop(gdk()), BadValue);

    // A trap popped without waiting: its errors arrive later, through the
    // shell's handler, and the toolkit still passes over them.
    gdk_x11_display_error_trap_push(gdk());
    XCreatePixmap(toolkit(), root(), 4, 4, kNoSuchDepth);
    XMapWindow(toolkit(), gone);
    gdk_x11_display_error_trap_pop_ignored(gdk());
    XSync(toolkit(), False);

    // What a trap saw was the toolkit's to handle: the only line is for the
    // vanished window whose error came after its trap was popped.
    const std::string text = log();
    EXPECT_EQ(text.find("BadValue"), std::string::npos) << text;
    const auto first = text.find("X error BadWindow");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(first, text.rfind("X error BadWindow")) << text;
}

// The error of a request made before a trap opened, read while the trap is
// open (the toolkit's own traps open at any moment, around a tray's or a
// window manager's properties): no open trap covers it, and the process
// still lives through it, while the trap sees only its own errors.
TEST_F(XErrorsOnTheDisplay, AVanishedResourceSurvivesWhileATrapIsOpen) {
    const Window gone = window_destroyed_by_another_client();
    const Window also_gone = window_destroyed_by_another_client();
    EXPECT_EXIT(
        {
            XChangeProperty(toolkit(), gone, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>("x"), 1);
            gdk_x11_display_error_trap_push(gdk());
            gdk_x11_display_error_trap_push(gdk());  // nested, as the toolkit does
            XSync(toolkit(), False);                  // the error arrives now
            const int inner = gdk_x11_display_error_trap_pop(gdk());
            XMapWindow(toolkit(), also_gone);
            const int outer = gdk_x11_display_error_trap_pop(gdk());
            const std::string text = log();
            const bool logged = text.find("warning|X error BadWindow (3) from request 18.0 (X_ChangeProperty)") !=
                                std::string::npos;
            std::_Exit(inner == 0 && outer == BadWindow && logged ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(XErrorsOnTheDisplay, AnyOtherErrorStillEndsTheProcessAsTheToolkitWould) {
    EXPECT_EXIT(
        {
            XCreatePixmap(toolkit(), root(), 4, 4, kNoSuchDepth);
            XSync(toolkit(), False);
        },
        ::testing::ExitedWithCode(1), "X Window System error");
    // And a mismatch, which a window that goes can give as well.
    EXPECT_EXIT(
        {
            const Window window = XCreateSimpleWindow(toolkit(), root(), 0, 0, 16, 16, 0, 0, 0);
            // An unmapped window cannot take the focus.
            XSetInputFocus(toolkit(), window, RevertToParent, CurrentTime);
            XSync(toolkit(), False);
        },
        ::testing::ExitedWithCode(1), "BadMatch");
}

}  // namespace
