// Reading the kernel's small text files under /proc.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace base {

// The words of `line`, split at blanks and tabs.
std::vector<std::string_view> split_blanks(std::string_view line);

// One /proc/<pid>/stat line, "pid (name) state ppid ...": the name, which
// may itself hold blanks and ") ", ends at the last ')'.
struct ProcStat {
    std::string_view name;
    std::vector<std::string_view> fields;  // from the state on
};
// None when the line has no name in parentheses.
std::optional<ProcStat> parse_proc_stat(std::string_view line);

}  // namespace base
