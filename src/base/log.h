// Logging: one spdlog logger per target name ("purrlocke_lib::persist", ...).
// Until init_logging() runs, records go to standard error only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace base {

// The logger for `target`, created on first use with the shared sinks.
std::shared_ptr<spdlog::logger> logger(const std::string& target);

// The log file in `logs_folder`, purrlocke.log: rotated at 40,000 bytes, with
// the three files before it kept.
std::shared_ptr<spdlog::sinks::sink> log_file_sink(const std::filesystem::path& logs_folder);

// Adds the log file (log_file_sink) to every logger; Info and above.
void init_logging(const std::filesystem::path& logs_folder);

// Writes out whatever every logger still holds.
void flush_logs();

}  // namespace base

// LOG_INFO("purrlocke_lib::persist", "could not save {}: {}", name, why);
#define LOG_INFO(target, ...) ::base::logger(target)->info(__VA_ARGS__)
#define LOG_WARN(target, ...) ::base::logger(target)->warn(__VA_ARGS__)
#define LOG_ERROR(target, ...) ::base::logger(target)->error(__VA_ARGS__)
