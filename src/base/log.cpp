/*
 * Keeps one list of sinks that all loggers share. logger copies the list into each logger it
 * creates, while init_logging adds the file both to the list, for later loggers, and to the
 * loggers already registered. sinks_mutex covers both, so a logger created at that moment neither
 * misses the file nor gets it twice.
 */
#include "base/log.h"

#include <mutex>
#include <vector>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace base {
namespace {

std::mutex sinks_mutex;

constexpr const char* kPattern = "[%Y-%m-%dT%H:%M:%S%z] [%l] [%n] %v";

// Made on first use, so it is ready even for a logger requested during static initialisation. Hold
// sinks_mutex when calling.
std::vector<spdlog::sink_ptr>& sinks() {
    static std::vector<spdlog::sink_ptr> all = {std::make_shared<spdlog::sinks::stderr_color_sink_mt>()};
    return all;
}

}  // namespace

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
    std::lock_guard lock(sinks_mutex);
    // Lookup and registration share one lock, because registering a name twice makes spdlog throw.
    if (auto existing = spdlog::get(target)) return existing;
    auto created = std::make_shared<spdlog::logger>(target, sinks().begin(), sinks().end());
    created->set_level(spdlog::level::info);
    created->set_pattern(kPattern);
    // Records are few: write each one through, so a crash loses none.
    created->flush_on(spdlog::level::info);
    spdlog::register_logger(created);
    return created;
}

std::shared_ptr<spdlog::sinks::sink> log_file_sink(const std::filesystem::path& logs_folder) {
    std::error_code ec;
    // An error here is not reported; if the file then cannot be opened, the sink's constructor
    // throws.
    std::filesystem::create_directories(logs_folder, ec);
    auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>((logs_folder / "purrlocke.log").string(),
                                                                       40000, 3);
    // Loggers made before it take it with their pattern unset.
    file->set_pattern(kPattern);
    return file;
}

void init_logging(const std::filesystem::path& logs_folder) {
    auto file = log_file_sink(logs_folder);
    std::lock_guard lock(sinks_mutex);
    sinks().push_back(file);
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) { l->sinks().push_back(file); });
}

void flush_logs() {
    std::lock_guard lock(sinks_mutex);
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
}

}  // namespace base
