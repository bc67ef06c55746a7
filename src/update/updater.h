// The updater: asks the update feed whether a newer release exists for this
// copy of the program, downloads its package with per-chunk progress and
// verifies the package's Ed25519 signature against the configured public key.
//
// The feed is one JSON object:
//   {"version": "1.2.3", "notes": "...", "date": "...",
//    "packages": {"linux-x86_64-appimage": {"url": "https://...", "signature": "..."}, ...}}
// A package's signature is Base64 of the 64-byte Ed25519ph signature
// followed by the version it was made for. The signed message is
// "purrlocke update\n", the version, "\n" and the package's bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "update/status.h"

namespace update {

template <typename T>
using UpdaterResult = base::Result<T, UpdaterFailure>;

inline base::Unexpected<UpdaterFailure> updater_fail(FailureKind kind, std::string description) {
    return {UpdaterFailure{kind, std::move(description)}};
}

// One GET over the network. `on_start` gets the response status and the raw
// Content-Length header (none when absent) once the headers are in; it
// returns false to stop. `on_chunk` gets the body chunk by chunk; false
// stops. The result fails with a description when the transfer failed.
class Transport {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    virtual ~Transport() = default;
    virtual base::Status get(const std::string& url, const Headers& headers,
                             const std::function<bool(long status, const std::optional<std::string>& length)>& on_start,
                             const std::function<bool(std::string_view chunk)>& on_chunk) = 0;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;   // the feed's address; only the first is asked
    std::string pubkey;                   // Base64 of the 32-byte Ed25519 public key
    bool require_signed_version = true;
    std::string current_version;          // this copy's version
    std::vector<std::string> targets;     // package kinds this copy can take, best first
};

inline constexpr std::size_t kMaxFeedBytes = 1 << 20;
inline constexpr std::uint64_t kMaxPackageBytes = 1ull << 30;

// Called for each chunk with its length and the announced total (none when
// the size is not given), before the chunk is kept.
using Progress = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;

class Updater {
public:
    // Fails when the configuration cannot work: no endpoint, an address that
    // is no secure web address, or a public key that is not 32 bytes.
    static UpdaterResult<Updater> build(UpdaterConfig config, Transport& transport, std::function<void()> before_exit);

    // None when the feed has no release newer than this copy's version.
    UpdaterResult<std::optional<UpdateDetails>> check();

    // The whole package, verified.
    UpdaterResult<std::string> download(const UpdateDetails& details, const Progress& progress);

    const UpdaterConfig& config() const { return config_; }

private:
    Updater(UpdaterConfig config, Transport& transport, std::function<void()> before_exit)
        : config_(std::move(config)), transport_(&transport), before_exit_(std::move(before_exit)) {}
    UpdaterConfig config_;
    Transport* transport_;
    std::function<void()> before_exit_;
};

// Checks `package` against `signature` for `version` with `pubkey` (Base64).
UpdaterResult<std::monostate> verify_package(std::string_view pubkey, std::string_view signature,
                                             std::string_view version, std::string_view package,
                                             bool require_signed_version);

// True when `pubkey` is Base64 of a 32-byte Ed25519 public key.
bool usable_update_key(std::string_view pubkey);

// Web addresses the updater may use: https, or plain http to this machine.
bool secure_address(std::string_view url);

// Semantic versions: true when `candidate` is newer than `current`; none
// when either does not parse.
std::optional<bool> is_newer_version(std::string_view candidate, std::string_view current);

// Signs a package the way verify_package checks it; `secret_key` is the
// 64-byte libsodium secret key. For release tooling and tests.
std::string sign_package(std::string_view secret_key, std::string_view version, std::string_view package);

}  // namespace update

namespace update {

// The program's HTTP client as the updater's transport (system proxy
// settings honoured); null while none is available.
std::shared_ptr<Transport> network_transport();

}  // namespace update
