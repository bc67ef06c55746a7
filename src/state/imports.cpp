/*
 * Builds the JSON object for an import's outcome: three arrays, each filled in the report's own
 * order and then moved into the result.
 */
#include "state/imports.h"

namespace state {

json::Value import_report_to_value(const ImportReport& r) {
    json::Value o = json::Value::object();
    json::Value imported = json::Value::array();
    for (const auto& k : r.imported) imported.push_back(k);
    // The key is set whether or not the loop ran, as are the other two, so an empty list gives an
    // empty array, not a missing key.
    o["imported"] = std::move(imported);
    json::Value errors = json::Value::array();
    for (const auto& e : r.errors) {
        json::Value v = json::Value::object();
        v["path"] = e.path;
        v["message"] = e.message;
        errors.push_back(std::move(v));
    }
    o["errors"] = std::move(errors);
    json::Value conflicts = json::Value::array();
    for (const auto& c : r.conflicts) {
        json::Value v = json::Value::object();
        v["path"] = c.path;
        v["id"] = c.id;
        v["displayName"] = c.display_name;
        conflicts.push_back(std::move(v));
    }
    o["conflicts"] = std::move(conflicts);
    return o;
}

}  // namespace state
