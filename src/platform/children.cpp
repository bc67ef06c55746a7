#include "platform/children.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <unistd.h>

namespace platform {
namespace {

struct ProcessStat {
    std::string name;
    char state = '?';
    int parent = 0;
};

// /proc/<pid>/stat: "pid (name) state ppid ...". The name may hold blanks
// and parentheses; it ends at the last ')'.
std::optional<ProcessStat> read_stat(const std::filesystem::path& folder) {
    std::ifstream in(folder / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string file = entry.path().filename().string();
        int pid = 0;
        auto [end, error] = std::from_chars(file.data(), file.data() + file.size(), pid);
        if (error != std::errc{} || end != file.data() + file.size()) continue;
        const auto stat = read_stat(entry.path());
        // Gone meanwhile, or a zombie (Z) or dead (X) child: it has ended.
        if (!stat || stat->parent != self || stat->state == 'Z' || stat->state == 'X') continue;
        if (stat->name == name) found.push_back(pid);
    }
    return found;
}

}  // namespace platform
