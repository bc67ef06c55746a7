// UTF-8 and hexadecimal primitives shared by the readers and writers of
// texts: validating one sequence, encoding one code point, replacing what
// is not UTF-8, and the value of a hex digit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is
// invalid (overlong forms, surrogates and code points above U+10FFFF are
// invalid, and so is a sequence cut short by the end).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// Appends the UTF-8 form of one code point (at most U+10FFFF).
void append_utf8(std::string& out, std::uint32_t code_point);

// The text with every byte that starts no valid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

// 0–15 for a hex digit in either case, else -1.
int hex_digit_value(char c);

}  // namespace base
