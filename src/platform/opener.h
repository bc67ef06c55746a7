// Handing links, files and folders to the desktop: the system's default
// handler (xdg-open), and the file manager showing an item selected.
//
// An opener tells whether it failed by its exit status, mostly within a
// moment; the calls here wait for that verdict, so they block the calling
// thread for up to kOpenerVerdict and are never called on the main thread.
// One that ends later still tells: its failure goes to a `LateFailure`.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace platform {

// How long the caller waits for a started program to fail. xdg-open says at
// once that nothing can open a target; where it runs the handler itself
// (some desktops' setups), a slow handler may fail later, or run for hours.
inline constexpr std::chrono::milliseconds kOpenerVerdict{5000};

// Told the sentence of a failure that came after the verdict, on the thread
// that reaped the program; the failure is logged before.
using LateFailure = std::function<void(const std::string& sentence)>;

// Starts `argv` (the program looked up on the PATH, no shell) and waits up
// to `verdict` for it. Fails when it cannot be started, or when it ends
// within that time with a status other than 0 or by a signal. One still
// running then is watched on a thread of its own: ending so later, it goes
// to `late` with the sentence it would have failed with; a late success is
// silent.
base::Status start_program(const std::vector<std::string>& argv, const LateFailure& late = {},
                           std::chrono::milliseconds verdict = kOpenerVerdict);

// `xdg-open target` as start_program runs it, failing with a sentence that
// says why nothing opened: there is no xdg-open, the target does not exist
// (2), no program opens it (3), the program that opens it failed (4).
base::Status open_with_shell(const std::string& target, const LateFailure& late = {},
                             std::chrono::milliseconds verdict = kOpenerVerdict);

// Asks the file manager to show `item` selected in its folder (the
// org.freedesktop.FileManager1 ShowItems call on the session bus); without
// a file manager that answers, opens the item's folder instead.
base::Status reveal_in_file_manager(const std::filesystem::path& item, const LateFailure& late = {});

// "file://" + the absolute path, with every byte outside the unreserved set
// and "/" percent-encoded.
std::string file_uri(const std::filesystem::path& absolute);

}  // namespace platform
