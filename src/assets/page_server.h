// Serves the embedded pages to the web views: maps a request path to a
// table key (with the fallbacks that keep a wrong page path on the manager
// page), decompresses the file and, for a page, completes its content
// security policy with the script hashes and a fresh style nonce.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "assets/asset_table.h"
#include "config/app_config.h"
#include "shell/shell.h"

namespace assets {

// Marks where a page wants a style nonce, e.g. <style nonce="__STYLE_NONCE__">.
// Each one is replaced by a fresh number per response.
inline constexpr std::string_view kStyleNoncePlaceholder = "__STYLE_NONCE__";

// The request path as a table key: query and fragment cut off, percent-escapes
// decoded, one trailing "/" dropped, leading "/" ensured; "" and "/" give "/index.html".
std::string request_key(std::string_view path);

// The policy text: `base` with each nonce added to style-src as 'nonce-N'
// right after 'self' and, when there are hashes, a script-src of 'self' and
// the hashes; directives joined by "; ".
std::string complete_policy(std::span<const config::Directive> base, std::span<const std::string> style_nonces,
                            std::span<const std::string> script_hashes);

// The answer for a page or file request; nullopt only when not even the
// manager page can be loaded.
std::optional<shell::SchemeResponse> serve(const AssetTable& table, const config::AppConfig& config,
                                           std::string_view path);

// The shell's page lookup over the embedded table and the compiled-in configuration.
shell::PageAssetLookup page_lookup();

}  // namespace assets
