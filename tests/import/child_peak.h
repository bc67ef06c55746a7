// Runs a piece of work in a child process and measures how high its
// resident set got meanwhile, apart from whatever this process used before.
#pragma once

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace testing_support {

// Sanitizers keep freed memory aside and shadow every byte, so resident-set
// figures say nothing about the code under test in such a build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentSetIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kResidentSetIsMeaningful = false;
#else
inline constexpr bool kResidentSetIsMeaningful = true;
#endif
#else
inline constexpr bool kResidentSetIsMeaningful = true;
#endif

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"; 0 when unknown).
inline long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

// How far the resident set of a fresh child rose above where it started
// (KiB) while it ran `body`; -1 when the child failed (`body` returned false).
inline long child_peak_kib(const std::function<bool()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Hand freed heap back first, so that memory this process freed
        // earlier cannot hide the child's own allocations; then reset the
        // high-water mark to the current resident set.
        malloc_trim(0);
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const long start = status_kib("VmRSS");
        long peak = body() ? status_kib("VmHWM") - start : -1;
        if (write(fds[1], &peak, sizeof peak) != sizeof peak) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long peak = -1;
    if (read(fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return peak;
}

}  // namespace testing_support
