/*
 * Cuts a line into views without copying, so the results are valid only while the caller's text
 * lives.
 */
#include "base/proc_text.h"

namespace base {

std::vector<std::string_view> split_blanks(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::optional<ProcStat> parse_proc_stat(std::string_view line) {
    // "42 (a) b) S 1" gives the name "a) b" and the fields "S" and "1"; stopping at the first ")"
    // would shift every field.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    return ProcStat{line.substr(open + 1, close - open - 1), split_blanks(line.substr(close + 1))};
}

}  // namespace base
