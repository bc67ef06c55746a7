// Small helpers for the tests that look at windows on the test display
// through the X tools: running a command, waiting for a condition, finding
// a window by title and reading xwininfo's numbers.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace testing_support {

// Standard output of a shell command.
inline std::string sh(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// A limit in these tests says when a failure shows, not how long things
// take: on a machine loaded several times over, pages paint and windows map
// many times slower than on an idle one, so every limit is stretched this
// much. Passing runs never wait for it.
inline constexpr int kBusyMachineAllowance = 3;

// Polls `ready` every 50 ms until it holds or the (stretched) limit passes.
template <typename Predicate>
bool wait_until(Predicate ready, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto until = std::chrono::steady_clock::now() + limit * kBusyMachineAllowance;
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

// The X window (decimal id) of the first top-level window with exactly this
// title, or "".
inline std::string window_id(const std::string& title) {
    std::istringstream lines(sh("xdotool search --name '^" + title + "$' 2>/dev/null"));
    std::string id;
    lines >> id;
    return id;
}

// A number from xwininfo's output, e.g. field "Absolute upper-left X".
inline std::optional<int> xwininfo_number(const std::string& info, const std::string& field) {
    std::smatch m;
    if (!std::regex_search(info, m, std::regex(field + ":\\s+(-?\\d+)"))) return std::nullopt;
    return std::stoi(m[1].str());
}

}  // namespace testing_support
