/*
 * Asks the release feed for a newer version, downloads the package for this copy and returns its
 * bytes once their Ed25519 signature is verified. build() checks the endpoint, the key and the
 * program's own version up front; the details check() returns are what download() takes.
 * verify_package and sign_package feed the same message through absorb(), so a change there makes
 * signatures issued earlier fail. Failures come back as values with a FailureKind, and feed and
 * package are held in memory up to a size limit.
 */
#include "update/updater.h"

#include <sodium.h>

#include <charconv>
#include <cstring>

#include <fmt/format.h>

namespace update {

namespace {

// Ties a signature to this use: one made with the same key over other data does not pass for an
// update.
constexpr std::string_view kSignedPrefix = "purrlocke update\n";

bool sodium_ready() {
    // Runs once, even with several threads calling; sodium_init gives 1 when the library was
    // already started, hence >= 0.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Sodium stops at the first character it can't decode and may still report success when end is
// given, so the comparison with the text's end is what refuses trailing junk. Empty text decodes
// to an empty string, not to none.
std::optional<std::string> from_base64(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

std::string to_base64(std::string_view bytes) {
    // The length includes a closing zero byte, cut off below: 69 bytes need 92 characters and 93
    // bytes of room.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// For version 1.2.0 the message is the prefix, "1.2.0", a newline, then the package. Feeding it in
// parts avoids a second copy of a large package. This is sodium's pre-hashed Ed25519; a plain
// Ed25519 signature does not match.
void absorb(crypto_sign_state& state, std::string_view version, std::string_view package) {
    auto feed = [&state](std::string_view part) {
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(part.data()), part.size());
    };
    feed(kSignedPrefix);
    feed(version);
    feed("\n");
    feed(package);
}

// Host part of "scheme://[userinfo@]host[:port]/...", lower-cased.
std::string host_of(std::string_view rest) {
    std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        host = close == std::string_view::npos ? authority : authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    std::string lower(host);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;  // dot-separated pre-release identifiers
};

// None for an empty part, a leading zero, a non-digit or a value over 64 bits: "0" gives 0, "01"
// gives none. compare_pre compares such parts as text.
std::optional<std::uint64_t> numeric(std::string_view part) {
    if (part.empty() || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    std::uint64_t n = 0;
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
    return n;
}

// v1.4.0-beta.2+77 becomes 1, 4, 0 with the pre-release parts beta and 2; the build text after +
// has no rank and is dropped.
std::optional<SemVer> parse_semver(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    // Must go before the search for a dash, as build text may hold one: 1.0.0+a-b is no
    // pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
    std::string_view pre;
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        text = text.substr(0, dash);
        if (pre.empty()) return std::nullopt;
    }
    SemVer v;
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        auto n = numeric(text.substr(0, dot));
        if (!n) return std::nullopt;
        *parts[i] = *n;
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    while (!pre.empty()) {
        std::size_t dot = pre.find('.');
        std::string_view id = pre.substr(0, dot);
        if (id.empty()) return std::nullopt;
        v.pre.emplace_back(id);
        pre = dot == std::string_view::npos ? std::string_view() : pre.substr(dot + 1);
        if (dot != std::string_view::npos && pre.empty()) return std::nullopt;
    }
    return v;
}

int compare_pre(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // A release ranks above its own pre-releases: 1.0.0 is newer than 1.0.0-rc.1.
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Numbers compare as numbers, so beta.2 is older than beta.10, which text order would
        // reverse. A number ranks below a word.
        auto na = numeric(a[i]), nb = numeric(b[i]);
        if (na && nb) {
            if (*na != *nb) return *na < *nb ? -1 : 1;
        } else if (na || nb) {
            return na ? -1 : 1;
        } else if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::optional<std::string> text_field(const json::Value& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

bool usable_update_key(std::string_view pubkey) {
    if (pubkey.empty() || !sodium_ready()) return false;
    auto key = from_base64(pubkey);
    return key && key->size() == crypto_sign_PUBLICKEYBYTES;
}

bool secure_address(std::string_view url) {
    if (url.starts_with("https://")) return !host_of(url.substr(8)).empty();
    if (!url.starts_with("http://")) return false;
    // Plain http is accepted for this machine alone, by its whole host name: localhost.example.com
    // is refused.
    const std::string host = host_of(url.substr(7));
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// None means one side does not parse, which callers must tell from false, an equal or older
// candidate. 1.2.0+5 is not newer than 1.2.0, as build text is dropped.
std::optional<bool> is_newer_version(std::string_view candidate, std::string_view current) {
    auto a = parse_semver(candidate);
    auto b = parse_semver(current);
    if (!a || !b) return std::nullopt;
    if (a->major != b->major) return a->major > b->major;
    if (a->minor != b->minor) return a->minor > b->minor;
    if (a->patch != b->patch) return a->patch > b->patch;
    return compare_pre(a->pre, b->pre) > 0;
}

UpdaterResult<std::monostate> verify_package(std::string_view pubkey, std::string_view signature,
                                             std::string_view version, std::string_view package,
                                             bool require_signed_version) {
    if (!sodium_ready()) return updater_fail(FailureKind::Shell, "the signature library could not start");
    auto key = from_base64(pubkey);
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES)
        return updater_fail(FailureKind::SignatureDecode, "the update key is not an Ed25519 public key");
    auto raw = from_base64(signature);
    if (!raw) return updater_fail(FailureKind::SignatureBase64, "the signature is not Base64 text");
    if (raw->size() < crypto_sign_BYTES)
        return updater_fail(FailureKind::SignatureDecode, "the signature is too short to be one");
    // The decoded text is 64 signature bytes, then the version it was made for; exactly 64 bytes
    // name none.
    const std::string_view signed_for = std::string_view(*raw).substr(crypto_sign_BYTES);
    if (signed_for.empty()) {
        if (require_signed_version)
            return updater_fail(FailureKind::SignatureNoVersion, "the signature names no version");
    } else if (signed_for != version) {
        // Without this match an older package with its own valid signature could be offered under
        // a higher version. The texts must be equal: v1.2.0 and 1.2.0 differ.
        return updater_fail(FailureKind::SignatureOtherVersion,
                            fmt::format("the signature was made for version {}, not {}", signed_for, version));
    }
    crypto_sign_state state;
    crypto_sign_init(&state);
    // Feeds the version from the signature, not the argument: when it names none, the message was
    // signed with an empty version.
    absorb(state, signed_for, package);
    if (crypto_sign_final_verify(&state, reinterpret_cast<const unsigned char*>(raw->data()),
                                 reinterpret_cast<const unsigned char*>(key->data())) != 0)
        return updater_fail(FailureKind::SignatureMismatch, "the signature does not match the update key");
    return std::monostate{};
}

std::string sign_package(std::string_view secret_key, std::string_view version, std::string_view package) {
    if (!sodium_ready() || secret_key.size() != crypto_sign_SECRETKEYBYTES) return {};
    crypto_sign_state state;
    crypto_sign_init(&state);
    absorb(state, version, package);
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(secret_key.data()));
    // verify_package reads the version from behind the signature. Altering it there changes the
    // message, and the check fails.
    return to_base64(sig + std::string(version));
}

UpdaterResult<Updater> Updater::build(UpdaterConfig config, Transport& transport, std::function<void()> before_exit) {
    if (config.endpoints.empty() || config.endpoints.front().empty())
        return updater_fail(FailureKind::NoEndpoint, "no update endpoint is configured");
    // Only the first endpoint is tested, as check() uses no other.
    if (!secure_address(config.endpoints.front()))
        return updater_fail(FailureKind::InsecureEndpoint,
                            fmt::format("the update endpoint {} is not a secure address", config.endpoints.front()));
    auto key = from_base64(config.pubkey);
    if (config.pubkey.empty() || !key || key->size() != crypto_sign_PUBLICKEYBYTES)
        return updater_fail(FailureKind::SignatureDecode, "this copy of Purrlocke has no valid update key");
    if (!parse_semver(config.current_version))
        return updater_fail(FailureKind::Version, fmt::format("the version {} does not parse", config.current_version));
    // The transport stays the caller's and must outlive the Updater.
    return Updater(std::move(config), transport, std::move(before_exit));
}

UpdaterResult<std::optional<UpdateDetails>> Updater::check() {
    std::string body;
    long status = 0;
    bool too_big = false;
    base::Status got = transport_->get(
        config_.endpoints.front(), {{"Accept", "application/json"}},
        [&](long code, const std::optional<std::string>&) {
            status = code;
            return code >= 200 && code <= 299;
        },
        [&](std::string_view chunk) {
            // Tested before appending, so the body never grows past the limit. The flag is needed
            // because the transport reports a stop by callback as success.
            if (body.size() + chunk.size() > kMaxFeedBytes) {
                too_big = true;
                return false;
            }
            body.append(chunk);
            return true;
        });
    // The status is 0 when no answer came. The order matters: a refused status also ends the
    // transfer without a transport error, so it has to be looked at before the transport's result.
    if (status != 0 && (status < 200 || status > 299))
        return updater_fail(FailureKind::Request, fmt::format("the update server answered with status {}", status));
    if (too_big) return updater_fail(FailureKind::NoManifest, "the release manifest is too large");
    if (!got.ok()) return updater_fail(FailureKind::Request, got.error().message);

    auto parsed = json::read(body);
    if (!parsed.ok()) return updater_fail(FailureKind::ManifestNotJson, "the release manifest is not valid JSON");
    const json::Value& feed = *parsed;
    if (!feed.is_object()) return updater_fail(FailureKind::NoManifest, "the release manifest is not an object");
    auto version = text_field(feed, "version");
    if (!version || version->empty()) return updater_fail(FailureKind::NoManifest, "the release manifest names no version");
    auto newer = is_newer_version(*version, config_.current_version);
    if (!newer) return updater_fail(FailureKind::Version, fmt::format("the version {} does not parse", *version));
    // Returned before the packages are read, so a feed for the running version may lack them.
    if (!*newer) return std::optional<UpdateDetails>();

    auto packages = feed.find("packages");
    if (packages == feed.end() || !packages->is_object())
        return updater_fail(FailureKind::NoManifest, "the release manifest lists no packages");
    // Targets are tried in order. A missing entry moves on to the next, but a malformed one ends
    // the check instead of falling back.
    for (std::size_t i = 0; i < config_.targets.size(); ++i) {
        auto entry = packages->find(config_.targets[i]);
        if (entry == packages->end()) continue;
        if (!entry->is_object()) return updater_fail(FailureKind::NoManifest, "a package entry is not an object");
        auto url = text_field(*entry, "url");
        auto signature = text_field(*entry, "signature");
        if (!url || !signature)
            return updater_fail(FailureKind::NoManifest, "a package entry lacks its address or signature");
        if (!secure_address(*url))
            return updater_fail(FailureKind::Url, fmt::format("the package address {} is not a secure address", *url));
        UpdateDetails details;
        details.version = *version;
        details.notes = text_field(feed, "notes");
        details.date = text_field(feed, "date");
        details.target = config_.targets[i];
        details.url = *url;
        details.signature = *signature;
        details.before_exit = before_exit_;
        return std::optional<UpdateDetails>(std::move(details));
    }
    if (config_.targets.size() > 1)
        return updater_fail(FailureKind::NoFallbackTarget,
                            fmt::format("the release has no package for {} or its fallbacks", config_.targets.front()));
    return updater_fail(FailureKind::NoTarget,
                        fmt::format("the release has no package for {}",
                                    config_.targets.empty() ? std::string("this system") : config_.targets.front()));
}

UpdaterResult<std::string> Updater::download(const UpdateDetails& details, const Progress& progress) {
    std::string bytes;
    long status = 0;
    std::optional<std::uint64_t> total;
    bool too_big = false;
    base::Status got = transport_->get(
        details.url, {{"Accept", "application/octet-stream"}},
        [&](long code, const std::optional<std::string>& length) {
            status = code;
            if (length) {
                std::uint64_t n = 0;
                auto [ptr, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
                // Only a length made of digits throughout counts; 12abc or an overflowing number
                // leaves the total unknown, which is no failure.
                if (ec == std::errc() && ptr == length->data() + length->size() && !length->empty()) total = n;
            }
            // Ends an oversized download before its body; the running count below covers a length
            // that is absent or wrong.
            if (total && *total > kMaxPackageBytes) too_big = true;
            return code >= 200 && code <= 299 && !too_big;
        },
        [&](std::string_view chunk) {
            if (bytes.size() + chunk.size() > kMaxPackageBytes) {
                too_big = true;
                return false;
            }
            if (progress) progress(chunk.size(), total);
            bytes.append(chunk);
            return true;
        });
    if (status != 0 && (status < 200 || status > 299))
        return updater_fail(FailureKind::Download, fmt::format("the download answered with status {}", status));
    if (too_big) return updater_fail(FailureKind::Download, "the update package is too large");
    if (!got.ok()) return updater_fail(FailureKind::Download, got.error().message);
    // The signature covers the whole package, so a cut-off download fails here as well, and
    // unverified bytes are not returned.
    auto verified = verify_package(config_.pubkey, details.signature, details.version, bytes,
                                   config_.require_signed_version);
    if (!verified.ok()) return base::Unexpected<UpdaterFailure>{verified.error()};
    return bytes;
}

}  // namespace update
