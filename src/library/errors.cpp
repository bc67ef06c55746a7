/*
 * Both io_error forms produce the same kind of sentence, since the errno form wraps its number in
 * the generic category and hands it to the other.
 */
#include "library/errors.h"

#include <cerrno>

namespace library {

base::Error not_found(std::string_view key) { return base::Error("pet not found: " + std::string(key)); }

base::Error exists(std::string_view id) {
    return base::Error("a pet with id \"" + std::string(id) + "\" already exists");
}

base::Error io_error(std::error_code code) {
    return base::Error(code.message() + " (os error " + std::to_string(code.value()) + ")");
}

base::Error io_error(int errno_value) { return io_error(std::error_code(errno_value, std::generic_category())); }

}  // namespace library
