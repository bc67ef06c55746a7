#include "platform/children.h"

#include <charconv>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "base/proc_text.h"

namespace platform {
namespace {

// The file's first bytes; empty when it cannot be read. A process may end
// while its file is read, and the read fail (ESRCH).
std::string read_small_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::vector<int> running_children(std::string_view program) {
    const std::string_view name = program.substr(0, 15);
    const int self = static_cast<int>(::getpid());
    std::vector<int> found;
    std::error_code ec;
    // Processes come and go while the folder is read: nothing here throws.
    for (std::filesystem::directory_iterator it("/proc", ec), last; !ec && it != last; it.increment(ec)) {
        const std::filesystem::directory_entry& entry = *it;
        const std::string file = entry.path().filename().string();
        int pid = 0;
        auto [rest, error] = std::from_chars(file.data(), file.data() + file.size(), pid);
        if (error != std::errc{} || rest != file.data() + file.size()) continue;
        const std::string text = read_small_file(entry.path() / "stat");
        const auto stat = base::parse_proc_stat(text);
        // Gone meanwhile (no line, or one cut short).
        if (!stat || stat->fields.size() < 2 || stat->fields[0].empty()) continue;
        int parent = 0;
        const std::string_view ppid = stat->fields[1];
        if (std::from_chars(ppid.data(), ppid.data() + ppid.size(), parent).ec != std::errc{} || parent != self)
            continue;
        // A zombie (Z) or dead (X) child has ended.
        const char state = stat->fields[0][0];
        if (state == 'Z' || state == 'X') continue;
        if (stat->name == name) found.push_back(pid);
    }
    return found;
}

}  // namespace platform
