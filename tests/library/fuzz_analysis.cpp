// analysis.json reader: any bytes give a record or none; a record written
// back reads as the same record.
#include <cstdint>
#include <string_view>

#include "library/analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto record = library::read_analysis(text);
    if (!record) return 0;
    record->analysis = record->analysis.value_or(library::kAnalysisFormat);
    auto again = library::read_analysis(library::write_analysis(*record));
    if (!again || *again != *record) __builtin_trap();
    return 0;
}
