/*
 * Checks the splitting of text at blanks and the reading of a Linux /proc stat line, whose process
 * name stands in parentheses and may itself hold blanks and parentheses.
 */
#include "base/proc_text.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(SplitBlanks, SplitsAtRunsOfBlanksAndTabs) {
    EXPECT_EQ(split_blanks("  a\tb   c "), (std::vector<std::string_view>{"a", "b", "c"}));
    EXPECT_TRUE(split_blanks(" \t ").empty());
}

TEST(ProcStat, TheNameEndsAtTheLastParenthesis) {
    struct Case {
        std::string_view line;
        std::optional<std::string_view> name;
        std::string_view state;  // the first field, when there is a name
    };
    // In "42 (odd) (name)) R 7" the name runs from the first "(" to the last ")", giving "odd)
    // (name)", and the fields start after it with "R". A line without a closing parenthesis gives
    // no result.
    const Case cases[] = {
        {"42 (WebKitWebProces) S 7 42 42 0", "WebKitWebProces", "S"},
        {"42 (a b) Z 7", "a b", "Z"},
        {"42 (odd) (name)) R 7", "odd) (name)", "R"},
        {"42 ()) S 7", ")", "S"},
        {"42 WebKit S 7", std::nullopt, ""},
        {"42 (cut", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto stat = parse_proc_stat(c.line);
        ASSERT_EQ(stat.has_value(), c.name.has_value()) << c.line;
        if (!stat) continue;
        EXPECT_EQ(stat->name, *c.name) << c.line;
        ASSERT_FALSE(stat->fields.empty()) << c.line;
        EXPECT_EQ(stat->fields[0], c.state) << c.line;
    }
}

}  // namespace
}  // namespace base
