// Unsigned addition that stops at the type's maximum instead of wrapping,
// for counters and due times read from files.
#pragma once

#include <concepts>
#include <limits>
#include <type_traits>

namespace base {

template <std::unsigned_integral T>
constexpr T saturating_add(T a, std::type_identity_t<T> b) {
    return a > std::numeric_limits<T>::max() - b ? std::numeric_limits<T>::max() : static_cast<T>(a + b);
}

}  // namespace base
