/*
 * Turns a request path into a response from the asset table. serve normalises the path with
 * request_key, tries four keys in order and takes the first that exists and decompresses. For HTML
 * it swaps each nonce placeholder for a number and gives the same numbers to complete_policy, so
 * that markup and header agree. page_lookup binds this to the embedded table and the program's
 * configuration.
 */
#include "assets/page_server.h"

#include <algorithm>
#include <random>

#include "base/url.h"

namespace assets {
namespace {

std::vector<std::string> split_sources(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

std::string fresh_nonce() {
    // One device per thread, so threads answering requests at the same time share no generator
    // state.
    thread_local std::random_device device;
    std::uint64_t n = (std::uint64_t(device()) << 32) | device();
    return std::to_string(n);
}

}  // namespace

std::string request_key(std::string_view path) {
    // Cut before decoding, so that an escaped "%3F" or "%23" stays part of the path and does not
    // end it.
    if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
    std::string decoded = base::percent_decode(path);
    // Runs after decoding, so that an escaped backslash ("%5C") is turned as well.
    for (char& c : decoded)
        if (c == '\\') c = '/';
    if (!decoded.empty() && decoded.back() == '/') decoded.pop_back();
    // Skips every leading slash, as one is put back at the end: "//assets/a.js" becomes
    // "/assets/a.js".
    std::size_t start = decoded.find_first_not_of('/');
    std::string rest = start == std::string::npos ? std::string() : decoded.substr(start);
    if (rest.empty()) rest = "index.html";
    return "/" + rest;
}

std::string complete_policy(std::span<const config::Directive> base, std::span<const std::string> style_nonces,
                            std::span<const std::string> script_hashes) {
    std::vector<std::pair<std::string, std::vector<std::string>>> directives;
    for (const auto& d : base) directives.emplace_back(d.name, split_sources(d.sources));
    // Returns a reference into the vector, which a later call that appends may invalidate, so
    // finish with one directive before asking for the next. A name not found is appended with no
    // sources and comes last in the text.
    auto directive = [&](const std::string& name) -> std::vector<std::string>& {
        for (auto& [n, sources] : directives)
            if (n == name) return sources;
        return directives.emplace_back(name, std::vector<std::string>{}).second;
    };
    auto ensure_self = [](std::vector<std::string>& sources) {
        auto self = std::find(sources.begin(), sources.end(), "'self'");
        if (self == sources.end()) self = sources.insert(sources.begin(), "'self'");
        return self;
    };
    if (!style_nonces.empty()) {
        auto& style = directive("style-src");
        auto at = ensure_self(style) + 1;
        // insert may move the storage, so the position is taken from its result each time. Nonces
        // 7 and 9 turn "'self' 'unsafe-inline'" into "'self' 'nonce-7' 'nonce-9' 'unsafe-inline'".
        for (const auto& nonce : style_nonces) at = style.insert(at, "'nonce-" + nonce + "'") + 1;
    }
    if (!script_hashes.empty()) {
        auto& script = directive("script-src");
        ensure_self(script);
        script.insert(script.end(), script_hashes.begin(), script_hashes.end());
    }
    std::string out;
    for (const auto& [name, sources] : directives) {
        if (!out.empty()) out += "; ";
        out += name;
        for (const auto& s : sources) out += ' ' + s;
    }
    return out;
}

std::optional<shell::SchemeResponse> serve(const AssetTable& table, const config::AppConfig& config,
                                           std::string_view path) {
    const std::string key = request_key(path);
    // For "/pets" the order is "/pets", "/pets.html", "/pets/index.html", "/index.html". An
    // unknown path therefore gets the last one with status 200, not an error.
    const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
    for (const auto& candidate : candidates) {
        const Asset* asset = table.find(candidate);
        if (!asset) continue;
        std::optional<std::string> body = decompress(asset->data, asset->size);
        if (!body) continue;  // a damaged stream counts as missing

        shell::SchemeResponse response;
        response.status = 200;
        response.content_type = std::string(asset->content_type);
        response.headers.emplace_back("Content-Type", response.content_type);
        // The match is exact: an entry typed "text/html; charset=utf-8" would be sent without a
        // policy header.
        if (asset->content_type == "text/html") {
            std::vector<std::string> nonces;
            std::vector<std::string> hashes;
            // With this off, placeholders stay in the text and the policy holds just the
            // configured directives.
            if (config.asset_policy_changes) {
                std::size_t at = 0;
                while ((at = body->find(kStyleNoncePlaceholder, at)) != std::string::npos) {
                    nonces.push_back(fresh_nonce());
                    body->replace(at, kStyleNoncePlaceholder.size(), nonces.back());
                    // Goes on behind the inserted number, so the search does not scan replaced
                    // text again.
                    at += nonces.back().size();
                }
                hashes = table.page_policy_hashes(candidate);
            }
            response.headers.emplace_back("Content-Security-Policy",
                                          complete_policy(config.security_policy, nonces, hashes));
        }
        response.body = std::move(*body);
        return response;
    }
    return std::nullopt;
}

shell::PageAssetLookup page_lookup() {
    return [](std::string_view path) { return serve(embedded(), config::app_config(), path); };
}

}  // namespace assets
