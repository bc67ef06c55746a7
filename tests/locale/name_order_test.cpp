#include "locale/name_order.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> sorted(const locale::NameOrder& order, std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) { return order.less(a, b); });
    return names;
}

const std::vector<std::string> kNames = {"Žofie", "Фёдор", "Zed", "Øjvind", "Łucja", "Olga", "Lara", "Lydia", "Mochi", "Émile", "Anna", "Ærø", "Čapek", "Chloe", "Cyril", "Dora"};

TEST(NameOrder, ByLanguage) {
    struct Case {
        const char* tag;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> root = {"Ærø", "Anna", "Čapek", "Chloe", "Cyril", "Dora", "Émile", "Lara", "Łucja", "Lydia", "Mochi", "Øjvind", "Olga", "Zed", "Žofie", "Фёдор"};
    const Case cases[] = {
        // No language: the root order. Ł right after L, Ø with O, Æ as "AE",
        // Cyrillic after Latin.
        {"", root},
        // A language ICU does not know sorts in the root order too.
        {"qq-QQ", root},
        // Czech: C before Č, "Ch" after H, Ž after Z.
        {"cs-CZ", {"Ærø", "Anna", "Cyril", "Čapek", "Dora", "Émile", "Chloe", "Lara", "Łucja", "Lydia", "Mochi", "Øjvind", "Olga", "Zed", "Žofie", "Фёдор"}},
        // Polish: Ł after every L.
        {"pl-PL", {"Ærø", "Anna", "Čapek", "Chloe", "Cyril", "Dora", "Émile", "Lara", "Lydia", "Łucja", "Mochi", "Øjvind", "Olga", "Zed", "Žofie", "Фёдор"}},
        // Danish: Æ and Ø after Z.
        {"da-DK", {"Anna", "Čapek", "Chloe", "Cyril", "Dora", "Émile", "Lara", "Łucja", "Lydia", "Mochi", "Olga", "Zed", "Žofie", "Ærø", "Øjvind", "Фёдор"}},
        // Russian: Cyrillic first.
        {"ru-RU", {"Фёдор", "Ærø", "Anna", "Čapek", "Chloe", "Cyril", "Dora", "Émile", "Lara", "Łucja", "Lydia", "Mochi", "Øjvind", "Olga", "Zed", "Žofie"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(sorted(locale::NameOrder(c.tag), kNames), c.expected);
    }
}

TEST(NameOrder, CaseIsNotToldApart) {
    const locale::NameOrder order("");
    EXPECT_EQ(order.key("bob"), order.key("Bob"));
    EXPECT_EQ(sorted(order, {"bob", "Abby", "Bob", "BOB"}), (std::vector<std::string>{"Abby", "bob", "Bob", "BOB"}));
    // Accents still count, after the letters.
    EXPECT_TRUE(order.less("cote", "côte"));
    EXPECT_TRUE(order.less("côte", "cotes"));
}

TEST(NameOrder, KeysAreWholeAndFixed) {
    const locale::NameOrder order("");
    const locale::NameOrder again("");
    // A long name needs a key longer than the first guess.
    const std::string long_name(500, 'x');
    EXPECT_TRUE(order.less(long_name, long_name + "y"));
    EXPECT_FALSE(order.less(long_name + "y", long_name));
    EXPECT_EQ(order.key(long_name), again.key(long_name));
    EXPECT_TRUE(order.less("", "a"));
    // Broken UTF-8 sorts in one place among its neighbours (its bad byte
    // after every letter), whatever order the list came in and in either
    // of two orders of the same language.
    const std::string broken = "Mo\xff" "chi";
    const std::vector<std::string> expected = {"Lara", "Mochi", "Mona", broken, "Nora"};
    EXPECT_EQ(sorted(order, {"Nora", broken, "Mona", "Lara", "Mochi"}), expected);
    EXPECT_EQ(sorted(order, {broken, "Mochi", "Nora", "Lara", "Mona"}), expected);
    EXPECT_EQ(sorted(again, {"Mona", "Nora", "Mochi", broken, "Lara"}), expected);
    EXPECT_EQ(order.key(broken), again.key(broken));
}

}  // namespace
