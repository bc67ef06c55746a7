// Failures as values. `Result<T>` holds either a value or an `Error` whose
// message is the plain sentence a page or a log line shows.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

// Carries an outcome as a value: a Result holds either a T or an error, and callers test it before
// reading either side. fail and unexpected wrap an error in Unexpected, from which a Result with a
// fitting error type converts, so a function can return it without spelling out its own return
// type. TRY and TRY_STATUS use the same route to pass a failure to the caller.
struct Error {
    std::string message;

    Error() = default;
    explicit Error(std::string text) : message(std::move(text)) {}
    bool operator==(const Error&) const = default;
};

// A wrapper of its own tells an error from a value even where both have the same type, as in
// Result<int, int>.
template <typename E>
struct Unexpected {
    E error;
};

// Makes an error result: `return base::fail("Not enough gold.");`
inline Unexpected<Error> fail(std::string message) { return {Error{std::move(message)}}; }

template <typename E>
Unexpected<E> unexpected(E e) { return {std::move(e)}; }

template <typename T, typename E = Error>
class [[nodiscard]] Result {
public:
    // Index 0 is the value and index 1 the error. Access goes by index, since access by type would
    // not compile when T and E are the same.
    Result() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <typename U>
        requires std::is_constructible_v<E, U&&>
    Result(Unexpected<U> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    bool has_value() const { return ok(); }

    // Call only after ok(). With assertions compiled out, std::get still throws
    // std::bad_variant_access on the wrong side.
    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    // Picked for a temporary or moved Result; TRY relies on it to move the value out, so move-only
    // types work.
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const& { assert(!ok()); return std::get<1>(v_); }
    E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

    template <typename U>
    T value_or(U&& fallback) const& { return ok() ? std::get<0>(v_) : T(std::forward<U>(fallback)); }

private:
    std::variant<T, E> v_;
};

// Success has nothing to store, so a flag replaces the variant. The flag alone decides: with E =
// int, even an error of 0 is a failure. E must be default-constructible, as err_ exists on success
// too.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <typename U>
        requires std::is_constructible_v<E, U&&>
    Result(Unexpected<U> e) : err_(E(std::move(e.error))), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    bool has_value() const { return ok(); }
    const E& error() const& { assert(failed_); return err_; }
    E&& error() && { assert(failed_); return std::move(err_); }

private:
    E err_{};
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace base

// Passes a failure up: `auto x = TRY(read(...));` (GNU statement expression).
#define TRY(expr)                                                         \
    ({                                                                    \
        auto&& try_result_ = (expr);                                      \
        if (!try_result_.ok()) return ::base::unexpected(std::move(try_result_).error()); \
        std::move(try_result_).value();                                   \
    })
// For Result<void>, which has no value() for TRY to call. The do-while makes it one statement, so
// it fits an unbraced if with an else.
#define TRY_STATUS(expr)                                                  \
    do {                                                                  \
        auto&& try_result_ = (expr);                                      \
        if (!try_result_.ok()) return ::base::unexpected(std::move(try_result_).error()); \
    } while (0)
