#include "locale/name_order.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/sortkey.h>
#include <unicode/unistr.h>

namespace locale {

namespace {

icu::Locale icu_locale(std::string_view tag) {
    if (tag.empty()) return icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale found = icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())), status);
    if (U_FAILURE(status) || found.isBogus()) return icu::Locale::getRoot();
    return found;
}

}  // namespace

struct NameOrder::Collator {
    std::unique_ptr<icu::Collator> icu;
};

NameOrder::NameOrder(std::string_view tag) {
    UErrorCode status = U_ZERO_ERROR;
    // A language ICU has no collation for falls back to its parent and then
    // to the root order, never to the process's default locale.
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu_locale(tag), status));
    if (U_FAILURE(status) || !collator) return;
    collator->setStrength(icu::Collator::SECONDARY);
    collator_ = std::make_unique<Collator>(Collator{std::move(collator)});
}

NameOrder::~NameOrder() = default;

std::string NameOrder::key(std::string_view utf8) const {
    // Without collation data, the texts' own bytes still give one fixed order.
    if (!collator_) return std::string(utf8);
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::string out(64, '\0');
    for (;;) {
        const int32_t length =
            collator_->icu->getSortKey(text, reinterpret_cast<uint8_t*>(out.data()), static_cast<int32_t>(out.size()));
        if (length <= 0) return std::string(utf8);
        if (static_cast<std::size_t>(length) <= out.size()) {
            // The key ends with a zero byte that plain comparison does not need.
            out.resize(static_cast<std::size_t>(length) - 1);
            return out;
        }
        out.resize(static_cast<std::size_t>(length));
    }
}

}  // namespace locale
