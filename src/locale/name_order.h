// The order names are listed in: the user's language's collation, and the
// root collation (Unicode's default order, "Ł" right after "L", Cyrillic
// after Latin) where no language is set, as in the "C" locale. Letter case
// is not told apart, so names that differ only in case keep their order.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace locale {

class NameOrder {
public:
    // `tag` is a language tag such as "cs-CZ"; empty for the root order.
    explicit NameOrder(std::string_view tag);
    ~NameOrder();
    NameOrder(const NameOrder&) = delete;
    NameOrder& operator=(const NameOrder&) = delete;

    // Bytes whose plain comparison orders the UTF-8 texts as names.
    [[nodiscard]] std::string key(std::string_view utf8) const;
    [[nodiscard]] bool less(std::string_view a, std::string_view b) const { return key(a) < key(b); }

private:
    struct Collator;  // ICU's, kept out of this header
    std::unique_ptr<Collator> collator_;
};

}  // namespace locale
