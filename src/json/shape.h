// The shape of a data file as its reader knows it: which objects are records
// with keys of their own, which are maps, which values are lists. A strict
// reader refuses a key written twice in one of its records, yet skips a key
// it does not know whatever that key holds, repeats inside included.
#pragma once

#include <string_view>
#include <vector>

#include "json/json.h"

namespace json {

struct Shape {
    enum class Kind { Plain, Record, Map, List };

    // A record's key and the shape of what it holds (null: a plain value).
    struct Field {
        std::string_view key;
        const Shape* shape = nullptr;
    };

    Kind kind = Kind::Plain;
    // A record's keys in declaration order: the positions of its array form.
    std::vector<Field> fields;
    // The shape of each value of a map or element of a list (null: plain).
    const Shape* element = nullptr;

    static Shape record(std::vector<Field> fields) { return {Kind::Record, std::move(fields), nullptr}; }
    static Shape map(const Shape* values = nullptr) { return {Kind::Map, {}, values}; }
    static Shape list(const Shape* elements) { return {Kind::List, {}, elements}; }
};

// Whether a repeat of `key` in the object at `path` may pass, the last value
// counting: a record refuses its own keys and lets the others through, a map
// lets every key through, and so does any object inside a key the reader
// skips; every other object refuses. For ReadOptions::allow_duplicate.
bool repeat_allowed(const Shape& root, const Path& path, std::string_view key);

}  // namespace json
