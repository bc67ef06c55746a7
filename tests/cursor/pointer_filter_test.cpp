/*
 * Feeds sequences of pointer readings to a PointerFilter and compares what it accepts, position by
 * position. With the Everywhere scope a reading passes as it is. With X11WindowsOnly a reading
 * over a window passes, while one over no window passes if it differs from the reading before it.
 * The second test fixes which session kind leads to which scope.
 */
#include "cursor/pointer_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cursor {
namespace {

using platform::PointerReading;

struct Case {
    std::string name;
    PointerScope scope;
    std::vector<std::optional<PointerReading>> readings;
    // One entry for each reading, in the same order; nullopt means the position is unknown.
    std::vector<std::optional<shell::Point>> accepted;
};

const PointerReading kOverWindow{{100, 200}, true};
const PointerReading kBareRoot{{100, 200}, false};
// Differs from kBareRoot in place alone, so going from one to the other is a movement over no
// window.
const PointerReading kBareRootElsewhere{{140, 260}, false};

TEST(PointerFilter, TrustsOnlyReadingsTheServerCanKnow) {
    const std::vector<Case> cases = {
        {"an X11 session sees the pointer everywhere, resting or not", PointerScope::Everywhere,
         {kBareRoot, kBareRoot, kOverWindow},
         {shell::Point{100, 200}, shell::Point{100, 200}, shell::Point{100, 200}}},
        {"no reading is unknown in either session", PointerScope::Everywhere, {std::nullopt}, {std::nullopt}},
        {"XWayland: over an X11 window the reading holds, resting too", PointerScope::X11WindowsOnly,
         {kOverWindow, kOverWindow},
         {shell::Point{100, 200}, shell::Point{100, 200}}},
        {"XWayland: the first reading over no window is the server's made-up place", PointerScope::X11WindowsOnly,
         {kBareRoot},
         {std::nullopt}},
        {"XWayland: the pointer left our windows; the last place repeats and is no position",
         PointerScope::X11WindowsOnly,
         {kOverWindow, kBareRoot, kBareRoot, kBareRoot},
         {shell::Point{100, 200}, std::nullopt, std::nullopt, std::nullopt}},
        {"XWayland: a reading over no window that moved was seen by the server (a see-through part of our window)",
         PointerScope::X11WindowsOnly,
         {kBareRoot, kBareRootElsewhere, kBareRootElsewhere, kBareRoot},
         {std::nullopt, shell::Point{140, 260}, std::nullopt, shell::Point{100, 200}}},
        {"XWayland: a failed reading in between is no movement to compare with", PointerScope::X11WindowsOnly,
         {kBareRoot, std::nullopt, kBareRoot},
         {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        // The filter remembers the previous reading, so a fresh one per case keeps cases apart. In
        // the case that moves, (100, 200) has nothing before it and is refused, (140, 260) differs
        // and passes, its repeat is refused, and (100, 200) passes as a new movement.
        PointerFilter filter(c.scope);
        std::vector<std::optional<shell::Point>> got;
        for (const auto& reading : c.readings) got.push_back(filter.accept(reading));
        EXPECT_EQ(got, c.accepted) << c.name;
    }
}

TEST(PointerFilter, TheScopeFollowsTheSession) {
    EXPECT_EQ(pointer_scope({.kind = platform::SessionKind::X11}), PointerScope::Everywhere);
    // An unknown session is treated like X11, so its readings are not filtered.
    EXPECT_EQ(pointer_scope({.kind = platform::SessionKind::Unknown}), PointerScope::Everywhere);
    EXPECT_EQ(pointer_scope({.kind = platform::SessionKind::Wayland}), PointerScope::X11WindowsOnly);
}

}  // namespace
}  // namespace cursor
