#include "platform/children.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

struct ProcessStat {
    std::string name;
    char state = '?';
    int parent = 0;
};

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

// /proc/<pid>/stat: "pid (name) state ppid ...". The name may hold blanks
// and parentheses; it ends at the last ')'.
std::optional<ProcessStat> read_stat(const std::filesystem::path& folder) {
    const std::string text = read_small_file(folder / "stat");
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 4 > text.size())
        return std::nullopt;
    ProcessStat stat;
    stat.name = text.substr(open + 1, close - open - 1);
    stat.state = text[close + 2];
    const char* first = text.data() + close + 4;
    const char* last = text.data() + text.size();
    if (std::from_chars(first, last, stat.parent).ec != std::errc{}) return std::nullopt;
    return stat;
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
        const auto stat = read_stat(entry.path());
        // Gone meanwhile, or a zombie (Z) or dead (X) child: it has ended.
        if (!stat || stat->parent != self || stat->state == 'Z' || stat->state == 'X') continue;
        if (stat->name == name) found.push_back(pid);
    }
    return found;
}

}  // namespace platform
