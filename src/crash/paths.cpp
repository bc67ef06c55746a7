/*
 * Works out where a process keeps its crash files, which endpoint takes its reports and whether
 * the user agreed to send them. The paths are filled once by init_crash_paths and published
 * through an atomic pointer, so crash_paths gives null until that has run and a complete struct
 * afterwards. The endpoint and the consent are worked out anew on each call, from the environment
 * and from the settings text. Consent has one parser with three answers, and the two bool
 * functions fold Unknown into yes.
 */
#include "crash/paths.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>

#include "base/utf8.h"
#include "config/build_settings.h"
#include "json/json.h"

namespace crash {

namespace {

constexpr std::string_view kProductionIdentifier = "com.brackenwolde.purrlocke";

std::once_flag paths_once;
CrashPaths paths_value;
std::atomic<const CrashPaths*> paths_ready{nullptr};

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool host_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
           c == ':' || c == '[' || c == ']';
}

}  // namespace

// Cuts after the last dot: "com.example.app.dev" gives "dev". An identifier without a dot is
// returned whole, and one that ends in a dot gives an empty name.
std::string environment_for(std::string_view identifier) {
    if (identifier == kProductionIdentifier) return "production";
    const std::size_t dot = identifier.rfind('.');
    return std::string(dot == std::string_view::npos ? identifier : identifier.substr(dot + 1));
}

void init_crash_paths(const std::filesystem::path& roaming, std::string_view identifier,
                      const std::filesystem::path& local) {
    std::call_once(paths_once, [&] {
        paths_value.settings_path = roaming / std::string(identifier) / "settings.json";
        paths_value.crashes_dir = local / std::string(identifier) / "crashes";
        paths_value.environment = environment_for(identifier);
        // Stored last, once the three fields are written, so a thread that loads a non-null
        // pointer sees them complete and needs no lock.
        paths_ready.store(&paths_value);
    });
}

const CrashPaths* crash_paths() { return paths_ready.load(); }

std::string Dsn::envelope_url() const { return scheme + "://" + host + "/api/" + project + "/envelope/"; }

bool Dsn::is_loopback() const {
    // Drops the port before comparing: "localhost:9000" becomes "localhost". A bracketed host has
    // colons of its own and is cut after the "]" instead, so "[::1]:9000" becomes "[::1]". Without
    // a "]", npos + 1 wraps to 0 and the empty result matches nothing.
    const std::string bare = host.starts_with('[') ? host.substr(0, host.find(']') + 1) : host.substr(0, host.find(':'));
    return bare == "127.0.0.1" || bare == "localhost" || bare == "[::1]";
}

std::optional<Dsn> parse_dsn(std::string_view text) {
    Dsn dsn;
    const std::size_t sep = text.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    dsn.scheme = std::string(text.substr(0, sep));
    text.remove_prefix(sep + 3);
    const std::size_t at = text.find('@');
    // The key must be exactly 32 characters long; a text without "@" gives npos and fails the same
    // test.
    if (at != 32) return std::nullopt;
    dsn.public_key = std::string(text.substr(0, at));
    for (char c : dsn.public_key)
        if (!hex_digit(c)) return std::nullopt;
    text.remove_prefix(at + 1);
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    dsn.host = std::string(text.substr(0, slash));
    for (char c : dsn.host)
        if (!host_char(c)) return std::nullopt;
    // Takes everything after the first slash, so a further path part, a trailing slash or a query
    // fails the digit check below.
    dsn.project = std::string(text.substr(slash + 1));
    if (dsn.project.empty()) return std::nullopt;
    for (char c : dsn.project)
        if (c < '0' || c > '9') return std::nullopt;
    // Has to come after the host is filled, because is_loopback reads it.
    if (dsn.scheme != "https" && !(dsn.scheme == "http" && dsn.is_loopback())) return std::nullopt;
    return dsn;
}

std::optional<Dsn> crash_dsn() {
    std::string candidate = PURRLOCKE_DEFAULT_CRASH_DSN;
    if (const char* env = std::getenv(kDsnVariable); env != nullptr && base::utf8_lossy(env) == env) candidate = env;
    return parse_dsn(candidate);
}

bool is_crash_reporter_process() { return std::getenv(kReporterMarker) != nullptr; }

SavedConsent saved_consent_in(std::string_view text) {
    // Only the four JSON white-space characters may surround the value.
    if (text.starts_with("\xEF\xBB\xBF")) return SavedConsent::Unknown;
    int seen = 0;
    auto callback = [&seen](int depth, nlohmann::detail::parse_event_t event, json::Value& parsed) {
        // The parsed object keeps one value per key, so a repeated key can only be noticed during
        // the parse. Depth 1 is the top-level object; a nested "crashReports" is not counted.
        if (event == nlohmann::detail::parse_event_t::key && depth == 1 && parsed == "crashReports") ++seen;
        return true;
    };
    // The final false turns exceptions off: malformed text comes back as a discarded value.
    json::Value value = json::Value::parse(text.begin(), text.end(), callback, false);
    if (value.is_discarded() || !value.is_object() || seen > 1) return SavedConsent::Unknown;
    auto it = value.find("crashReports");
    if (it == value.end()) return SavedConsent::Yes;
    if (!it->is_boolean()) return SavedConsent::Unknown;
    return it->get<bool>() ? SavedConsent::Yes : SavedConsent::No;
}

SavedConsent read_saved_consent(const std::filesystem::path& settings_path) {
    std::string text;
    try {
        std::ifstream in(settings_path, std::ios::binary);
        if (!in) return SavedConsent::Unknown;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return SavedConsent::Unknown;
    } catch (const std::exception&) {
        return SavedConsent::Unknown;  // a folder, or a read error
    }
    return saved_consent_in(text);
}

bool crash_consent_in(std::string_view text) { return saved_consent_in(text) != SavedConsent::No; }

bool read_crash_consent(const std::filesystem::path& settings_path) {
    return read_saved_consent(settings_path) != SavedConsent::No;
}

const std::string& crash_release_name() {
    static const std::string name = std::string("purrlocke@") + PURRLOCKE_VERSION;
    return name;
}

}  // namespace crash
