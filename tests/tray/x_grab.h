// Another X client holding a key combination (kept apart from the tests
// because Xlib's macros clash with ordinary names).
#pragma once

namespace tray::testing {

// Grabs Control+Alt+Shift+<letter> on the root window from a connection of
// its own until destroyed.
class ForeignGrab {
public:
    explicit ForeignGrab(char letter);
    ~ForeignGrab();
    ForeignGrab(const ForeignGrab&) = delete;
    ForeignGrab& operator=(const ForeignGrab&) = delete;
    bool held() const { return display_ != nullptr; }

private:
    void* display_ = nullptr;
    unsigned code_ = 0;
};

}  // namespace tray::testing
