// Where crash reports come from and go: the crash paths filled once at
// start, the report endpoint, the reporter-process test, the consent read
// straight from settings.json and the release name every report carries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace crash {

struct CrashPaths {
    std::filesystem::path settings_path;  // <roaming>/<identifier>/settings.json
    std::filesystem::path crashes_dir;    // <local>/<identifier>/crashes
    std::string environment;              // "production", or the identifier's last dot-separated piece
};

// Fills the crash paths the first time; later calls change nothing.
void init_crash_paths(const std::filesystem::path& roaming, std::string_view identifier,
                      const std::filesystem::path& local);
// The crash paths, or null before they were filled.
const CrashPaths* crash_paths();
// The environment name reports carry for an identifier.
std::string environment_for(std::string_view identifier);

// A report endpoint: https://<32 hex digit key>@<host>/<project number>
// (plain http only to this machine).
struct Dsn {
    std::string scheme;
    std::string public_key;
    std::string host;  // with its port, when one is given
    std::string project;
    // Where envelopes are posted.
    std::string envelope_url() const;
    // The host is this machine (127.0.0.1, localhost or [::1]).
    bool is_loopback() const;
};
std::optional<Dsn> parse_dsn(std::string_view text);

// The environment variable naming the endpoint and the build's default.
inline constexpr const char* kDsnVariable = "PURRLOCKE_CRASH_DSN";
// PURRLOCKE_CRASH_DSN when it is set to valid text (even empty), else the
// build's DEFAULT_CRASH_DSN; none when that does not parse. Read afresh on
// every call.
std::optional<Dsn> crash_dsn();

// The variable the monitor sets on the reporter process it starts.
inline constexpr const char* kReporterMarker = "PURRLOCKE_CRASH_REPORTER";
bool is_crash_reporter_process();

// False only for a readable, well-formed settings file whose top-level
// object holds "crashReports": false exactly once.
bool read_crash_consent(const std::filesystem::path& settings_path);
bool crash_consent_in(std::string_view text);

// What settings.json says about crash reports, for the reporter process,
// which sends nothing unless the file says yes: Yes for a readable,
// well-formed object whose "crashReports" is true or absent (the setting's
// default), No for false, Unknown for a missing, unreadable or malformed
// file (reports wait until a file says one or the other).
enum class SavedConsent { Yes, No, Unknown };
SavedConsent read_saved_consent(const std::filesystem::path& settings_path);
SavedConsent saved_consent_in(std::string_view text);

// "purrlocke@<version>", built once.
const std::string& crash_release_name();

}  // namespace crash
