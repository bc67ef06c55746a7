// A fake update server and signing keys for the updater's tests.
#pragma once

#include <sodium.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "update/updater.h"

namespace update::testing {

struct Keys {
    std::string public_key;  // Base64
    // Holds arbitrary bytes, zeros included, so its size counts and it must not be read as a C
    // string.
    std::string secret;      // raw 64 bytes
};

// Each call gives an unrelated pair, which is how tests get a stranger's key.
inline Keys make_keys() {
    (void)sodium_init();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // The macro counts the closing null: 32 key bytes become 44 characters plus one.
    char b64[sodium_base64_ENCODED_LEN(crypto_sign_PUBLICKEYBYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, pk, sizeof pk, sodium_base64_VARIANT_ORIGINAL);
    return {b64, std::string(reinterpret_cast<char*>(sk), sizeof sk)};
}

// Answers GETs from a table of addresses; bodies go out in chunks.
class FakeTransport : public Transport {
public:
    struct Answer {
        long status = 200;
        std::string body;
        // When empty, on_start gets no length at all.
        std::optional<std::string> length;  // the Content-Length header as sent
        // Must be at least 1, since the loop in get() advances by it.
        std::size_t chunk = 64;
        std::optional<std::string> fail;    // a transport failure after the headers
    };

    void serve(const std::string& url, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[url] = std::move(answer);
    }
    // A body with its true length announced.
    void serve_body(const std::string& url, std::string body, std::size_t chunk = 64) {
        Answer a;
        // Taken before the move below, which leaves body's size unspecified.
        a.length = std::to_string(body.size());
        a.body = std::move(body);
        a.chunk = chunk;
        serve(url, std::move(a));
    }
    // A copy made under the lock. Addresses with no answer are counted too.
    std::map<std::string, int> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    // A request without an Accept header leaves the earlier value standing.
    std::string last_accept() const {
        std::lock_guard lock(mutex_);
        return accept_;
    }

    base::Status get(const std::string& url, const Headers& headers,
                     const std::function<bool(long, const std::optional<std::string>&)>& on_start,
                     const std::function<bool(std::string_view)>& on_chunk) override {
        Answer a;
        {
            // The lock covers only the lookup and the copy, so the callbacks run unlocked and may
            // call serve() or asked() without deadlock.
            std::lock_guard lock(mutex_);
            ++asked_[url];
            for (const auto& [k, v] : headers)
                if (k == "Accept") accept_ = v;
            auto it = answers_.find(url);
            if (it == answers_.end()) return base::fail("Could not connect to server");
            a = it->second;
        }
        // A callback that stops the transfer yields the same plain status as a finished one, so
        // the caller must remember why it stopped.
        if (!on_start(a.status, a.length)) return {};
        // With 150 bytes and a chunk of 64 the pieces are 64, 64 and 22; an empty body gives no
        // on_chunk call.
        for (std::size_t at = 0; at < a.body.size(); at += a.chunk) {
            if (!on_chunk(std::string_view(a.body).substr(at, a.chunk))) return {};
        }
        if (a.fail) return base::fail(*a.fail);
        return {};
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> asked_;
    std::string accept_;
};

// Values are pasted in unescaped, and notes_json must already be JSON, quotes included.
inline std::string feed(const std::string& version, const std::string& target, const std::string& url,
                        const std::string& signature, const std::string& notes_json = "null") {
    return R"({"version":")" + version + R"(","notes":)" + notes_json + R"(,"packages":{")" + target +
           R"(":{"url":")" + url + R"(","signature":")" + signature + R"("}}})";
}

}  // namespace update::testing
