// The outcome of an import, as the manager page receives it. Reports of
// imports started outside the page wait in the application state until the
// page collects them.
#pragma once

#include <string>
#include <vector>

#include "json/json.h"

namespace state {

struct ImportFailure {
    std::string path;
    std::string message;
    bool operator==(const ImportFailure&) const = default;
};

struct ImportConflict {
    std::string path;
    std::string id;
    std::string display_name;
    bool operator==(const ImportConflict&) const = default;
};

struct ImportReport {
    std::vector<std::string> imported;  // pet keys, in import order
    std::vector<ImportFailure> errors;
    std::vector<ImportConflict> conflicts;
    bool operator==(const ImportReport&) const = default;
};

// {"imported":[...],"errors":[{"path","message"}],"conflicts":[{"path","id","displayName"}]}
json::Value import_report_to_value(const ImportReport& report);

}  // namespace state
