// Texts and names: the one cleaner of texts from users and files, pet ids
// made from names, names guessed from image paths, bounded file reading,
// Unicode case mapping and SHA-256.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace library {

// Limits (in characters) used with clean_text.
inline constexpr std::size_t kNameLimit = 64;         // displayName, renames, guessed names
inline constexpr std::size_t kDescriptionLimit = 400;
inline constexpr std::size_t kKindLimit = 32;
inline constexpr std::size_t kCollectionNameLimit = 40;
inline constexpr std::size_t kSettingsTextLimit = 60;
inline constexpr std::size_t kReminderTextLimit = 120;
inline constexpr std::size_t kTimerLabelLimit = 40;

// Drops C0/C1 controls and the bidirectional marks and controls, trims
// White_Space at both ends, keeps the first `limit` code points, trims the
// end again. Invalid UTF-8 sequences become U+FFFD first. Never fails.
std::string clean_text(std::string_view text, std::size_t limit);

// Trims Unicode White_Space at both ends / at the end.
std::string_view trim_white(std::string_view text);
std::string_view trim_white_end(std::string_view text);

// A pet id: 1 to 64 of a-z, 0-9, "-" (and "_" when `name` already was a
// valid id); reserved device names get "-pet". Never empty.
std::string slug_from_name(std::string_view name);

// Full Unicode lower-case mapping of every character (ß stays, İ → i̇).
std::string to_lower_full(std::string_view text);
// The first character upper-cased with its full mapping (ß → SS), the rest
// unchanged.
std::string upper_first_full(std::string_view text);

// The text with every byte sequence that is not valid UTF-8 replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);
bool is_valid_utf8(std::string_view text);

// Lower-case hex SHA-256 (64 digits).
std::string sha256_hex(std::string_view bytes);

// Reads at most `max_bytes` of a regular file (opened without blocking, so
// a FIFO cannot hang the caller). Anything but a regular file fails with
// `not_regular`; open and read failures are input/output errors.
base::Result<std::string> read_regular_prefix(const std::filesystem::path& path, std::size_t max_bytes,
                                              std::string_view not_regular);

// Reads a whole regular file when it holds at most `limit` bytes; never reads
// more than limit + 1 bytes. Not a regular file (FIFO, device, folder): the
// "is not a regular file" sentence, never a hang. More than `limit` bytes:
// "<path> is too large".
base::Result<std::string> read_file_limited(const std::filesystem::path& path, std::size_t limit);

}  // namespace library
