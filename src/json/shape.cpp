/*
 * Decides whether a repeated key may pass by walking the path from the root of the shape tree down
 * to the object that holds it, then judging by that object's kind.
 */
#include "json/shape.h"

namespace json {

namespace {

// Finds a record's field by name for a member step, or by declaration position for an element
// step, as a record may also be written as an array. Null means an unknown key or an index past
// the last field.
const Shape::Field* field_at(const Shape& record, const PathStep& step) {
    for (std::size_t i = 0; i < record.fields.size(); ++i)
        if (step.index ? *step.index == i : record.fields[i].key == step.member) return &record.fields[i];
    return nullptr;
}

}  // namespace

bool repeat_allowed(const Shape& root, const Path& path, std::string_view key) {
    const Shape* at = &root;
    for (const PathStep& step : path) {
        if (!at) return false;  // inside a plain value, which holds no object
        switch (at->kind) {
            case Shape::Kind::Record: {
                const Shape::Field* field = field_at(*at, step);
                if (!field) return true;  // a key the reader skips
                at = field->shape;
                break;
            }
            case Shape::Kind::Map:
                // A map has members only, so an array found in its place is refused.
                if (step.index) return false;
                at = at->element;
                break;
            case Shape::Kind::List:
                if (!step.index) return false;
                at = at->element;
                break;
            case Shape::Kind::Plain: return false;
        }
    }
    if (!at) return false;
    switch (at->kind) {
        case Shape::Kind::Record:
            for (const Shape::Field& field : at->fields)
                if (field.key == key) return false;
            return true;
        case Shape::Kind::Map: return true;
        default: return false;
    }
}

}  // namespace json
