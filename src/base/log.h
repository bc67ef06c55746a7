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

// Adds the rotating log file (40,000 bytes) in `logs_folder`; Info and above.
void init_logging(const std::filesystem::path& logs_folder);

// Writes out whatever every logger still holds.
void flush_logs();

}  // namespace base

// LOG_INFO("purrlocke_lib::persist", "could not save {}: {}", name, why);
#define LOG_INFO(target, ...) ::base::logger(target)->info(__VA_ARGS__)
#define LOG_WARN(target, ...) ::base::logger(target)->warn(__VA_ARGS__)
#define LOG_ERROR(target, ...) ::base::logger(target)->error(__VA_ARGS__)
